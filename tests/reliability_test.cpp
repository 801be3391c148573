// What a user's machine and data folder can do to the show: damaged files, short music, no sound
// device, no display. Each case runs the program and judges its exit, its message and its time.
#include "geometry/assets.h"
#include "tests/fixtures.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

struct Outcome {
  int status = -1;       // exit status, or -1 when the program did not exit normally
  int signal = 0;        // the signal that ended it
  bool hung = false;     // still running at the deadline (then killed)
  bool box_seen = false; // a message box was shown and answered
  std::string output;    // stdout and stderr together
};

// What the test does on the X display while the program runs: answer its message boxes, and
// perhaps end the show with Esc once it is up; or nothing, for a program that shows no window
// (one thread alone talks to the display: Xlib is not set up for threads here).
enum Watch { ANSWER_BOXES, ANSWER_BOXES_THEN_ESCAPE, LEAVE_DISPLAY_ALONE };

std::string read_whole(const std::string &path) {
  std::string text;
  FILE *f = fopen(path.c_str(), "rb");
  char buf[4096];
  size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  if (f)
    fclose(f);
  return text;
}

// The raw bytes of a window's WM_NAME: SDL's message box stores it with a type that the usual
// text conversions (and so xdotool) do not read.
std::string window_name(Display *d, Window w) {
  Atom type;
  int format;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XA_WM_NAME, 0, 64, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    name.assign((const char *)data, count);
    XFree(data);
  }
  return name;
}

int ignore_x_errors(Display *, XErrorEvent *) {
  return 0; // a window may go away while it is looked at
}

// The test's one connection to the X display, open from first use to the end: while a client
// stays connected the server does not reset when a program's last window goes, which would
// refuse the next program's connection for a moment.
Display *test_display() {
  static Display *d = nullptr;
  if (!d && getenv("DISPLAY")) {
    d = XOpenDisplay(nullptr);
    XSetErrorHandler(ignore_x_errors);
  }
  return d;
}

// Answers every message box of the show on the X display with Enter; true when one was there.
// A box is a window named VELK of neither the show's size nor the screen's. The key is typed on
// the server's keyboard into the box, given the focus first: GTK takes no key sent as an event
// from another client.
bool answer_message_boxes() {
  Display *d = test_display();
  if (!d)
    return false;
  Window root = DefaultRootWindow(d), root_back, parent, *children = nullptr;
  unsigned count = 0;
  std::vector<Window> boxes;
  if (XQueryTree(d, root, &root_back, &parent, &children, &count)) {
    const Screen *screen = DefaultScreenOfDisplay(d);
    for (unsigned i = 0; i < count; i++) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable ||
          window_name(d, children[i]) != "VELK")
        continue;
      bool show = (a.width == 640 && a.height == 480) ||
                  (a.width == screen->width && a.height == screen->height);
      if (!show)
        boxes.push_back(children[i]);
    }
    if (children)
      XFree(children);
  }
  XSync(d, False);
  for (Window box : boxes)
    (void)!system(
        ("timeout 10 xdotool windowfocus --sync " + std::to_string(box) + " key Return 2>/dev/null")
            .c_str());
  return !boxes.empty();
}

// xdotool types into the focused window through the server's own keyboard: when the show quits
// on the press, the release never comes and Escape stays down, and the next show's window would
// find it pressed and quit at once. The key is let go on the server afterwards.
void press_escape_on_show() {
  (void)!system("for id in $(xdotool search --name '^VELK$' 2>/dev/null); do"
                "  timeout 10 xdotool windowfocus --sync $id key --window $id Escape 2>/dev/null;"
                "done; xdotool keyup Escape 2>/dev/null");
}

