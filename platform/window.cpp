// SDL2 window with a legacy OpenGL context, its event pump and the message box.
#include "platform/window.h"

#include <SDL2/SDL.h>
#include <csignal>

static SDL_Window *sdl_window = nullptr;
static SDL_GLContext sdl_context = nullptr;
static bool video_ready = false;
static volatile sig_atomic_t signal_quit = 0;

static void on_signal(int) {
  signal_quit = 1;
}

bool platform_video_init(bool offscreen) {
  if (video_ready)
    return true;
  if (offscreen && !SDL_getenv("SDL_VIDEODRIVER"))
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (!offscreen)
      return false;
    // No offscreen driver here: a hidden window on the desktop serves as well.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "");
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
  signal(SIGINT, on_signal);
  signal(SIGTERM, on_signal);
  video_ready = true;
  return true;
}

static SDL_Window *try_create(bool fullscreen, int width, int height, const char *title,
                              int depth) {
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
  Uint32 flags = SDL_WINDOW_OPENGL;
  bool offscreen = SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
  if (fullscreen)
    flags |= SDL_WINDOW_FULLSCREEN;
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

bool platform_open_window(bool fullscreen, int width, int height, const char *title) {
  if (!video_ready)
    return false;
  if (fullscreen) {
    // Switch the display mode to the chosen resolution rather than scaling the desktop.
    SDL_DisplayMode want = {SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr}, got;
    if (!SDL_GetClosestDisplayMode(0, &want, &got))
      return false;
  }
  // Mesa refuses 32 depth bits together with a stencil buffer; 24 is the floor.
  sdl_window = try_create(fullscreen, width, height, title, 32);
  if (!sdl_window)
    sdl_window = try_create(fullscreen, width, height, title, 24);
  if (!sdl_window)
    return false;
  if (fullscreen) {
    SDL_DisplayMode mode = {SDL_PIXELFORMAT_RGB888, width, height, 0, nullptr};
    SDL_SetWindowDisplayMode(sdl_window, &mode);
    SDL_ShowCursor(SDL_DISABLE);
  }
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(sdl_window, &w, &h);
  if (w != width || h != height) {
    platform_close_window();
    return false;
  }
  SDL_GL_SetSwapInterval(0);
  return true;
}

void platform_close_window() {
  if (sdl_context) {
    SDL_GL_MakeCurrent(sdl_window, nullptr);
    SDL_GL_DeleteContext(sdl_context);
    sdl_context = nullptr;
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
  if (sdl_window)
    SDL_GL_SwapWindow(sdl_window);
}

const char *platform_video_error() {
  return SDL_GetError();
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
    return 0x70 + (sym - SDLK_F1);
  if (num_lock) {
    if (sym == SDLK_KP_0)
      return 0x60;
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
      return 0x61 + (sym - SDLK_KP_1);
  }
  switch (sym) {
  case SDLK_ESCAPE:
    return 0x1B;
  case SDLK_PAGEUP:
    return 0x21;
  case SDLK_PAGEDOWN:
    return 0x22;
  case SDLK_END:
    return 0x23;
  case SDLK_HOME:
    return 0x24;
  case SDLK_LEFT:
    return 0x25;
  case SDLK_UP:
    return 0x26;
  case SDLK_RIGHT:
    return 0x27;
  case SDLK_DOWN:
    return 0x28;
  case SDLK_SPACE:
    return 0x20;
  case SDLK_RETURN:
    return 0x0D;
  case SDLK_BACKSPACE:
    return 0x08;
  case SDLK_TAB:
    return 0x09;
  case SDLK_INSERT:
    return 0x2D;
  case SDLK_DELETE:
    return 0x2E;
  default:
    return 0;
  }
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

bool platform_poll_event(PlatformEvent *event) {
  event->kind = PlatformEvent::NONE;
  event->key = 0;
  event->chr = 0;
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
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
}
