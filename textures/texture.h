// Texture constructors (the record is in render/bind.h): JPEG files, noise, generated pixels.
#pragma once
#include "render/bind.h"
#include "render/flags.h"
#include "render/state.h"

#include <string>

struct JpegImage {
  unsigned char *rgb; // width * height * 3 bytes, top row first; free with delete[]
  int width, height;
};

// The largest texture side: GL's maximum once a texture has been made, 16384 before.
extern int texture_max_side;

// Decoding
JpegImage load_jpeg(const std::string &path); // any colour space to RGB; fatal on failure
int next_power_of_two(int n);                 // smallest 2^k >= n for 2..65536, else 0
// The padded RGBA texels of a picture and its optional alpha picture (delete[] them); fatal
// when the two differ in size or the padded size exceeds texture_max_side. No GL involved.
unsigned char *jpeg_texels(const std::string &path, const JpegImage &colour, const char *alpha_path,
                           const JpegImage *alpha, int *pw, int *ph);

// Constructors: each leaves the texture bound and draws one loading frame
Texture *texture_from_jpeg(const std::string &path, const char *alpha_path, Vec4 scale,
                           RenderFlags flags);
Texture *noise_texture(int width, int height, int low, int high, Vec4 scale, RenderFlags flags);
Texture *texture_from_pixels(const unsigned char *rgba, int width, int height, Vec4 scale,
                             RenderFlags flags);
// One to four pictures of one size in a 2 x 2 grid of cells twice their size, each centred with
// its edge texels carried out to the cell's rim; fatal on other counts or sizes
Texture *texture_atlas(Texture *const *pictures, int count, RenderFlags flags);
