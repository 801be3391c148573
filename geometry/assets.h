// Every texture, mesh and point set the scenes use, created once in a fixed order.
#pragma once
#include "geometry/mesh.h"
#include "textures/texture.h"

#include "geometry/asset_list.h"

// Pictures (the data files bear the same names): one variable per row of VELK_PICTURES, which
// says what each shows and where
#define VELK_DECLARE_PICTURE(file, s, t, r, flags, texture) extern Texture *texture;
#define VELK_DECLARE_PICTURE_ALPHA(file, alpha, s, t, r, flags, texture) extern Texture *texture;
#define VELK_NO_DECLARATION(...)
VELK_PICTURES(VELK_DECLARE_PICTURE, VELK_DECLARE_PICTURE_ALPHA, VELK_NO_DECLARATION)
extern Texture *tex_noise; // generated noise: the film grain of every frame (overlay)
extern Texture *tex_atlas; // the three sprites in one texture: the flight draws them at once
// The lens flare's glow and ghosts (0..3, generated; opening, dunes, the bursts at two cuts)
// and the reflection map's highlights (4, enevi2.jpg; stones, hall)
extern Texture *flare_tex[5];

// One row of the picture table.
struct PictureEntry {
  const char *file;       // under the data folder
  const char *alpha_file; // or nullptr
  Vec4 scale;
  RenderFlags flags;
  Texture **target;
};
#define VELK_COUNT_ONE(...) +1
const int PICTURE_COUNT = 0 VELK_PICTURES(VELK_COUNT_ONE, VELK_COUNT_ONE, VELK_COUNT_ONE);
extern const PictureEntry picture_table[PICTURE_COUNT];

// Models compiled into the program (one variable per row of VELK_MODELS), and the meshes built
// at load time
#define VELK_DECLARE_MODEL(name, flags, mesh, extra) extern Mesh *mesh;
VELK_MODELS(VELK_DECLARE_MODEL)
extern Mesh *mesh_cube;  // unit cube: the cubes, the hall's gold cube, the transition cube
extern Mesh *mesh_plane; // ground plane under every outdoor backdrop
extern Mesh *mesh_dome;  // sky dome, seen from inside, under every sky picture

// How each compiled-in model is built, in load order.
struct ModelEntry {
  const char *name; // must match the compiled-in model at the same place
  RenderFlags flags;
  Mesh **target;
};
const int MODEL_COUNT = 0 VELK_MODELS(VELK_COUNT_ONE);
extern const ModelEntry model_table[MODEL_COUNT];

// Loads everything, one loading frame per texture and point set
void load_assets();

// The parts that read the compiled-in data. A build configured without the data generators
// links stand-ins that build nothing and leave those meshes and clouds null.
extern const bool embedded_data_built;
void build_embedded_models();                             // model_table, in order
void build_embedded_clouds(float *points, float *values); // the six cloud point sets
