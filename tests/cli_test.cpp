// The program as a user runs it: options, exit codes, messages, rendered frames, keys.
#include "tests/fixtures.h"

#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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

// A shell command line, its standard output and error together.
Result run_shell(const std::string &cmd) {
  Result r{-1, ""};
  FILE *p = popen(cmd.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p))
    r.output += buf;
  int status = p ? pclose(p) : -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// env: assignments for the program's environment, e.g. "PATH=/nowhere".
Result run(const std::string &args, const std::string &env = "") {
  return run_shell(env + " " + VELK_BINARY + " " + args + " 2>&1");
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

TEST(Cli, HelpAndVersion) {
  Result help = run("--help");
  EXPECT_EQ(help.status, 0);
  for (const char *opt :
       {"--no-dialog", "--windowed",    "--fullscreen",    "--size",        "--loop",
        "--no-glow",   "--nosound",     "--no-vsync",      "--start",       "--data",
        "--render",    "--out",         "--export",        "--fps",         "--benchmark",
        "--csv",       "--supersample", "--export-frames", "--from-frames", "--frame-count"})
    EXPECT_NE(help.output.find(opt), std::string::npos) << opt;
  EXPECT_EQ(run("--version").status, 0);
}

// Each bad command line ends at once with status 2 and a message holding the given words (the
// option at fault, or the limit broken); none of them gets as far as the data. Every number is
// refused just past each end of its range, and taken at the end itself (the second table).
TEST(Cli, BadCommandLines) {
  struct Case {
    const char *args;
    const char *words;
  } cases[] = {
      {"--bogus", "--bogus"},
      {"--windowed --fullscreen", "excludes"},
      {"--render 1", "--out"},
      {"--fps 30", "--export"},
      {"--csv t.csv", "--benchmark"},
      {"--export a.mp4 --benchmark", "excludes"},
      {"--size 10x10", "from 640"},
      {"--size 320x200", "from 640"},
      {"--size 640x200", "from 480"},
      {"--size 100000x100000", "to 16384"},
      {"--size 639x480", "'639' is not a width in pixels from 640 to 16384"},
      {"--size 640x479", "'479' is not a height in pixels from 480 to 16384"},
      {"--size 16385x480", "'16385' is not a width in pixels from 640 to 16384"},
      {"--size 640x16385", "'16385' is not a height in pixels from 480 to 16384"},
      {"--size 800", "'800' is not WxH"},
      {"--size 640x480x", "is not WxH"},
      {"--size 640x480.5", "--size: '480.5'"},
      {"--size nanx480", "--size: 'nan'"},
      {"--size ''", "--size"},
      {"--start 99", "--start: '99'"},
      {"--start -1", "--start: '-1'"},
      {"--start -0.01", "--start: '-0.01' is not a pattern from 0 to 36"},
      {"--start 36.01", "--start: '36.01' is not a pattern from 0 to 36"},
      {"--no-dialog --start nan", "--start: 'nan'"},
      {"--start inf", "--start: 'inf'"},
      {"--start 1x", "--start: '1x'"},
      {"--start ' 1'", "--start: ' 1'"},
      {"--export a.mp4 --fps 0", "--fps: '0'"},
      {"--export a.mp4 --fps 241", "--fps: '241' is not a whole number of frames per second from 1 "
                                   "to 240"},
      {"--export a.mp4 --fps 2.5", "--fps: '2.5'"},
      {"--export a.mp4 --fps nan", "--fps: 'nan'"},
      {"--render x --out /tmp", "--render: 'x'"},
      {"--render nan --out /tmp", "--render: 'nan' is not a demo time in patterns"},
      {"--render inf --out /tmp", "--render: 'inf'"},
      {"--render -1 --out /tmp", "--render: '-1'"},
      {"--render 1e999 --out /tmp", "--render: '1e999'"},
      {"--render -0.01 --out /tmp",
       "--render: '-0.01' is not a demo time in patterns from 0 to 1000"},
      {"--render 1000.01 --out /tmp", "--render: '1000.01' is not a demo time in patterns from 0 "
                                      "to 1000"},
      {"--render 0,1000.01 --out /tmp", "--render: '1000.01'"},
      {"--render 0x1p3 --out /tmp", "--render: '0x1p3'"},
      {"--render 2s --out /tmp", "--render: '2s'"},
      {"--render 1,,2 --out /tmp", "item 2 of '1,,2' is empty"},
      {"--render 1, --out /tmp", "item 2 of '1,' is empty"},
      {"--render ,1 --out /tmp", "item 1 of ',1' is empty"},
      {"--export a.mp4 --supersample 0", "--supersample: '0'"},
      {"--export a.mp4 --supersample 2.5", "--supersample: '2.5'"},
      {"--export a.mp4 --supersample 9", "--supersample: '9' is not a whole factor from 1 to 8"},
      {"--export a.mp4 --size 4096x4096 --supersample 8", "16384 pixels a side"},
      {"--export-frames 5:2 --out /tmp", "'5:2' ends before it starts"},
      {"--export-frames 1:x --out /tmp", "--export-frames: 'x'"},
      {"--export-frames 1:nan --out /tmp", "--export-frames: 'nan'"},
      {"--export-frames 7 --out /tmp", "is not FIRST:LAST"},
      {"--check-flashes --export a.mp4", "excludes"},
      {"--check-flashes --fps 0", "--fps: '0'"},
      {"--check-flashes --supersample 2", "--supersample needs"},
      {"--export-frames -1:0 --out /tmp", "--export-frames: '-1' is not a frame number from 0"},
      {"--export-frames 0:1000000001 --out /tmp",
       "--export-frames: '1000000001' is not a frame number from 0 to 1e+09"},
  };
  for (const Case &c : cases) {
    Result r = run(std::string(c.args) + " --no-dialog --data /nonexistent");
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.output;
    EXPECT_NE(r.output.find(c.words), std::string::npos) << c.args << ": " << r.output;
    EXPECT_EQ(r.output.find("not found"), std::string::npos) << c.args << ": " << r.output;
  }

  // The ends themselves, on two seconds of music: each runs to its end with status 0, and the
  // frame it writes (if any) has the size asked for, or it prints the frame count (which reads
  // --start and --size as every mode does, drawing nothing: a 16384 square would take gigabytes).
  std::string data = make_fixture_data_dir(2.0);
  std::string out = make_temp_dir("ends");
  struct Accepted {
    const char *args;
    const char *frame; // under out, or the frame count printed when it has no slash
    int width, height;
  } accepted[] = {
      {"--frame-count --fps 1", "2", 0, 0},
      {"--frame-count --fps 240", "480", 0, 0},
      {"--frame-count --start 0", "60", 0, 0},
      {"--frame-count --start 36", "60", 0, 0},
      {"--frame-count --size 640x480", "60", 0, 0},
      {"--frame-count --size 16384x16384", "60", 0, 0},
      {"--render 0,1000 --out OUT/render", "/render/frame_1000.png", 640, 480},
      {"--export-frames 0:0 --size 16384x480 --out OUT/wide", "/wide/frame_000000.png", 16384, 480},
      {"--export-frames 0:0 --size 640x16384 --out OUT/tall", "/tall/frame_000000.png", 640, 16384},
      {"--export-frames 0:0 --supersample 1 --out OUT/x1", "/x1/frame_000000.png", 640, 480},
      {"--export-frames 0:0 --supersample 8 --out OUT/x8", "/x8/frame_000000.png", 640, 480},
      {"--export-frames 1:1 --fps 240 --out OUT/fps240", "/fps240/frame_000001.png", 640, 480},
      {"--export-frames 1:1 --fps 1 --out OUT/fps1", "/fps1/frame_000001.png", 640, 480},
  };
  for (const Accepted &a : accepted) {
    std::string args = a.args;
    if (size_t at = args.find("OUT"); at != std::string::npos)
      args.replace(at, 3, out);
    Result r = run(args + " --data " + data, "SDL_VIDEODRIVER=offscreen");
    EXPECT_EQ(r.status, 0) << a.args << ": " << r.output;
    if (a.frame[0] != '/') {
      EXPECT_EQ(r.output, std::string(a.frame) + "\n") << a.args;
      continue;
    }
    Png png;
    EXPECT_TRUE(read_png(out + a.frame, &png)) << a.args << ": " << r.output;
    EXPECT_EQ(png.width, a.width) << a.args;
    EXPECT_EQ(png.height, a.height) << a.args;
  }
}

// The flash check on a short show: the rules it applies in its header, every frame checked, one
// progress line in a log, a verdict, and status 0 for a show without flashes.
TEST(Cli, ChecksTheShowForFlashes) {
  std::string data = make_fixture_data_dir(1.0);
  Result r = run("--check-flashes --data " + data);
  EXPECT_EQ(r.status, 0) << r.output;
  for (const char *words :
       {"flash check of the show at 60 fps, 640x480, 60 frames", "ITU-R BT.1702", "WCAG 2.3.1",
        "0.2126 R + 0.7152 G + 0.0722 B", "more than 6 transitions in any 1 s",
        "least 25% of the pixels", "R / (R + G + B) >= 0.8", "Flicker between frames 0.017 s",
        "velk: flash check 100%  frame 60/60", "velk: the show passes the flash check"})
    EXPECT_NE(r.output.find(words), std::string::npos) << words << " in\n" << r.output;
  size_t progress = r.output.find(" elapsed ");
  EXPECT_EQ(r.output.find(" elapsed ", progress + 1), std::string::npos) << r.output;
  EXPECT_NE(run("--help").output.find("--check-flashes"), std::string::npos);
}

// A size the command line allows but the memory cannot hold: a message, status 1, no crash.
TEST(Cli, FrameTooLargeForTheMemory) {
  std::string data = make_fixture_data_dir(1.0);
  std::string out = make_temp_dir("huge");
  Result r =
      run("--render 1 --size 16384x16384 --out " + out + " --data " + data, "ulimit -v 1000000;");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("16384x16384"), std::string::npos) << r.output;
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

// A data/ folder in the current folder is taken only when it holds the show's files; a stray
// one (a user's own ~/data, where the menu starts the program) is passed over for the data
// beside the program. The music's length, through --frame-count, tells which folder was read.
TEST(Cli, DataFolderInTheCurrentFolderOnlyWhenComplete) {
  std::string fixture = make_fixture_data_dir(1.0); // 30 frames at 30 fps; the show's 8160
  std::string partial = make_fixture_data_dir(1.0);
  unlink((partial + "/sumu.jpg").c_str());
  std::string stray = make_temp_dir("stray");
  ASSERT_TRUE(write_file(stray + "/notes.txt", {'h', 'i', '\n'}));
  struct Case {
    const char *what;
    std::string data; // what ./data links to
    const char *frames;
  } cases[] = {
      {"a complete ./data", fixture, "30\n"},
      {"an unrelated ./data", stray, "8160\n"},
      {"a ./data without one picture", partial, "8160\n"},
  };
  for (const Case &c : cases) {
    std::string cwd = make_temp_dir("cwd");
    ASSERT_EQ(symlink(c.data.c_str(), (cwd + "/data").c_str()), 0);
    Result r = run("--frame-count", "cd '" + cwd + "' &&");
    EXPECT_EQ(r.status, 0) << c.what << ":\n" << r.output;
    EXPECT_EQ(r.output, c.frames) << c.what;
  }
  // The case as it was met: a frame rendered from a folder that holds an unrelated data/.
  std::string cwd = make_temp_dir("cwd");
  ASSERT_EQ(symlink(stray.c_str(), (cwd + "/data").c_str()), 0);
  Result r = run("--render 9.5 --out frames", "cd '" + cwd + "' && SDL_VIDEODRIVER=offscreen");
  EXPECT_EQ(r.status, 0) << r.output;
  struct stat st;
  EXPECT_EQ(stat((cwd + "/frames/frame_9.5.png").c_str(), &st), 0) << r.output;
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
  // The times past the 20 s of music (pattern 2.67) are drawn, each with a warning.
  for (const char *past : {"10.25", "11", "40"})
    EXPECT_NE(r.output.find(std::string("--render ") + past +
                            ": past the end of the music at "
                            "pattern 2.67"),
              std::string::npos)
        << r.output;
  EXPECT_EQ(r.output.find("--render 0:"), std::string::npos) << r.output;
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

// Each switch of the offline modes changes the frame as it says, and only that: the same frame
// drawn with and without it, compared by the mean difference of their channels (in levels) and
// by the mean brightness of the letterbox band.
TEST(Cli, SwitchesChangeTheFrames) {
  std::string data = make_fixture_data_dir(2.0);
  std::string out = make_temp_dir("switches");
  struct Case {
    const char *args; // OUT stands for the frame's folder
    const char *frame;
    const char *with;   // the switch
    double least, most; // of the mean difference
    double brighter_by; // the band with the switch against without; NAN: not compared
  } cases[] = {
      // The cross draws the glow, which adds light; the dunes draw none.
      {"--render 19 --out OUT", "frame_19.png", "--no-glow", 1, 255, -1},
      {"--render 10.25 --out OUT", "frame_10.25.png", "--no-glow", 0, 0, NAN},
      // Drawn twice as large and averaged down: the same picture, the title card's edges
      // smoothed (a few hundred pixels of the frame).
      {"--export-frames 6:6 --fps 4 --out OUT", "frame_000006.png", "--supersample 2", 0.0002, 4,
       NAN},
  };
  int n = 0;
  for (const Case &c : cases) {
    Png frames[2];
    for (int with = 0; with < 2; with++) {
      std::string dir = out + "/" + std::to_string(n++), args = c.args;
      args.replace(args.find("OUT"), 3, dir);
      Result r = run(args + (with ? std::string(" ") + c.with : "") + " --data " + data,
                     "SDL_VIDEODRIVER=offscreen");
      ASSERT_EQ(r.status, 0) << args << ": " << r.output;
      ASSERT_TRUE(read_png(dir + "/" + c.frame, &frames[with])) << args;
    }
    const Png &a = frames[0], &b = frames[1];
    ASSERT_EQ(a.rgb.size(), b.rgb.size()) << c.with;
    double sum = 0, band_a = 0, band_b = 0;
    for (size_t k = 0; k < a.rgb.size(); k++)
      sum += std::abs(a.rgb[k] - b.rgb[k]);
    for (int y = a.height / 8; y < a.height * 7 / 8; y++)
      for (int x = 0; x < a.width; x++)
        for (int ch = 0; ch < 3; ch++)
          band_a += a.at(x, y)[ch], band_b += b.at(x, y)[ch];
    const double mean = sum / (double)a.rgb.size(), band = a.width * (a.height * 3 / 4) * 3.0;
    EXPECT_GE(mean, c.least) << c.args << " " << c.with;
    EXPECT_LE(mean, c.most) << c.args << " " << c.with;
    if (!std::isnan(c.brighter_by)) {
      EXPECT_LT((band_b - band_a) / band, c.brighter_by) << c.args << " " << c.with;
    }
  }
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

// What ffprobe says of a video's first video stream and its length.
struct VideoFacts {
  int width = 0, height = 0, frames = -1;
  double duration = -1;
};

VideoFacts probe_video(const std::string &path) {
  VideoFacts v;
  std::string cmd = "ffprobe -v error -select_streams v:0 -show_entries "
                    "stream=width,height,nb_frames:format=duration -of default=nw=1 " +
                    path;
  FILE *p = popen(cmd.c_str(), "r");
  char line[256];
  while (p && fgets(line, sizeof line, p)) {
    sscanf(line, "width=%d", &v.width);
    sscanf(line, "height=%d", &v.height);
    sscanf(line, "nb_frames=%d", &v.frames);
    sscanf(line, "duration=%lf", &v.duration);
  }
  if (p)
    pclose(p);
  return v;
}

// The PSNR of one video against another over all frames, as ffmpeg measures it (inf when equal).
double video_psnr(const std::string &a, const std::string &b) {
  std::string cmd = "ffmpeg -nostdin -v info -i " + a + " -i " + b +
                    " -lavfi '[0:v][1:v]psnr' -f null - 2>&1 | grep -o 'average:[a-z0-9.]*'";
  FILE *p = popen(cmd.c_str(), "r");
  char line[128] = "";
  if (!p || !fgets(line, sizeof line, p))
    line[0] = '\0';
  if (p)
    pclose(p);
  if (strncmp(line, "average:", 8) != 0)
    return -1;
  return strncmp(line + 8, "inf", 3) == 0 ? INFINITY : atof(line + 8);
}

std::vector<unsigned char> file_bytes(const std::string &path) {
  std::vector<unsigned char> bytes;
  FILE *f = fopen(path.c_str(), "rb");
  unsigned char buf[65536];
  size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  if (f)
    fclose(f);
  return bytes;
}

// Runs the program with each argument list at once, in processes of their own; their statuses.
std::vector<int> run_together(const std::vector<std::vector<std::string>> &runs) {
  std::vector<pid_t> pids;
  for (const auto &args : runs) {
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      std::vector<char *> argv = {(char *)VELK_BINARY};
      for (const std::string &a : args)
        argv.push_back((char *)a.c_str());
      argv.push_back(nullptr);
      execv(VELK_BINARY, argv.data());
      _exit(127);
    }
    pids.push_back(pid);
  }
  std::vector<int> statuses;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    statuses.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  }
  return statuses;
}

// A capture spread over processes: two halves of the frames rendered at once are the frames one
// process renders, byte for byte, and encoded with the music they make the video the direct
// export makes. A folder with a frame missing is refused.
TEST(Capture, RangesInTwoProcessesMatchOneAndEncodeLikeTheExport) {
  std::string data = make_fixture_data_dir(10.0);
  // A tone rather than silence, so that the grain follows the music.
  ASSERT_TRUE(write_file(data + "/demo3.ogg", make_sine_ogg(10.0, 440, 0.5)));
  std::string out = make_temp_dir("capture");
  const std::string common = " --fps 3 --data " + data;
  Result count = run("--frame-count" + common);
  ASSERT_EQ(count.status, 0) << count.output;
  EXPECT_EQ(count.output, "30\n");

  Result one = run("--export-frames 0:29 --out " + out + "/one" + common);
  ASSERT_EQ(one.status, 0) << one.output;
  // The second half asks for more than there is: it stops at the last frame. Both write into a
  // folder whose parent does not exist yet.
  const std::string two = out + "/two/frames";
  std::vector<int> statuses =
      run_together({{"--export-frames", "0:14", "--out", two, "--fps", "3", "--data", data},
                    {"--export-frames", "15:99", "--out", two, "--fps", "3", "--data", data}});
  EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
  std::vector<std::string> names = folder_entries(out + "/one");
  ASSERT_EQ(names.size(), 30u);
  EXPECT_EQ(names.front(), "frame_000000.png");
  EXPECT_EQ(names.back(), "frame_000029.png");
  EXPECT_EQ(folder_entries(two), names);
  int differ = 0;
  for (const std::string &name : names)
    differ += file_bytes(out + "/one/" + name) != file_bytes(two + "/" + name);
  EXPECT_EQ(differ, 0) << "frames differ between one process and two";
  Png first, last;
  ASSERT_TRUE(read_png(out + "/one/frame_000000.png", &first));
  ASSERT_TRUE(read_png(out + "/one/frame_000029.png", &last));
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 480);
  EXPECT_NE(first.rgb, last.rgb);

  Result direct = run("--export " + out + "/direct.mp4" + common);
  ASSERT_EQ(direct.status, 0) << direct.output;
  Result encoded = run("--export " + out + "/encoded.mp4 --from-frames " + two + common);
  ASSERT_EQ(encoded.status, 0) << encoded.output;
  VideoFacts a = probe_video(out + "/direct.mp4"), b = probe_video(out + "/encoded.mp4");
  EXPECT_EQ(a.frames, 30);
  EXPECT_EQ(b.frames, a.frames);
  EXPECT_EQ(b.width, a.width);
  EXPECT_EQ(b.height, a.height);
  EXPECT_GT(a.duration, 9.5);
  EXPECT_NEAR(b.duration, a.duration, 0.001);
  EXPECT_GT(video_psnr(out + "/encoded.mp4", out + "/direct.mp4"), 45.0);

  ASSERT_EQ(unlink((two + "/frame_000017.png").c_str()), 0);
  Result gap = run("--export " + out + "/gap.mp4 --from-frames " + two + common);
  EXPECT_EQ(gap.status, 1) << gap.output;
  EXPECT_NE(gap.output.find("1 of the 30 frames"), std::string::npos) << gap.output;
  EXPECT_NE(gap.output.find("frame_000017.png"), std::string::npos) << gap.output;
  EXPECT_EQ(access((out + "/gap.mp4").c_str(), F_OK), -1);

  for (const char *args :
       {"--export-frames 30:40 --out /tmp", "--export-frames 5:2 --out /tmp",
        "--export-frames 1-4 --out /tmp", "--supersample 2",
        "--export-frames 0:1 --out /tmp --supersample 9",
        "--export x.mp4 --size 10000x480 --supersample 2",
        "--export x.mp4 --from-frames /tmp --supersample 2", "--from-frames /tmp", "--out /tmp"}) {
    Result r = run(std::string(args) + common);
    EXPECT_EQ(r.status, 2) << args << ": " << r.output;
  }
}

