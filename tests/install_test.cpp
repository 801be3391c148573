// The installed program and the Debian package, each run alone from a folder of its own.
#include "tests/fixtures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What a finished command leaves behind: status is its exit code from 0 to 255, or -1 when it
// could not be started or was ended by a signal.
struct Result {
  int status;
  std::string output; // stdout and stderr together
};

// Runs a shell command from the folder cwd, so that nothing of the build tree is at hand.
Result run_in(const std::string &cwd, const std::string &cmd) {
  // The quotes let cwd hold spaces, but not a single quote. The closing redirection belongs to the
  // last command in cmd, so in a list joined by ; or && the earlier ones keep their own stderr.
  std::string full = "cd '" + cwd + "' && " + cmd + " 2>&1";
  Result r{-1, ""};
  FILE *p = popen(full.c_str(), "r");
  char buf[512];
  // Reading to the end before pclose keeps a talkative command from blocking on a full pipe. Lines
  // longer than 511 characters arrive in pieces and are joined again here.
  while (p && fgets(buf, sizeof buf, p))
    r.output += buf;
  // pclose waits for the shell and returns a wait status, not an exit code: exit 9 comes back as
  // 2304 and is unpacked to 9 below.
  int status = p ? pclose(p) : -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// True for folders as well as files. stat follows symbolic links, so a dangling link counts as
// absent.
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
  // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer from it: three
  // bytes a pixel, so 640 x 480 needs 921600.
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  // The pixel offsets below are built on a width of 640, so a frame of another size must stop
  // here. A failed ASSERT leaves only this helper; the calling test carries on to its cleanup.
  ASSERT_EQ(image.width, 640u);
  ASSERT_EQ(image.height, 480u);
  // Column 320 of row 5, the middle of the top bar: pixel 3520, byte 10560.
  const unsigned char *top = &rgb[(5 * 640 + 320) * 3];
  EXPECT_LT(top[0] + top[1] + top[2], 30) << "the letterbox bar is not black";
  size_t lit = 0, band = 0;
  for (unsigned y = 120; y < 360; y++)
    for (unsigned x = 0; x < 640; x++, band++) {
      const unsigned char *p = &rgb[(y * 640 + x) * 3];
      // A pixel counts as lit when its three channels sum to more than 150, an average above 50 of
      // 255.
      lit += p[0] + p[1] + p[2] > 150;
    }
  // The band is 240 rows of 640, or 153600 pixels, so more than 76800 must be lit.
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
  for (const char *file : {"bin/velk", "share/velk/data/demo3.ogg", "share/velk/data/zarquen.jpg",
                           "share/applications/org.velkdemo.velk.desktop",
                           "share/metainfo/org.velkdemo.velk.metainfo.xml",
                           "share/icons/hicolor/256x256/apps/velk.png", "share/man/man6/velk.6.gz",
                           "share/doc/velk/README.md", "share/doc/velk/copyright"})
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

  Result control =
      run_in(out, "dpkg-deb -f '" + deb + "' Package Version Section Maintainer Depends");
  ASSERT_EQ(control.status, 0) << control.output;
  EXPECT_NE(control.output.find("Version: " VELK_VERSION "\n"), std::string::npos)
      << control.output;
  EXPECT_NE(control.output.find("Section: video"), std::string::npos) << control.output;
  EXPECT_NE(control.output.find("Maintainer: VELK developers <developers@velkdemo.org>\n"),
            std::string::npos)
      << control.output;
  // Found from the binary's libraries, not written by hand.
  for (const char *dep : {"libsdl2-2.0-0", "libgtk-3-0", "libvorbisfile3", "libfftw3-single3",
                          "libjpeg62-turbo", "fonts-liberation2"})
    EXPECT_NE(control.output.find(dep), std::string::npos) << dep << "\n" << control.output;

  Result contents = run_in(out, "dpkg-deb -c '" + deb + "'");
  for (const char *file :
       {"./usr/bin/velk", "./usr/share/velk/data/demo3.ogg",
        "./usr/share/applications/org.velkdemo.velk.desktop",
        "./usr/share/metainfo/org.velkdemo.velk.metainfo.xml",
        "./usr/share/icons/hicolor/256x256/apps/velk.png", "./usr/share/man/man6/velk.6.gz",
        "./usr/share/doc/velk/copyright", "./usr/share/doc/velk/changelog.gz"})
    EXPECT_NE(contents.output.find(std::string(file) + "\n"), std::string::npos) << file;

  // Every tag, down to the pedantic ones, is listed; errors and warnings fail, and so does any
  // hardening tag, of whatever level.
  Result lint = run_in(out, "command -v lintian >/dev/null || { echo 'lintian is not installed "
                            "(scripts/install-deps.sh --full installs it)'; exit 9; }; "
                            "lintian -I --pedantic --fail-on error,warning '" +
                                deb + "'");
  EXPECT_EQ(lint.status, 0) << lint.output;
  EXPECT_EQ(lint.output.find("hardening-"), std::string::npos) << lint.output;
  printf("lintian -I --pedantic on %s:\n%s", deb.c_str(),
         lint.output.empty() ? "(nothing)\n" : lint.output.c_str());

  Result unpack = run_in(out, "dpkg-deb -x '" + deb + "' root");
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  // The software centres' listing, checked with the desktop entry it names beside it. Clean
  // means not one hint, the pedantic ones included.
  Result appstream = run_in(out, "command -v appstreamcli >/dev/null || { echo 'appstreamcli is "
                                 "not installed (scripts/install-deps.sh --full installs it)'; "
                                 "exit 9; }; appstreamcli validate-tree --pedantic --no-net root");
  EXPECT_EQ(appstream.status, 0) << appstream.output;
  EXPECT_EQ(appstream.output.find(": "), std::string::npos) << appstream.output;
  printf("appstreamcli validate-tree --pedantic --no-net:\n%s", appstream.output.c_str());
  std::string elsewhere = make_temp_dir("cwd");
  std::string velk = out + "/root/usr/bin/velk";
  Result version = run_in(elsewhere, velk + " --version");
  EXPECT_EQ(version.output, std::string("velk ") + VELK_VERSION + "\n");
  Result render = run_in(elsewhere, kEnv + " " + velk + " --render 9.5 --out frames");
  ASSERT_EQ(render.status, 0) << render.output;
  expect_a_daylight_frame(elsewhere + "/frames/frame_9.5.png");
  run_in("/", "rm -rf '" + out + "' '" + elsewhere + "'");
}

