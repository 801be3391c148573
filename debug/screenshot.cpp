// Screenshot requests and PNG capture of the frame buffer.
#include "debug/screenshot.h"

#include <GL/gl.h>
#include <cstdio>
#include <png.h>
#include <vector>

float debug_position[3] = {0, 0, 0};
static ShotKind pending_shot = SHOT_NONE;

void request_screenshot(ShotKind kind) {
  pending_shot = kind;
}

ShotKind take_screenshot_request() {
  ShotKind kind = pending_shot;
  pending_shot = SHOT_NONE;
  return kind;
}

bool write_png(const std::string &path, const unsigned char *rgb, int width, int height) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++)
    png_write_row(png, (png_const_bytep)(rgb + (size_t)y * width * 3));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return fclose(f) == 0;
}

bool capture_frame_png(const std::string &path, int width, int height) {
  std::vector<unsigned char> pixels((size_t)width * height * 3), flipped(pixels.size());
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  // GL rows run bottom-up, PNG rows top-down.
  for (int y = 0; y < height; y++)
    std::copy(pixels.begin() + (size_t)(height - 1 - y) * width * 3,
              pixels.begin() + (size_t)(height - y) * width * 3,
              flipped.begin() + (size_t)y * width * 3);
  return write_png(path, flipped.data(), width, height);
}
