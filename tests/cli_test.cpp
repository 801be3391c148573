// The program as a user runs it: options, exit codes, messages, rendered frames, keys.
#include "tests/fixtures.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Last: Xlib defines macros (Status, Bool, None) that other headers must not see.
#include <X11/Xlib.h>

namespace {

struct Result {
  int status;
  std::string output; // stdout and stderr together
};

// env: assignments for the program's environment, e.g. "PATH=/nowhere".
Result run(const std::string &args, const std::string &env = "") {
  std::string cmd = env + " " + VELK_BINARY + " " + args + " 2>&1";
  Result r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p))
    r.output += buf;
  int status = p ? pclose(p) : -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

struct Png {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * width + x) * 3]; }
};

bool read_png(const std::string &path, Png *out) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str()))
    return false;
  image.format = PNG_FORMAT_RGB;
  out->width = (int)image.width;
  out->height = (int)image.height;
  out->rgb.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

TEST(Cli, HelpVersionAndBadOptions) {
  Result help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char *opt :
       {"--no-dialog", "--windowed", "--fullscreen", "--size", "--loop", "--no-glow", "--nosound",
        "--start", "--data", "--render", "--out", "--export", "--fps", "--benchmark", "--csv"})
    EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
  EXPECT_EQ(run("--version").status, 0);
  const char *bad[] = {"--bogus",
                       "--size 320x200",
                       "--size 800",
                       "--start 99",
                       "--render 1",
                       "--windowed --fullscreen",
                       "--render x --out /tmp",
                       "--fps 30",
                       "--csv t.csv",
                       "--export a.mp4 --benchmark",
                       "--export a.mp4 --fps 0"};
  for (const char *args : bad) {
    Result r = run(args);
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
  }
}

TEST(Cli, MissingDataNamesTheFirstFile) {
  std::string empty = make_temp_dir("empty");
  std::string out = make_temp_dir("out");
  Result r = run("--render 1 --out " + out + " --data " + empty);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find(empty + "/flare1.jpg not found"), std::string::npos) << r.output;

  // With every picture but the stone head's alpha, the alpha file is the one named.
  std::string data = make_fixture_data_dir(1.0);
  unlink((data + "/kivialph.jpg").c_str());
  r = run("--render 1 --out " + out + " --data " + data);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.output.find("kivialph.jpg not found"), std::string::npos) << r.output;
}

TEST(Cli, RendersLetterboxedFramesAtTheGivenTimes) {
  std::string data = make_fixture_data_dir(20.0);
  // A black canvas darkens nothing (the fixture's warm one would darken the frame by half).
  ASSERT_TRUE(write_solid_jpeg(data + "/canvas.jpg", 16, 16, 0, 0, 0));
  std::string out = make_temp_dir("frames");
  // Before the show and after its end, and two times in the dunes between their flashes.
  const char *times[] = {"0", "10.25", "11", "40"};
  Result r = run("--render 0,10.25,11,40 --out " + out + " --size 800x600 --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;
  Png frames[4];
  for (int i = 0; i < 4; i++) {
    Png &png = frames[i];
    ASSERT_TRUE(read_png(out + "/frame_" + times[i] + ".png", &png)) << times[i];
    EXPECT_EQ(png.width, 800);
    EXPECT_EQ(png.height, 600);
    // The bars above and below the letterbox band are black.
    for (int x = 0; x < 800; x += 37) {
      EXPECT_EQ(png.at(x, 10)[0] + png.at(x, 10)[1] + png.at(x, 10)[2], 0);
      EXPECT_EQ(png.at(x, 590)[0] + png.at(x, 590)[1] + png.at(x, 590)[2], 0);
    }
  }
  // Inside a scene the band shows a picture, and a later time shows another one.
  int lit = 0, changed = 0, samples = 0;
  for (int y = 80; y < 520; y += 4)
    for (int x = 0; x < 800; x += 4, samples++) {
      const unsigned char *a = frames[1].at(x, y), *b = frames[2].at(x, y);
      lit += a[0] + a[1] + a[2] > 60;
      changed += std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 30;
    }
  EXPECT_GT(lit, samples / 2) << "the dunes at 10.25 are mostly black";
  EXPECT_GT(changed, samples / 10) << "the dunes at 10.25 and at 11 look the same";
}

// Files a folder holds, by name.
std::vector<std::string> folder_entries(const std::string &dir) {
  std::vector<std::string> names;
  FILE *p = popen(("ls -A " + dir).c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p))
    names.push_back(std::string(buf, strcspn(buf, "\n")));
  if (p)
    pclose(p);
  return names;
}