// Runs the program with these arguments and environment changes ("NAME=value" sets, "NAME"
// alone unsets) and waits for it, answering message boxes, for at most timeout_s seconds.
Outcome run_velk(const std::vector<std::string> &args, const std::vector<std::string> &env,
                 int timeout_s, Watch watch = ANSWER_BOXES) {
  Outcome out;
  std::string log = make_temp_dir("log") + "/output.txt";
  // Everything the child needs is made before the fork: another thread may hold a lock then.
  std::vector<std::string> environment;
  for (char **e = environ; *e; e++) {
    std::string var = *e, name = var.substr(0, var.find('='));
    bool changed = false;
    for (const std::string &c : env)
      changed = changed || c.substr(0, c.find('=')) == name;
    if (!changed)
      environment.push_back(var);
  }
  for (const std::string &c : env)
    if (c.find('=') != std::string::npos)
      environment.push_back(c);
  std::vector<char *> argv = {(char *)VELK_BINARY}, envp;
  for (const std::string &a : args)
    argv.push_back((char *)a.c_str());
  argv.push_back(nullptr);
  for (const std::string &e : environment)
    envp.push_back((char *)e.c_str());
  envp.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // A process group of its own: SDL shows a message box from a child process.
    setpgid(0, 0);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    // No descriptor of the test (an X connection of the other thread) lives on in the program.
    close_range(3, ~0U, 0);
    execve(VELK_BINARY, argv.data(), envp.data());
    _exit(127);
  }
  bool x = watch != LEAVE_DISPLAY_ALONE && test_display() != nullptr;
  auto start = std::chrono::steady_clock::now();
  auto since = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  int status = 0;
  bool escape_sent = false;
  double next_look = 1.0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      break;
    if (since() > timeout_s) {
      out.hung = true;
      kill(-pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (x && since() > next_look) {
      next_look = since() + 0.25;
      out.box_seen = answer_message_boxes() || out.box_seen;
      // By then the show has loaded and plays.
      if (watch == ANSWER_BOXES_THEN_ESCAPE && !escape_sent && since() > 6.0) {
        press_escape_on_show();
        escape_sent = true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(-pid, SIGKILL); // anything the program left behind
  if (WIFEXITED(status))
    out.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    out.signal = WTERMSIG(status);
  out.output = read_whole(log);
  return out;
}

bool has_sanitizer_report(const std::string &text) {
  return text.find("Sanitizer") != std::string::npos ||
         text.find("runtime error:") != std::string::npos;
}

// The show's 33 data files: the pictures in loading order, their alpha pictures, the music.
std::vector<std::string> data_files() {
  std::vector<std::string> files;
  for (const PictureEntry &e : picture_table) {
    if (e.alpha_file)
      files.push_back(e.alpha_file);
    files.push_back(e.file);
  }
  files.push_back("demo3.ogg");
  return files;
}

enum Damage { REMOVED, EMPTIED, HALF, RANDOM };
const char *const damage_names[] = {"removed", "emptied", "cut in half", "random bytes"};

// Puts the damaged version of one file in place of the link to the real one.
void damage(const std::string &real, const std::string &path, Damage kind, unsigned seed) {
  unlink(path.c_str());
  std::string bytes = read_whole(real);
  std::vector<unsigned char> v(bytes.begin(), bytes.end());
  switch (kind) {
  case REMOVED:
    return;
  case EMPTIED:
    v.clear();
    break;
  case HALF:
    v.resize(v.size() / 2);
    break;
  case RANDOM: {
    std::mt19937 gen(seed);
    for (unsigned char &b : v)
      b = (unsigned char)(gen() >> 24);
    break;
  }
  }
  ASSERT_TRUE(write_file(path, v)) << path;
}

struct Mode {
  const char *name;
  std::vector<std::string> args; // --data follows
  int timeout_s;
  bool on_display;                // a window (and message boxes) on the X display
  std::vector<std::string> files; // the files it damages
};

// The screen's size as X reports it now: a display mode left switched shows here.
std::pair<int, int> screen_size() {
  Display *d = test_display();
  if (!d)
    return {0, 0};
  XWindowAttributes root;
  XGetWindowAttributes(d, DefaultRootWindow(d), &root);
  return {root.width, root.height};
}

// Runs the table of one mode in a data folder of its own, from links to the real files.
void run_damage_table(const Mode &mode) {
  const std::vector<std::string> &files = mode.files;
  const std::string real = VELK_DATA;
  std::string dir = make_temp_dir("damaged");
  for (const std::string &f : data_files())
    ASSERT_EQ(symlink((real + "/" + f).c_str(), (dir + "/" + f).c_str()), 0) << f;
  std::vector<std::string> args = mode.args;
  args.push_back("--data");
  args.push_back(dir);
  // The intact data plays through: the table's failures are the damage's alone.
  const Watch watch = mode.on_display ? ANSWER_BOXES : LEAVE_DISPLAY_ALONE;
  Outcome intact = run_velk(args, {}, mode.timeout_s, watch);
  ASSERT_EQ(intact.status, 0) << mode.name << ": " << intact.output;
  const std::pair<int, int> screen = mode.on_display ? screen_size() : std::pair<int, int>();

  for (size_t i = 0; i < files.size(); i++) {
    const std::string path = dir + "/" + files[i];
    for (Damage kind : {REMOVED, EMPTIED, HALF, RANDOM}) {
      damage(real + "/" + files[i], path, kind, (unsigned)(i * 4 + kind));
      Outcome r = run_velk(args, {}, mode.timeout_s, watch);
      std::string what =
          std::string(mode.name) + ", " + files[i] + " " + damage_names[kind] + ":\n" + r.output;
      EXPECT_FALSE(r.hung) << what;
      EXPECT_EQ(r.signal, 0) << what;
      EXPECT_FALSE(has_sanitizer_report(r.output)) << what;
      bool music = files[i] == "demo3.ogg";
      if (music && kind == HALF && r.status == 0) {
        // Played what it holds, up to its end.
      } else {
        EXPECT_EQ(r.status, 1) << what;
        std::string named = kind == REMOVED ? path + " not found" : path + ": ";
        EXPECT_NE(r.output.find(named), std::string::npos) << what;
        if (mode.on_display) {
          EXPECT_TRUE(r.box_seen) << what;
        }
      }
      if (mode.on_display) {
        EXPECT_EQ(screen_size(), screen) << what;
      }
      unlink(path.c_str());
      ASSERT_EQ(symlink((real + "/" + files[i]).c_str(), path.c_str()), 0);
    }
  }
}

// Every data file removed, emptied, cut in half and replaced by random bytes, one at a time:
// the program ends with a message naming the file and status 1, never hangs, never crashes;
// on the display it shows the message in a box, and the display mode is the desktop's again.
// A music file cut in half may instead play what it holds and end cleanly.
TEST(DamagedData, EveryFileEveryDamageEndsCleanlyNamingTheFile) {
  std::vector<std::string> files = data_files();
  ASSERT_EQ(files.size(), 33u);
  // VELK_DAMAGE_ONLY=a.jpg,b.jpg runs the table for those files alone, to look into one.
  if (const char *only = getenv("VELK_DAMAGE_ONLY")) {
    std::vector<std::string> some;
    for (const std::string &f : files)
      if (("," + std::string(only) + ",").find("," + f + ",") != std::string::npos)
        some.push_back(f);
    files = some;
  }
  std::string out = make_temp_dir("frames");
  // --render draws offscreen; it runs beside the shows on the display.
  Mode render = {"--render", {"--render", "1,30", "--out", out}, 240, false, files};
  std::thread offscreen([&] { run_damage_table(render); });
  if (getenv("DISPLAY")) {
    // From near the end of the music: the intact show ends by itself a few seconds in.
    const std::vector<Mode> shows = {
        {"windowed show", {"--no-dialog", "--windowed", "--start", "35.8"}, 300, true, files},
        // Fullscreen for the first picture, an alpha picture and the music.
        {"fullscreen show",
         {"--no-dialog", "--fullscreen", "--start", "35.8"},
         300,
         true,
         std::vector<std::string>{"flare1.jpg", "kivialph.jpg", "demo3.ogg"}},
    };
    for (const Mode &mode : shows)
      run_damage_table(mode);
  }
  offscreen.join();
}

// A valid Ogg file with no audio and one of a few milliseconds, in place of the music, looping
// or not, in every way the show can run: each plays (and ends, or loops until Esc) or fails with
// a message naming the file.
TEST(ShortMusic, EmptyAndFewMillisecondsPlayOrFailCleanly) {
  std::string out = make_temp_dir("frames");
  bool x = getenv("DISPLAY") != nullptr;
  for (double seconds : {0.0, 0.004}) {
    std::string dir = make_fixture_data_dir(1.0);
    ASSERT_TRUE(write_file(dir + "/demo3.ogg", make_sine_ogg(seconds, 440, 0.5)));
    struct Case {
      std::vector<std::string> args;
      bool windowed, loop;
    };
    std::vector<Case> cases = {
        {{"--render", "0,0.5,1", "--out", out}, false, false},
        {{"--no-dialog", "--windowed"}, true, false},
        {{"--no-dialog", "--windowed", "--loop"}, true, true},
        {{"--no-dialog", "--windowed", "--nosound"}, true, false},
        {{"--no-dialog", "--windowed", "--nosound", "--loop"}, true, true},
    };
    for (Case &c : cases) {
      if (c.windowed && !x)
        continue;
      c.args.push_back("--data");
      c.args.push_back(dir);
      Outcome r = run_velk(c.args, {}, 60, c.loop ? ANSWER_BOXES_THEN_ESCAPE : ANSWER_BOXES);
      std::string what = std::to_string(seconds) + " s";
      for (const std::string &a : c.args)
        what += " " + a;
      what += ":\n" + r.output;
      EXPECT_FALSE(r.hung) << what;
      EXPECT_EQ(r.signal, 0) << what;
      EXPECT_FALSE(has_sanitizer_report(r.output)) << what;
      if (r.status != 0) {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.output.find(dir + "/demo3.ogg: "), std::string::npos) << what;
      }
    }
  }
}

// A short real-time run on the sound device's audio thread, with seeks from the keys while it
// plays; the thread sanitizer build runs it to watch the audio thread and the frame loop meet.
TEST(Show, PlaysSeeksAndEndsInRealTime) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  std::string dir = make_fixture_data_dir(0.0);
  // 12 s of a tone, so that the spectrum and the seeks have something to work on.
  ASSERT_TRUE(write_file(dir + "/demo3.ogg", make_sine_ogg(12.0, 440, 0.5)));
  pid_t keys = fork();
  if (keys == 0) {
    // Once the window is up: forward a pattern, back, home, the overlay, a turn, forward again.
    // Whether they come during loading or playing, the show then ends within 12 s of music.
    (void)!system("id=$(timeout 250 xdotool search --sync --onlyvisible --name '^VELK$' | tail -n1)"
                  " && sleep 3 && for k in Next Prior Home i Right Next; do timeout 10 xdotool "
                  "windowfocus --sync $id key --window $id $k; sleep 1; done 2>/dev/null");
    _exit(0);
  }
  // The device output, whose audio thread is what this run is about.
  Outcome r =
      run_velk({"--no-dialog", "--windowed", "--data", dir}, {"SDL_AUDIODRIVER=dummy"}, 300);
  kill(keys, SIGKILL);
  waitpid(keys, nullptr, 0);
  EXPECT_FALSE(r.hung) << r.output;
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(has_sanitizer_report(r.output)) << r.output;
}

// The lines of a program's output that are not its own "velk: " messages.
std::string foreign_lines(const std::string &output) {
  std::string foreign;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    std::string line = output.substr(start, end == std::string::npos ? end : end - start);
    if (line.rfind("velk: ", 0) != 0)
      foreign += line + "\n";
    start = end == std::string::npos ? output.size() : end + 1;
  }
  return foreign;
}

