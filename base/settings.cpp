// The display settings, the context's facts and the render-target textures.
#include "base/settings.h"

#include <GL/gl.h>

int screen_width = 1024;
int screen_height = 768;
unsigned char fullscreen = 1;
unsigned char loop_music = 0;
unsigned char radeon_workaround = 0;

Texture *rt_screen_a = nullptr;
Texture *rt_screen_b = nullptr;
Texture *rt_cube[6];
Texture *rt_reflection = nullptr;
Texture *rt_glow[4];

int pixel_depth_bits = 0;
unsigned clamp_mode = GL_CLAMP; // until the context says 1.2 or later
