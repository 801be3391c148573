// The buffer swap and the wiring of the lower layers' hooks to the program's top.
#pragma once
#include "base/base.h"

// Presents the frame (does nothing on a single-buffered offscreen surface).
void swap_buffers();
// Points the fatal-error and loading-screen hooks of base/ at the music, window and font.
void install_shell_hooks();