// With a sound driver that does not exist, and with ALSA and no card at all (a configuration
// that defines none, as on a machine without sound hardware): the show plays on the silent
// clock, and the one notice is the only line; the library says nothing of its own.
TEST(Devices, NoSoundDevicePlaysSilentlyWithOneNotice) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  std::string dir = make_fixture_data_dir(3.0);
  std::string no_cards = make_temp_dir("alsa") + "/asound.conf";
  ASSERT_TRUE(write_file(no_cards, {}));
  for (std::vector<std::string> env :
       {std::vector<std::string>{"SDL_AUDIODRIVER=no_such_driver"},
        std::vector<std::string>{"SDL_AUDIODRIVER=alsa", "ALSA_CONFIG_PATH=" + no_cards}}) {
    auto start = std::chrono::steady_clock::now();
    Outcome r = run_velk({"--no-dialog", "--windowed", "--data", dir}, env, 60);
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 0) << env[0] << ":\n" << r.output;
    size_t notices = 0;
    for (size_t at = r.output.find("sound"); at != std::string::npos;
         at = r.output.find("sound", at + 1))
      notices++;
    EXPECT_EQ(notices, 1u) << env[0] << ":\n" << r.output;
    EXPECT_EQ(foreign_lines(r.output), "") << env[0];
    // The silent clock ran the music's length before the show ended.
    EXPECT_GE(took, 3.0) << env[0] << ":\n" << r.output;
  }
}

