// The demo window and its OpenGL context, and the one-time check of the context's abilities.
#pragma once
#include <string>

#include "base/settings.h"

// Window
bool create_gl_window(bool fullscreen, int width, int height, const char *title);
void destroy_gl_window(); // safe with any part missing; restores the display mode

// Capabilities
void check_gl_caps();                                                   // fatal when lacking
std::string gl_caps_problem(int red, int green, int blue, int stencil); // "" when fine
std::string gl_extensions_problem(const char *extensions); // "" when the overlay's pass can run
unsigned clamp_mode_for_version(const char *version);      // from the GL_VERSION text
// "" when a width x height frame fits the renderer's largest viewport, else why not
std::string frame_size_problem(int width, int height, int max_width, int max_height);
