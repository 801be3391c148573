// The buffer swap and the hooks through which base/ reaches the music, window and loading screen.
#include "shell/shell.h"
#include "audio/music.h"
#include "debug/overlay.h"
#include "platform/window.h"
#include "shell/loading.h"
#include "shell/window_gl.h"

void swap_buffers() {
  platform_swap();
}

void install_shell_hooks() {
  fatal_stop_audio = stop_music;
  fatal_close_window = destroy_gl_window;
  loading_frame = draw_loading_frame;
  overlay_draw_text = draw_text;
}
