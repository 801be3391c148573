// Data folder lookup: ./data, beside the executable, then the share folder of its prefix.
#include "base/data_path.h"

#include <sys/stat.h>
#include <unistd.h>

static std::string data_dir = "data";
static std::string folders_tried;

static bool is_dir(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The installed layout is PREFIX/bin/velk beside PREFIX/share/velk/data, so the data is found
// from the executable's own place and any prefix works, a package's /usr or a user's ~/.local.
bool choose_data_dir(const std::string &override_dir, const char *argv0) {
  folders_tried.clear();
  if (!override_dir.empty()) {
    data_dir = override_dir;
    while (data_dir.size() > 1 && data_dir.back() == '/')
      data_dir.pop_back();
    return true;
  }
  data_dir = "data";
  if (is_dir("data"))
    return true;
  folders_tried = "./data";
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, (size_t)n) : std::string(argv0 ? argv0 : "");
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos)
    return false;
  std::string exe_dir = exe.substr(0, slash);
  std::string candidates[2] = {exe_dir + "/data", ""};
  size_t up = exe_dir.rfind('/');
  if (up != std::string::npos)
    candidates[1] = exe_dir.substr(0, up) + "/share/velk/data";
  for (const std::string &dir : candidates) {
    if (dir.empty())
      continue;
    if (is_dir(dir)) {
      data_dir = dir;
      folders_tried.clear();
      return true;
    }
    folders_tried += ", " + dir;
  }
  return false;
}

const std::string &data_folders_tried() {
  return folders_tried;
}

std::string data_path(const char *file) {
  return data_dir + "/" + file;
}
