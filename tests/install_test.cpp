// The installed program and the Debian package, each run alone from a folder of its own.
#include "tests/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
  int status;
  std::string output; // stdout and stderr together
};

// Runs a shell command from the folder cwd, so that nothing of the build tree is at hand.
Result run_in(const std::string &cwd, const std::string &cmd) {
  std::string full = "cd '" + cwd + "' && " + cmd + " 2>&1";
  Result r{-1, ""};
  FILE *p = popen(full.c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p))
    r.output += buf;
  int status = p ? pclose(p) : -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

bool exists(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The frame at 9.5 patterns is the dunes in daylight: a black letterbox around a bright band.
// A program that found no pictures, or drew nothing, fails here.
void expect_a_daylight_frame(const std::string &png_path) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, png_path.c_str())) << png_path;
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);
  const unsigned char *top = &rgb[(5 * 640 + 320) * 3];
  EXPECT_LT(top[0] + top[1] + top[2], 30) << "the letterbox bar is not black";
  size_t lit = 0, band = 0;
  for (unsigned y = 120; y < 360; y++)
    for (unsigned x = 0; x < 640; x++, band++) {
      const unsigned char *p = &rgb[(y * 640 + x) * 3];
      lit += p[0] + p[1] + p[2] > 150;
    }
  EXPECT_GT(lit, band / 2) << "the picture band is mostly dark";
}

// No X display: a fatal error in the show would otherwise wait in a message box for a click,
// while without one it only prints its text.
const std::string kEnv = "env -u DISPLAY SDL_VIDEODRIVER=offscreen";

TEST(Install, RendersFromAnotherFolderWithTheInstalledFilesAlone) {
  std::string prefix = make_temp_dir("prefix");
  std::string elsewhere = make_temp_dir("cwd");
  std::string build = VELK_BUILD_DIR;
  Result install = run_in(elsewhere, std::string(CMAKE_COMMAND) + " --install '" + build +
                                         "' --prefix '" + prefix + "'");
  ASSERT_EQ(install.status, 0) << install.output;
  for (const char *file :
       {"bin/velk", "share/velk/data/demo3.ogg", "share/velk/data/zarquen.jpg",
        "share/applications/velk.desktop", "share/icons/hicolor/256x256/apps/velk.png",
        "share/man/man6/velk.6.gz", "share/doc/velk/README.md", "share/doc/velk/copyright"})
    EXPECT_TRUE(exists(prefix + "/" + file)) << file;
  EXPECT_FALSE(exists(prefix + "/share/velk/data/contact_sheet.png"))
      << "the review sheet is not data";

  std::string velk = prefix + "/bin/velk";
  Result version = run_in(elsewhere, velk + " --version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("velk ") + VELK_VERSION + "\n");

  Result render = run_in(elsewhere, kEnv + " " + velk + " --render 9.5 --out frames");
  ASSERT_EQ(render.status, 0) << render.output;
  expect_a_daylight_frame(elsewhere + "/frames/frame_9.5.png");

  // An install that lost its data says where it looked, and how to go on.
  ASSERT_EQ(rename((prefix + "/share/velk/data").c_str(), (prefix + "/share/velk/moved").c_str()),
            0);
  for (const char *mode : {"--render 9.5 --out frames", "--no-dialog --nosound"}) {
    Result missing = run_in(elsewhere, kEnv + " " + velk + " " + mode);
    EXPECT_EQ(missing.status, 1) << mode;
    EXPECT_NE(missing.output.find("No data folder (looked in ./data, " + prefix + "/bin/data, " +
                                  prefix + "/share/velk/data)"),
              std::string::npos)
        << mode << "\n"
        << missing.output;
    EXPECT_NE(missing.output.find("--data DIR"), std::string::npos) << missing.output;
  }
  // A data/ of the current folder that lacks the show's files is named with the first of them.
  ASSERT_EQ(mkdir((elsewhere + "/data").c_str(), 0755), 0);
  Result stray = run_in(elsewhere, kEnv + " " + velk + " --frame-count");
  EXPECT_EQ(stray.status, 1) << stray.output;
  EXPECT_NE(stray.output.find("looked in ./data (without demo3.ogg and 32 other files), "),
            std::string::npos)
      << stray.output;
  run_in("/", "rm -rf '" + prefix + "' '" + elsewhere + "'");
}

TEST(Package, DebianPackageInstallsCleanlyAndRenders) {
  std::string out = make_temp_dir("deb");
  std::string config = VELK_BUILD_DIR "/CPackConfig.cmake";
  Result pack = run_in(out, std::string(CPACK_COMMAND) + " -G DEB --config '" + config + "' -B '" +
                                out + "'");
  ASSERT_EQ(pack.status, 0) << pack.output;
  Result arch = run_in(out, "dpkg --print-architecture");
  ASSERT_EQ(arch.status, 0);
  std::string deb =
      out + "/velk_" VELK_VERSION "_" + arch.output.substr(0, arch.output.find('\n')) + ".deb";
  ASSERT_TRUE(exists(deb)) << pack.output;

  Result control = run_in(out, "dpkg-deb -f '" + deb + "' Package Version Section Depends");
  ASSERT_EQ(control.status, 0) << control.output;
  EXPECT_NE(control.output.find("Version: " VELK_VERSION "\n"), std::string::npos)
      << control.output;
  EXPECT_NE(control.output.find("Section: video"), std::string::npos) << control.output;
  // Found from the binary's libraries, not written by hand.
  for (const char *dep : {"libsdl2-2.0-0", "libgtk-3-0", "libvorbisfile3", "libfftw3-single3",
                          "libjpeg62-turbo", "fonts-liberation2"})
    EXPECT_NE(control.output.find(dep), std::string::npos) << dep << "\n" << control.output;

  Result contents = run_in(out, "dpkg-deb -c '" + deb + "'");
  for (const char *file :
       {"./usr/bin/velk", "./usr/share/velk/data/demo3.ogg",
        "./usr/share/applications/velk.desktop", "./usr/share/icons/hicolor/256x256/apps/velk.png",
        "./usr/share/man/man6/velk.6.gz", "./usr/share/doc/velk/copyright",
        "./usr/share/doc/velk/changelog.gz"})
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file;

  Result lint = run_in(out, "command -v lintian >/dev/null || { echo 'lintian is not installed "
                            "(scripts/install-deps.sh --full installs it)'; exit 9; }; "
                            "lintian --fail-on error '" +
                                deb + "'");
  EXPECT_EQ(lint.status, 0) << lint.output;
  printf("lintian on %s:\n%s", deb.c_str(),
         lint.output.empty() ? "(nothing)\n" : lint.output.c_str());

  Result unpack = run_in(out, "dpkg-deb -x '" + deb + "' root");
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  std::string elsewhere = make_temp_dir("cwd");
  std::string velk = out + "/root/usr/bin/velk";
  Result version = run_in(elsewhere, velk + " --version");
  EXPECT_EQ(version.output, std::string("velk ") + VELK_VERSION + "\n");
  Result render = run_in(elsewhere, kEnv + " " + velk + " --render 9.5 --out frames");
  ASSERT_EQ(render.status, 0) << render.output;
  expect_a_daylight_frame(elsewhere + "/frames/frame_9.5.png");
  run_in("/", "rm -rf '" + out + "' '" + elsewhere + "'");
}

} // namespace
