// The key and character tables that the event pump feeds.
#include "shell/keys.h"
#include "audio/music.h"
#include "debug/screenshot.h"
#include "shell/shell.h"
#include "shell/study.h"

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
void report_clock(const char *what) {
  double ms = music_ms_exact();
  printf("velk: %s pattern %.5f (%.3f s)\n", what, ms * tempo / (60000.0 * BEATS_PER_PATTERN),
         ms / 1000.0);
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

// The original runs every key code through the character table too, so a few keys whose codes
// equal a character's stand in for that character. These are all of them among the codes the
// event pump produces; a letter key's code is its upper-case character and matches nothing.
const struct KeyAlias {
  int key;
  unsigned char chr;
} key_aliases[] = {
    {KEY_F4, 's'},      // screenshot
    {KEY_NUMPAD6, 'f'}, // depth-of-field screenshot (Num Lock on)
    {KEY_NUMPAD9, 'i'}, // info overlay (Num Lock on)
};

// The study keys, none of them one of the show's own: the study bar and slower playback. Typed
// characters only, so that no key code stands in for them.
void handle_study_char(unsigned char c) {
  switch (c) {
  case 't':
    toggle_study_bar();
    break;
  case '-':
    change_speed(-1);
    break;
  case '+':
  case '=':
    change_speed(+1);
    break;
  default:
    break;
  }
}

void handle_key_down(int vk) {
  switch (vk) {
  case KEY_ESCAPE:
    quit_requested++;
    break;
  case KEY_PAGE_UP:
    seek_demo_time((float)((int)whole_part(demo_time()) - 1));
    break;
  case KEY_PAGE_DOWN:
    seek_demo_time((float)((int)whole_part(demo_time()) + 1));
    break;
  case KEY_HOME:
    seek_demo_time(0);
    break;
  case KEY_SPACE:
    toggle_pause();
    break;
  case KEY_LEFT:
    debug_yaw += 1;
    break;
  case KEY_RIGHT:
    debug_yaw -= 1;
    break;
  default:
    break;
  }
  for (const KeyAlias &alias : key_aliases)
    if (alias.key == vk)
      handle_char(alias.chr);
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
    // Typed characters only: Delete's and Print's key codes equal '.' and ',' and must not step.
    handle_frame_step(event.chr);
    handle_study_char(event.chr);
    break;
  case PlatformEvent::MOUSE_DOWN:
  case PlatformEvent::MOUSE_MOVE:
  case PlatformEvent::MOUSE_UP:
    study_mouse(event);
    break;
  default:
    break;
  }
}
