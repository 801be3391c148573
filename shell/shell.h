// The buffer swap and the wiring of the lower layers' hooks to the program's top.
#pragma once
#include "base/base.h"

// Presents the frame (does nothing on a single-buffered offscreen surface).
void swap_buffers();
// Points the hooks of the lower layers (fatal error, loading screen, overlay text) at the top.
void install_shell_hooks();
