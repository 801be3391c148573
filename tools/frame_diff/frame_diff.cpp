// Compares two renders of the same frame over the letterbox band: largest difference per channel
// and the share of band pixels where some channel differs by more than the tolerance.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb; // top row first
};

bool read_png(const char *path, Image *image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path)) {
    fprintf(stderr, "frame_diff: %s: %s\n", path, png.message);
    return false;
  }
  png.format = PNG_FORMAT_RGB;
  image->width = (int)png.width;
  image->height = (int)png.height;
  image->rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr)) {
    fprintf(stderr, "frame_diff: %s: %s\n", path, png.message);
    png_image_free(&png);
    return false;
  }
  return true;
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: frame_diff OLD.png NEW.png\n"
                    "Prints the largest channel difference inside the letterbox band and the\n"
                    "share of its pixels (in %%) that differ by more than 2 levels; exits with 1\n"
                    "when that share is above 0.1 %%, 2 when a file cannot be read or the sizes "
                    "differ.\n");
    return 2;
  }
  Image a, b;
  if (!read_png(argv[1], &a) || !read_png(argv[2], &b))
    return 2;
  if (a.width != b.width || a.height != b.height) {
    fprintf(stderr, "frame_diff: %s is %dx%d, %s is %dx%d\n", argv[1], a.width, a.height, argv[2],
            b.width, b.height);
    return 2;
  }
  // The band is the middle three quarters of the height, as the program's letterbox rounds it
  // (rows counted from the bottom there, from the top here).
  int band_y = (int)(a.height * 0.125), band_h = (int)(a.height * 0.75);
  int top = a.height - band_y - band_h;
  const int tolerance = 2;
  int largest = 0;
  long above = 0, pixels = (long)band_h * a.width;
  for (int row = top; row < top + band_h; row++) {
    const unsigned char *p = &a.rgb[(size_t)row * a.width * 3];
    const unsigned char *q = &b.rgb[(size_t)row * b.width * 3];
    for (int x = 0; x < a.width; x++) {
      int d = 0;
      for (int c = 0; c < 3; c++)
        d = std::max(d, std::abs(p[x * 3 + c] - q[x * 3 + c]));
      largest = std::max(largest, d);
      if (d > tolerance)
        above++;
    }
  }
  double share = pixels ? 100.0 * above / pixels : 0;
  printf("%d %.4f\n", largest, share);
  return share > 0.1 ? 1 : 0;
}
