// The picture set: one maker per data file, the two cloud pictures and the review sheet.
#pragma once

#include "image.h"

#include <string>
#include <vector>

// JPEG quality of the picture files: 90, but 100 for kivialph, whose cut is an alpha test on
// exact zeros that only a round trip at full quality can keep clean (see make_kivialph).
constexpr int kPictureQuality = 90;
constexpr int kExactPictureQuality = 100;
int picture_quality(const std::string &name);

// Tileable surfaces (surfaces.cpp)
Image make_hiekka();   // fine sand ripples
Image make_hiekka2();  // coarse sand with pebbles
Image make_salty();    // salt flat with polygonal cracks
Image make_kivitex();  // weathered stone for the cut-out head
Image make_kivialph(); // its holes and cracks, black where the surface is open
Image make_kivi2();    // grey granite
Image make_canvas();   // faint weave with bright corners, subtracted from the frame

// Skies for the domes (skies.cpp): zenith in the top row, horizon in the bottom row
Image make_taevas();  // clear day, high clouds
Image make_taevas2(); // pale haze
Image make_taevas3(); // dusk

// Ray-marched pictures (portraits.cpp, scenes.cpp)
Image make_freud(); // marble bust in sepia
// What the bust's picture shows at a position of the full frame (u, v in 0..1, v down)
struct BustSample {
  bool on_bust;    // false on the wall behind it
  float light;     // the picture's luminance before toning
  Vec3 normal;     // surface normal, world space (on the bust only)
  float occlusion; // ambient occlusion, 1 = open (on the bust only)
  Vec3 to_eye;     // unit vector towards the camera
};
BustSample freud_sample(float u, float v);
Image make_kiss();    // two heads in profile
Image make_cranium(); // pale skull on black
Image make_desert1(); // wide desert landscape
Image make_gold();    // sphere map of a golden mirror ball
Image make_inverse(); // sphere map in cold, inverted colours

// Lettering (cards.cpp)
Image make_zarquen(); // title card
Image make_kurli();   // credit: code
Image make_visu();    // credit: graphics
Image make_elbee();   // credit: music

// Light shapes and frame layers (lights.cpp)
Image make_flare1();   // four-pointed glint
Image make_sprite1();  // soft dot, colour
Image make_sprite1a(); // soft dot, alpha
Image make_sprite2();  // ring, colour
Image make_sprite2a(); // ring, alpha
Image make_sprite3();  // star, colour
Image make_sprite3a(); // star, alpha
Image make_pallo();    // shaded ball on black
Image make_sumu();     // mist
Image make_enevi();    // tint for the reflection map
Image make_enevi2();   // highlights for the reflection map
Image make_border();   // rough dark frame around the letterboxed band

// Grey pictures compiled into the program (clouds.cpp), one byte per pixel, first row first
std::vector<unsigned char> make_cloud_image_a(); // 128 x 128 face relief
std::vector<unsigned char> make_cloud_image_b(); // 64 x 64 eye drawing

// Review (contact_sheet.cpp)
struct NamedPicture {
  std::string name;
  Image image;
};
Image make_contact_sheet(const std::vector<NamedPicture> &pictures);
