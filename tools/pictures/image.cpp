// Float colour images, row-parallel filling, and the JPEG, PNG and raw-grey writers.
#include "image.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <thread>

// Gives the picture makers their pixel buffer and the means to fill, filter and save it. Pixels
// are floats held row by row from the top, and they become bytes only on the way out: the JPEG and
// PNG paths pass through to_rgb8, which clamps each channel. Row work such as fill and blur goes
// through parallel_rows, which blocks until its threads are done, so a following step can read the
// whole result. Both JPEG paths share compress, so a round trip shows exactly what the file of
// that quality decodes to.
Image make_image(int width, int height) {
  Image im;
  im.width = width;
  im.height = height;
  im.pixels.assign(size_t(width) * height, Vec3{0.0f, 0.0f, 0.0f});
  return im;
}

Vec3 sample_bilinear(const Image &im, float x, float y) {
  x = std::clamp(x - 0.5f, 0.0f, float(im.width - 1));
  y = std::clamp(y - 0.5f, 0.0f, float(im.height - 1));
  int x0 = int(x), y0 = int(y);
  int x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
  float fx = x - x0, fy = y - y0;
  Vec3 top = mix(at(im, x0, y0), at(im, x1, y0), fx);
  Vec3 bottom = mix(at(im, x0, y1), at(im, x1, y1), fx);
  return mix(top, bottom, fy);
}

// The row function runs on several threads at once, so it may write only to its own row, and it
// must not throw: an exception leaving a std::thread ends the program.
void parallel_rows(int height, const std::function<void(int)> &row) {
  // hardware_concurrency may return 0 when the count is unknown.
  int workers = int(std::max(1u, std::thread::hardware_concurrency()));
  // Interleaved rows keep the expensive middle of a picture shared between the workers.
  std::vector<std::thread> threads;
  for (int w = 0; w < workers; ++w)
    threads.emplace_back([&, w] {
      // With 4 workers, worker 1 takes rows 1, 5, 9 and so on.
      for (int y = w; y < height; y += workers)
        row(y);
    });
  for (auto &t : threads)
    t.join();
}

void fill(Image &im, const std::function<Vec3(float u, float v)> &shade) {
  parallel_rows(im.height, [&](int y) {
    for (int x = 0; x < im.width; ++x)
      at(im, x, y) = shade((x + 0.5f) / im.width, (y + 0.5f) / im.height);
  });
}

Image grey_to_image(const std::vector<float> &grey, int width, int height) {
  Image im = make_image(width, height);
  for (size_t i = 0; i < grey.size(); ++i)
    im.pixels[i] = {grey[i], grey[i], grey[i]};
  return im;
}

// The radius is the standard deviation and must be above 0, as it is divided by. Weights reach
// three deviations each way: 1.5 gives r = 5 and 11 weights.
static std::vector<float> gaussian_kernel(float radius) {
  int r = std::max(1, int(std::ceil(radius * 3.0f)));
  std::vector<float> k(2 * r + 1);
  float sum = 0.0f;
  for (int i = -r; i <= r; ++i)
    sum += k[i + r] = std::exp(-0.5f * (i * i) / (radius * radius));
  // Dividing by the sum makes up for the cut tails, so flat areas keep their brightness.
  for (float &v : k)
    v /= sum;
  return k;
}

void blur(Image &im, float radius) {
  std::vector<float> k = gaussian_kernel(radius);
  int r = int(k.size() / 2);
  // The first pass needs unblurred neighbours along the row, so it writes to a second picture; the
  // vertical pass then reads only that one and can overwrite im.
  Image tmp = make_image(im.width, im.height);
  parallel_rows(im.height, [&](int y) {
    for (int x = 0; x < im.width; ++x) {
      Vec3 acc{0, 0, 0};
      for (int i = -r; i <= r; ++i)
        acc = acc + at(im, std::clamp(x + i, 0, im.width - 1), y) * k[i + r];
      at(tmp, x, y) = acc;
    }
  });
  parallel_rows(im.height, [&](int y) {
    for (int x = 0; x < im.width; ++x) {
      Vec3 acc{0, 0, 0};
      for (int i = -r; i <= r; ++i)
        acc = acc + at(tmp, x, std::clamp(y + i, 0, im.height - 1)) * k[i + r];
      at(im, x, y) = acc;
    }
  });
}