TEST(Export, VideoWithTheMusicThroughFfmpeg) {
  std::string data = make_fixture_data_dir(12.0);
  // The title card in black and white stripes across its width, undimmed by the canvas: as the
  // card turns, every frame of the opening differs from the next one over the stripes.
  std::vector<unsigned char> stripes(64 * 64);
  for (size_t k = 0; k < stripes.size(); k++)
    stripes[k] = (k % 64) / 8 % 2 ? 255 : 0;
  ASSERT_TRUE(write_jpeg(data + "/zarquen.jpg", 64, 64, 1, stripes));
  ASSERT_TRUE(write_solid_jpeg(data + "/canvas.jpg", 16, 16, 0, 0, 0));
  std::string out = make_temp_dir("export");
  Result r = run("--export " + out + "/show.mp4 --fps 4 --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("100%  frame 48/48"), std::string::npos) << r.output;
  EXPECT_EQ(folder_entries(out), std::vector<std::string>{"show.mp4"});
  std::string probe;
  FILE *p = popen(("ffprobe -v error -show_entries stream=codec_name,pix_fmt,nb_frames:"
                   "format=duration -of default=nw=1 " +
                   out + "/show.mp4")
                      .c_str(),
                  "r");
  char buf[256];
  while (p && fgets(buf, sizeof buf, p))
    probe += buf;
  ASSERT_TRUE(p && pclose(p) == 0) << "ffprobe is part of the ffmpeg package";
  for (const char *fact : {"codec_name=h264", "pix_fmt=yuv420p", "nb_frames=48", "codec_name=aac"})
    EXPECT_NE(probe.find(fact), std::string::npos) << fact << " in\n" << probe;
  size_t at = probe.find("duration=");
  ASSERT_NE(at, std::string::npos) << probe;
  EXPECT_NEAR(atof(probe.c_str() + at + 9), 12.0, 0.3) << probe;

  // Frame n of the video is the show at n / fps seconds: each decoded frame lies within the
  // encoder's loss of the frame --render draws at that time (in patterns of 7.5 s), and further
  // from the frame at another time. Frames 6 and 42 are patterns 0.2 and 1.4.
  std::string frames = make_temp_dir("frames");
  r = run("--render 0.2,1.4 --size 640x480 --out " + frames + " --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;
  Png rendered[2], decoded[2];
  const char *times[] = {"0.2", "1.4"};
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(read_png(frames + "/frame_" + times[i] + ".png", &rendered[i]));
    std::string png = frames + "/decoded_" + times[i] + ".png";
    std::string cmd = "ffmpeg -v error -y -i " + out + "/show.mp4 -vf 'select=eq(n\\," +
                      std::to_string(i == 0 ? 6 : 42) + ")' -frames:v 1 " + png;
    ASSERT_EQ(system(cmd.c_str()), 0) << cmd;
    ASSERT_TRUE(read_png(png, &decoded[i]));
    ASSERT_EQ(decoded[i].rgb.size(), rendered[i].rgb.size());
  }
  auto mean_difference = [](const Png &a, const Png &b) {
    double sum = 0;
    for (size_t k = 0; k < a.rgb.size(); k++)
      sum += std::abs(a.rgb[k] - b.rgb[k]);
    return sum / (double)a.rgb.size();
  };
  const double apart = mean_difference(rendered[0], rendered[1]);
  EXPECT_GT(apart, 3.0) << "the show at 0.2 and at 1.4 should look different";
  for (int i = 0; i < 2; i++) {
    double same = mean_difference(decoded[i], rendered[i]);
    EXPECT_LT(same, 2.0) << "decoded frame at " << times[i];
    EXPECT_LT(same, apart / 2) << "decoded frame at " << times[i];
  }
}

// Without ffmpeg, with an ffmpeg that fails, and on Ctrl+C: a clear message, a failing status
// and neither the video nor its partial file.
TEST(Export, FailuresLeaveNoFile) {
  std::string data = make_fixture_data_dir(60.0);
  std::string out = make_temp_dir("export");
  std::string args = "--export " + out + "/show.mp4 --data " + data;

  Result r = run(args, "PATH=/nowhere");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("needs the ffmpeg program"), std::string::npos) << r.output;

  std::string bin = make_temp_dir("bin");
  const std::string script = "#!/bin/sh\nexit 3\n";
  write_file(bin + "/ffmpeg", std::vector<unsigned char>(script.begin(), script.end()));
  chmod((bin + "/ffmpeg").c_str(), 0755);
  r = run(args, "PATH=" + bin + ":$PATH");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("ffmpeg failed (exit status 3"), std::string::npos) << r.output;
  EXPECT_TRUE(folder_entries(out).empty());

  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(VELK_BINARY, VELK_BINARY, "--export", (out + "/show.mp4").c_str(), "--data", data.c_str(),
          (char *)nullptr);
    _exit(127);
  }
  sleep(3);
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_TRUE(folder_entries(out).empty());
}