// The error box of the show, as a user meets it: a window named VELK beside the show's, which
// has the keyboard without being clicked (no window manager here gives it), and which Enter
// and Esc, typed on the keyboard, close; the program then ends with status 1.
Window find_error_box(Display *d) {
  Window root = DefaultRootWindow(d), root_back, parent, *children = nullptr, box = 0;
  unsigned count = 0;
  if (XQueryTree(d, root, &root_back, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !box; i++) {
      XWindowAttributes a;
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
          window_name(d, children[i]) == "VELK" && !(a.width == 640 && a.height == 480))
        box = children[i];
    }
    if (children)
      XFree(children);
  }
  return box;
}

bool has_focus_within(Display *d, Window box) {
  Window focus = 0, root, parent, *children;
  int revert;
  unsigned count;
  XGetInputFocus(d, &focus, &revert);
  for (Window w = focus; w != 0 && w != PointerRoot && w != DefaultRootWindow(d); w = parent) {
    if (w == box)
      return true;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
      return false;
    if (children)
      XFree(children);
  }
  return false;
}

TEST(Devices, ErrorBoxTakesTheKeyboard) {
  Display *d = test_display();
  if (!d)
    GTEST_SKIP() << "no X display";
  std::string empty = make_temp_dir("nodata");
  for (const char *key : {"Return", "Escape"}) {
    Outcome r;
    std::thread show([&] {
      r = run_velk({"--no-dialog", "--windowed", "--data", empty}, {}, 60, LEAVE_DISPLAY_ALONE);
    });
    Window box = 0;
    for (int i = 0; i < 300 && !box; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      box = find_error_box(d);
    }
    EXPECT_NE(box, 0u) << key << ": no error box within 30 s";
    if (box) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_TRUE(has_focus_within(d, box)) << key;
      // Typed with the pointer away from the box: the key goes where the keyboard's focus is.
      (void)!system((std::string("xdotool mousemove 0 0 key ") + key).c_str());
    }
    show.join();
    EXPECT_FALSE(r.hung) << key << ":\n" << r.output;
    EXPECT_EQ(r.status, 1) << key << ":\n" << r.output;
    EXPECT_NE(r.output.find(empty + "/flare1.jpg not found"), std::string::npos) << r.output;
  }
}

