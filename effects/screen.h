// Effects on pictures of the frame: screen quads, the zoom blur's reduced copies, the glow.
#pragma once
#include "render/flags.h"

struct Texture;

// Copies and picture quads
void copy_screen(Texture *target); // the window's lower-left 512 x 256 into the target
void draw_screen_quad(Texture *texture, float shift_s, float shift_t, float divisor, float scale_s,
                      float scale_t, float angle, float brightness,
                      RenderFlags flags); // the picture over the viewport
void draw_letterbox_image(Texture *texture, float brightness,
                          RenderFlags flags); // the middle three quarters of its height

// Zoom blur: build from the frame in the copy region (clears the window), then add it back
void build_zoom_blur(Texture *target, int layers, float layer_scale, float shift_x, float shift_y);
void draw_zoom_blur(Texture *target, float brightness, RenderFlags flags);

// Glow of the finished frame; nothing at all when radeon_workaround is set
void draw_glow(float brightness, RenderFlags flags);
// The same glow from 1360 single-pixel framebuffer copies: the same texels, far slower
void draw_glow_by_copies(float brightness, RenderFlags flags);
// The two ways of filling rt_glow with the same sampled pixels: one read of the frame and one
// upload per texture (what draw_glow uses), or one single-pixel framebuffer copy per texel
void sample_glow_by_readback();
void sample_glow_by_copies();
// The window pixel that texel (i, j) of a glow texture of the given size takes
void glow_sample(int width, int height, int i, int j, int *x, int *y);