// The clean room: a minimal Debian 12 made by debootstrap from this machine's own archive, in
// which apt installs the package with what the archive alone provides. A library, a GL driver
// or a font that this machine happens to have and the package forgot to name is missing there.
const char *const kSuite = "bookworm";

std::string shell_quoted(const std::string &text) {
  std::string q = "'";
  for (char c : text)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Removes a folder when the test leaves, whichever way. --one-file-system keeps rm out of
// anything mounted inside it (the chroot's mounts live in a namespace of their own anyway).
struct RemovedOnExit {
  std::string root_cmd, path;
  ~RemovedOnExit() {
    if (!path.empty())
      run_in("/", root_cmd + "rm -rf --one-file-system " + shell_quoted(path));
  }
};

// The archive's address for the suite, as this machine's apt sources give it, or "".
std::string archive_address() {
  Result r = run_in("/", std::string("apt-get indextargets --no-release-info --format "
                                     "'$(REPO_URI)' 'Created-By: Packages' 'Release: ") +
                             kSuite + "' 'Component: main' | head -n 1");
  std::string uri = r.output.substr(0, r.output.find('\n'));
  return r.status == 0 && uri.rfind("http", 0) == 0 ? uri : "";
}

bool archive_answers(const std::string &uri) {
  return run_in("/", "timeout 60 wget -q -T 20 -t 2 -O /dev/null " +
                         shell_quoted(uri + "dists/" + kSuite + "/Release"))
             .status == 0;
}

// The packages apt named under "The following NEW packages will be installed:".
std::vector<std::string> new_packages(const std::string &apt_output) {
  std::vector<std::string> names;
  size_t at = apt_output.find("The following NEW packages will be installed:\n");
  if (at == std::string::npos)
    return names;
  at = apt_output.find('\n', at) + 1;
  while (at < apt_output.size() && apt_output[at] == ' ') {
    size_t end = apt_output.find('\n', at);
    std::string line = apt_output.substr(at, end - at);
    for (size_t i = 0; i < line.size();) {
      size_t j = line.find(' ', i);
      if (j == std::string::npos)
        j = line.size();
      if (j > i)
        names.push_back(line.substr(i, j - i));
      i = j + 1;
    }
    at = end == std::string::npos ? apt_output.size() : end + 1;
  }
  return names;
}

TEST(CleanRoom, InstallsFromTheArchiveAloneRendersAndPurges) {
  std::string root_cmd;
  if (run_in("/", "id -u").output != "0\n") {
    if (run_in("/", "sudo -n true").status != 0)
      GTEST_SKIP() << "debootstrap and chroot need root, and sudo asks for a password here";
    root_cmd = "sudo -n ";
  }
  for (const char *tool : {"debootstrap", "unshare", "chroot", "wget"})
    ASSERT_EQ(run_in("/", std::string("command -v ") + tool).status, 0)
        << tool << " is not installed (scripts/install-deps.sh --full installs debootstrap)";
  if (run_in("/", root_cmd + "unshare --mount --pid --fork true").status != 0)
    GTEST_SKIP() << "no mount and process namespaces here (unshare failed), which keep the "
                    "chroot's /proc from outliving it";
  std::string archive = archive_address();
  if (archive.empty())
    GTEST_SKIP() << "this machine's apt sources name no archive of Debian " << kSuite;
  if (!archive_answers(archive))
    GTEST_SKIP() << "the archive " << archive << " cannot be reached";
  Result arch = run_in("/", "dpkg --print-architecture");
  ASSERT_EQ(arch.status, 0);
  std::string arch_name = arch.output.substr(0, arch.output.find('\n'));

  // The base system, with man-db for man -w, made once and kept in the build folder.
  std::string cache = VELK_BUILD_DIR "/clean-room";
  std::string base = cache + "/" + kSuite + "-minbase-man-db-" + arch_name + ".tar";
  ASSERT_EQ(run_in("/", "mkdir -p " + shell_quoted(cache)).status, 0);
  auto started = std::chrono::steady_clock::now();
  bool made = !exists(base);
  if (made) {
    RemovedOnExit fresh{root_cmd, cache + "/making"};
    run_in("/", root_cmd + "rm -rf --one-file-system " + shell_quoted(fresh.path));
    Result boot = run_in(
        "/", root_cmd +
                 "timeout 1500 debootstrap --variant=minbase --include=man-db --arch=" + arch_name +
                 " " + kSuite + " " + shell_quoted(fresh.path) + " " + shell_quoted(archive));
    if (boot.status != 0 && !archive_answers(archive))
      GTEST_SKIP() << "the archive stopped answering while debootstrap ran:\n" << boot.output;
    ASSERT_EQ(boot.status, 0) << boot.output;
    // Written whole or not at all, so that a run cut short leaves no half a system behind.
    Result pack =
        run_in("/", root_cmd + "tar -C " + shell_quoted(fresh.path) + " --numeric-owner -cf " +
                        shell_quoted(base + ".part") + " . && " + root_cmd + "mv " +
                        shell_quoted(base + ".part") + " " + shell_quoted(base));
    ASSERT_EQ(pack.status, 0) << pack.output;
  }
  double base_seconds = seconds_since(started);

  std::string out = make_temp_dir("clean-deb");
  RemovedOnExit remove_out{"", out};
  Result pack =
      run_in(out, std::string(CPACK_COMMAND) +
                      " -G DEB --config '" VELK_BUILD_DIR "/CPackConfig.cmake' -B '" + out + "'");
  ASSERT_EQ(pack.status, 0) << pack.output;
  std::string deb_name = "velk_" VELK_VERSION "_" + arch_name + ".deb";

  started = std::chrono::steady_clock::now();
  // In the build folder, so that a run killed before its end leaves its system where the
  // next one removes it.
  RemovedOnExit root{root_cmd, cache + "/root"};
  run_in("/", root_cmd + "rm -rf --one-file-system " + shell_quoted(root.path));
  ASSERT_EQ(run_in("/", "mkdir " + shell_quoted(root.path)).status, 0);
  Result unpack =
      run_in("/", root_cmd + "tar -C " + shell_quoted(root.path) + " --numeric-owner -xpf " +
                      shell_quoted(base) + " && " + root_cmd + "cp /etc/resolv.conf " +
                      shell_quoted(root.path + "/etc/") + " && " + root_cmd + "cp " +
                      shell_quoted(out + "/" + deb_name) + " " + shell_quoted(root.path + "/tmp/"));
  ASSERT_EQ(unpack.status, 0) << unpack.output;
  // Each command runs in a mount namespace of its own, with a /proc that ends with it, and an
  // environment of nothing but what a root shell there would have.
  auto in_root = [&](const std::string &script) {
    return run_in("/", root_cmd + "unshare --mount --pid --fork --mount-proc=" +
                           shell_quoted(root.path + "/proc") + " chroot " +
                           shell_quoted(root.path) +
                           " /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "
                           "LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive /bin/sh -c " +
                           shell_quoted(script));
  };
  const std::string apt = "timeout 900 apt-get -o Acquire::http::Timeout=30 -o Acquire::Retries=3 ";
  Result update = in_root(apt + "update");
  if (update.status != 0 && !archive_answers(archive))
    GTEST_SKIP() << "the archive stopped answering:\n" << update.output;
  ASSERT_EQ(update.status, 0) << update.output;
  // No recommended packages: what the package names itself must be enough.
  Result install = in_root(apt + "install -y --no-install-recommends /tmp/" + deb_name);
  if (install.status != 0 && !archive_answers(archive))
    GTEST_SKIP() << "the archive stopped answering:\n" << install.output;
  ASSERT_EQ(install.status, 0) << install.output;
  double install_seconds = seconds_since(started);
  std::vector<std::string> pulled = new_packages(install.output);
  printf("clean room: base system %s in %.0f s, package installed in %.0f s, apt pulled in %zu "
         "packages:\n",
         made ? "made" : "reused", base_seconds, install_seconds, pulled.size());
  for (const std::string &name : pulled)
    printf(" %s", name.c_str());
  printf("\n");
  EXPECT_GT(pulled.size(), 1u) << install.output;

  Result version = in_root("cd /tmp && velk --version");
  EXPECT_EQ(version.status, 0) << version.output;
  EXPECT_EQ(version.output, std::string("velk ") + VELK_VERSION + "\n");
  Result render = in_root("cd /tmp && SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 "
                          "velk --render 9.5 --out frames");
  EXPECT_EQ(render.status, 0) << render.output;
  if (render.status == 0)
    expect_a_daylight_frame(root.path + "/tmp/frames/frame_9.5.png");
  Result man = in_root("man -w velk");
  EXPECT_EQ(man.status, 0) << man.output;
  EXPECT_EQ(man.output, "/usr/share/man/man6/velk.6.gz\n");

  Result purge = in_root(apt + "remove --purge -y velk");
  ASSERT_EQ(purge.status, 0) << purge.output;
  Result listed = in_root("dpkg -L velk");
  EXPECT_NE(listed.status, 0) << listed.output;
  EXPECT_FALSE(exists(root.path + "/usr/share/velk")) << "the data folder outlived the package";
  EXPECT_FALSE(exists(root.path + "/usr/bin/velk"));
}

} // namespace
