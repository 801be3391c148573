// Every texture, mesh and point set the scenes use, created once in a fixed order.
#pragma once
#include "geometry/mesh.h"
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

extern Mesh *mesh_fisu, *mesh_tuet, *mesh_paamies1, *mesh_paamies2, *mesh_jeesus, *mesh_risti;
extern Mesh *mesh_nero, *mesh_kivet, *mesh_paa, *mesh_halli;
extern Mesh *mesh_cube, *mesh_plane, *mesh_dome;

// How each compiled-in model is built, in load order.
struct ModelEntry {
  const char *name; // must match the compiled-in model at the same place
  RenderFlags flags;
  Mesh **target;
};
extern const ModelEntry model_table[10];

// Loads everything, one loading frame per texture and point set
void load_assets();

// The parts that read the compiled-in data. A build configured without the data generators
// links stand-ins that build nothing and leave those meshes and clouds null.
extern const bool embedded_data_built;
void build_embedded_models();                             // model_table, in order
void build_embedded_clouds(float *points, float *values); // the six cloud point sets
