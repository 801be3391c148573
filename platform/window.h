// The window, the OpenGL context and the event pump, on SDL2; the error message box.
#pragma once

// The key codes the show's key table reads: the classic virtual-key numbering that the show was
// written against. Letters are 'A'..'Z' and digits '0'..'9' (their upper-case characters).
enum KeyCode {
  KEY_NONE = 0,
  KEY_BACKSPACE = 0x08,
  KEY_TAB = 0x09,
  KEY_CLEAR = 0x0C, // keypad 5 without Num Lock
  KEY_RETURN = 0x0D,
  KEY_ESCAPE = 0x1B,
  KEY_SPACE = 0x20,
  KEY_PAGE_UP = 0x21,
  KEY_PAGE_DOWN = 0x22,
  KEY_END = 0x23,
  KEY_HOME = 0x24,
  KEY_LEFT = 0x25,
  KEY_UP = 0x26,
  KEY_RIGHT = 0x27,
  KEY_DOWN = 0x28,
  KEY_INSERT = 0x2D,
  KEY_DELETE = 0x2E,
  KEY_NUMPAD0 = 0x60, // keypad digits with Num Lock: KEY_NUMPAD0 + digit
  KEY_NUMPAD6 = 0x66,
  KEY_NUMPAD9 = 0x69,
  KEY_F1 = 0x70, // function keys: KEY_F1 + n - 1
  KEY_F4 = 0x73,
  KEY_F12 = 0x7B,
};

// One input event, already translated to the show's key and character codes.
struct PlatformEvent {
  enum Kind { NONE, KEY_DOWN, CHAR, QUIT, MOUSE_DOWN, MOUSE_MOVE, MOUSE_UP } kind;
  int key;           // a KeyCode for KEY_DOWN
  unsigned char chr; // character for CHAR (Windows-1252)
  // MOUSE_*: the left button's press, the pointer's moves, the release; the pointer in the
  // frame's pixels, x from the left and y from the bottom row up (as GL counts them)
  int x, y;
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
int platform_refresh_hz();    // the window's display's refresh rate, 60 when it is not known
// The largest rectangle x, y, w, h of a width x height picture's aspect centred in the area
void platform_fit_rect(int width, int height, int area_w, int area_h, int rect[4]);
void platform_sleep_ms(int ms);
void *platform_gl_proc(const char *name); // an entry point of the current context, null if none
const char *platform_video_error();       // why the last window or video call failed

// Events: at most one event per call; false when none is pending
bool platform_poll_event(PlatformEvent *event);
// A point of the window (its own coordinates, from the top left) in the frame's pixels from
// the bottom left, through the scaling of a covered desktop; false outside the frame
bool platform_frame_point(int window_x, int window_y, int *x, int *y);
// Translates an SDL key symbol (with Num Lock state) to a virtual-key code, 0 when none
int platform_virtual_key(int sdl_keycode, bool num_lock);

// Error message box with the caption given, on GTK (SDL's own where GTK cannot open a display);
// works before any window exists
void platform_message_box(const char *caption, const char *text);
