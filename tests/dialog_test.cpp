// The setup dialog on the X display, driven by xdotool as a user would.
#include "platform/setup_dialog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

std::string run_command(const std::string &cmd) {
  std::string out;
  FILE *p = popen(cmd.c_str(), "r");
  if (!p)
    return out;
  char buf[256];
  while (fgets(buf, sizeof buf, p))
    out += buf;
  pclose(p);
  return out;
}

std::atomic<bool> dialog_closed{false};

// Ends the dialog's loop from outside, so that a dialog that cannot be driven fails the test
// with a reason instead of waiting for CTest's timeout.
void give_up(const std::string &why) {
  ADD_FAILURE() << why;
  g_idle_add(
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// Finds the dialog, focuses it, clicks the listed controls, then presses the final key; each
// step waits for the state it needs (the window mapped, focused, the pointer moved).
void drive(std::vector<int> clicks, std::string key) {
  std::string id =
      run_command("timeout 30 xdotool search --sync --onlyvisible --name '^VELK$' | head -n1");
  while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
    id.pop_back();
  if (id.empty())
    return give_up("the setup dialog did not appear within 30 s");
  run_command("timeout 10 xdotool windowfocus --sync " + id);
  for (int control : clicks) {
    int x = 0, y = 0;
    platform_setup_dialog_control_position(control, &x, &y);
    // GTK takes a click only once the pointer has entered the control. Each move starts from
    // an empty corner, so that --sync always has a move to wait for (a second click on the
    // same control included).
    run_command("timeout 10 xdotool mousemove --sync --window " + id + " 2 2");
    run_command("timeout 10 xdotool mousemove --sync --window " + id + " " + std::to_string(x) +
                " " + std::to_string(y) + " click 1");
  }
  run_command("xdotool key --window " + id + " " + key);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!dialog_closed) {
    if (std::chrono::steady_clock::now() > deadline)
      return give_up("the setup dialog stayed open after " + key);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

struct Case {
  const char *name;
  std::vector<int> clicks;
  const char *key;
  int result;
  DialogChoice expected;
  const char *settings = nullptr; // GTK settings of the user's own (font, theme), if any
};

// The user's GTK settings, as a settings.ini in a configuration folder of this test's own.
void use_gtk_settings(const char *settings) {
  char dir[] = "/tmp/velk_gtk_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string gtk = std::string(dir) + "/gtk-3.0";
  ASSERT_EQ(mkdir(gtk.c_str(), 0755), 0);
  FILE *f = fopen((gtk + "/settings.ini").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fprintf(f, "[Settings]\n%s\n", settings);
  fclose(f);
  setenv("XDG_CONFIG_HOME", dir, 1);
}

class Dialog : public ::testing::TestWithParam<Case> {};

TEST_P(Dialog, ChoicesAreReadWhenRunIsPressed) {
  if (!getenv("DISPLAY"))
    GTEST_SKIP() << "no X display";
  const Case &c = GetParam();
  if (c.settings)
    use_gtk_settings(c.settings);
  std::thread driver(drive, c.clicks, std::string(c.key));
  DialogChoice choice = {};
  int result = platform_run_setup_dialog(&choice);
  dialog_closed = true;
  driver.join();
  EXPECT_EQ(result, c.result);
  // Every text in its place: none past the frame's border, no two controls over each other.
  EXPECT_STREQ(platform_setup_dialog_layout_faults(), "");
  if (result == 1) {
    EXPECT_EQ(choice.fullscreen, c.expected.fullscreen);
    EXPECT_EQ(choice.loop, c.expected.loop);
    EXPECT_EQ(choice.radeon, c.expected.radeon);
    EXPECT_EQ(choice.res_640, c.expected.res_640);
    EXPECT_EQ(choice.res_800, c.expected.res_800);
    EXPECT_EQ(choice.res_1024, c.expected.res_1024);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Dialog,
    ::testing::Values(Case{"Defaults", {}, "Return", 1, {true, false, false, true, false, false}},
                      Case{"Choices",
                           {DLG_800, DLG_FULLSCREEN, DLG_LOOP, DLG_RADEON},
                           "Return",
                           1,
                           {false, true, true, false, true, false}},
                      Case{"CheckedThenUnchecked",
                           {DLG_1024, DLG_LOOP, DLG_LOOP},
                           "KP_Enter",
                           1,
                           {true, false, false, false, false, true}},
                      Case{"EscapeExits", {DLG_800}, "Escape", 0, {}},
                      // Tab moves the focus from Run to Exit, where Enter presses Exit.
                      Case{"EnterOnFocusedExit", {}, "Tab Return", 0, {}},
                      // The layout grows with the user's font and keeps to it in another theme;
                      // the clicks find the controls where they are drawn.
                      Case{"LargeFont",
                           {DLG_1024, DLG_LOOP, DLG_RADEON},
                           "Return",
                           1,
                           {true, true, true, false, false, true},
                           "gtk-font-name=DejaVu Sans 18"},
                      Case{"OtherThemeAndFont",
                           {DLG_800, DLG_FULLSCREEN},
                           "Return",
                           1,
                           {false, false, false, false, true, false},
                           "gtk-theme-name=HighContrast\ngtk-font-name=Liberation Serif 13"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