void black_edges(Image &im) {
  for (int x = 0; x < im.width; ++x)
    at(im, x, 0) = at(im, x, im.height - 1) = {0, 0, 0};
  for (int y = 0; y < im.height; ++y)
    at(im, 0, y) = at(im, im.width - 1, y) = {0, 0, 0};
}

unsigned char to_byte(float v) {
  // Adding a half turns the cast's truncation into rounding: 0.5 gives 128, and 1 gives 255.5,
  // which still ends as 255.
  return (unsigned char)(clamp01(v) * 255.0f + 0.5f);
}

static std::vector<unsigned char> to_rgb8(const Image &im) {
  std::vector<unsigned char> out(im.pixels.size() * 3);
  for (size_t i = 0; i < im.pixels.size(); ++i) {
    out[3 * i] = to_byte(im.pixels[i].x);
    out[3 * i + 1] = to_byte(im.pixels[i].y);
    out[3 * i + 2] = to_byte(im.pixels[i].z);
  }
  return out;
}

// Compresses with the settings every picture file is written with.
static void compress(const Image &im, int quality, jpeg_compress_struct &c) {
  // The caller has already set the error manager, created the compressor and chosen its
  // destination.
  std::vector<unsigned char> rgb = to_rgb8(im);
  c.image_width = im.width;
  c.image_height = im.height;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // The defaults depend on the colour space set above and reset the sampling factors, so the
  // overrides must come after this call.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // Full-resolution chroma: lettering and thin cracks keep clean colour edges.
  for (int i = 0; i < 3; ++i)
    c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&c, TRUE);
  // The library advances next_scanline itself with each row written.
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = &rgb[size_t(c.next_scanline) * im.width * 3];
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
}

void write_jpeg(const Image &im, const std::string &path, int quality) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    throw std::runtime_error("cannot write " + path);
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  compress(im, quality, c);
  jpeg_destroy_compress(&c);
  // Buffered data may reach the disk only here, so a full disk can first show up as a failed
  // close.
  if (std::fclose(f) != 0)
    throw std::runtime_error("cannot write " + path);
}

std::vector<unsigned char> jpeg_round_trip(const Image &im, int quality) {
  unsigned char *bytes = nullptr;
  unsigned long length = 0;
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // Starting from a null pointer, the library allocates the buffer itself; it outlives the
  // compressor and is released with free below.
  jpeg_mem_dest(&c, &bytes, &length);
  compress(im, quality, c);
  jpeg_destroy_compress(&c);
  // Decoded with the library's defaults, as the program's loader does.
  jpeg_decompress_struct d;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, bytes, length);
  jpeg_read_header(&d, TRUE);
  jpeg_start_decompress(&d);
  std::vector<unsigned char> rgb(size_t(im.width) * im.height * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = &rgb[size_t(d.output_scanline) * im.width * 3];
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  std::free(bytes);
  return rgb;
}

void write_png(const Image &im, const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    throw std::runtime_error("cannot write " + path);
  std::vector<unsigned char> rgb = to_rgb8(im);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The rgb vector is built before this point, so the
  // jump skips no destructor.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    throw std::runtime_error("cannot write " + path);
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, im.width, im.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < im.height; ++y)
    png_write_row(png, &rgb[size_t(y) * im.width * 3]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(f) != 0)
    throw std::runtime_error("cannot write " + path);
}

void write_grey_blob(const std::vector<unsigned char> &bytes, const std::string &path) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    throw std::runtime_error("cannot write " + path);
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that it also happens after a short write.
  if (std::fclose(f) != 0 || !written)
    throw std::runtime_error("cannot write " + path);
}
