// The key and character tables that the event pump feeds.
#include "shell/keys.h"
#include "audio/music.h"
#include "debug/screenshot.h"
#include "shell/shell.h"

#include <cmath>
#include <cstdio>

float whole_part(float x) {
  return x - std::fmod(x, 1.0f);
}

void handle_char(unsigned char c) {
  switch (c) {
  case 'f':
    request_screenshot(SHOT_DEPTH_OF_FIELD);
    break;
  case 'i':
    show_info = !show_info;
    break;
  case 's':
    request_screenshot(SHOT_PLAIN);
    break;
  default:
    break;
  }
}

// Says where the clock stands, so that a frame found by stepping can be rendered again with
// --render at the same time.
static void report_clock(const char *what) {
  double ms = music_ms_exact();
  printf("velk: %s pattern %.5f (%.3f s)\n", what, ms * tempo / 960000.0, ms / 1000.0);
  fflush(stdout);
}

void toggle_pause() {
  pause_music(!music_paused());
  report_clock(music_paused() ? "paused at" : "playing from");
}

void handle_frame_step(unsigned char c) {
  if (!music_paused() || (c != '.' && c != ','))
    return;
  step_demo_frames(c == '.' ? 1 : -1);
  report_clock("frame at");
}

void handle_key_down(int vk) {
  switch (vk) {
  case 0x1B:
    quit_requested++;
    break;
  case 0x21:
    seek_demo_time((float)((int)whole_part(demo_time()) - 1));
    break;
  case 0x22:
    seek_demo_time((float)((int)whole_part(demo_time()) + 1));
    break;
  case 0x24:
    seek_demo_time(0);
    break;
  case 0x20:
    toggle_pause();
    break;
  case 0x25:
    debug_yaw += 1;
    break;
  case 0x27:
    debug_yaw -= 1;
    break;
  default:
    break;
  }
  // The key code goes through the character table too (keypad 6 and 9, F4 alias f, i, s).
  handle_char((unsigned char)(vk & 0xFF));
}

void window_proc(const PlatformEvent &event) {
  switch (event.kind) {
  case PlatformEvent::QUIT:
    quit_requested++;
    break;
  case PlatformEvent::KEY_DOWN:
    handle_key_down(event.key);
    break;
  case PlatformEvent::CHAR:
    handle_char(event.chr);
    // Typed characters only: the key codes of Delete (0x2E) and Print (0x2C) must not step.
    handle_frame_step(event.chr);
    break;
  default:
    break;
  }
}
