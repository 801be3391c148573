// SDL2 window with a legacy OpenGL context, its event pump and the message box (on GTK).
#include "platform/window.h"
#include "platform/message_box.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

static SDL_Window *sdl_window = nullptr;
static SDL_GLContext sdl_context = nullptr;
static bool mode_switched = false;   // the display mode was changed for the window
static bool scaled = false;          // frames are presented scaled to a larger drawable
static int frame_w = 0, frame_h = 0; // the chosen resolution every frame is drawn at
static GLuint present_texture = 0;   // the frame's copy for the scaled presentation
static bool video_ready = false;
static bool want_vsync = false;
static volatile sig_atomic_t signal_quit = 0;

static void on_signal(int) {
  signal_quit = 1;
}

// Whether a Wayland connection can be made at all, by the rule the Wayland client library
// follows: a socket handed over, or a display name that is an absolute path or lies in
// XDG_RUNTIME_DIR. Where it cannot, the library says "XDG_RUNTIME_DIR is invalid or not set"
// on stderr when SDL tries it, before our own message that no display is there.
static bool wayland_reachable() {
  const char *socket = SDL_getenv("WAYLAND_SOCKET"), *name = SDL_getenv("WAYLAND_DISPLAY");
  const char *runtime = SDL_getenv("XDG_RUNTIME_DIR");
  return (socket && *socket) || (name && name[0] == '/') || (runtime && runtime[0] == '/');
}

// Every video driver SDL has, in its own order, less Wayland where it cannot connect, and
// Wayland first where a Wayland display is named: SDL 2 takes X11 first wherever both are
// there, which on a Wayland desktop means drawing through Xwayland. The user's
// SDL_VIDEODRIVER, when set, is left to stand.
static void choose_video_drivers(const char *first) {
  if (SDL_getenv("SDL_VIDEODRIVER"))
    return;
  if (first) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, first);
    return;
  }
  const char *socket = SDL_getenv("WAYLAND_SOCKET"), *display = SDL_getenv("WAYLAND_DISPLAY");
  bool reachable = wayland_reachable();
  if (reachable && !(socket && *socket) && !(display && *display)) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
    return;
  }
  std::string list = reachable ? "wayland" : "";
  for (int i = 0; i < SDL_GetNumVideoDrivers(); i++) {
    const char *name = SDL_GetVideoDriver(i);
    if (SDL_strcmp(name, "wayland") == 0)
      continue;
    if (!list.empty())
      list += ",";
    list += name;
  }
  SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

bool platform_video_init(bool offscreen) {
  if (video_ready)
    return true;
  choose_video_drivers(offscreen ? "offscreen" : nullptr);
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!offscreen)
      return false;
    // No offscreen driver here: a hidden window on the desktop serves as well.
    choose_video_drivers(nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
      return false;
  }
  // Without a display SDL falls back to drivers that show nothing: a show nobody can see or end
  // is no show, unless the user asked for such a driver by name.
  const char *driver = SDL_GetCurrentVideoDriver();
  bool invisible = driver && (SDL_strcmp(driver, "offscreen") == 0 ||
                              SDL_strcmp(driver, "dummy") == 0 || SDL_strcmp(driver, "evdev") == 0);
  if (!offscreen && invisible && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_SetError("no X11 or Wayland display is available");
    return false;
  }
  // Which desktop the show is on, for whoever asks (VELK_REPORT_DRIVERS=1).
  if (SDL_getenv("VELK_REPORT_DRIVERS"))
    fprintf(stderr, "velk: video driver %s\n", driver ? driver : "(none)");
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  video_ready = true;
  return true;
}

static SDL_Window *try_create(Uint32 flags, int width, int height, const char *title, int depth) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, 0);
  flags |= SDL_WINDOW_OPENGL;
  bool offscreen = SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
  SDL_Window *win = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                     height, flags | (offscreen ? 0 : SDL_WINDOW_SHOWN));
  if (!win)
    return nullptr;
  SDL_GLContext ctx = SDL_GL_CreateContext(win);
  if (!ctx) {
    SDL_DestroyWindow(win);
    return nullptr;
  }
  int got = 0;
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &got);
  if (got < depth) {
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(win);
    return nullptr;
  }
  sdl_context = ctx;
  return win;
}

