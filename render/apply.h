// Applying the exclusive flag groups to the GL state, as full state or as a caller's override.
#pragma once
#include "render/flags.h"

// Full state: a group with no bit set gets its default (back-face culling; depth test with
// GL_LESS and writes; no blending).
void apply_cull_full(RenderFlags flags);
void apply_depth_full(RenderFlags flags);
void apply_blend_full(RenderFlags flags);
// apply_depth_full but for the depth function, which RF_NO_DEPTH leaves as it is
void apply_depth_test(RenderFlags flags);

// Override: only groups with a bit set change anything. RF_NO_DEPTH leaves the depth function.
void apply_cull_override(RenderFlags flags);
void apply_depth_override(RenderFlags flags);
void apply_blend_override(RenderFlags flags);
// Blending on with the flags' factors (true), or off (false); the depth function is left alone
bool select_blend(RenderFlags flags);

// The first blend bit in precedence order, 0 when none; and its factors
RenderFlags blend_mode(RenderFlags flags);
void blend_factors(RenderFlags mode, unsigned *src, unsigned *dst);
// The first texgen bit in precedence order (sphere, YZ, XZ, XY, diagonal, eye), 0 when none
RenderFlags texgen_mode(RenderFlags flags);
