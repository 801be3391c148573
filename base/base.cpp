// The show's switches, the fatal error path and the per-frame GL error check.
#include "base/base.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>

// Holds the switches that the layers share and ends the program on a fatal error. The hooks start
// null and are skipped while null, so a failure before they are filled in still prints its text
// and exits with 1. The quit counter is atomic because the audio thread raises it too.
std::atomic<int> quit_requested{0};
int music_started = 0;
int show_info = 0;
bool offline_mode = false;

void (*fatal_stop_audio)() = nullptr;
void (*fatal_close_window)() = nullptr;
void (*loading_frame)() = nullptr;

void fatal_error(const std::string &text) {
  fprintf(stderr, "velk: %s\n", text.c_str());
  fflush(stderr);
  // The audio thread must stop before anything it reads goes away.
  if (fatal_stop_audio)
    fatal_stop_audio();
  // A modal box would hold up an unattended run until someone closed it.
  if (!offline_mode)
    platform_message_box("VELK", text.c_str());
  if (fatal_close_window)
    fatal_close_window();
  exit(1);
}

const char *gl_error_text(unsigned code) {
  switch (code) {
  case GL_NO_ERROR:
    return "GL_NO_ERROR";
  case GL_INVALID_ENUM:
    return "GL_INVALID_ENUM";
  case GL_INVALID_VALUE:
    return "GL_INVALID_VALUE";
  case GL_INVALID_OPERATION:
    return "GL_INVALID_OPERATION";
  case GL_STACK_OVERFLOW:
    return "GL_STACK_OVERFLOW";
  case GL_STACK_UNDERFLOW:
    return "GL_STACK_UNDERFLOW";
  case GL_OUT_OF_MEMORY:
    return "GL_OUT_OF_MEMORY";
  default:
    return "UNKNOWN GL_ERROR";
  }
}

void check_gl_error() {
  // glGetError also clears the flag it returns, so the code is kept in a variable for the message.
  GLenum code = glGetError();
  if (code != GL_NO_ERROR)
    fatal_error(gl_error_text(code));
}

void loading_step() {
  if (loading_frame)
    loading_frame();
}
