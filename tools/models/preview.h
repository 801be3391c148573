// A small software rasteriser that draws the models under simple lighting into a PNG.
#pragma once

#include "mesh.h"

#include <cstdint>
#include <string>
#include <vector>

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

struct View {
  Vec3 eye, target;
  float fov_degrees;
  bool cull_front; // for meshes seen from inside
};

// Drawing
Image make_image(int width, int height);
// Draws the mesh into the square tile at (x0, y0); flat gives one normal per triangle.
void render_view(Image &image, int x0, int y0, int size, const TriMesh &mesh, bool flat,
                 const View &view, Vec3 colour);

// Output
bool write_png(const std::string &path, const Image &image);