// The show's window on the X display. SDL answers a window manager's ping (_NET_WM_PING) when
// it reads its events, which the show does in its frame loop only: a window that answers
// belongs to a show that has loaded, started its music and takes keys.
class ShowWindow {
public:
  ShowWindow() {
    // The server resets when its last client leaves, as the previous case's show and
    // connection just did; it takes connections again once that is done.
    for (int attempt = 0; attempt < 100 && !display_; attempt++)
      if (!(display_ = XOpenDisplay(nullptr)))
        usleep(100000);
    if (!display_)
      return;
    // A window may go away between finding and pinging it (the context set-up may open and
    // close a first one); that is a retry, not an error that ends the test.
    XSetErrorHandler([](Display *, XErrorEvent *) { return 0; });
    protocols_ = XInternAtom(display_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(display_, "_NET_WM_PING", False);
    // Replies go to the root window, to clients that watch its substructure.
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~ShowWindow() {
    if (display_)
      XCloseDisplay(display_);
  }
  bool connected() const { return display_ != nullptr; }

  // Waits until a mapped top-level window named VELK answers a ping; 0 when the process ends
  // or the deadline passes first.
  Window wait_until_answering(pid_t pid, int seconds, std::string *why) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (long token = 1; std::chrono::steady_clock::now() < deadline; token++) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        *why = "the show ended before it answered its window's events";
        return 0;
      }
      Window window = find_mapped("VELK");
      if (window && ping(window, token, 200))
        return window;
      if (!window)
        usleep(100000);
    }
    *why = "no window named VELK answered its events within " + std::to_string(seconds) + " s";
    return 0;
  }

private:
  Window find_mapped(const char *name) {
    Window root = DefaultRootWindow(display_), parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count))
      return 0;
    for (unsigned i = 0; i < count && !found; i++) {
      char *title = nullptr;
      XWindowAttributes attributes;
      if (XFetchName(display_, children[i], &title) && title && strcmp(title, name) == 0 &&
          XGetWindowAttributes(display_, children[i], &attributes) &&
          attributes.map_state == IsViewable)
        found = children[i];
      if (title)
        XFree(title);
    }
    if (children)
      XFree(children);
    return found;
  }

  bool ping(Window window, long token, int wait_ms) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols_;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)ping_;
    event.xclient.data.l[1] = token;
    event.xclient.data.l[2] = (long)window;
    XSendEvent(display_, window, False, NoEventMask, &event);
    XFlush(display_);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < until) {
      while (XPending(display_)) {
        XEvent reply;
        XNextEvent(display_, &reply);
        if (reply.type == ClientMessage && reply.xclient.message_type == protocols_ &&
            (Atom)reply.xclient.data.l[0] == ping_ && reply.xclient.data.l[1] == token &&
            (Window)reply.xclient.data.l[2] == window)
          return true;
      }
      pollfd fd = {ConnectionNumber(display_), POLLIN, 0};
      poll(&fd, 1, 20);
    }
    return false;
  }

  Display *display_ = nullptr;
  Atom protocols_ = 0, ping_ = 0;
};

// Starts the show in a window, in the folder dir, on music far longer than any test: the show
// cannot end by itself while a test drives it.
pid_t start_windowed_show(const std::string &dir) {
  std::string data = make_fixture_data_dir(90.0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    execl(VELK_BINARY, VELK_BINARY, "--no-dialog", "--windowed", "--nosound", "--data",
          data.c_str(), (char *)nullptr);
    _exit(127);
  }
  return pid;
}

