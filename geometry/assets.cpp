// The asset loading sequence: pictures first, in the order of the loading animation.
#include "geometry/assets.h"
#include "base/data_path.h"
#include "geometry/flare_textures.h"
#include "geometry/procedural.h"

#define VELK_DEFINE_PICTURE(file, s, t, r, flags, texture) Texture *texture;
#define VELK_DEFINE_PICTURE_ALPHA(file, alpha, s, t, r, flags, texture) Texture *texture;
VELK_PICTURES(VELK_DEFINE_PICTURE, VELK_DEFINE_PICTURE_ALPHA, VELK_NO_DECLARATION)
Texture *tex_noise, *tex_atlas;
Texture *flare_tex[5];

#define VELK_DEFINE_MODEL(name, flags, mesh, extra) Mesh *mesh;
VELK_MODELS(VELK_DEFINE_MODEL)
Mesh *mesh_cube, *mesh_plane, *mesh_dome;

const ModelEntry model_table[MODEL_COUNT] = {
#define VELK_MODEL_ROW(name, flags, mesh, extra) {#name, flags, &mesh},
    VELK_MODELS(VELK_MODEL_ROW)};

const PictureEntry picture_table[PICTURE_COUNT] = {
#define VELK_PICTURE_ROW(file, s, t, r, flags, texture)                                            \
  {#file ".jpg", nullptr, {s, t, r, 0}, flags, &texture},
#define VELK_PICTURE_ALPHA_ROW(file, alpha, s, t, r, flags, texture)                               \
  {#file ".jpg", #alpha ".jpg", {s, t, r, 0}, flags, &texture},
    VELK_PICTURES(VELK_PICTURE_ROW, VELK_PICTURE_ALPHA_ROW, VELK_PICTURE_ROW)};

void load_assets() {
  // Scratch room for the clouds: 65536 points and values.
  float *cloud_points = new float[65536 * 4];
  float *cloud_values = new float[65536];
  for (const PictureEntry &e : picture_table) {
    std::string alpha = e.alpha_file ? data_path(e.alpha_file) : std::string();
    *e.target = texture_from_jpeg(data_path(e.file), e.alpha_file ? alpha.c_str() : nullptr,
                                  e.scale, e.flags);
  }
  tex_noise = noise_texture(512, 512, 0, 255, Vec4{1, 1, 1, 0}, 0);
  // The atlas takes pictures of one size; without it the flight draws one sprite at a time.
  Texture *const sprites[3] = {tex_sprite1, tex_sprite2, tex_sprite3};
  bool one_size = true;
  for (Texture *t : sprites)
    one_size = one_size && t->width == sprites[0]->width && t->height == sprites[0]->height;
  tex_atlas = one_size ? texture_atlas(sprites, 3, RF_CLAMP) : nullptr;
  build_embedded_models();
  mesh_cube = build_cube(1.0f, RF_FLAT);
  make_flare_textures();
  build_dunes();
  mesh_plane = build_plane(32, 32, Vec4{400, 1, 400, 0}, 0);
  mesh_dome = build_dome(32, 32, RF_CULL_FRONT);
  // The surroundings the reflection map's six views and the cameras see only part of.
  for (Mesh *m : {mesh_dome, mesh_plane, mesh_kivet, mesh_halli})
    if (m)
      split_mesh(m, 4);
  build_embedded_clouds(cloud_points, cloud_values);
  delete[] cloud_points;
  delete[] cloud_values;
}
