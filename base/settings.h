// The display settings chosen in the setup dialog, the context's facts, the render targets.
#pragma once

struct Texture;

extern int screen_width;
extern int screen_height;
extern unsigned char fullscreen;
extern unsigned char loop_music;
extern unsigned char radeon_workaround;

extern int pixel_depth_bits; // depth bits the context was granted
extern unsigned clamp_mode;  // GL_CLAMP, or GL_CLAMP_TO_EDGE from GL 1.2 on

extern Texture *rt_screen_a;
extern Texture *rt_screen_b;
extern Texture *rt_cube[6];
extern Texture *rt_reflection;
extern Texture *rt_glow[4];
