// Screenshots: the read-back, the BMP layout, file names that never replace a file; PNG frames.
#include "debug/screenshot.h"
#include "base/settings.h"
#include "debug/depth_of_field.h"

#include <GL/gl.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

// Turns the GL frame into picture files. A request only sets a bit in pending_shots;
// take_requested_screenshots later reads the pixels back, blurs them for a depth-of-field shot,
// and writes a BMP under the lowest free number. keep_scene_depth runs earlier in the same frame
// and hands its copy over through kept_depth and depth_kept. The PNG functions share the read-back
// but leave the requests alone.
int screenshot_count = 0;
int dof_shot_count = 0;

static int pending_shots = SHOT_NONE;
// The scene's depth, read before the transition layer clears it, for this frame's shot.
static std::vector<float> kept_depth;
// Set by keep_scene_depth and cleared once the shots are taken, so an old frame's depth is not
// paired with new pixels.
static bool depth_kept = false;

void request_screenshot(ShotKind kind) {
  pending_shots |= kind;
}

int take_screenshot_requests() {
  int kinds = pending_shots;
  pending_shots = SHOT_NONE;
  return kinds;
}

// Looks at the mask without clearing it, since take_requested_screenshots still needs the request
// later in the frame.
void keep_scene_depth() {
  if (!(pending_shots & SHOT_DEPTH_OF_FIELD))
    return;
  kept_depth.resize((size_t)screen_width * screen_height);
  read_frame_depth(kept_depth.data(), screen_width, screen_height);
  depth_kept = true;
}

void take_requested_screenshots() {
  int kinds = take_screenshot_requests();
  if (kinds & SHOT_PLAIN)
    save_screenshot();
  if (kinds & SHOT_DEPTH_OF_FIELD)
    save_dof_screenshot();
  depth_kept = false;
}

void read_frame_rgb(unsigned char *rgb, int width, int height) {
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  // Rows must be tightly packed: at width 5 a row is 15 bytes, and the default alignment of 4
  // would make GL step 16 and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
  glPopClientAttrib();
}

