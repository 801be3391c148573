// Hashes, value and gradient noise (plain and wrapping), fractal sums and cell noise.
#include "noise.h"

// Turns lattice coordinates and a seed into repeatable pseudo-random values and blends them into
// smooth noise. The two-dimensional gradient functions all run through gradient_core, which makes
// a pattern tile by wrapping the lattice indices before they are hashed. The fractal sums add
// octaves of rising frequency under different seeds and divide by the summed amplitudes, so they
// need at least one octave. The gradient table is filled during static initialisation and only
// read afterwards, so concurrent calls share no changing state.
uint32_t hash_u32(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= uint32_t(x) * 0x85EBCA6Bu;
  h = (h ^ (h >> 15)) * 0x2C1B3C6Du;
  h ^= uint32_t(y) * 0xC2B2AE35u;
  h = (h ^ (h >> 13)) * 0x297A2D39u;
  h ^= uint32_t(z) * 0x27D4EB2Fu;
  h = (h ^ (h >> 16)) * 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Keeps the top 24 bits, which a float holds exactly, so the largest result is 16777215 / 16777216
// and 1 is not reached.
float hash01(int x, int y, int z, uint32_t seed) {
  return float(hash_u32(x, y, z, seed) >> 8) * (1.0f / 16777216.0f);
}

static inline float fade(float t) {
  return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f);
}

static inline int wrap(int i, int period) {
  // The % operator keeps the sign of i: -1 % 4 is -1, which becomes 3.
  int r = i % period;
  return r < 0 ? r + period : r;
}

// Sixteen evenly spread directions: a table instead of a sine and cosine per lattice point.
static const struct GradientTable {
  float x[16], y[16];
  GradientTable() {
    for (int i = 0; i < 16; ++i) {
      x[i] = std::cos(i * kPi / 8.0f + 0.1f);
      y[i] = std::sin(i * kPi / 8.0f + 0.1f);
    }
  }
} kGradients;

// Gradient lookups dominate the renderers' time: a lighter hash than hash_u32 is enough to
// pick one of sixteen directions.
static inline uint32_t grad_hash(int x, int y, uint32_t seed) {
  uint32_t h = uint32_t(x) * 0x8DA6B343u ^ uint32_t(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

static inline float grad(int ix, int iy, uint32_t seed, float dx, float dy) {
  uint32_t i = grad_hash(ix, iy, seed) >> 28;
  return kGradients.x[i] * dx + kGradients.y[i] * dy;
}

// Periods of 0 leave that axis unwrapped.
static float gradient_core(float x, float y, int period_x, int period_y, uint32_t seed) {
  // floor, not a cast, which would round towards zero: -0.3 belongs to cell -1 with offset 0.7.
  float fx = std::floor(x), fy = std::floor(y);
  int x0 = int(fx), y0 = int(fy);
  float dx = x - fx, dy = y - fy;
  int x1 = x0 + 1, y1 = y0 + 1;
  // Offsets are already taken, so only the hashed indices wrap: with period 4 and x = 3.5, the
  // right corner 4 takes column 0's gradient.
  if (period_x > 0)
    x0 = wrap(x0, period_x), x1 = wrap(x1, period_x);
  if (period_y > 0)
    y0 = wrap(y0, period_y), y1 = wrap(y1, period_y);
  float n00 = grad(x0, y0, seed, dx, dy), n10 = grad(x1, y0, seed, dx - 1, dy);
  float n01 = grad(x0, y1, seed, dx, dy - 1), n11 = grad(x1, y1, seed, dx - 1, dy - 1);
  float u = fade(dx), v = fade(dy);
  return 1.41f * mix(mix(n00, n10, u), mix(n01, n11, u), v);
}

float gradient_noise_tiled(float x, float y, int period, uint32_t seed) {
  return gradient_core(x, y, period, period, seed);
}

float fbm_tiled(float u, float v, int base_period, int octaves, float gain, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  int period = base_period;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * gradient_core(u * period, v * period, period, period, seed + 101u * o);
    norm += amp;
    amp *= gain;
    // The period doubles with the frequency, so 3 becomes 6, then 12, and each octave still closes
    // over 0..1.
    period *= 2;
  }
  return sum / norm;
}

float ridged_tiled(float u, float v, int base_period, int octaves, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  int period = base_period;
  for (int o = 0; o < octaves; ++o) {
    // Highest where the noise crosses zero; squaring narrows the crest, as 1 stays 1 and 0.5 drops
    // to 0.25.
    float n =
        1.0f - std::fabs(gradient_core(u * period, v * period, period, period, seed + 77u * o));
    sum += amp * n * n;
    norm += amp;
    amp *= 0.5f;
    period *= 2;
  }
  return sum / norm;
}

float gradient_noise(float x, float y, uint32_t seed) {
  return gradient_core(x, y, 0, 0, seed);
}

float fbm_wrap_u(float u, float y, int base_period, int octaves, float gain, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  int period = base_period;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * gradient_core(u * period, y * period / base_period, period, 0, seed + 101u * o);
    norm += amp;
    amp *= gain;
    period *= 2;
  }
  return sum / norm;
}

