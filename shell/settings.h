// The display settings chosen in the setup dialog, and the render-target textures.
#pragma once

struct Texture;

extern int screen_width;
extern int screen_height;
extern unsigned char fullscreen;
extern unsigned char loop_music;
extern unsigned char radeon_workaround;

extern Texture *rt_screen_a;
extern Texture *rt_screen_b;
extern Texture *rt_cube[6];
extern Texture *rt_reflection;
extern Texture *rt_glow[4];
