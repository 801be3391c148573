// The show and its setup dialog under a Wayland compositor: a headless Weston that the tests
// start and stop, with the seat that tests/weston_seat.c gives it and no Xwayland, so that a
// window in its screenshots is a native Wayland client.
#include "tests/fixtures.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string read_text(const std::string &path) {
  std::string text;
  if (FILE *f = fopen(path.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
      text.append(buf, n);
    fclose(f);
  }
  return text;
}

bool sh(const std::string &command) {
  return system(command.c_str()) == 0;
}

bool on_path(const char *program) {
  return sh(std::string("command -v ") + program + " >/dev/null 2>&1");
}

// A child process started from cwd with these environment changes (a value of nullptr
// removes the variable), its output to log.
pid_t spawn(const std::vector<std::string> &args,
            const std::vector<std::pair<const char *, const char *>> &env, const std::string &cwd,
            const std::string &log) {
  pid_t pid = fork();
  if (pid != 0)
    return pid;
  for (const auto &[name, value] : env) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || chdir(cwd.c_str()) != 0)
    _exit(126);
  dup2(fd, 1);
  dup2(fd, 2);
  std::vector<char *> argv;
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

// Waits up to the given seconds for the child; its exit status, or -1 if it is still running
// (or ended by a signal).
int wait_for(pid_t pid, double seconds) {
  auto until = Clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (Clock::now() > until)
      return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// Ends a child: a request first, then no more asking.
void stop(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

struct Picture {
  unsigned width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

bool read_png(const std::string &path, Picture *picture) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGB;
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  picture->width = image.width;
  picture->height = image.height;
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

size_t count_pixels(const Picture &picture,
                    const std::function<bool(int r, int g, int b)> &matches) {
  size_t n = 0;
  for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3)
    n += matches(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2]);
  return n;
}

// The show's window on the compositor's screen: the box around every run of 100 or more black
// or warm pixels in a row (the grey desktop, its dark panel and the pointer have none), and how
// much of its top 60 rows, where the letterbox bar is, is black.
struct ShowWindow {
  unsigned width = 0, height = 0;
  double black_share_on_top = 0;
  size_t warm = 0; // pixels of the scene, which the black loading screen has none of
};

bool black(const unsigned char *p) {
  return p[0] + p[1] + p[2] < 8;
}

ShowWindow find_show_window(const Picture &picture) {
  unsigned x0 = picture.width, y0 = picture.height, x1 = 0, y1 = 0;
  for (unsigned y = 0; y < picture.height; y++)
    for (unsigned x = 0, run = 0; x < picture.width; x++) {
      const unsigned char *p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
      bool warm = p[0] - p[2] > 40;
      run = black(p) || warm ? run + 1 : 0;
      if (run >= 100) {
        x0 = std::min(x0, x + 1 - run), y0 = std::min(y0, y);
        x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
    }
  ShowWindow window;
  if (x1 < x0 || y1 < y0 + 60)
    return window;
  window.width = x1 - x0 + 1;
  window.height = y1 - y0 + 1;
  size_t dark = 0;
  for (unsigned y = y0; y < y0 + 60; y++)
    for (unsigned x = x0; x <= x1; x++)
      dark += black(&picture.rgb[(size_t(y) * picture.width + x) * 3]);
  window.black_share_on_top = double(dark) / (60.0 * window.width);
  for (unsigned y = y0; y <= y1; y++)
    for (unsigned x = x0; x <= x1; x++) {
      const unsigned char *p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
      window.warm += p[0] - p[2] > 40;
    }
  return window;
}

// Screenshots are kept in the build folder for a look at them.
const std::string kKept = VELK_BUILD_DIR "/wayland";

class Wayland : public ::testing::Test {
protected:
  std::string runtime_dir, work_dir, socket_name;
  pid_t weston = -1;

  void SetUp() override {
    if (!on_path("weston") || !on_path("weston-screenshooter"))
      GTEST_SKIP() << "no Wayland compositor: Weston is not installed "
                      "(scripts/install-deps.sh --full installs it)";
    if (std::string(VELK_WESTON_SEAT).empty())
      GTEST_SKIP() << "the seat module for Weston was not built (it needs libweston-10-dev, "
                      "which scripts/install-deps.sh --full installs)";
    runtime_dir = make_temp_dir("wayland_runtime"); // mode 0700, as Wayland wants it
    work_dir = make_temp_dir("wayland_work");
    ASSERT_FALSE(runtime_dir.empty() || work_dir.empty());
    socket_name = "velk-test-" + std::to_string(getpid());
    // No Xwayland and no weston.ini: only native clients can show up in its pictures. The GL
    // renderer composites as desktops do; under the pixman one, what llvmpipe clients cleared
    // showed as white in some frames.
    weston = spawn({"weston", "--backend=headless-backend.so", "--use-gl", "--width=1024",
                    "--height=768", "--socket=" + socket_name, "--idle-time=0", "--no-config",
                    "--debug", std::string("--modules=") + VELK_WESTON_SEAT},
                   {{"XDG_RUNTIME_DIR", runtime_dir.c_str()}, {"WAYLAND_DISPLAY", nullptr}},
                   work_dir, work_dir + "/weston.log");
    ASSERT_GT(weston, 0);
    // Up once its socket is there and its shell has drawn the desktop once.
    auto until = Clock::now() + std::chrono::seconds(20);
    while (!exists(runtime_dir + "/" + socket_name) && Clock::now() < until &&
           wait_for(weston, 0.1) == -1) {
    }
    ASSERT_TRUE(exists(runtime_dir + "/" + socket_name)) << read_text(work_dir + "/weston.log");
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }

  void TearDown() override {
    if (weston > 0)
      stop(weston);
    if (!work_dir.empty() && HasFailure())
      printf("weston's log:\n%s", read_text(work_dir + "/weston.log").c_str());
    for (const std::string &dir : {runtime_dir, work_dir}) {
      if (!dir.empty()) {
        EXPECT_TRUE(sh("rm -rf '" + dir + "'"));
      }
    }
  }

  // The environment of a client of this compositor. DISPLAY stays as it is: where an X display
  // is there too, the show and the dialog have to choose Wayland over it.
  std::vector<std::pair<const char *, const char *>> client_env() const {
    return {{"XDG_RUNTIME_DIR", runtime_dir.c_str()},
            {"WAYLAND_DISPLAY", socket_name.c_str()},
            {"GDK_BACKEND", nullptr},
            {"SDL_VIDEODRIVER", nullptr},
            {"SDL_AUDIODRIVER", "dummy"},
            {"VELK_REPORT_DRIVERS", "1"}};
  }

  // The compositor's screen as weston-screenshooter saves it, or an empty picture.
  Picture screenshot(const std::string &keep_as) {
    std::string shots = work_dir + "/shots";
    if (!sh("rm -rf '" + shots + "' && mkdir '" + shots + "'"))
      return Picture();
    pid_t pid = spawn({"weston-screenshooter"}, client_env(), shots, work_dir + "/shooter.log");
    Picture picture;
    if (wait_for(pid, 20) != 0) {
      stop(pid);
      return picture;
    }
    DIR *dir = opendir(shots.c_str());
    std::string file;
    while (dirent *entry = dir ? readdir(dir) : nullptr)
      if (std::string(entry->d_name).find(".png") != std::string::npos)
        file = shots + "/" + entry->d_name;
    if (dir)
      closedir(dir);
    if (!file.empty() && read_png(file, &picture)) {
      EXPECT_TRUE(
          sh("mkdir -p '" + kKept + "' && cp '" + file + "' '" + kKept + "/" + keep_as + "'"));
    }
    return picture;
  }
};

// The last pattern (7.5 s) of the show in a window, to its end, on the compositor: its window,
// letterbox and all, has to appear on the compositor's screen.
TEST_F(Wayland, ShowPlaysToItsEndThroughSdlsWaylandDriver) {
  std::string log = work_dir + "/velk.log";
  auto started = Clock::now();
  pid_t velk = spawn(
      {VELK_BINARY, "--no-dialog", "--windowed", "--nosound", "--start", "35", "--data", VELK_DATA},
      client_env(), work_dir, log);
  ASSERT_GT(velk, 0);
  // Once the show is up, its window: 640x480, the closing's warm picture in the band between
  // two black bars.
  const size_t kScene = 640 * 360 / 10;
  ShowWindow window;
  int status = -1;
  while (status == -1 && Clock::now() < started + std::chrono::seconds(120)) {
    if ((window.black_share_on_top < 0.99 || window.warm < kScene) &&
        read_text(log).find("video driver") != std::string::npos)
      window = find_show_window(screenshot("show.png"));
    status = wait_for(velk, 1.0);
  }
  if (status == -1)
    stop(velk);
  std::string output = read_text(log);
  if (output.find("velk: video driver x11") != std::string::npos)
    GTEST_SKIP() << "SDL chose X11 over Wayland:\n" << output;
  ASSERT_EQ(status, 0) << output;
  EXPECT_NE(output.find("velk: video driver wayland\n"), std::string::npos) << output;
  EXPECT_EQ(output.find("GL_"), std::string::npos) << "a GL error:\n" << output;
  EXPECT_EQ(window.width, 640u) << "the show never appeared whole on the compositor's screen";
  EXPECT_EQ(window.height, 480u);
  EXPECT_GE(window.black_share_on_top, 0.99) << "the letterbox bar is not black";
  EXPECT_GE(window.warm, kScene) << "the scene never appeared in the window";
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  EXPECT_GT(seconds, 7.0) << "the last pattern is 7.5 s long";
  printf("show under Wayland: %.1f s; its window on the compositor's screen %ux%u, its top bar "
         "%.1f %% black, %zu pixels of the scene\n",
         seconds, window.width, window.height, 100 * window.black_share_on_top, window.warm);
}

// The dialog opens through GTK's Wayland backend: its window, in Adwaita's light grey, on the
// compositor's screen. Nobody answers it; it is ended once seen.
TEST_F(Wayland, SetupDialogOpensThroughGtksWaylandBackend) {
  std::string log = work_dir + "/velk.log";
  pid_t velk = spawn({VELK_BINARY, "--data", VELK_DATA}, client_env(), work_dir, log);
  ASSERT_GT(velk, 0);
  auto until = Clock::now() + std::chrono::seconds(60);
  size_t light = 0;
  std::string output;
  while (light < 10000 && Clock::now() < until && wait_for(velk, 0.5) == -1) {
    output = read_text(log);
    if (output.find("velk: dialog display") == std::string::npos)
      continue;
    Picture shot = screenshot("dialog.png");
    light = count_pixels(shot, [](int r, int g, int b) {
      return abs(r - 246) <= 2 && abs(g - 245) <= 2 && abs(b - 244) <= 2;
    });
  }
  stop(velk);
  output = read_text(log);
  if (output.find("velk: dialog display GdkX11Display") != std::string::npos)
    GTEST_SKIP() << "GTK chose X11 over Wayland:\n" << output;
  EXPECT_NE(output.find("velk: dialog display GdkWaylandDisplay\n"), std::string::npos) << output;
  EXPECT_GE(light, 10000u) << "the dialog never appeared on the compositor's screen\n" << output;
}

} // namespace