// An export drawn by worker processes is the one-process export byte for byte, whether the
// frames share out evenly or not; and a stopped range capture resumes: frames already written are
// kept (not drawn again), missing ones and those of another size are drawn.
TEST(Capture, ParallelExportMatchesOneProcessAndRangesResume) {
  std::string data = make_fixture_data_dir(10.0);
  ASSERT_TRUE(write_file(data + "/demo3.ogg", make_sine_ogg(10.0, 440, 0.5)));
  std::string out = make_temp_dir("jobs");
  const std::string common = " --fps 3 --data " + data;
  Result one = run("--export " + out + "/one.mp4 --jobs 1" + common);
  ASSERT_EQ(one.status, 0) << one.output;
  const std::vector<unsigned char> single = file_bytes(out + "/one.mp4");
  ASSERT_GT(single.size(), 1000u);
  for (int jobs : {2, 4}) {
    const std::string video = out + "/jobs" + std::to_string(jobs) + ".mp4";
    Result r = run("--export " + video + " --jobs " + std::to_string(jobs) + common);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(file_bytes(video) == single) << "--jobs " << jobs << " differs from --jobs 1";
    // One progress line at the end (this is no terminal), not one per worker.
    size_t lines = 0;
    for (size_t at = r.output.find("velk: export"); at != std::string::npos;
         at = r.output.find("velk: export", at + 1))
      lines++;
    EXPECT_EQ(lines, 1u) << r.output;
  }
  EXPECT_EQ(folder_entries(out), (std::vector<std::string>{"jobs2.mp4", "jobs4.mp4", "one.mp4"}));

  const std::string all = out + "/all", resumed = out + "/resumed";
  Result r = run("--export-frames 0:11 --out " + all + common);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run("--export-frames 0:5 --out " + resumed + common);
  ASSERT_EQ(r.status, 0) << r.output;
  // A frame of another size in the way, and a mark on a kept one to show it was not drawn again.
  r = run("--export-frames 8:8 --size 800x600 --out " + resumed + common);
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string kept = resumed + "/frame_000003.png";
  std::vector<unsigned char> marked = file_bytes(kept);
  marked.push_back(0);
  ASSERT_TRUE(write_file(kept, marked));
  r = run("--export-frames 0:11 --out " + resumed + common);
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("6 of frames 0 to 11 already in"), std::string::npos) << r.output;
  EXPECT_TRUE(file_bytes(kept) == marked) << "a frame already written was drawn again";
  std::vector<std::string> names = folder_entries(all);
  ASSERT_EQ(names.size(), 12u);
  EXPECT_EQ(folder_entries(resumed), names);
  for (const std::string &name : names) {
    if (name != "frame_000003.png") {
      EXPECT_TRUE(file_bytes(all + "/" + name) == file_bytes(resumed + "/" + name)) << name;
    }
  }
  r = run("--export-frames 0:11 --out " + resumed + common);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_NE(r.output.find("12 of frames 0 to 11 already in"), std::string::npos) << r.output;

  for (const char *args : {"--export x.mp4 --jobs 0", "--export x.mp4 --jobs 1.5",
                           "--export-frames 0:1 --out /tmp --jobs 2", "--jobs 2"}) {
    Result bad = run(std::string(args) + common);
    EXPECT_EQ(bad.status, 2) << args << ": " << bad.output;
  }
}