// Mesa refuses 32 depth bits together with a stencil buffer; 24 is the floor.
static SDL_Window *create_window(Uint32 flags, int width, int height, const char *title) {
  SDL_Window *win = try_create(flags, width, height, title, 32);
  return win ? win : try_create(flags, width, height, title, 24);
}

static void drawable_size(int *w, int *h) {
  *w = *h = 0;
  SDL_GL_GetDrawableSize(sdl_window, w, h);
}

// A fullscreen window in the chosen display mode; false when the mode cannot be had exactly.
static bool open_mode_switched(int width, int height, const char *title) {
  SDL_DisplayMode want = {SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr}, got, desktop;
  if (!SDL_GetClosestDisplayMode(0, &want, &got) || got.w != width || got.h != height)
    return false;
  sdl_window = create_window(SDL_WINDOW_FULLSCREEN, width, height, title);
  if (!sdl_window)
    return false;
  SDL_SetWindowDisplayMode(sdl_window, &got);
  int w, h;
  drawable_size(&w, &h);
  if (w != width || h != height) {
    platform_close_window();
    return false;
  }
  // A desktop already in this mode was not switched: no monitor needs to settle.
  mode_switched =
      SDL_GetDesktopDisplayMode(0, &desktop) != 0 || desktop.w != width || desktop.h != height;
  return true;
}

bool platform_open_window(bool fullscreen, int width, int height, const char *title) {
  if (!video_ready)
    return false;
  mode_switched = false;
  scaled = false;
  frame_w = width;
  frame_h = height;
  if (!fullscreen) {
    sdl_window = create_window(0, width, height, title);
  } else if (!open_mode_switched(width, height, title)) {
    // The display mode cannot be switched here (a virtual display, a compositor that refuses, a
    // high-density screen): cover the desktop, draw at the chosen size and scale it to fit.
    // Created at the desktop's size, so that it covers it even where no window manager
    // enlarges it.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
      sdl_window = create_window(SDL_WINDOW_FULLSCREEN_DESKTOP, desktop.w, desktop.h, title);
    scaled = true;
  }
  if (!sdl_window)
    return false;
  if (fullscreen)
    SDL_ShowCursor(SDL_DISABLE);
  int w, h;
  drawable_size(&w, &h);
  // Every frame is drawn at the chosen size from the lower-left corner, so it must fit.
  bool fits = scaled ? w >= width && h >= height : w == width && h == height;
  if (!fits) {
    platform_close_window();
    return false;
  }
  // Adaptive vsync shows a late frame at once (a tear) instead of holding it a whole refresh;
  // drivers without it still get frames in step with the display.
  if (!want_vsync || SDL_GL_SetSwapInterval(-1) != 0)
    SDL_GL_SetSwapInterval(want_vsync ? 1 : 0);
  return true;
}

void platform_set_vsync(bool on) {
  want_vsync = on;
}

int platform_swap_interval() {
  return SDL_GL_GetSwapInterval();
}

int platform_refresh_hz() {
  SDL_DisplayMode mode;
  int display = sdl_window ? SDL_GetWindowDisplayIndex(sdl_window) : 0;
  if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) != 0 || mode.refresh_rate <= 0)
    return 60;
  return mode.refresh_rate;
}

bool platform_mode_switched() {
  return mode_switched;
}

void platform_fit_rect(int width, int height, int area_w, int area_h, int rect[4]) {
  // Compared in integers: the side that limits the scale spans the whole area.
  if ((long)area_w * height <= (long)area_h * width) {
    rect[2] = area_w;
    rect[3] = (int)((long)area_w * height / width);
  } else {
    rect[2] = (int)((long)area_h * width / height);
    rect[3] = area_h;
  }
  rect[0] = (area_w - rect[2]) / 2;
  rect[1] = (area_h - rect[3]) / 2;
}

static int power_of_two_above(int n) {
  int p = 1;
  while (p < n)
    p *= 2;
  return p;
}