// Waits up to the given time for the show to exit; false (and the show killed) if it did not.
bool wait_for_exit(pid_t pid, int seconds, int *status) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (waitpid(pid, status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return false;
    }
    usleep(50000);
  }
  return true;
}

// Sends keys to the show's window. The show may quit on a key press before xdotool sends the
// release, which then fails with BadWindow; so xdotool's status says nothing, and the keys are
// let go on the server afterwards (a key left down would reach the next show's window).
void send_keys(Window window, const std::string &keys) {
  std::string id = std::to_string(window);
  std::string cmd = "xdotool windowfocus --sync " + id + " key --window " + id + " " + keys +
                    " 2>/dev/null; xdotool keyup " + keys + " 2>/dev/null";
  (void)!system(cmd.c_str());
}

// Escape in the show's window, or SIGTERM (which the show takes as the window's close).
class Show : public ::testing::TestWithParam<const char *> {};

TEST_P(Show, EndsCleanlyWhileRunning) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ShowWindow x;
  ASSERT_TRUE(x.connected()) << "cannot open the display " << getenv("DISPLAY") << " in 10 s";
  pid_t pid = start_windowed_show(make_temp_dir("show"));
  std::string why;
  Window window = x.wait_until_answering(pid, 120, &why);
  int status = 0;
  if (!window) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << why;
  }
  // Still running just before the key or signal: the show must not end by itself.
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the show ended before it was asked to";
  std::string action = GetParam();
  if (action == "SIGTERM")
    kill(pid, SIGTERM);
  else
    send_keys(window, action);
  ASSERT_TRUE(wait_for_exit(pid, 30, &status)) << "the show kept running after " << action;
  ASSERT_TRUE(WIFEXITED(status)) << "the show died of signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(KeyAndSignal, Show, ::testing::Values("Escape", "SIGTERM"),
                         [](const auto &info) { return std::string(info.param); });

// 'i', 's' and 'f' in a running show: the overlay over the next frame, then a plain and a
// depth-of-field shot of it, in the show's working folder.
TEST(Show, OverlayAndBothScreenshots) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ShowWindow x;
  ASSERT_TRUE(x.connected()) << "cannot open the display " << getenv("DISPLAY") << " in 10 s";
  std::string dir = make_temp_dir("shots");
  pid_t pid = start_windowed_show(dir);
  std::string why;
  Window window = x.wait_until_answering(pid, 120, &why);
  if (!window) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    FAIL() << why;
  }
  const std::string plain = dir + "/zrq00000.bmp", blurred = dir + "/zrq00001.bmp";
  const size_t size = 54 + 640 * 480 * 3;
  auto complete = [&](const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (size_t)st.st_size == size;
  };
  send_keys(window, "i s f");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!complete(blurred) && std::chrono::steady_clock::now() < deadline &&
         waitpid(pid, nullptr, WNOHANG) == 0)
    usleep(100000);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(wait_for_exit(pid, 30, &status)) << "the show kept running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(complete(plain));
  ASSERT_TRUE(complete(blurred));
  EXPECT_FALSE(complete(dir + "/zrq00002.bmp"));
  // The overlay's lines stand in the lower letterbox bar, which the show keeps black: white
  // strokes there in the plain shot, spread into grey in the blurred one.
  for (const std::string &path : {plain, blurred}) {
    FILE *f = fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    std::vector<unsigned char> bmp(size);
    ASSERT_EQ(fread(bmp.data(), 1, size, f), size);
    fclose(f);
    EXPECT_EQ(bmp[0], 'B');
    int lit = 0;
    for (int y = 0; y < 56; y++) // rows from the bottom
      for (int x = 0; x < 640; x++)
        lit += bmp[54 + (y * 640 + x) * 3] > 60;
    EXPECT_GT(lit, 500) << path;
  }
}

// Xvfb cannot switch the display mode: the show covers the screen and scales its frames.
TEST(Show, FullscreenRunsWhereTheModeCannotBeSwitched) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  std::string data = make_fixture_data_dir(3.0);
  Result r = run("--no-dialog --fullscreen --nosound --data " + data);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output.find("Init failed!"), std::string::npos) << r.output;
}

} // namespace
