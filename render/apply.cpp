// The cull, depth and blend groups of the flag word, turned into GL state.
#include "render/apply.h"

#include <GL/gl.h>

// Each group resolves to one setting even when several of its bits are set: the blend and texgen
// lookups walk a fixed order and return the first bit found. The full functions also write a
// default for an empty group, while the overrides then leave GL as an earlier call set it, so a
// full pass comes first and overrides follow. Depth goes before blend, because a blended layer
// loosens the depth function to GL_LEQUAL and apply_depth_full would put GL_LESS back.
RenderFlags blend_mode(RenderFlags flags) {
  static const RenderFlags order[] = {RF_ADDITIVE, RF_DARKEN, RF_MULTIPLY, RF_ALPHA_BLEND,
                                      RF_SCREEN};
  for (RenderFlags bit : order)
    if (flags & bit)
      return bit;
  return 0;
}

RenderFlags texgen_mode(RenderFlags flags) {
  // Eye-linear comes last although its bit is the lowest.
  static const RenderFlags order[] = {RF_TEXGEN_SPHERE, RF_TEXGEN_YZ,   RF_TEXGEN_XZ,
                                      RF_TEXGEN_XY,     RF_TEXGEN_DIAG, RF_TEXGEN_EYE};
  for (RenderFlags bit : order)
    if (flags & bit)
      return bit;
  return 0;
}

void blend_factors(RenderFlags mode, unsigned *src, unsigned *dst) {
  switch (mode) {
  case RF_ADDITIVE:
    *src = GL_ONE, *dst = GL_ONE;
    break;
  // The frame is scaled by one minus the layer: a layer value of 0.25 over 0.8 leaves 0.6, and a
  // black layer changes nothing.
  case RF_DARKEN:
    *src = GL_ZERO, *dst = GL_ONE_MINUS_SRC_COLOR;
    break;
  case RF_MULTIPLY:
    *src = GL_ZERO, *dst = GL_SRC_COLOR;
    break;
  case RF_ALPHA_BLEND:
    *src = GL_SRC_ALPHA, *dst = GL_ONE_MINUS_SRC_ALPHA;
    break;
  // Adds the layer to what it leaves of the frame, so 0.5 over 0.5 gives 0.75 and the sum cannot
  // pass 1.
  case RF_SCREEN:
    *src = GL_ONE, *dst = GL_ONE_MINUS_SRC_COLOR;
    break;
  default:
    *src = GL_ONE, *dst = GL_ZERO;
    break;
  }
}

bool select_blend(RenderFlags flags) {
  RenderFlags mode = blend_mode(flags);
  if (!mode) {
    glDisable(GL_BLEND);
    return false;
  }
  unsigned src, dst;
  blend_factors(mode, &src, &dst);
  glEnable(GL_BLEND);
  glBlendFunc(src, dst);
  return true;
}

void apply_cull_full(RenderFlags flags) {
  if (flags & RF_NO_CULL) {
    glDisable(GL_CULL_FACE);
    return;
  }
  glEnable(GL_CULL_FACE);
  glCullFace((flags & RF_CULL_FRONT) ? GL_FRONT : GL_BACK);
}

void apply_cull_override(RenderFlags flags) {
  if (flags & RF_NO_CULL) {
    glDisable(GL_CULL_FACE);
  } else if (flags & RF_CULL_FRONT) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_FRONT);
  }
}

void apply_depth_test(RenderFlags flags) {
  if (flags & RF_NO_DEPTH) {
    glDisable(GL_DEPTH_TEST);
    // A mask left at GL_FALSE would also stop glClear from touching the depth buffer, so
    // reset_render_state turns writes on again before it clears.
    glDepthMask(GL_FALSE);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask((flags & RF_NO_DEPTH_WRITE) ? GL_FALSE : GL_TRUE);
  }
}

void apply_depth_full(RenderFlags flags) {
  apply_depth_test(flags);
  if (flags & RF_NO_DEPTH)
    glDepthFunc(GL_LESS);
}

void apply_depth_override(RenderFlags flags) {
  if (flags & RF_NO_DEPTH) {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  } else if (flags & RF_NO_DEPTH_WRITE) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_FALSE);
  }
}

void apply_blend_full(RenderFlags flags) {
  // Blended layers are drawn over what is already there at the same depth.
  if (select_blend(flags))
    glDepthFunc(GL_LEQUAL);
}

// Without this check, flags with no blend bit would reach select_blend and switch off the blending
// an earlier call had set.
void apply_blend_override(RenderFlags flags) {
  if (blend_mode(flags))
    apply_blend_full(flags);
}
