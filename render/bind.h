// The texture record and its binding: filters, wrap, coordinate generation, MODULATE, matrix.
#pragma once
#include "render/flags.h"

// One texture; textures/ makes them, from files or pixels.
struct Texture {
  unsigned name;     // GL texture name
  float scale[3];    // s, t, r of the texture matrix
  int width, height; // size of the GL image in texels (padded to powers of two)
  RenderFlags flags; // the texture's own flags, applied when bound
  // s0, t0, s1, t1: outside this box every linear sample of level 0 has black colour. The
  // whole square unless measured (pictures without mipmaps, whose texels never change).
  float lit[4] = {0, 0, 1, 1};
};

// Sets the whole texturing state from the texture's flags, then the caller's
void bind_texture(const Texture *texture, RenderFlags flags);

// The second texture unit (multitexturing), for layers drawn together in one pass
const char *load_texture_units();   // after the context exists: null, or the entry point missing
void select_texture_unit(int unit); // 0 or 1; binding, environment and matrix follow it
void texture_unit_coord(int unit, float s, float t); // a vertex's coordinate on that unit
