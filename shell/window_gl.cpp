// Opens and closes the demo window and checks colour depth, stencil, extensions and the GL version.
#include "shell/window_gl.h"
#include "platform/window.h"
#include "render/bind.h"
#include "shell/shell.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstring>

#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

bool create_gl_window(bool fullscreen, int width, int height, const char *title) {
  // "Init failed!" follows; these lines say why.
  if (!platform_video_init(offline_mode)) {
    fprintf(stderr, "velk: no display to open a window on (%s)\n", platform_video_error());
    return false;
  }
  if (!platform_open_window(fullscreen, width, height, title)) {
    fprintf(stderr, "velk: the window cannot be opened (%s)\n", platform_video_error());
    return false;
  }
  // The command line allows up to 16384 a side; this renderer may draw less, or lack the
  // memory for the frame, which it says through a GL error on the first clear.
  GLint max_dims[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, max_dims);
  std::string problem = frame_size_problem(width, height, max_dims[0], max_dims[1]);
  if (problem.empty()) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    unsigned char corner[4];
    glReadPixels(width - 1, height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    if (glGetError() != GL_NO_ERROR)
      problem = "the renderer cannot allocate a " + std::to_string(width) + "x" +
                std::to_string(height) + " frame";
  }
  if (!problem.empty()) {
    fprintf(stderr, "velk: %s\n", problem.c_str());
    platform_close_window();
    return false;
  }
  // Monitors take a moment to settle in a new mode.
  if (platform_mode_switched())
    platform_sleep_ms(1000);
  pixel_depth_bits = platform_depth_bits();
  return true;
}

void destroy_gl_window() {
  platform_close_window();
}

std::string gl_caps_problem(int red, int green, int blue, int stencil) {
  if (red + green + blue < 24)
    return "Failed to initialize 24bpp mode, buy some decent hardware asshole!";
  if (stencil == 0)
    return "Failed to initialize stencil buffer, buy some decent hardware asshole!";
  return "";
}

// Whole names only: a longer extension that starts with the same letters is not the one asked for.
static bool has_extension(const char *extensions, const char *name) {
  const size_t length = strlen(name);
  for (const char *p = extensions; p && *p;) {
    while (*p == ' ')
      p++;
    const char *end = strchr(p, ' ');
    const size_t word = end ? (size_t)(end - p) : strlen(p);
    if (word == length && strncmp(p, name, length) == 0)
      return true;
    p += word;
  }
  return false;
}

std::string gl_extensions_problem(const char *extensions) {
  // The frame overlay draws its canvas and border in one pass on two texture units.
  for (const char *name : {"GL_ARB_multitexture", "GL_ARB_texture_env_combine"})
    if (!has_extension(extensions, name))
      return std::string("Failed to initialize multitexturing: the OpenGL driver lacks ") + name;
  return "";
}

std::string frame_size_problem(int width, int height, int max_width, int max_height) {
  if (width <= max_width && height <= max_height)
    return "";
  return std::to_string(width) + "x" + std::to_string(height) +
         " is larger than this renderer draws, at most " + std::to_string(max_width) + "x" +
         std::to_string(max_height);
}

unsigned clamp_mode_for_version(const char *version) {
  int major = 0, minor = 0;
  if (version && sscanf(version, "%d.%d", &major, &minor) == 2 && major * 10 + minor >= 12)
    return GL_CLAMP_TO_EDGE;
  return GL_CLAMP;
}

void check_gl_caps() {
  GLint r = 0, g = 0, b = 0, stencil = 0;
  glGetIntegerv(GL_RED_BITS, &r);
  glGetIntegerv(GL_GREEN_BITS, &g);
  glGetIntegerv(GL_BLUE_BITS, &b);
  glGetIntegerv(GL_STENCIL_BITS, &stencil);
  std::string problem = gl_caps_problem(r, g, b, stencil);
  if (problem.empty())
    problem = gl_extensions_problem((const char *)glGetString(GL_EXTENSIONS));
  if (problem.empty())
    if (const char *missing = load_texture_units())
      problem =
          std::string("Failed to initialize multitexturing: the OpenGL driver lacks ") + missing;
  if (!problem.empty())
    fatal_error(problem);
  clamp_mode = clamp_mode_for_version((const char *)glGetString(GL_VERSION));
}