// Copies the frame (the chosen size, lower-left) into a texture and draws it over the whole
// drawable, aspect kept, black around it; every state it touches is put back.
static void present_scaled() {
  int w, h;
  drawable_size(&w, &h);
  int tex_w = power_of_two_above(frame_w), tex_h = power_of_two_above(frame_h);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  if (!present_texture) {
    glGenTextures(1, &present_texture);
    glBindTexture(GL_TEXTURE_2D, present_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tex_w, tex_h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  }
  glBindTexture(GL_TEXTURE_2D, present_texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, frame_w, frame_h);
  const GLenum off[] = {GL_LIGHTING,      GL_DEPTH_TEST,    GL_STENCIL_TEST,  GL_BLEND,
                        GL_ALPHA_TEST,    GL_CULL_FACE,     GL_FOG,           GL_SCISSOR_TEST,
                        GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
  for (GLenum cap : off)
    glDisable(cap);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  const GLenum stacks[] = {GL_TEXTURE, GL_PROJECTION, GL_MODELVIEW};
  for (GLenum m : stacks) {
    glMatrixMode(m);
    glPushMatrix();
    glLoadIdentity();
  }
  glViewport(0, 0, w, h);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  int r[4];
  platform_fit_rect(frame_w, frame_h, w, h, r);
  glViewport(r[0], r[1], r[2], r[3]);
  float s = (float)frame_w / (float)tex_w, t = (float)frame_h / (float)tex_h;
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(-1, -1);
  glTexCoord2f(s, 0);
  glVertex2f(1, -1);
  glTexCoord2f(s, t);
  glVertex2f(1, 1);
  glTexCoord2f(0, t);
  glVertex2f(-1, 1);
  glEnd();
  for (GLenum m : stacks) {
    glMatrixMode(m);
    glPopMatrix();
  }
  glPopAttrib();
}

void platform_close_window() {
  if (sdl_context) {
    SDL_GL_MakeCurrent(sdl_window, nullptr);
    SDL_GL_DeleteContext(sdl_context);
    sdl_context = nullptr;
    present_texture = 0;
  }
  if (sdl_window) {
    // Destroying a fullscreen window gives the desktop its own mode back.
    SDL_DestroyWindow(sdl_window);
    sdl_window = nullptr;
  }
  if (video_ready)
    SDL_ShowCursor(SDL_ENABLE);
}

int platform_depth_bits() {
  int bits = 0;
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &bits);
  return bits;
}

bool platform_double_buffered() {
  int db = 0;
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &db);
  return db != 0 && SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0;
}

void platform_swap() {
  if (!sdl_window)
    return;
  if (scaled)
    present_scaled();
  SDL_GL_SwapWindow(sdl_window);
}

const char *platform_video_error() {
  return SDL_GetError();
}

void *platform_gl_proc(const char *name) {
  return SDL_GL_GetProcAddress(name);
}

void platform_sleep_ms(int ms) {
  SDL_Delay((Uint32)ms);
}

int platform_virtual_key(int sym, bool num_lock) {
  if (sym >= SDLK_a && sym <= SDLK_z)
    return 'A' + (sym - SDLK_a);
  if (sym >= SDLK_0 && sym <= SDLK_9)
    return '0' + (sym - SDLK_0);
  if (sym >= SDLK_F1 && sym <= SDLK_F12)
    return KEY_F1 + (sym - SDLK_F1);
  if (num_lock) {
    if (sym == SDLK_KP_0)
      return KEY_NUMPAD0;
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
      return KEY_NUMPAD0 + 1 + (sym - SDLK_KP_1);
  } else if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9) {
    // Without Num Lock the keypad is the cursor block.
    static const int cursor_block[9] = {KEY_END,   KEY_DOWN, KEY_PAGE_DOWN, KEY_LEFT,   KEY_CLEAR,
                                        KEY_RIGHT, KEY_HOME, KEY_UP,        KEY_PAGE_UP};
    return cursor_block[sym - SDLK_KP_1];
  } else if (sym == SDLK_KP_0) {
    return KEY_INSERT;
  }
  static const struct {
    int sym, key;
  } named[] = {
      {SDLK_ESCAPE, KEY_ESCAPE}, {SDLK_PAGEUP, KEY_PAGE_UP}, {SDLK_PAGEDOWN, KEY_PAGE_DOWN},
      {SDLK_END, KEY_END},       {SDLK_HOME, KEY_HOME},      {SDLK_LEFT, KEY_LEFT},
      {SDLK_UP, KEY_UP},         {SDLK_RIGHT, KEY_RIGHT},    {SDLK_DOWN, KEY_DOWN},
      {SDLK_SPACE, KEY_SPACE},   {SDLK_RETURN, KEY_RETURN},  {SDLK_BACKSPACE, KEY_BACKSPACE},
      {SDLK_TAB, KEY_TAB},       {SDLK_INSERT, KEY_INSERT},  {SDLK_DELETE, KEY_DELETE},
  };
  for (const auto &n : named)
    if (n.sym == sym)
      return n.key;
  return KEY_NONE;
}

