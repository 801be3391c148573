// The flag word that steers culling, depth, blending, texturing and mesh building.
#pragma once
#include <cstdint>

// One bit per option, combined with bitwise or; a texture carries one such word and drawing code
// passes another. Some bits exclude each other, and the code that reads them settles conflicts by
// its own test order, not by bit value.
typedef uint32_t RenderFlags;

const RenderFlags RF_NEAREST = 0x1;
const RenderFlags RF_CLAMP = 0x2;
const RenderFlags RF_TEXGEN_SPHERE = 0x4;
const RenderFlags RF_TEXGEN_EYE = 0x8;
const RenderFlags RF_TEXGEN_YZ = 0x10;
const RenderFlags RF_MIPMAP = 0x20;
const RenderFlags RF_NO_CULL = 0x40;
const RenderFlags RF_CULL_FRONT = 0x80;
const RenderFlags RF_NO_DEPTH = 0x100;
const RenderFlags RF_NO_DEPTH_WRITE = 0x200;
const RenderFlags RF_ADDITIVE = 0x400;
const RenderFlags RF_DARKEN = 0x800;
const RenderFlags RF_MULTIPLY = 0x1000;
const RenderFlags RF_ALPHA_BLEND = 0x2000;
// Selects a 512 x 256 viewport at the window origin in place of the letterbox.
const RenderFlags RF_TARGET_VIEWPORT = 0x4000;
const RenderFlags RF_FLAT = 0x8000;
const RenderFlags RF_SHADOW_BUILD = 0x10000;
const RenderFlags RF_SHADOW_DRAW = 0x20000;
const RenderFlags RF_SCREEN = 0x40000;
const RenderFlags RF_TEXGEN_XZ = 0x80000;
const RenderFlags RF_TEXGEN_XY = 0x100000;
const RenderFlags RF_STENCIL_DEC = 0x200000;
const RenderFlags RF_TEXGEN_DIAG = 0x400000;
const RenderFlags RF_SEAM_FIX = 0x800000;
const RenderFlags RF_STRIDE8 = 0x1000000;

// Members of each exclusive group, in precedence order (first set bit wins).
const RenderFlags RF_CULL_GROUP = RF_NO_CULL | RF_CULL_FRONT;
const RenderFlags RF_DEPTH_GROUP = RF_NO_DEPTH | RF_NO_DEPTH_WRITE;
// A mask holds no order: precedence comes from the table in blend_mode, so a new blend bit has to
// go there as well.
const RenderFlags RF_BLEND_GROUP =
    RF_ADDITIVE | RF_DARKEN | RF_MULTIPLY | RF_ALPHA_BLEND | RF_SCREEN;
// Likewise paired with the table in texgen_mode.
const RenderFlags RF_TEXGEN_GROUP =
    RF_TEXGEN_SPHERE | RF_TEXGEN_YZ | RF_TEXGEN_XZ | RF_TEXGEN_XY | RF_TEXGEN_DIAG | RF_TEXGEN_EYE;
