// Data folder lookup: ./data, beside the executable, then the installed share folder.
#include "base/data_path.h"

#include <sys/stat.h>
#include <unistd.h>

#ifndef VELK_SHARE_DIR
#define VELK_SHARE_DIR "/usr/local/share/velk/data"
#endif

static std::string data_dir = "data";

static bool is_dir(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void choose_data_dir(const std::string &override_dir, const char *argv0) {
  if (!override_dir.empty()) {
    data_dir = override_dir;
    while (data_dir.size() > 1 && data_dir.back() == '/')
      data_dir.pop_back();
    return;
  }
  data_dir = "data";
  if (is_dir("data"))
    return;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, (size_t)n) : std::string(argv0 ? argv0 : "");
  size_t slash = exe.rfind('/');
  if (slash != std::string::npos && is_dir(exe.substr(0, slash) + "/data")) {
    data_dir = exe.substr(0, slash) + "/data";
    return;
  }
  if (is_dir(VELK_SHARE_DIR))
    data_dir = VELK_SHARE_DIR;
}

std::string data_path(const char *file) {
  return data_dir + "/" + file;
}