// The music as mono floats at 44.1 kHz, decoded by ffmpeg from any file it reads.
std::vector<float> decoded_audio(const std::string &path) {
  std::string cmd = "ffmpeg -nostdin -v error -i " + path + " -map 0:a -ac 1 -ar 44100 -f f32le -";
  std::vector<float> samples;
  FILE *p = popen(cmd.c_str(), "r");
  float buf[4096];
  size_t n;
  while (p && (n = fread(buf, sizeof(float), 4096, p)) > 0)
    samples.insert(samples.end(), buf, buf + n);
  if (p)
    pclose(p);
  return samples;
}

double stream_duration(const std::string &path, const char *stream) {
  std::string cmd = std::string("ffprobe -v error -select_streams ") + stream +
                    " -show_entries stream=duration -of default=nw=1:nk=1 " + path;
  FILE *p = popen(cmd.c_str(), "r");
  double seconds = -1;
  if (p && fscanf(p, "%lf", &seconds) != 1)
    seconds = -1;
  if (p)
    pclose(p);
  return seconds;
}

// A video encoded from frames at one frame a second carries the whole music: its audio stream is
// as long as the music and the video, and the last seconds before the music's closing silence are
// the music's own samples, not silence padded in.
TEST(Export, MusicWholeAtLowFrameRates) {
  const std::string data = VELK_DATA;
  Result count = run("--frame-count --fps 1 --data " + data);
  ASSERT_EQ(count.status, 0) << count.output;
  const int frames = atoi(count.output.c_str());
  ASSERT_GT(frames, 200);
  // Small black frames, one picture linked under every name: the picture does not matter here.
  std::string dir = make_temp_dir("low-rate");
  std::vector<unsigned char> black(64 * 48 * 3, 0);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = 64;
  image.height = 48;
  image.format = PNG_FORMAT_RGB;
  const std::string first = dir + "/frame_000000.png";
  ASSERT_TRUE(png_image_write_to_file(&image, first.c_str(), 0, black.data(), 0, nullptr));
  for (int n = 1; n < frames; n++) {
    char name[32];
    snprintf(name, sizeof name, "/frame_%06d.png", n);
    ASSERT_EQ(link(first.c_str(), (dir + name).c_str()), 0);
  }
  const std::string video = dir + "/show.mp4";
  Result r = run("--export " + video + " --from-frames " + dir + " --fps 1 --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;

  const double music = stream_duration(data + "/demo3.ogg", "a:0");
  ASSERT_GT(music, 200);
  EXPECT_NEAR(stream_duration(video, "a:0"), music, 0.05);
  EXPECT_NEAR(stream_duration(video, "v:0"), frames, 0.001);
  EXPECT_NEAR(stream_duration(video, "a:0"), stream_duration(video, "v:0"), 0.05);

  std::vector<float> original = decoded_audio(data + "/demo3.ogg"), exported = decoded_audio(video);
  // The window: the three seconds before the last half second of sound.
  const int rate = 44100;
  size_t end = original.size();
  while (end > 0 && std::fabs(original[end - 1]) < 1e-3f)
    end--;
  ASSERT_GT(end, (size_t)(10 * rate));
  const size_t to = end - rate / 2, from = to - 3 * rate;
  ASSERT_GE(exported.size(), to + 1024) << "the exported music ends before the music does";
  // The encoder's delay is compensated on decoding; allow for a few samples either way.
  double best = -1, energy = 0;
  for (size_t k = from; k < to; k++)
    energy += (double)original[k] * original[k];
  ASSERT_GT(energy / (to - from), 1e-6) << "the window holds music";
  for (int lag = -64; lag <= 64; lag++) {
    double dot = 0, other = 0;
    for (size_t k = from; k < to; k++) {
      double e = exported[k + lag];
      dot += original[k] * e;
      other += e * e;
    }
    if (other > 0)
      best = std::max(best, dot / std::sqrt(energy * other));
  }
  EXPECT_GT(best, 0.9) << "the exported music at " << from / rate << "–" << to / rate
                       << " s is not the music's";
}

// A supersampled capture at full HD: the video has the size asked for, each picture drawn at
// twice its width and height; and such a picture is the plain one with its edges smoothed.
TEST(Capture, FullHdSupersampled) {
  std::string data = make_fixture_data_dir(3.0);
  std::string out = make_temp_dir("fullhd");
  auto start = std::chrono::steady_clock::now();
  Result r =
      run("--export " + out + "/hd.mp4 --size 1920x1080 --supersample 2 --fps 4 --data " + data);
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(r.status, 0) << r.output;
  printf("1920x1080 --supersample 2, 12 frames: %.1f s\n", took);
  VideoFacts v = probe_video(out + "/hd.mp4");
  EXPECT_EQ(v.width, 1920);
  EXPECT_EQ(v.height, 1080);
  EXPECT_EQ(v.frames, 12);

  r = run("--export-frames 6:6 --size 1920x1080 --supersample 2 --fps 4 --out " + out +
          "/smooth --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;
  r = run("--export-frames 6:6 --size 1920x1080 --fps 4 --out " + out + "/plain --data " + data);
  ASSERT_EQ(r.status, 0) << r.output;
  Png smooth, plain;
  ASSERT_TRUE(read_png(out + "/smooth/frame_000006.png", &smooth));
  ASSERT_TRUE(read_png(out + "/plain/frame_000006.png", &plain));
  ASSERT_EQ(smooth.width, 1920);
  ASSERT_EQ(smooth.rgb.size(), plain.rgb.size());
  double sum = 0;
  for (size_t k = 0; k < plain.rgb.size(); k++)
    sum += std::abs(smooth.rgb[k] - plain.rgb[k]);
  double mean = sum / (double)plain.rgb.size();
  EXPECT_GT(mean, 0.0) << "the supersampled picture is the plain one";
  EXPECT_LT(mean, 4.0) << "the supersampled picture is not the same scene";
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
// A windowed show under a key test: its process, its window and its folder, with the waits the
// tests share, each bounded at a minute and cut short when the show ends.
struct RunningShow {
  pid_t pid;
  Window window;
  std::string dir;
  static constexpr size_t SHOT_SIZE = 54 + 640 * 480 * 3; // a 640x480 24-bit BMP
  template <class Done> bool wait_until(Done done) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline &&
           waitpid(pid, nullptr, WNOHANG) == 0)
      usleep(50000);
    return done();
  }
  std::string shot(int n) const { return dir + "/zrq0000" + std::to_string(n) + ".bmp"; }
  // Presses s and waits for screenshot n, a whole 640x480 BMP.
  bool take_shot(int n) const;
};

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
  // A window's size, and the screen's for a window of 0.
  void size(Window window, int *width, int *height) {
    XWindowAttributes a = {};
    if (window && XGetWindowAttributes(display_, window, &a)) {
      *width = a.width, *height = a.height;
    } else {
      *width = DisplayWidth(display_, DefaultScreen(display_));
      *height = DisplayHeight(display_, DefaultScreen(display_));
    }
  }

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
  // The same within two minutes; a show that never answers is ended and reaped.
  Window answering_or_ended(pid_t pid, std::string *why) {
    Window window = wait_until_answering(pid, 120, why);
    if (!window) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    return window;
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
// cannot end by itself while a test drives it. Its standard output goes to said, if given.
pid_t start_windowed_show(const std::string &dir, const std::string &said = "") {
  std::string data = make_fixture_data_dir(90.0);
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    if (!said.empty()) {
      int fd = open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, 1) < 0)
        _exit(127);
    }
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

bool RunningShow::take_shot(int n) const {
  send_keys(window, "s");
  return wait_until([&] {
    struct stat st;
    return stat(shot(n).c_str(), &st) == 0 && (size_t)st.st_size == SHOT_SIZE;
  });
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
  Window window = x.answering_or_ended(pid, &why);
  if (!window)
    FAIL() << why;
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

std::string file_text(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "r");
  char buf[512];
  while (f && fgets(buf, sizeof buf, f))
    text += buf;
  if (f)
    fclose(f);
  return text;
}

// The times in seconds of the show's lines that contain what, in its standard output so far.
std::vector<double> said_times(const std::string &path, const char *what) {
  std::vector<double> times;
  FILE *f = fopen(path.c_str(), "r");
  char line[256];
  while (f && fgets(line, sizeof line, f)) {
    const char *at = strstr(line, what), *open = strchr(line, '(');
    if (at && open)
      times.push_back(atof(open + 1));
  }
  if (f)
    fclose(f);
  return times;
}

// The workers of a parallel export whose command line holds text (the data folder, which is
// each test's own).
int workers_running(const std::string &text) {
  // The bracket keeps the pattern from matching the shell that runs pgrep.
  Result r = run_shell("pgrep -f -c -- '[-]-export-worker [0-9]+:[0-9]+ .*" + text + "'");
  return atoi(r.output.c_str());
}

// A parallel export that fails: its encoder failing, a worker killed, Ctrl+C. Each stops every
// worker and leaves no file, with a failing status and a message that says what happened.
TEST(Export, ParallelFailuresStopTheWorkersAndLeaveNoFile) {
  std::string data = make_fixture_data_dir(60.0);
  std::string out = make_temp_dir("jobs-fail");
  const std::string args = "--export " + out + "/show.mp4 --jobs 3 --data " + data;

  std::string bin = make_temp_dir("bin");
  const std::string script = "#!/bin/sh\nexit 3\n";
  write_file(bin + "/ffmpeg", std::vector<unsigned char>(script.begin(), script.end()));
  chmod((bin + "/ffmpeg").c_str(), 0755);
  Result r = run(args, "PATH=" + bin + ":$PATH");
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_NE(r.output.find("ffmpeg failed (exit status 3"), std::string::npos) << r.output;
  EXPECT_TRUE(folder_entries(out).empty());
  EXPECT_EQ(workers_running(data), 0);

  auto start = [&]() {
    pid_t pid = fork();
    if (pid == 0) {
      int log = open((out + "/../jobs-fail.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(log, 2);
      execl(VELK_BINARY, VELK_BINARY, "--export", (out + "/show.mp4").c_str(), "--jobs", "3",
            "--data", data.c_str(), (char *)nullptr);
      _exit(127);
    }
    // Until the three workers draw.
    for (int i = 0; i < 300 && workers_running(data) < 3; i++)
      usleep(100000);
    sleep(2);
    return pid;
  };
  pid_t pid = start();
  ASSERT_EQ(workers_running(data), 3);
  // A worker that dies (here the one drawing frames 1, 4, 7, ...): the export cannot be whole.
  Result worker = run_shell("pgrep -f -- '[-]-export-worker 1:3 .*" + data + "'");
  ASSERT_GT(atoi(worker.output.c_str()), 0) << worker.output;
  kill(atoi(worker.output.c_str()), SIGKILL);
  int status = 0;
  ASSERT_TRUE(wait_for_exit(pid, 60, &status)) << "the export kept running without a worker";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_NE(
      file_text(out + "/../jobs-fail.log").find("the worker drawing frames 1, 4, 7, ... stopped"),
      std::string::npos)
      << file_text(out + "/../jobs-fail.log");
  EXPECT_TRUE(folder_entries(out).empty());
  EXPECT_EQ(workers_running(data), 0);

  pid = start();
  kill(pid, SIGINT);
  ASSERT_TRUE(wait_for_exit(pid, 60, &status)) << "the export kept running after Ctrl+C";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << status;
  EXPECT_TRUE(folder_entries(out).empty());
  EXPECT_EQ(workers_running(data), 0);
}

// Space, then screenshots and single frames while paused: the clock holds (two shots a second
// apart are the same picture), a step moves it by 1/60 s and back again to the same picture,
// Page Down seeks while paused, and Space goes on from where the clock stood.
TEST(Show, PauseHoldsAndStepsByTheFrame) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ShowWindow x;
  ASSERT_TRUE(x.connected()) << "cannot open the display " << getenv("DISPLAY") << " in 10 s";
  std::string dir = make_temp_dir("pause");
  const std::string said = dir + "/said.txt";
  pid_t pid = start_windowed_show(dir, said);
  std::string why;
  Window window = x.answering_or_ended(pid, &why);
  if (!window)
    FAIL() << why;
  const RunningShow show{pid, window, dir};
  const size_t size = RunningShow::SHOT_SIZE;
  auto shot = [&](int n) { return show.shot(n); };
  auto wait_until = [&](auto done) { return show.wait_until(done); };
  auto take_shot = [&](int n) { return show.take_shot(n); };
  auto press_and_hear = [&](const std::string &key, const char *what, size_t count) {
    send_keys(window, key);
    return wait_until([&] { return said_times(said, what).size() >= count; });
  };
  bool ok = press_and_hear("space", "paused at", 1) && take_shot(0);
  usleep(1000000);
  ok = ok && take_shot(1) && press_and_hear("period", "frame at", 1) && take_shot(2) &&
       press_and_hear("comma", "frame at", 2) && take_shot(3);
  ok = ok && (send_keys(window, "Next"), press_and_hear("period", "frame at", 3)) &&
       press_and_hear("space", "playing from", 1);
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(wait_for_exit(pid, 30, &status)) << "the show kept running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(ok) << "a key had no effect in 60 s; the show said:\n" << file_text(said);

  const double frame = 1.0 / 60.0;
  std::vector<double> paused = said_times(said, "paused at"), steps = said_times(said, "frame at"),
                      playing = said_times(said, "playing from");
  EXPECT_GT(paused[0], 0.0);
  EXPECT_NEAR(steps[0], paused[0] + frame, 0.0015);
  EXPECT_NEAR(steps[1], paused[0], 0.0015);
  // Page Down went to the next whole pattern (7.5 s) from where the clock stood.
  EXPECT_NEAR(steps[2], (std::floor(paused[0] / 7.5) + 1) * 7.5 + frame, 0.0015);
  EXPECT_NEAR(playing[0], steps[2], 0.0015);

  std::vector<std::vector<unsigned char>> shots(4);
  for (int n = 0; n < 4; n++) {
    FILE *f = fopen(shot(n).c_str(), "rb");
    ASSERT_TRUE(f) << shot(n);
    shots[n].resize(size);
    ASSERT_EQ(fread(shots[n].data(), 1, size, f), size);
    fclose(f);
  }
  EXPECT_TRUE(shots[0] == shots[1]) << "the picture changed while paused";
  EXPECT_FALSE(shots[0] == shots[2]) << "a step forward did not change the picture";
  EXPECT_TRUE(shots[0] == shots[3]) << "a step forward and back is not the same picture";
}

// Runs xdotool on the show's window (its pointer commands); the button is let go afterwards.
void send_pointer(Window window, const std::string &commands) {
  std::string id = std::to_string(window);
  std::string cmd = "xdotool windowfocus --sync " + id + " " + commands +
                    " 2>/dev/null; xdotool mouseup 1 2>/dev/null";
  (void)!system(cmd.c_str());
}

// The music's and the timer's seconds of the show's "speed" lines.
std::vector<std::pair<double, double>> speed_changes(const std::string &path) {
  std::vector<std::pair<double, double>> changes;
  FILE *f = fopen(path.c_str(), "r");
  char line[256];
  while (f && fgets(line, sizeof line, f)) {
    const char *open = strchr(line, '('), *timer = strstr(line, "timer ");
    if (strstr(line, "velk: speed ") && open && timer)
      changes.push_back({atof(open + 1), atof(timer + 6)});
  }
  if (f)
    fclose(f);
  return changes;
}

// The study bar: 't' shows it in the lower letterbox bar; a click on it seeks to the time under
// the pointer and a drag follows the pointer, while paused; the shot shows the strip of scenes
// with the playhead at the column clicked, and nothing once 't' hides it again. '-' and '+' set
// the speed, measured on the timer clock: the music's seconds against the timer's.
TEST(Show, StudyBarSeeksByTheMouseAndPlaysSlower) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ShowWindow x;
  ASSERT_TRUE(x.connected()) << "cannot open the display " << getenv("DISPLAY") << " in 10 s";
  std::string dir = make_temp_dir("study");
  const std::string said = dir + "/said.txt";
  pid_t pid = start_windowed_show(dir, said);
  std::string why;
  Window window = x.answering_or_ended(pid, &why);
  if (!window)
    FAIL() << why;
  const RunningShow show{pid, window, dir};
  const size_t size = RunningShow::SHOT_SIZE;
  auto shot = [&](int n) { return show.shot(n); };
  auto wait_until = [&](auto done) { return show.wait_until(done); };
  auto take_shot = [&](int n) { return show.take_shot(n); };
  auto heard = [&](const char *what, size_t count) {
    return wait_until([&] { return said_times(said, what).size() >= count; });
  };
  auto speeds_heard = [&](size_t count) {
    return wait_until([&] { return speed_changes(said).size() >= count; });
  };
  // The bar's strip spans the width less 13 pixels (2 %) either side for the show's 36 patterns:
  // column 184 stands at pattern (184.5 - 13) / 614 * 36 = 10.0554, 75.416 s; column 150 at
  // 8.0619 patterns, 60.464 s (window rows count from the top: 470 is in the lower bar).
  bool ok = (send_keys(window, "t space"), heard("paused at", 1));
  ok = ok &&
       (send_pointer(window, "mousemove --window " + std::to_string(window) + " 184 470 click 1"),
        heard("seek to", 1)) &&
       take_shot(0);
  ok = ok && (send_pointer(window, "mousemove --window " + std::to_string(window) +
                                       " 60 470 mousedown 1 mousemove --window " +
                                       std::to_string(window) + " 100 470 mousemove --window " +
                                       std::to_string(window) + " 150 470 mouseup 1"),
              heard("released at", 2));
  ok = ok && (send_keys(window, "t"), take_shot(1));
  // Playing again: half speed, a quarter, half, and back to the whole.
  ok = ok && (send_keys(window, "space"), heard("playing from", 1)) &&
       (send_keys(window, "minus"), speeds_heard(1));
  usleep(1500000);
  ok = ok && (send_keys(window, "minus"), speeds_heard(2));
  usleep(1500000);
  ok = ok && (send_keys(window, "plus"), speeds_heard(3));
  usleep(1500000);
  ok = ok && (send_keys(window, "plus"), speeds_heard(4));
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_TRUE(wait_for_exit(pid, 30, &status)) << "the show kept running after SIGTERM";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(ok) << "a key or click had no effect in 60 s; the show said:\n" << file_text(said);

  std::vector<double> seeks = said_times(said, "seek to"),
                      released = said_times(said, "released at");
  EXPECT_NEAR(seeks[0], 75.416, 0.005);
  EXPECT_NEAR(released[1], 60.464, 0.005) << "the drag did not end where the pointer did";
  EXPECT_NEAR(said_times(said, "playing from")[0], 60.464, 0.005);

  std::vector<std::vector<unsigned char>> shots(2);
  for (int n = 0; n < 2; n++) {
    FILE *f = fopen(shot(n).c_str(), "rb");
    ASSERT_TRUE(f) << shot(n);
    shots[n].resize(size);
    ASSERT_EQ(fread(shots[n].data(), 1, size, f), size);
    fclose(f);
  }
  auto pixel = [&](int n, int col, int row) { // row from the bottom, as the BMP stores it
    const unsigned char *p = &shots[n][54 + (row * 640 + col) * 3];
    return std::array<int, 3>{p[2], p[1], p[0]};
  };
  // Row 6 lies just under the strip (rows 9 to 32): white only where the playhead stands.
  std::vector<int> white;
  for (int col = 0; col < 640; col++)
    if (pixel(0, col, 6) == std::array<int, 3>{255, 255, 255})
      white.push_back(col);
  EXPECT_EQ(white, (std::vector<int>{183, 184}));
  // The strip is lit across its width with the scenes' tones; hidden, the bar is black again.
  int lit[2] = {0, 0};
  for (int n = 0; n < 2; n++)
    for (int col = 13; col < 627; col++)
      lit[n] += pixel(n, col, 20)[0] + pixel(n, col, 20)[1] + pixel(n, col, 20)[2] > 60;
  EXPECT_GT(lit[0], 580);
  EXPECT_EQ(lit[1], 0);
  EXPECT_NE(pixel(0, 100, 20), pixel(0, 300, 20)) << "the opening and the cross look alike";

  std::vector<std::pair<double, double>> changes = speed_changes(said);
  ASSERT_EQ(changes.size(), 4u) << file_text(said);
  const double expected[3] = {0.5, 0.25, 0.5};
  for (int i = 0; i < 3; i++) {
    double music = changes[i + 1].first - changes[i].first,
           timer = changes[i + 1].second - changes[i].second;
    ASSERT_GT(timer, 1.0);
    EXPECT_NEAR(music / timer, expected[i], 0.01)
        << "between speed changes " << i << " and " << i + 1;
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

// The switches of the live show, each seen in what the show does: --size and --fullscreen in
// its window's size, --loop in a show that goes on past the end of its music, --start in one that
// ends long before it, --nosound in a sound device that gets no sound (the disk driver's file).
TEST(Show, SwitchesChangeWhatTheShowDoes) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  ShowWindow x;
  ASSERT_TRUE(x.connected()) << "cannot open the display " << getenv("DISPLAY") << " in 10 s";
  struct Case {
    std::vector<std::string> args;
    double music;       // seconds
    int width, height;  // of its window; 0 for the screen's
    double ends_within; // seconds after its window answers; 0: still running 6 s after
    bool sound;         // whether the device plays the music
  } cases[] = {
      {{"--windowed", "--size", "800x600"}, 3, 800, 600, 40, true},
      {{"--fullscreen"}, 3, 0, 0, 40, true},
      {{"--windowed", "--loop"}, 3, 640, 480, 0, true},
      {{"--windowed", "--nosound"}, 3, 640, 480, 40, false},
      // 20 s of music from 15 s on: over within 12 s, where the whole would take 20.
      {{"--windowed", "--start", "2"}, 20, 640, 480, 12, true},
  };
  for (const Case &c : cases) {
    std::string what;
    for (const std::string &a : c.args)
      what += " " + a;
    std::string data = make_fixture_data_dir(c.music), dir = make_temp_dir("switch");
    const std::string sound = dir + "/sound.raw";
    pid_t pid = fork();
    if (pid == 0) {
      setenv("SDL_AUDIODRIVER", "disk", 1);
      setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<const char *> argv = {VELK_BINARY, "--no-dialog"};
      for (const std::string &a : c.args)
        argv.push_back(a.c_str());
      for (const char *a : {"--data", data.c_str(), (const char *)nullptr})
        argv.push_back(a);
      execv(VELK_BINARY, (char **)argv.data());
      _exit(127);
    }
    std::string why;
    Window window = x.answering_or_ended(pid, &why);
    if (!window) {
      ADD_FAILURE() << what << ": " << why;
      continue;
    }
    int width, height, want_width = c.width, want_height = c.height;
    x.size(window, &width, &height);
    if (!want_width)
      x.size(0, &want_width, &want_height);
    EXPECT_EQ(width, want_width) << what;
    EXPECT_EQ(height, want_height) << what;
    int status = 0;
    if (c.ends_within > 0) {
      EXPECT_TRUE(wait_for_exit(pid, (int)c.ends_within, &status)) << what << ": still running";
    } else {
      usleep(6000000);
      EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << what << ": ended with its music";
      kill(pid, SIGTERM);
      EXPECT_TRUE(wait_for_exit(pid, 30, &status)) << what;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": " << status;
    struct stat st;
    bool played = stat(sound.c_str(), &st) == 0 && st.st_size > 44100;
    EXPECT_EQ(played, c.sound) << what;
  }
}

// The render farm of tests/render_farm.sh: three hosts in network namespaces reached over SSH by
// GNU parallel, one of them stopped midway. Every frame comes back, each the one a single process
// draws, and the video encoded from them has the whole music.
TEST(Farm, LostHostsFramesAreDrawnElsewhere) {
  std::string data = make_fixture_data_dir(10.0);
  ASSERT_TRUE(write_file(data + "/demo3.ogg", make_sine_ogg(10.0, 440, 0.5)));
  std::string out = make_temp_dir("farm");
  // The folders go whichever way the test ends (the script removes what it made itself).
  struct RemovedAtEnd {
    std::string a, b;
    ~RemovedAtEnd() {
      std::filesystem::remove_all(a);
      std::filesystem::remove_all(b);
    }
  } removed{out, data};
  Result farm = run_shell("bash " VELK_FARM_SCRIPT " " VELK_BINARY " " + data + " " + out +
                          "/farm 12 10 2>&1");
  if (farm.status == 77)
    GTEST_SKIP() << farm.output;
  ASSERT_EQ(farm.status, 0) << farm.output;
  printf("%s", file_text(out + "/farm/summary").c_str());
  Result one = run("--export-frames 0:119 --out " + out + "/one --fps 12 --data " + data);
  ASSERT_EQ(one.status, 0) << one.output;
  std::vector<std::string> names = folder_entries(out + "/one");
  ASSERT_EQ(names.size(), 120u);
  EXPECT_EQ(folder_entries(out + "/farm/frames"), names);
  int differ = 0;
  for (const std::string &name : names)
    differ += file_bytes(out + "/one/" + name) != file_bytes(out + "/farm/frames/" + name);
  EXPECT_EQ(differ, 0) << "frames from the farm differ from one process's";
  const std::string video = out + "/farm/show.mp4";
  EXPECT_NEAR(stream_duration(video, "v:0"), 10.0, 0.001);
  EXPECT_NEAR(stream_duration(video, "a:0"), stream_duration(data + "/demo3.ogg", "a:0"), 0.05);
}

} // namespace
