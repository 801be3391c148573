// The asset loading sequence: pictures first, in the order of the loading animation.
#include "geometry/assets.h"
#include "base/data_path.h"
#include "geometry/flare_textures.h"
#include "geometry/procedural.h"

// Defines the global texture and mesh pointers that the scenes draw with, and fills them at load
// time. Two tables pair each picture file or compiled-in model with its flags and the address of
// the pointer to set. load_assets walks the picture table, then makes the noise, the sprite atlas,
// the models, the generated textures and meshes, and the clouds. The pointers are null until their
// step has run, and mesh building needs a current GL context because it creates display lists.
Texture *tex_flare1, *tex_hiekka, *tex_hiekka2, *tex_desert1, *tex_salty;
Texture *tex_taevas, *tex_taevas2, *tex_taevas3, *tex_freud, *tex_kiss, *tex_cranium;
Texture *tex_gold, *tex_inverse, *tex_zarquen, *tex_kurli, *tex_visu, *tex_elbee;
Texture *tex_kivitex, *tex_canvas, *tex_border, *tex_sprite1, *tex_sprite2, *tex_sprite3;
Texture *tex_pallo, *tex_sumu, *tex_kivi2, *tex_enevi, *tex_noise, *tex_atlas;
Texture *flare_tex[5];

Mesh *mesh_fisu, *mesh_tuet, *mesh_paamies1, *mesh_paamies2, *mesh_jeesus, *mesh_risti;
Mesh *mesh_nero, *mesh_kivet, *mesh_paa, *mesh_halli;
// These three have no row in model_table; load_assets assigns them directly.
Mesh *mesh_cube, *mesh_plane, *mesh_dome;

// Row i is built from embedded_models[i], and build_embedded_models stops with a fatal error if
// the names differ. That loop has its own count of 10, so a new row means changing the loop, the
// declared sizes and the compiled-in models together. RF_FLAT and RF_SEAM_FIX also decide how
// build_mesh compiles the list.
const ModelEntry model_table[10] = {
    {"fisu", 0, &mesh_fisu},         {"tuet", 0, &mesh_tuet},
    {"paamies1", 0, &mesh_paamies1}, {"paamies2", 0, &mesh_paamies2},
    {"jeesus", 0, &mesh_jeesus},     {"risti", RF_FLAT, &mesh_risti},
    {"nero", 0, &mesh_nero},         {"kivet", 0, &mesh_kivet},
    {"paa", RF_SEAM_FIX, &mesh_paa}, {"halli", RF_FLAT | RF_CULL_FRONT, &mesh_halli},
};

// The rows are loaded from top to bottom. The size must agree with the declaration in the header:
// with fewer rows than 28, the rest would be zero-filled and load_assets would meet null file
// names and targets.
const PictureEntry picture_table[28] = {
    {"flare1.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_flare1},           // glint
    {"hiekka.jpg", nullptr, {-0.5f, -0.5f, 1, 0}, RF_MIPMAP, &tex_hiekka},  // fine sand
    {"hiekka2.jpg", nullptr, {1, 1, 1, 0}, RF_MIPMAP, &tex_hiekka2},        // coarse sand
    {"desert1.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_desert1},         // desert landscape
    {"salty.jpg", nullptr, {1, 1, 1, 0}, RF_MIPMAP, &tex_salty},            // salt flat
    {"taevas.jpg", nullptr, {3, 1, 1, 0}, 0, &tex_taevas},                  // clear sky
    {"taevas2.jpg", nullptr, {3, 1, 1, 0}, 0, &tex_taevas2},                // hazy sky
    {"taevas3.jpg", nullptr, {3, 1, 1, 0}, 0, &tex_taevas3},                // dusk sky
    {"freud.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_freud},                    // sepia bust
    {"kiss.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_kiss},                      // two heads
    {"cranium.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_cranium},                // skull
    {"gold.jpg", nullptr, {1, 1, 1, 0}, RF_TEXGEN_SPHERE, &tex_gold},       // gold sphere map
    {"inverse.jpg", nullptr, {1, 1, 1, 0}, RF_TEXGEN_SPHERE, &tex_inverse}, // inverted sphere map
    {"zarquen.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_zarquen},         // title
    {"kurli.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_kurli},             // credit: code
    {"visu.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_visu},               // credit: graphics
    {"elbee.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_elbee},             // credit: music
    {"kivitex.jpg", "kivialph.jpg", {4, 2, 2, 0}, 0, &tex_kivitex},        // weathered stone, holes
    {"canvas.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_canvas},                 // weave
    {"border.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_border},                 // frame
    {"sprite1.jpg", "sprite1a.jpg", {1, 1, 1, 0}, RF_CLAMP, &tex_sprite1}, // soft dot
    {"sprite2.jpg", "sprite2a.jpg", {1, 1, 1, 0}, RF_CLAMP, &tex_sprite2}, // ring
    {"sprite3.jpg", "sprite3a.jpg", {1, 1, 1, 0}, RF_CLAMP, &tex_sprite3}, // star
    {"pallo.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_pallo},                   // ball
    {"sumu.jpg", nullptr, {1, 1, 1, 0}, 0, &tex_sumu},                     // mist
    {"kivi2.jpg", nullptr, {0.03f, 0.03f, 0.03f, 0}, 0, &tex_kivi2},       // granite
    {"enevi.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &tex_enevi},            // reflection tint
    {"enevi2.jpg", nullptr, {1, 1, 1, 0}, RF_CLAMP, &flare_tex[4]},        // reflection highlights
};

// Meant to run once: a second call would replace the pointers without releasing what they pointed
// to.
void load_assets() {
  // Scratch room for the clouds: 65536 points and values.
  float *cloud_points = new float[65536 * 4];
  float *cloud_values = new float[65536];
  for (const PictureEntry &e : picture_table) {
    // The path is held in a named string so that the pointer from c_str() stays valid during the
    // call below. A picture without an alpha file passes nullptr, not an empty path.
    std::string alpha = e.alpha_file ? data_path(e.alpha_file) : std::string();
    *e.target = texture_from_jpeg(data_path(e.file), e.alpha_file ? alpha.c_str() : nullptr,
                                  e.scale, e.flags);
  }
  tex_noise = noise_texture(512, 512, 0, 255, Vec4{1, 1, 1, 0}, 0);
  // The atlas takes pictures of one size; without it the flight draws one sprite at a time.
  Texture *const sprites[3] = {tex_sprite1, tex_sprite2, tex_sprite3};
  // Relies on the loop above having loaded the three sprites. Each is compared with the first, so
  // 64 x 64, 64 x 64 and 128 x 64 would give false and a null atlas.
  bool one_size = true;
  for (Texture *t : sprites)
    one_size = one_size && t->width == sprites[0]->width && t->height == sprites[0]->height;
  tex_atlas = one_size ? texture_atlas(sprites, 3, RF_CLAMP) : nullptr;
  build_embedded_models();
  mesh_cube = build_cube(1.0f, RF_FLAT);
  // Fills flare_tex[0] to flare_tex[3]; entry 4 has already come from the picture table.
  make_flare_textures();
  build_dunes();
  mesh_plane = build_plane(32, 32, Vec4{400, 1, 400, 0}, 0);
  mesh_dome = build_dome(32, 32, RF_CULL_FRONT);
  // The only user of the two scratch arrays, which are released right after it.
  build_embedded_clouds(cloud_points, cloud_values);
  delete[] cloud_points;
  delete[] cloud_values;
}