// --export without ffmpeg, with one that fails at once and with one that stops reading halfway
// (after writing the start of its file): a clear error, status 1, and no file left behind.
TEST(Devices, ExportWithoutAWorkingFfmpegLeavesNoFile) {
  std::string data = make_fixture_data_dir(1.0);
  std::string bin = make_temp_dir("bin");
  auto fake = [&](const char *name, const char *body) {
    std::string dir = bin + "/" + name;
    mkdir(dir.c_str(), 0755);
    std::string text = std::string("#!/bin/sh\nfor a; do out=$a; done\n") + body;
    EXPECT_TRUE(write_file(dir + "/ffmpeg", std::vector<unsigned char>(text.begin(), text.end())));
    chmod((dir + "/ffmpeg").c_str(), 0755);
    return dir + ":/usr/bin:/bin";
  };
  struct Case {
    const char *what;
    std::string path;
    const char *message;
  } cases[] = {
      {"no ffmpeg", bin + "/none", "ffmpeg"},
      {"ffmpeg fails", fake("fails", "echo start > \"$out\"; exit 1\n"), "ffmpeg failed"},
      {"ffmpeg stops reading",
       fake("stops", "echo start > \"$out\"; head -c 100000 > /dev/null; exit 1\n"),
       "ffmpeg failed"},
  };
  for (const Case &c : cases) {
    std::string out = make_temp_dir("export");
    Outcome r = run_velk({"--export", out + "/show.mp4", "--data", data}, {"PATH=" + c.path}, 120,
                         LEAVE_DISPLAY_ALONE);
    EXPECT_FALSE(r.hung) << c.what << ":\n" << r.output;
    EXPECT_EQ(r.status, 1) << c.what << ":\n" << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << c.what << ":\n" << r.output;
    EXPECT_FALSE(has_sanitizer_report(r.output)) << c.what << ":\n" << r.output;
    // Nothing in the folder: neither the video nor the encoder's unfinished file.
    std::vector<std::string> left;
    if (DIR *d = opendir(out.c_str())) {
      while (const dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
          left.push_back(e->d_name);
      closedir(d);
    }
    EXPECT_TRUE(left.empty()) << c.what << ": " << (left.empty() ? "" : left[0]) << " left";
  }
}

TEST(Devices, NoDisplayIsAClearErrorWithStatusOne) {
  std::string dir = make_fixture_data_dir(1.0);
  // As on a console or over ssh without forwarding: no session, so no XDG_RUNTIME_DIR either.
  const std::vector<std::string> no_display = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER",
                                               "XDG_RUNTIME_DIR", "WAYLAND_SOCKET"};
  // With and without the dialog (which cannot be shown either).
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--no-dialog", "--windowed"}, std::vector<std::string>{}}) {
    args.push_back("--data");
    args.push_back(dir);
    Outcome r = run_velk(args, no_display, 60, LEAVE_DISPLAY_ALONE);
    EXPECT_FALSE(r.hung) << r.output;
    EXPECT_EQ(r.status, 1) << r.output;
    // Our two lines alone, once each: the reason, then the window's own failure.
    EXPECT_EQ(r.output.substr(0, r.output.find('(')), "velk: no display to open a window on ")
        << r.output;
    EXPECT_EQ(r.output.substr(r.output.find('\n') + 1), "velk: Init failed!\n") << r.output;
  }
}

} // namespace