// Maps one UTF-8 text event to a Windows-1252 byte; 0 when it has none.
static unsigned char text_to_cp1252(const char *text) {
  const unsigned char *s = (const unsigned char *)text;
  if (s[0] < 0x80)
    return s[1] == 0 ? s[0] : 0;
  if ((s[0] & 0xE0) == 0xC0 && s[2] == 0) {
    unsigned code = ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    if (code >= 0xA0 && code <= 0xFF)
      return (unsigned char)code;
  }
  return 0;
}

bool platform_frame_point(int window_x, int window_y, int *x, int *y) {
  *x = *y = 0;
  if (!sdl_window || frame_w <= 0 || frame_h <= 0)
    return false;
  // Window coordinates and drawable pixels differ on a high-density screen.
  int win_w = 0, win_h = 0, w, h;
  SDL_GetWindowSize(sdl_window, &win_w, &win_h);
  drawable_size(&w, &h);
  if (win_w <= 0 || win_h <= 0)
    return false;
  double px = (window_x + 0.5) * w / win_w, py = (window_y + 0.5) * h / win_h;
  // The frame fills a plain window; scaled, it is centred in the drawable to fit.
  int r[4] = {0, 0, frame_w, frame_h};
  if (scaled)
    platform_fit_rect(frame_w, frame_h, w, h, r);
  double fx = (px - r[0]) * frame_w / r[2], fy = (py - r[1]) * frame_h / r[3];
  bool inside = fx >= 0 && fy >= 0 && fx < frame_w && fy < frame_h;
  *x = std::clamp((int)std::floor(fx), 0, frame_w - 1);
  *y = frame_h - 1 - std::clamp((int)std::floor(fy), 0, frame_h - 1);
  return inside;
}

// A left-button event in the frame's pixels. A press counts inside the frame only; a drag goes
// on (clamped to the frame's edge) when the pointer leaves it, and its release always ends it.
static void mouse_event(PlatformEvent::Kind kind, int window_x, int window_y,
                        PlatformEvent *event) {
  bool inside = platform_frame_point(window_x, window_y, &event->x, &event->y);
  if (inside || kind != PlatformEvent::MOUSE_DOWN)
    event->kind = kind;
}

bool platform_poll_event(PlatformEvent *event) {
  event->kind = PlatformEvent::NONE;
  event->key = 0;
  event->chr = 0;
  event->x = event->y = 0;
  if (signal_quit) {
    signal_quit = 0;
    event->kind = PlatformEvent::QUIT;
    return true;
  }
  if (!video_ready)
    return false;
  SDL_Event e;
  if (!SDL_PollEvent(&e))
    return false;
  switch (e.type) {
  case SDL_QUIT:
    event->kind = PlatformEvent::QUIT;
    break;
  case SDL_KEYDOWN:
    // Alt combinations belong to the window manager (Alt+F4 must not take a screenshot).
    if (e.key.keysym.mod & KMOD_ALT)
      break;
    event->kind = PlatformEvent::KEY_DOWN;
    event->key = platform_virtual_key(e.key.keysym.sym, (e.key.keysym.mod & KMOD_NUM) != 0);
    break;
  case SDL_MOUSEBUTTONDOWN:
  case SDL_MOUSEBUTTONUP:
    if (e.button.button == SDL_BUTTON_LEFT)
      mouse_event(e.type == SDL_MOUSEBUTTONDOWN ? PlatformEvent::MOUSE_DOWN
                                                : PlatformEvent::MOUSE_UP,
                  e.button.x, e.button.y, event);
    break;
  case SDL_MOUSEMOTION:
    mouse_event(PlatformEvent::MOUSE_MOVE, e.motion.x, e.motion.y, event);
    break;
  case SDL_TEXTINPUT:
    if (SDL_GetModState() & KMOD_ALT)
      break;
    event->chr = text_to_cp1252(e.text.text);
    if (event->chr)
      event->kind = PlatformEvent::CHAR;
    break;
  default:
    break;
  }
  return true;
}

void platform_message_box(const char *caption, const char *text) {
  // The program ends after the box: Ctrl+C then ends it too, rather than ask the show to stop.
  signal(SIGINT, SIG_DFL);
  signal(SIGTERM, SIG_DFL);
  // SDL's own box only where GTK cannot open a display.
  if (!platform_gtk_message_box(caption, text))
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
