// The program as a user runs it: options, exit codes, messages, rendered frames, keys.
#include "tests/fixtures.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Result {
  int status;
  std::string output; // stdout and stderr together
};

Result run(const std::string &args) {
  std::string cmd = std::string(VELK_BINARY) + " " + args + " 2>&1";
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
  std::string out = make_temp_dir("frames");
  Result r = run("--render 0,9.5,40 --out " + out + " --size 800x600 --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;
  for (const char *t : {"0", "9.5", "40"}) {
    Png png;
    ASSERT_TRUE(read_png(out + "/frame_" + t + ".png", &png)) << t;
    EXPECT_EQ(png.width, 800);
    EXPECT_EQ(png.height, 600);
    // The bars above and below the letterbox band are black.
    for (int x = 0; x < 800; x += 37) {
      EXPECT_EQ(png.at(x, 10)[0] + png.at(x, 10)[1] + png.at(x, 10)[2], 0);
      EXPECT_EQ(png.at(x, 590)[0] + png.at(x, 590)[1] + png.at(x, 590)[2], 0);
    }
  }
}

// Starts the show in a window on the X display and sends it one key (or SIGTERM, which the
// show takes as the window's close).
int run_show_and(const std::string &xdotool_action) {
  // Music long enough that the show cannot end by itself while the key is being sent.
  std::string data = make_fixture_data_dir(90.0);
  pid_t pid = fork();
  if (pid == 0) {
    execl(VELK_BINARY, VELK_BINARY, "--no-dialog", "--windowed", "--nosound", "--data",
          data.c_str(), (char *)nullptr);
    _exit(127);
  }
  // Give the show time to load and start its music.
  sleep(4);
  if (xdotool_action == "SIGTERM")
    kill(pid, SIGTERM);
  // The show may quit on the key press before xdotool sends the release, which then fails
  // with BadWindow; so xdotool's status says nothing, and only the show's exit counts. The
  // context set-up may also open and close a first window, so each attempt looks again.
  for (int attempt = 0; attempt < 5; attempt++) {
    if (xdotool_action != "SIGTERM") {
      std::string cmd = "id=$(timeout 10 xdotool search --sync --onlyvisible --name '^VELK$' | "
                        "tail -n1) && xdotool windowfocus --sync $id key --window $id " +
                        xdotool_action + " 2>/dev/null";
      (void)!system(cmd.c_str());
    }
    for (int i = 0; i < 20; i++) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid)
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      usleep(100000);
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -2; // still running: the key did not end the show
}

TEST(Show, EscapeEndsTheShowCleanly) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  EXPECT_EQ(run_show_and("Escape"), 0);
}

TEST(Show, TerminationEndsTheShowCleanly) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  EXPECT_EQ(run_show_and("SIGTERM"), 0);
}

// 'i', 's' and 'f' in a running show: the overlay over the next frame, then a plain and a
// depth-of-field shot of it, in the show's working folder.
TEST(Show, OverlayAndBothScreenshots) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  std::string data = make_fixture_data_dir(90.0);
  std::string dir = make_temp_dir("shots");
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    execl(VELK_BINARY, VELK_BINARY, "--no-dialog", "--windowed", "--nosound", "--data",
          data.c_str(), (char *)nullptr);
    _exit(127);
  }
  sleep(4);
  const std::string plain = dir + "/zrq00000.bmp", blurred = dir + "/zrq00001.bmp";
  const size_t size = 54 + 640 * 480 * 3;
  auto complete = [&](const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (size_t)st.st_size == size;
  };
  for (int attempt = 0; attempt < 5 && !complete(blurred); attempt++) {
    (void)!system("id=$(timeout 10 xdotool search --sync --onlyvisible --name '^VELK$' | "
                  "tail -n1) && xdotool windowfocus --sync $id key --window $id i s f "
                  "2>/dev/null");
    for (int i = 0; i < 50 && !complete(blurred); i++)
      usleep(100000);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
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

} // namespace
