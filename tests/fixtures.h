// Small test inputs made on the fly: Ogg Vorbis tones, JPEG pictures, a GL context.
#pragma once
#include "render/flags.h"
#include "scenes/timeline.h"
#include "textures/texture.h"

#include <string>
#include <utility>
#include <vector>

// An Ogg Vorbis file of a sine (amplitude 0 gives silence), 44.1 kHz stereo.
std::vector<unsigned char> make_sine_ogg(double seconds, double frequency, double amplitude);
bool write_file(const std::string &path, const std::vector<unsigned char> &bytes);

// JPEG writers: components 1 (grey), 3 (RGB) or 4 (CMYK, Adobe-inverted when adobe is true).
bool write_jpeg(const std::string &path, int width, int height, int components,
                const std::vector<unsigned char> &pixels, bool adobe = true);
// A solid-colour RGB JPEG.
bool write_solid_jpeg(const std::string &path, int width, int height, unsigned char r,
                      unsigned char g, unsigned char b);

// A fresh temporary folder under /tmp.
std::string make_temp_dir(const char *tag);
// The pictures the show must load, in its loading order, written out here and not taken from
// the show's own table: a wrong name, scale, flag or alpha file there must fail the tests.
struct FixturePicture {
  const char *file;
  const char *alpha_file; // or nullptr
  float scale[3];
  RenderFlags flags;
  Texture **texture; // where the loaded picture is kept
};
extern const FixturePicture fixture_pictures[28];

// A data folder with every picture above and a short silent music file. Every picture is the
// warm colour (200, 150, 100), every alpha picture the grey FIXTURE_ALPHA; each has a size of
// its own (powers of two from 2 to 64), which tells the file that a texture was loaded from.
std::string make_fixture_data_dir(double music_seconds);
void fixture_size(int picture, int *width, int *height); // of fixture_pictures[picture]
const int FIXTURE_ALPHA = 230;

// Opens an offscreen window with a GL context of the given size (the show's settings too).
bool open_test_context(int width, int height);
// Reads one pixel of the frame buffer as RGB.
void read_pixel(int x, int y, unsigned char rgb[3]);

// The GL state that the effects promise to hand back: enables, depth, stencil, colour mask,
// blend factors, viewport, matrix mode, matrix stack depths, the active texture unit and the
// modelview, projection and texture matrices.
struct GlStateSnapshot {
  std::vector<std::pair<std::string, double>> values;
};
GlStateSnapshot take_gl_snapshot();
// One line per value that differs, empty when the two agree
std::string gl_snapshot_differences(const GlStateSnapshot &before, const GlStateSnapshot &after);

// The show's cuts as the tests expect them: written down here once for every test, and not read
// from the program's timeline, so that a cut moved there fails here by name. At each: the scene
// just before it and the one at it, with their local times and modes.
struct ExpectedMoment {
  SceneId scene;
  float local;
  RenderFlags mode;
};
struct ExpectedCut {
  const char *name;
  float at;
  ExpectedMoment before, after;
};
extern const ExpectedCut expected_cuts[11];
