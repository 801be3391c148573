// Z-buffered, Gouraud-lit triangle rasteriser and the PNG writer for the model preview.
#include "preview.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <png.h>

// Draws lit triangle meshes into an RGB image in memory and saves it as a PNG. make_image lays
// down a grey ramp, darkest at the top, and render_view then draws one mesh per call into a square
// tile. It projects the vertices, builds normals, and fills each triangle through a depth buffer.
// That buffer lives for a single call, so a second mesh drawn into the same tile paints over the
// first whatever their depths. write_png comes last and only reads the image.
Image make_image(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t grey = static_cast<uint8_t>(40 + 30 * y / height);
      for (int c = 0; c < 3; ++c)
        image.rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = grey;
    }
  return image;
}

namespace {

struct Projected {
  float x, y, depth;
  bool visible;
};

// Both lights lean towards the eye, so a surface facing the viewer stays lit from every camera
// position. The weights add up to 1.15, so the result can exceed 1 and the caller has to clamp.
float shade(Vec3 normal, Vec3 to_eye) {
  // A key light over the viewer's left shoulder and a dim fill from the right.
  Vec3 key = normalized(Vec3{-0.5f, 0.8f, 0} + to_eye * 0.7f);
  Vec3 fill = normalized(Vec3{0.8f, -0.1f, 0} + to_eye * 0.3f);
  return 0.15f + 0.75f * std::max(0.0f, dot(normal, key)) +
         0.25f * std::max(0.0f, dot(normal, fill));
}

} // namespace

void render_view(Image &image, int x0, int y0, int size, const TriMesh &mesh, bool flat,
                 const View &view, Vec3 colour) {
  Vec3 forward = normalized(view.target - view.eye);
  // Looking almost straight up or down, the y axis is nearly parallel to forward and their cross
  // product nearly vanishes, so z stands in.
  Vec3 up = std::fabs(forward.y) > 0.99f ? Vec3{0, 0, 1} : Vec3{0, 1, 0};
  Vec3 right = normalized(cross(forward, up));
  up = cross(right, forward);
  // Pi / 360 turns the full angle into half of it in radians. With 90 degrees and size 200, focal
  // is 100, and a point 45 degrees off axis lands on the tile's edge.
  float focal = 0.5f * static_cast<float>(size) / std::tan(view.fov_degrees * 3.14159265f / 360.0f);

  std::vector<Projected> projected(mesh.positions.size());
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    Vec3 d = mesh.positions[i] - view.eye;
    float z = dot(d, forward);
    // Vertices level with or behind the eye cannot be divided by z, so their x and y stay unset. A
    // triangle with even one such corner is dropped whole, not clipped.
    projected[i].visible = z > 1e-3f;
    projected[i].depth = z;
    if (projected[i].visible) {
      projected[i].x = static_cast<float>(x0) + 0.5f * size + focal * dot(d, right) / z;
      // Minus, because image rows count downwards while up points upwards.
      projected[i].y = static_cast<float>(y0) + 0.5f * size - focal * dot(d, up) / z;
    }
  }
  std::vector<Vec3> normals(mesh.positions.size(), Vec3{});
  std::vector<Vec3> face_normals(mesh.faces.size());
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto &t = mesh.faces[f];
    Vec3 n = normalized(cross(mesh.positions[t[1]] - mesh.positions[t[0]],
                              mesh.positions[t[2]] - mesh.positions[t[0]]));
    face_normals[f] = n;
    // Unit face normals are summed, so a small triangle bends a shared vertex normal as much as a
    // large one.
    for (int v : t)
      normals[v] = normals[v] + n;
  }
  for (Vec3 &n : normals)
    n = normalized(n);

  std::vector<float> depth(static_cast<size_t>(size) * size, 1e30f);
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto &t = mesh.faces[f];
    const Projected &a = projected[t[0]], &b = projected[t[1]], &c = projected[t[2]];
    if (!a.visible || !b.visible || !c.visible)
      continue;
    Vec3 to_eye = normalized(view.eye - mesh.positions[t[0]]);
    bool front = dot(face_normals[f], to_eye) > 0;
    // With cull_front set the front faces go, otherwise the back faces do.
    if (front == view.cull_front)
      continue;
    // A face seen from behind has its normal turned round, so insides are lit towards the viewer.
    float sign = front ? 1.0f : -1.0f;
    float light[3];
    for (int k = 0; k < 3; ++k) {
      Vec3 n = flat ? face_normals[f] : normals[t[k]];
      light[k] = shade(n * sign, normalized(view.eye - mesh.positions[t[k]]));
    }
    // Twice the signed screen area. Dividing by it makes the inside weights positive for either
    // winding, and edge-on triangles are skipped before that division.
    float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(area) < 1e-9f)
      continue;
    // Clipped to the tile only, so the tile itself must lie within the image.
    int min_x = std::max(x0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
    int max_x = std::min(x0 + size - 1, static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
    int min_y = std::max(y0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
    int max_y = std::min(y0 + size - 1, static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int y = min_y; y <= max_y; ++y)
      for (int x = min_x; x <= max_x; ++x) {
        float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
        // Barycentric weights at the pixel centre. For corners (0,0), (4,0), (0,4) and pixel
        // (1,1), area is 16 and the weights are 0.25, 0.375, 0.375.
        float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
        float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
        float w2 = 1.0f - w0 - w1;
        if (w0 < 0 || w1 < 0 || w2 < 0)
          continue;
        float z = w0 * a.depth + w1 * b.depth + w2 * c.depth;
        float &stored = depth[static_cast<size_t>(y - y0) * size + (x - x0)];
        if (z >= stored)
          continue;
        stored = z;
        float l = w0 * light[0] + w1 * light[1] + w2 * light[2];
        uint8_t *pixel = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        const float rgb[3] = {colour.x, colour.y, colour.z};
        for (int k = 0; k < 3; ++k)
          pixel[k] = static_cast<uint8_t>(std::clamp(l * rgb[k] * 255.0f, 0.0f, 255.0f));
      }
  }
}

bool write_png(const std::string &path, const Image &image) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here, so this branch frees its structs and closes the
  // file for any failure below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, &image.rgb[static_cast<size_t>(y) * image.width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may only reach the disk on closing, so a failed close counts as a failed write.
  return std::fclose(file) == 0;
}