void read_frame_depth(float *depth, int width, int height) {
  glPushAttrib(GL_PIXEL_MODE_BIT);
  // Scale and bias apply to depth reads too, so they are reset to return the stored 0..1 values;
  // the attribute push and pop keep the caller's settings.
  glPixelTransferf(GL_DEPTH_SCALE, 1.0f);
  glPixelTransferf(GL_DEPTH_BIAS, 0.0f);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glReadPixels(0, 0, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
  glPopClientAttrib();
  glPopAttrib();
}

static void put_u16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

static void put_u32(unsigned char *p, unsigned v) {
  put_u16(p, v & 0xFFFF);
  put_u16(p + 2, v >> 16);
}

std::vector<unsigned char> encode_bmp(const unsigned char *rgb, int width, int height) {
  // Rows are padded to whole 4-byte words; readers skip the padding by the row size.
  size_t row = ((size_t)width * 3 + 3) & ~(size_t)3;
  // At width 5, (15 + 3) & ~3 gives a row of 16 bytes; two such rows make an image of 32 and a
  // file of 86.
  size_t image = row * height;
  // 54 is the 14-byte file header plus the 40-byte info header. The zero fill also supplies the
  // row padding and the header fields not set below, such as no compression.
  std::vector<unsigned char> bmp(54 + image, 0);
  unsigned char *h = bmp.data();
  h[0] = 'B';
  h[1] = 'M';
  put_u32(h + 2, (unsigned)(54 + image));
  put_u32(h + 10, 54);
  put_u32(h + 14, 40);
  put_u32(h + 18, (unsigned)width);
  put_u32(h + 22, (unsigned)height); // positive: bottom row first, as GL reads them
  put_u16(h + 26, 1);
  put_u16(h + 28, 24);
  put_u32(h + 34, (unsigned)image);
  for (int y = 0; y < height; y++) {
    const unsigned char *src = rgb + (size_t)y * width * 3;
    unsigned char *dst = h + 54 + (size_t)y * row;
    for (int x = 0; x < width; x++) {
      dst[x * 3 + 0] = src[x * 3 + 2];
      dst[x * 3 + 1] = src[x * 3 + 1];
      dst[x * 3 + 2] = src[x * 3 + 0];
    }
  }
  return bmp;
}

static bool write_all(int fd, const unsigned char *data, size_t size) {
  while (size > 0) {
    // write may take only part of the data, so the loop goes on from where it stopped; a result of
    // 0 counts as failure rather than looping forever.
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    size -= (size_t)n;
  }
  return true;
}

std::string write_numbered_shot(const std::vector<unsigned char> &bytes) {
  for (int n = 0; n <= 99999; n++) {
    char name[16];
    snprintf(name, sizeof name, "zrq%05i.bmp", n);
    // Created exclusively: an existing file, or one another program makes meanwhile, is kept.
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST)
      continue;
    if (fd < 0) {
      fprintf(stderr, "velk: %s: cannot be created (%s)\n", name, strerror(errno));
      return "";
    }
    bool ok = write_all(fd, bytes.data(), bytes.size());
    // Kept now because close and unlink may overwrite errno before the message is printed.
    int err = errno;
    if (close(fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    if (!ok) {
      // Removes the partial file, which also frees its number for the next shot.
      unlink(name);
      fprintf(stderr, "velk: %s: cannot be written (%s)\n", name, strerror(err));
      return "";
    }
    return name;
  }
  fprintf(stderr, "velk: no free screenshot name: zrq00000.bmp to zrq99999.bmp all exist\n");
  return "";
}

bool save_screenshot() {
  std::vector<unsigned char> rgb((size_t)screen_width * screen_height * 3, 0);
  read_frame_rgb(rgb.data(), screen_width, screen_height);
  if (write_numbered_shot(encode_bmp(rgb.data(), screen_width, screen_height)).empty())
    return false;
  screenshot_count++;
  return true;
}

bool save_dof_screenshot() {
  size_t pixels = (size_t)screen_width * screen_height;
  std::vector<unsigned char> rgb(pixels * 3, 0), out(pixels * 3, 0);
  read_frame_rgb(rgb.data(), screen_width, screen_height);
  std::vector<float> depth;
  // The size test catches a window size that changed since the depth was kept; dof_blur needs one
  // float per pixel.
  if (depth_kept && kept_depth.size() == pixels) {
    depth.swap(kept_depth);
  } else {
    depth.assign(pixels, 0.0f);
    read_frame_depth(depth.data(), screen_width, screen_height);
  }
  depth_kept = false;
  dof_blur(rgb.data(), depth.data(), screen_width, screen_height, out.data());
  if (write_numbered_shot(encode_bmp(out.data(), screen_width, screen_height)).empty())
    return false;
  dof_shot_count++;
  return true;
}

bool write_png(const std::string &path, const unsigned char *rgb, int width, int height) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back here with a nonzero value, so a failure in a later png_
  // call ends in this cleanup. The order of the tests keeps png_jmpbuf from seeing a null png.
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
  // Buffered bytes may be written only here, so a failed fclose means a failed file.
  return fclose(f) == 0;
}

void flip_rows(const unsigned char *rgb, int width, int height, unsigned char *out) {
  const size_t row = (size_t)width * 3;
  for (int y = 0; y < height; y++)
    std::copy(rgb + (size_t)(height - 1 - y) * row, rgb + (size_t)(height - y) * row,
              out + (size_t)y * row);
}

bool capture_frame_png(const std::string &path, int width, int height) {
  std::vector<unsigned char> pixels((size_t)width * height * 3), flipped(pixels.size());
  read_frame_rgb(pixels.data(), width, height);
  // GL rows run bottom-up, PNG rows top-down.
  flip_rows(pixels.data(), width, height, flipped.data());
  return write_png(path, flipped.data(), width, height);
}

// Columns and rows beyond a whole number of blocks are dropped: width 7 with factor 2 gives 3
// columns. factor must be at least 1.
void average_down(const unsigned char *rgb, int width, int height, int factor, unsigned char *out) {
  const int out_w = width / factor, out_h = height / factor;
  const unsigned count = (unsigned)(factor * factor);
  std::vector<unsigned> sums((size_t)out_w * 3);
  for (int oy = 0; oy < out_h; oy++) {
    std::fill(sums.begin(), sums.end(), 0u);
    for (int y = oy * factor; y < (oy + 1) * factor; y++) {
      const unsigned char *src = rgb + (size_t)y * width * 3;
      for (int ox = 0; ox < out_w; ox++)
        for (int x = ox * factor; x < (ox + 1) * factor; x++)
          for (int c = 0; c < 3; c++)
            sums[(size_t)ox * 3 + c] += src[(size_t)x * 3 + c];
    }
    unsigned char *dst = out + (size_t)oy * out_w * 3;
    // Adding half the count rounds to nearest: with factor 2, a sum of 10 gives (10 + 2) / 4 = 3,
    // where plain division gives 2.
    for (size_t i = 0; i < sums.size(); i++)
      dst[i] = (unsigned char)((sums[i] + count / 2) / count);
  }
}
