// Float colour images, row-parallel filling, and the JPEG, PNG and raw-grey writers.
#pragma once

#include "vec.h"

#include <functional>
#include <string>
#include <vector>

// Linear 0..1 colour per pixel, rows from the top of the picture down.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Vec3> pixels;
};

// Allocation and access
Image make_image(int width, int height); // black picture of the given size
inline Vec3 &at(Image &im, int x, int y) {
  return im.pixels[size_t(y) * im.width + x];
}
inline Vec3 at(const Image &im, int x, int y) {
  return im.pixels[size_t(y) * im.width + x];
}
Vec3 sample_bilinear(const Image &im, float x, float y); // clamped, pixel-centre coordinates

// Filling
void parallel_rows(int height, const std::function<void(int)> &row);      // spreads rows over cores
void fill(Image &im, const std::function<Vec3(float u, float v)> &shade); // u, v at pixel centres
Image grey_to_image(const std::vector<float> &grey, int width, int height);

// Post-processing
void blur(Image &im, float radius); // separable Gaussian, clamped at the edges
void black_edges(Image &im);        // outermost texel ring forced to black

// Output; each throws std::runtime_error naming the file when it cannot be written
void write_jpeg(const Image &im, const std::string &path, int quality);
// The RGB bytes a decoder reads back from the picture written at that quality
std::vector<unsigned char> jpeg_round_trip(const Image &im, int quality);
void write_png(const Image &im, const std::string &path);
void write_grey_blob(const std::vector<unsigned char> &bytes, const std::string &path);
unsigned char to_byte(float v); // clamps and rounds a 0..1 value
