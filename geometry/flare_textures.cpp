// The flare's four generated pictures, made at load time with the other assets.
#include "geometry/flare_textures.h"
#include "geometry/assets.h"
#include "render/state.h"

#include <cmath>
#include <vector>

// Computes four flare pictures pixel by pixel and uploads them as flare_tex[0] to flare_tex[3].
// Entry 0 is a glow with rays; the others are smaller discs or a grey falloff. One buffer, sized
// for the largest picture, is reused, so each picture is uploaded before the next is computed.
void flare_texture_pixels(int entry, unsigned char *rgba) {
  if (entry == 0) {
    for (int i = 0; i < 512; i++) {
      for (int j = 0; j < 512; j++) {
        int dy = i - 256, dx = j - 256;
        int q = dx * dx + dy * dy;
        double d = std::sqrt(q + 0.00001);
        double r0 = 1.5 * 2800 / d, g0 = 1.5 * 2560 / d, b0 = 1.5 * 3200 / d;
        // The factor falls through 1 at distance 230.4 and reaches 0 at 256, fading the glow out
        // before the picture's edge.
        double e = saturate((float)(10 * (1 - std::sqrt((double)q) / 256)));
        double t1 = std::atan2((double)dx, (double)dy), t2 = std::atan2((double)dy, (double)dx);
        double p =
            std::sin(24.1 * t1) * std::sin(12.4 * t2) * std::sin(19.5 * t1) * std::sin(31.7 * t2);
        // Only angles where p exceeds 0.1 give a ray. The small term avoids dividing by zero at
        // the centre.
        double w = 2 * (10000 / (q + 0.0001)) * (p - 0.1);
        if (w < 0)
          w = 0;
        unsigned char *px = rgba + ((size_t)i * 512 + j) * 4;
        px[0] = (unsigned char)clamp_byte((int)((w + r0) * e));
        px[1] = (unsigned char)clamp_byte((int)((w + g0) * e));
        px[2] = (unsigned char)clamp_byte((int)((w + b0) * e));
        px[3] = 255;
      }
    }
    return;
  }
  // Declared with three rows as the original declares it, of which it fills two: entries 1 and 2
  // read them, and entry 3 is the falloff above, so the third row (zeros) is never read. Were it
  // read, that ghost would be black.
  static const float factors[3][3] = {{0.3f, 0.2f, 0.1f}, {0.1f, 0.2f, 0.5f}};
  for (int i = 0; i < 128; i++) {
    for (int j = 0; j < 128; j++) {
      unsigned char *px = rgba + ((size_t)i * 128 + j) * 4;
      int dj = j - 64, di = i - 64;
      if (entry == 3) {
        int g = clamp_byte((int)(256 / std::sqrt(dj * dj + di * di + 0.0001)));
        px[0] = px[1] = px[2] = (unsigned char)g;
      } else {
        // 4096 is 64 squared, so k stays at 255 until about distance 62 and drops to 0 at 64: a
        // flat disc with a thin soft rim.
        int k = clamp_byte(4096 - dj * dj - di * di);
        for (int c = 0; c < 3; c++)
          px[c] = (unsigned char)(int)(factors[entry - 1][c] * k);
      }
      px[3] = 255;
    }
  }
}

void make_flare_textures() {
  std::vector<unsigned char> buffer(512 * 512 * 4);
  const Vec4 one = {1, 1, 1, 0};
  flare_texture_pixels(0, buffer.data());
  flare_tex[0] = texture_from_pixels(buffer.data(), 512, 512, one, 0);
  for (int entry = 1; entry <= 3; entry++) {
    flare_texture_pixels(entry, buffer.data());
    flare_tex[entry] = texture_from_pixels(buffer.data(), 128, 128, one, 0);
  }
}
