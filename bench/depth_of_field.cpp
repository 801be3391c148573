// The depth-of-field shot's computation on a 1024 x 768 frame: the plain form against the fast.
#include "debug/depth_of_field.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

const int W = 1024, H = 768;

// A frame like the show's: black letterbox bars, a sky at the far plane over a ground that
// recedes from the near plane to the horizon, and a few objects at the focal distance.
struct Frame {
  std::vector<unsigned char> rgb;
  std::vector<float> depth;
  Frame() : rgb(W * H * 3, 0), depth(W * H, 1.0f) {
    uint32_t seed = 1;
    auto noise = [&] {
      seed = seed * 1664525u + 1013904223u;
      return (int)(seed >> 26);
    };
    for (int y = H / 8; y < H * 7 / 8; y++) {
      for (int x = 0; x < W; x++) {
        unsigned char *p = &rgb[(y * W + x) * 3];
        float *d = &depth[y * W + x];
        int horizon = H / 2;
        if (y < horizon) {
          // Ground: near at the bottom of the band, far at the horizon.
          float z = 1.0f + 400.0f / (float)(horizon - y);
          *d = (1.0f - 1.0f / z) * 6000.0f / 5999.0f;
          p[0] = (unsigned char)(180 + noise());
          p[1] = (unsigned char)(140 + noise());
          p[2] = (unsigned char)(90 + noise());
        } else {
          p[0] = (unsigned char)(120 + y / 8);
          p[1] = (unsigned char)(150 + y / 10);
          p[2] = 230;
        }
        float dx = (float)(x % 256 - 128), dy = (float)(y - horizon);
        if (dx * dx + dy * dy < 60 * 60) {
          *d = 0.95f + 0.0001f * dx;
          p[0] = p[1] = p[2] = (unsigned char)(200 + noise());
        }
      }
    }
  }
};

const Frame &frame() {
  static const Frame f;
  return f;
}

void BM_DepthOfFieldReference(benchmark::State &state) {
  std::vector<unsigned char> out(W * H * 3);
  for (auto _ : state) {
    dof_blur_reference(frame().rgb.data(), frame().depth.data(), W, H, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_DepthOfFieldFast(benchmark::State &state) {
  std::vector<unsigned char> out(W * H * 3);
  for (auto _ : state) {
    dof_blur(frame().rgb.data(), frame().depth.data(), W, H, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

} // namespace

BENCHMARK(BM_DepthOfFieldReference)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_DepthOfFieldFast)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK_MAIN();