float fbm(float x, float y, int octaves, float gain, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * gradient_core(x, y, 0, 0, seed + 101u * o);
    norm += amp;
    amp *= gain;
    // A rotation between octaves hides the lattice's axis alignment.
    float nx = 1.6f * x - 1.2f * y, ny = 1.2f * x + 1.6f * y;
    // The shift keeps the octaves from sharing a lattice point at the origin, where each would be
    // zero.
    x = nx + 17.3f;
    y = ny - 4.1f;
  }
  return sum / norm;
}

float value_noise3(Vec3 p, uint32_t seed) {
  float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  int x = int(fx), y = int(fy), z = int(fz);
  float u = fade(p.x - fx), v = fade(p.y - fy), w = fade(p.z - fz);
  auto h = [&](int i, int j, int k) { return hash01(x + i, y + j, z + k, seed) * 2.0f - 1.0f; };
  float a = mix(mix(h(0, 0, 0), h(1, 0, 0), u), mix(h(0, 1, 0), h(1, 1, 0), u), v);
  float b = mix(mix(h(0, 0, 1), h(1, 0, 1), u), mix(h(0, 1, 1), h(1, 1, 1), u), v);
  return mix(a, b, w);
}

float fbm3(Vec3 p, int octaves, uint32_t seed) {
  float sum = 0.0f, amp = 1.0f, norm = 0.0f;
  for (int o = 0; o < octaves; ++o) {
    sum += amp * value_noise3(p, seed + 31u * o);
    norm += amp;
    amp *= 0.5f;
    // Each row of this rotation has length 2, so it doubles the frequency while turning the axes.
    p = Vec3{p.y * 1.6f + p.z * 1.2f, p.x * 2.0f, p.z * 1.6f - p.y * 1.2f} + Vec3{3.1f, 1.7f, 5.3f};
  }
  return sum / norm;
}

Cells cells_tiled(float u, float v, int cells, float jitter, uint32_t seed) {
  float x = u * cells, y = v * cells;
  int cx = int(std::floor(x)), cy = int(std::floor(y));
  Cells r{1e9f, 1e9f, 0.0f};
  // Two cells each way: with full jitter a point two cells off can be nearer than the one in this
  // cell.
  for (int j = -2; j <= 2; ++j)
    for (int i = -2; i <= 2; ++i) {
      int gx = cx + i, gy = cy + j;
      int wx = wrap(gx, cells), wy = wrap(gy, cells);
      // The wrapped cell is hashed but the point is placed in the unwrapped one, so cell 0 also
      // appears just past the right edge.
      float px = gx + 0.5f + jitter * (hash01(wx, wy, 1, seed) - 0.5f);
      float py = gy + 0.5f + jitter * (hash01(wx, wy, 2, seed) - 0.5f);
      float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
      if (d < r.f1) {
        r.f2 = r.f1;
        r.f1 = d;
        r.id = hash01(wx, wy, 3, seed);
      } else if (d < r.f2) {
        r.f2 = d;
      }
    }
  return r;
}
