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

// The first of the files that the folder does not hold as a regular file, or "" when it holds
// them all.
static std::string first_missing(const std::string &dir, const std::vector<std::string> &files,
                                 int *count) {
  std::string first;
  *count = 0;
  for (const std::string &f : files) {
    struct stat st;
    if (stat((dir + "/" + f).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if ((*count)++ == 0)
        first = f;
    }
  }
  return first;
}

// The installed layout is PREFIX/bin/velk beside PREFIX/share/velk/data, so the data is found
// from the executable's own place and any prefix works, a package's /usr or a user's ~/.local.
// A folder of that name that lacks the show's files (a user's own ~/data, where the menu
// starts the program) is passed over rather than taken and failed on later.
bool choose_data_dir(const std::string &override_dir, const char *argv0,
                     const std::vector<std::string> &needed) {
  folders_tried.clear();
  if (!override_dir.empty()) {
    data_dir = override_dir;
    while (data_dir.size() > 1 && data_dir.back() == '/')
      data_dir.pop_back();
    return true;
  }
  std::vector<std::pair<std::string, std::string>> candidates = {{"data", "./data"}};
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string exe = n > 0 ? std::string(self, (size_t)n) : std::string(argv0 ? argv0 : "");
  size_t slash = exe.rfind('/');
  if (slash != std::string::npos) {
    std::string exe_dir = exe.substr(0, slash);
    candidates.push_back({exe_dir + "/data", exe_dir + "/data"});
    size_t up = exe_dir.rfind('/');
    if (up != std::string::npos) {
      std::string share = exe_dir.substr(0, up) + "/share/velk/data";
      candidates.push_back({share, share});
    }
  }
  for (const auto &[dir, shown] : candidates) {
    if (!folders_tried.empty())
      folders_tried += ", ";
    folders_tried += shown;
    if (!is_dir(dir))
      continue;
    int missing = 0;
    std::string first = first_missing(dir, needed, &missing);
    if (missing == 0) {
      data_dir = dir;
      folders_tried.clear();
      return true;
    }
    folders_tried += " (without " + first;
    if (missing > 1)
      folders_tried += " and " + std::to_string(missing - 1) + " other files";
    folders_tried += ")";
  }
  data_dir = "data";
  return false;
}

const std::string &data_folders_tried() {
  return folders_tried;
}

std::string data_path(const char *file) {
  return data_dir + "/" + file;
}
