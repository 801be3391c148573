// Fuzz target: any bytes as a picture file through load_jpeg and texture_from_jpeg's checks.
#include "base/base.h"
#include "textures/texture.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

// fatal_error ends the process; here it comes back to the target through this exception, after
// load_jpeg has released what it held, as it does before the process ends.
struct FatalExit {};
[[noreturn]] void throw_fatal() {
  throw FatalExit{};
}

std::string path_for_this_process() {
  return "/tmp/velk_jpeg_fuzz_" + std::to_string(getpid()) + ".jpg";
}

// A 16 x 16 alpha picture made by the decoder itself, to pair every input with.
JpegImage small_alpha() {
  static unsigned char rgb[16 * 16 * 3];
  for (int i = 0; i < 16 * 16 * 3; i++)
    rgb[i] = (unsigned char)(i * 13);
  return JpegImage{rgb, 16, 16};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  offline_mode = true; // no message box
  fatal_close_window = throw_fatal;
  // A GL of modest size; without it a 16384 x 16384 claim is a 3 GB allocation.
  texture_max_side = 2048;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = path_for_this_process();
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return 0;
  fwrite(data, 1, size, f);
  fclose(f);

  JpegImage colour = {nullptr, 0, 0};
  try {
    colour = load_jpeg(path);
  } catch (const FatalExit &) {
    return 0;
  }
  // The decoded picture as its own alpha picture (sizes match), then against another size.
  const JpegImage alpha = small_alpha();
  for (const JpegImage *a : {(const JpegImage *)&colour, &alpha, (const JpegImage *)nullptr}) {
    int pw = 0, ph = 0;
    try {
      unsigned char *texels = jpeg_texels(path, colour, "alpha.jpg", a, &pw, &ph);
      // The padded size holds the picture, and the padding is opaque white.
      if (pw < colour.width || ph < colour.height)
        __builtin_trap();
      bool padded = pw > colour.width || ph > colour.height;
      if (padded && texels[((size_t)pw * ph - 1) * 4 + 3] != 255)
        __builtin_trap();
      delete[] texels;
    } catch (const FatalExit &) {
    }
  }
  delete[] colour.rgb;
  return 0;
}
