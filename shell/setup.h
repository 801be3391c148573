// Start-up: the display settings from the dialog or the command line, the window, render targets.
#pragma once
#include "platform/setup_dialog.h"

// What the command line asks for when the dialog is skipped.
struct LaunchOptions {
  bool show_dialog = true;
  bool fullscreen = false;
  int width = 640, height = 480;
  bool loop = false;
  bool no_glow = false;
};
extern LaunchOptions launch;

// Settings
void apply_dialog_choice(const DialogChoice &choice); // the Run button's rules
void apply_launch_options(const LaunchOptions &options);

// Start-up refused, with a message, when the build lacks its compiled-in models and clouds
void require_embedded_data(bool built);
// Dialog (or options), window, render targets, font and the first loading frame
void init_demo();
void create_render_targets();
