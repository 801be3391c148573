// Every texture, mesh and point set the scenes use, created once in a fixed order.
#pragma once
#include "geometry/mesh.h"
#include "textures/texture.h"

// Pictures (the data files bear the same names); the scenes that show each
extern Texture *tex_flare1;  // four-pointed glint: sparkles on the mirror head (stones)
extern Texture *tex_hiekka;  // fine sand ripples: the dune ridges (dunes)
extern Texture *tex_hiekka2; // coarse sand with pebbles: desert ground (opening, cross), the stones
extern Texture *tex_desert1; // wide desert landscape, panned behind the cubes (cubes)
extern Texture *tex_salty;   // salt flat with cracks: the ground (dunes, stones, pillars)
extern Texture *tex_taevas;  // sky, clear day with high clouds (stones, pillars)
extern Texture *tex_taevas2; // sky, pale haze (dunes)
extern Texture *tex_taevas3; // sky at dusk (opening's desert flight, cross, silhouette)
extern Texture *tex_freud;   // marble bust in sepia, shown over the flight (opening)
extern Texture *tex_kiss;    // two heads in profile: the closing picture (closing)
extern Texture *tex_cranium; // pale skull on black, darkening the flight's end (opening)
extern Texture *tex_gold;    // golden sphere map: the fish, the cubes, the transition cube
extern Texture *tex_inverse; // cold inverted sphere map on the pillars (pillars)
extern Texture *tex_zarquen; // title card (opening)
extern Texture *tex_kurli;   // credit card: code (opening)
extern Texture *tex_visu;    // credit card: graphics (opening)
extern Texture *tex_elbee;   // credit card: music (opening)
extern Texture *tex_kivitex; // weathered stone with holes (alpha): the cut-out head (silhouette)
extern Texture *tex_canvas;  // faint weave subtracted from every frame (overlay)
extern Texture *tex_border;  // rough dark frame round the letterbox band (overlay)
extern Texture *tex_sprite1; // soft dot with alpha: sprites of the flight (opening)
extern Texture *tex_sprite2; // ring with alpha: sprites of the flight (opening)
extern Texture *tex_sprite3; // star with alpha: sprites of the flight (opening)
extern Texture *tex_pallo;   // shaded ball on black, sprites of the flight (opening)
extern Texture *tex_sumu;    // mist: rays and sheens (cross, silhouette), the hall's sheen (hall)
extern Texture *tex_kivi2;   // grey granite: the stone fish (pillars)
extern Texture *tex_enevi;   // tint multiplied over the reflection map (stones, hall)
extern Texture *tex_noise;   // generated noise: the film grain of every frame (overlay)
extern Texture *tex_atlas;   // the three sprites in one texture: the flight draws them at once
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
extern const PictureEntry picture_table[28];

// Models compiled into the program, and the meshes built at load time
extern Mesh *mesh_fisu;     // fish: gold with a credit card (opening), of granite (pillars)
extern Mesh *mesh_tuet;     // a row of pillars (pillars)
extern Mesh *mesh_paamies1; // mask, standing in the hall (hall)
extern Mesh *mesh_paamies2; // bust that melts in waves (hall)
extern Mesh *mesh_jeesus;   // figure on the cross (cross)
extern Mesh *mesh_risti;    // the cross's beams (cross)
extern Mesh *mesh_nero;     // head with a mirror skin among the stones (stones)
extern Mesh *mesh_kivet;    // standing stones (stones)
extern Mesh *mesh_paa;      // head with texture coordinates: the cut-out head (silhouette)
extern Mesh *mesh_halli;    // the hall's walls, seen from inside (hall)
extern Mesh *mesh_cube;     // unit cube: the cubes, the hall's gold cube, the transition cube
extern Mesh *mesh_plane;    // ground plane under every outdoor backdrop
extern Mesh *mesh_dome;     // sky dome, seen from inside, under every sky picture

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
