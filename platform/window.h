// The window, the OpenGL context and the event pump, on SDL2; the error message box.
#pragma once

// One input event, already translated to the show's key and character codes.
struct PlatformEvent {
  enum Kind { NONE, KEY_DOWN, CHAR, QUIT } kind;
  int key;           // virtual-key code for KEY_DOWN (letters 'A'..'Z', F1 = 0x70, ...)
  unsigned char chr; // character for CHAR (Windows-1252)
};

// Window and context
bool platform_video_init(bool offscreen); // offscreen = no visible window (offline modes)
// Fullscreen switches the display mode, or where it cannot, covers the desktop and presents
// each frame (drawn at width x height from the lower-left corner) scaled to fit.
bool platform_open_window(bool fullscreen, int width, int height, const char *title);
void platform_close_window();    // safe at any point, restores the display mode
bool platform_mode_switched();   // the window changed the display mode (monitors need a pause)
int platform_depth_bits();       // depth bits the context got
bool platform_double_buffered(); // false on a single-buffered offscreen surface
void platform_swap();            // present the back buffer (scaled to fit, if need be)
// Whether windows opened from now on wait for the display's refresh (off until asked)
void platform_set_vsync(bool on);
int platform_swap_interval(); // the window's: -1 adaptive, 1 every refresh, 0 none
// The largest rectangle x, y, w, h of a width x height picture's aspect centred in the area
void platform_fit_rect(int width, int height, int area_w, int area_h, int rect[4]);
void platform_sleep_ms(int ms);
void *platform_gl_proc(const char *name); // an entry point of the current context, null if none
const char *platform_video_error();       // why the last window or video call failed

// Events: at most one event per call; false when none is pending
bool platform_poll_event(PlatformEvent *event);
// Translates an SDL key symbol (with Num Lock state) to a virtual-key code, 0 when none
int platform_virtual_key(int sdl_keycode, bool num_lock);

// Error message box with the caption given, on GTK (SDL's own where GTK cannot open a display);
// works before any window exists
void platform_message_box(const char *caption, const char *text);
