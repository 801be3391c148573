// Every picture texture the scenes use, loaded once in a fixed order.
#pragma once
#include "textures/texture.h"

extern Texture *tex_flare1, *tex_hiekka, *tex_hiekka2, *tex_desert1, *tex_salty;
extern Texture *tex_taevas, *tex_taevas2, *tex_taevas3, *tex_freud, *tex_kiss, *tex_cranium;
extern Texture *tex_gold, *tex_inverse, *tex_zarquen, *tex_kurli, *tex_visu, *tex_elbee;
extern Texture *tex_kivitex, *tex_canvas, *tex_border, *tex_sprite1, *tex_sprite2, *tex_sprite3;
extern Texture *tex_pallo, *tex_sumu, *tex_kivi2, *tex_enevi, *tex_noise;
extern Texture *flare_tex[5];

// One row of the picture table.
struct PictureEntry {
  const char *file;       // under the data folder
  const char *alpha_file; // or nullptr
  Vec4 scale;
  RenderFlags flags;
  Texture **target;
};
extern const PictureEntry picture_table[28];

// Loads everything, one loading frame per texture and point set
void load_assets();
