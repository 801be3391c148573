// The demo window and its OpenGL context, and the one-time check of the context's abilities.
#pragma once
#include <string>

extern int pixel_depth_bits; // depth bits the context was granted
extern unsigned clamp_mode;  // GL_CLAMP, or GL_CLAMP_TO_EDGE from GL 1.2 on

// Window
bool create_gl_window(bool fullscreen, int width, int height, const char *title);
void destroy_gl_window(); // safe with any part missing; restores the display mode

// Capabilities
void check_gl_caps();                                                   // fatal when lacking
std::string gl_caps_problem(int red, int green, int blue, int stencil); // "" when fine
unsigned clamp_mode_for_version(const char *version);                   // from the GL_VERSION text
