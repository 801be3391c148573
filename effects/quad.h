// The full-screen quad and the plain state of a 2-D layer, shared by every screen-space layer.
#pragma once

// Quads over the whole viewport at z 1.001, just inside begin_ortho's near plane
void draw_full_screen_quad(); // t = 0 at the top, so pictures stored top row first stand upright
void fill_full_screen();      // no texture coordinates: one colour, or the current coordinate's
void draw_full_screen_quad_two_units(); // the same coordinates on texture units 0 and 1

// Lighting, fog, depth test, culling and texture-coordinate generation off; blending, texturing
// and the matrices stay the caller's
void plain_2d_state();
