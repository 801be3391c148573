// Tileable surfaces: sand, coarse sand, salt, stone with holes, granite and the canvas weave.
#include "noise.h"
#include "pictures.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Surface {
  float height; // in pixels of relief
  Vec3 albedo;
  float occlusion; // 0..1, multiplies the light
};

// Evaluates the surface on a wrapping grid and lights it from normals taken by wrap-around
// differences, so the shading is as seamless as the surface itself.
Image shade_tiled(int size, const std::function<Surface(float u, float v)> &surface, Vec3 light,
                  float ambient) {
  std::vector<Surface> s(size_t(size) * size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x)
      s[size_t(y) * size + x] = surface((x + 0.5f) / size, (y + 0.5f) / size);
  });
  auto h = [&](int x, int y) {
    return s[size_t((y + size) % size) * size + (x + size) % size].height;
  };
  light = normalize(light);
  Image im = make_image(size, size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      Vec3 n =
          normalize({0.5f * (h(x - 1, y) - h(x + 1, y)), 0.5f * (h(x, y + 1) - h(x, y - 1)), 1.0f});
      const Surface &p = s[size_t(y) * size + x];
      float lit = ambient + (1.0f - ambient) * std::max(dot(n, light), 0.0f) / light.z;
      at(im, x, y) = p.albedo * (lit * p.occlusion);
    }
  });
  return im;
}

float fract(float x) {
  return x - std::floor(x);
}

// Per-pixel grain that depends only on the texel, so it tiles by construction.
float grain(float u, float v, int size, uint32_t seed) {
  return hash01(int(u * size), int(v * size), 0, seed);
}

// Openings of the stone: long fissures along the bedding, which run the way the picture
// slides across the head, so that they glide along themselves, and a few lens-shaped holes,
// wider than tall. 1 where the surface is open.
float stone_openness(float u, float v) {
  constexpr int kRows = 8, kSlots = 2;
  float open = 0;
  int row = std::clamp(int(v * kRows), 0, kRows - 1);
  for (int j = row - 1; j <= row + 1; ++j) {
    int jj = (j + kRows) % kRows;
    if (jj == 0)
      continue; // the bottom row stays whole: the head's collar is mapped onto it
    for (int i = 0; i < kSlots; ++i) {
      float kind = hash01(i, jj, 0, 67u);
      if (kind > 0.3f)
        continue;
      bool fissure = kind < 0.2f;
      float cu = (i + 0.5f * (jj % 2) + 0.3f * hash01(i, jj, 1, 67u)) / kSlots;
      float cv = (j + 0.5f + 0.3f * (hash01(i, jj, 2, 67u) - 0.5f)) / kRows;
      float size = hash01(i, jj, 3, 67u);
      float half_u = fissure ? 0.16f + 0.1f * size : 0.07f + 0.03f * size;
      float half_v = fissure ? 0.018f + 0.006f * hash01(i, jj, 4, 67u) : half_u / 2.8f;
      float du = u - cu;
      du -= std::floor(du + 0.5f); // across the seam
      // A fissure wanders a little along its length.
      float dv = v - cv + (fissure ? 0.012f * std::sin(kPi * du / half_u) : 0.0f);
      float q = (du / half_u) * (du / half_u) + (dv / half_v) * (dv / half_v);
      open = std::max(open, smoothstep(1.15f, 0.85f, q));
    }
  }
  return open;
}

} // namespace

Image make_hiekka() {
  const int size = 512;
  return shade_tiled(
      size,
      [](float u, float v) {
        // Whole numbers of ripples across the tile keep the crests continuous over the seam.
        float warp = 1.3f * fbm_tiled(u, v, 3, 4, 0.5f, 11u);
        float phase = 20.0f * v + 3.0f * u + warp;
        float s = fract(phase);
        // A gentle lee slope and a low relief: the nearest dune magnifies a ripple to a hand's
        // width on screen, where steep dark lee faces read as planks.
        float ripple = s < 0.62f ? smoothstep(0.0f, 1.0f, s / 0.62f)
                                 : smoothstep(1.0f, 0.0f, (s - 0.62f) / 0.38f);
        // Ripples fade in and out along their crests, as wind-blown sand does.
        float strength = 0.55f + 0.45f * fbm_tiled(u, v, 4, 3, 0.5f, 14u);
        float g = grain(u, v, size, 12u);
        float swell = fbm_tiled(u, v, 2, 3, 0.5f, 13u);
        Surface p;
        p.height = 2.6f * strength * ripple + 6.0f * swell + 0.6f * g;
        Vec3 light_sand{0.9f, 0.76f, 0.55f}, heavy_sand{0.7f, 0.53f, 0.34f};
        p.albedo = mix(heavy_sand, light_sand, 0.55f + 0.45f * ripple) * (0.9f + 0.2f * g);
        p.occlusion = 1.0f;
        return p;
      },
      {0.75f, 0.45f, 0.5f}, 0.45f);
}

Image make_hiekka2() {
  const int size = 512;
  return shade_tiled(
      size,
      [](float u, float v) {
        Surface p;
        float g = grain(u, v, size, 21u);
        float g2 = grain(u * 0.5f, v * 0.5f, size, 22u);
        float lumps = fbm_tiled(u, v, 8, 5, 0.55f, 23u);
        p.height = 4.0f * lumps + 1.2f * g + 0.8f * g2;
        // Light enough that the stones' sides, which turn most of their face from the high light,
        // still read as warm ochre and not as brown.
        p.albedo = Vec3{0.92f, 0.75f, 0.51f} * (0.8f + 0.25f * g2 + 0.1f * lumps);
        p.occlusion = 1.0f;
        // Two sizes of pebbles; a cell holds one when its number says so.
        // Radii stay under half a cell so that no pebble is clipped by its neighbour's cell.
        const int counts[2] = {9, 22};
        const float sizes[2] = {0.34f, 0.26f}, shares[2] = {0.5f, 0.3f};
        bool on_pebble = false;
        for (int layer = 0; layer < 2; ++layer) {
          float wu = u + 0.02f * fbm_tiled(u, v, 8, 2, 0.5f, 24u + layer);
          Cells c = cells_tiled(wu, v, counts[layer], 0.6f, 25u + layer);
          if (c.id > shares[layer] || on_pebble)
            continue;
          float radius = sizes[layer] * (0.6f + 0.6f * fract(c.id * 7.31f));
          if (c.f1 < radius) {
            float t = c.f1 / radius;
            float dome = std::sqrt(1.0f - t * t);
            p.height += (layer == 0 ? 26.0f : 12.0f) * dome;
            on_pebble = true;
            static const Vec3 stones[4] = {{0.62f, 0.6f, 0.56f},
                                           {0.56f, 0.42f, 0.3f},
                                           {0.8f, 0.65f, 0.45f},
                                           {0.42f, 0.39f, 0.36f}};
            Vec3 base = stones[int(fract(c.id * 13.7f) * 4.0f) & 3];
            float mottle = 0.85f + 0.3f * fbm_tiled(u, v, 32, 2, 0.5f, 27u + layer);
            p.albedo = mix(p.albedo, base * mottle, smoothstep(1.0f, 0.85f, t));
          } else {
            p.occlusion *= 1.0f - 0.45f * smoothstep(radius * 1.35f, radius, c.f1);
          }
        }
        return p;
      },
      {-0.6f, 0.5f, 0.6f}, 0.3f);
}

Image make_salty() {
  const int size = 1024;
  return shade_tiled(
      size,
      [](float u, float v) {
        float wu = u + 0.015f * fbm_tiled(u, v, 5, 3, 0.5f, 31u);
        float wv = v + 0.015f * fbm_tiled(u, v, 5, 3, 0.5f, 32u);
        Cells big = cells_tiled(wu, wv, 9, 0.9f, 33u);
        Cells small = cells_tiled(wu, wv, 26, 0.9f, 34u);
        float e = big.f2 - big.f1, e2 = small.f2 - small.f1;
        float ridge = smoothstep(0.16f, 0.0f, e);
        float crack = smoothstep(0.035f, 0.0f, e);
        float fine = smoothstep(0.05f, 0.0f, e2) * 0.3f;
        float crust = fbm_tiled(u, v, 16, 4, 0.5f, 35u);
        float g = grain(u, v, size, 36u);
        Surface p;
        p.height = 9.0f * ridge - 7.0f * crack + 2.0f * fine + 1.5f * crust + 0.4f * g;
        // Salt white held near 215 at most: the white fog and the glow lift it further.
        Vec3 white{0.84f, 0.84f, 0.82f}, shade{0.7f, 0.72f, 0.75f};
        p.albedo = mix(white, shade, clamp01(0.35f + 0.5f * crust)) * (0.94f + 0.06f * g);
        p.albedo = mix(p.albedo, Vec3{0.42f, 0.43f, 0.46f}, crack * 0.85f);
        p.occlusion = 1.0f - 0.25f * crack;
        return p;
      },
      {0.45f, 0.55f, 0.75f}, 0.6f);
}

Image make_kivitex() {
  const int size = 512;
  return shade_tiled(
      size,
      [](float u, float v) {
        // The picture slides across the head by four widths a pattern and is drawn without
        // mipmaps, two or three texels to a pixel: nothing in it is finer than about sixteen
        // texels, or it would crawl. A pale limestone with broad soft clouds, faint bedding and
        // a few shallow pits; the rims of the openings sink and darken a little.
        float open = stone_openness(u, v);
        float body = fbm_tiled(u, v, 4, 4, 0.5f, 51u);
        float strata = std::sin(2.0f * kPi * (6.0f * v + 0.25f * fbm_tiled(u, v, 2, 3, 0.5f, 52u)));
        float pits = smoothstep(0.5f, 0.85f, fbm_tiled(u, v, 12, 2, 0.5f, 53u));
        float mottle = fbm_tiled(u, v, 8, 2, 0.5f, 54u);
        Surface p;
        p.height = 7.0f * body + 1.2f * strata - 2.5f * pits - 10.0f * open;
        Vec3 stone{0.86f, 0.8f, 0.7f}, shade{0.74f, 0.69f, 0.62f}, ochre{0.88f, 0.72f, 0.5f};
        p.albedo = mix(stone, shade, clamp01(0.5f + 0.5f * body)) * (0.96f + 0.05f * mottle);
        p.albedo =
            mix(p.albedo, ochre, 0.3f * smoothstep(0.2f, 0.5f, fbm_tiled(u, v, 6, 2, 0.5f, 55u)));
        p.albedo = p.albedo * (1.0f - 0.15f * pits) * (0.95f + 0.05f * strata);
        p.occlusion = 1.0f - 0.6f * open;
        return p;
      },
      {0.6f, 0.55f, 0.6f}, 0.45f);
}

Image make_kivialph() {
  // The head is cut where the alpha is exactly 0 and blended elsewhere. Each opening falls
  // straight from its rim (at least half opaque, where the soft outline crosses its middle) to
  // 0, so a texel that passes the test is stone, not a faint speck. A JPEG rings about such a
  // step: written at full quality the ringing is a unit at most, and the few texels of a hole
  // it lifts to 1 are cleared by nudging the rim texels of their 8x8 block by a unit or so
  // until the block decodes with its hole exactly 0. Blocks are coded apart, so every block
  // is searched at once, through the very round trip the file takes.
  const int size = 512, block = 8, blocks = size / block;
  const int quality = picture_quality("kivialph");
  const int rim = 128; // the least alpha of the stone
  std::vector<int> target(size_t(size) * size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      int a = to_byte(1.0f - stone_openness((x + 0.5f) / size, (y + 0.5f) / size));
      target[size_t(y) * size + x] = a < rim ? 0 : a;
    }
  });
  // A lone stone texel inside a hole would blend as a faint dot: it opens with the hole.
  std::vector<int> lone;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      auto stone = [&](int dx, int dy) {
        return target[size_t((y + dy + size) % size) * size + (x + dx + size) % size] != 0;
      };
      if (stone(0, 0) && stone(-1, 0) + stone(1, 0) + stone(0, -1) + stone(0, 1) <= 1)
        lone.push_back(y * size + x);
    }
  for (int i : lone)
    target[size_t(i)] = 0;
  auto picture = [&](const std::vector<int> &v) {
    Image im = make_image(size, size);
    for (size_t i = 0; i < v.size(); ++i)
      im.pixels[i] = Vec3{1, 1, 1} * (v[i] / 255.0f);
    return im;
  };
  // Texels of each block that decode wrong: a hole above 0, or stone below its rim's least.
  auto faults = [&](const std::vector<int> &v) {
    std::vector<unsigned char> rgb = jpeg_round_trip(picture(v), quality);
    std::vector<int> count(size_t(blocks) * blocks, 0);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        size_t i = size_t(y) * size + x;
        int got = rgb[3 * i];
        bool hole = target[i] == 0;
        count[size_t(y / block) * blocks + x / block] += hole ? got != 0 : got < rim - 8;
      }
    return count;
  };
  std::vector<int> best = target, trial;
  std::vector<int> worst = faults(best);
  uint32_t state = 2463534242u; // xorshift: the same picture on every machine
  auto next = [&](uint32_t n) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % n;
  };
  for (int round = 0; round < 2000; ++round) {
    trial = best;
    bool any = false;
    for (int b = 0; b < blocks * blocks; ++b) {
      if (worst[b] == 0)
        continue;
      any = true;
      int bx = b % blocks * block, by = b / blocks * block;
      // A block whose few stone texels cannot clear it within a while gets wider nudges.
      int reach = 1 + round / 100;
      for (int k = 1 + int(next(3)); k > 0; --k) {
        int x = bx + int(next(block)), y = by + int(next(block));
        int &v = trial[size_t(y) * size + x];
        if (target[size_t(y) * size + x] != 0)
          v = std::clamp(v + int(next(2 * reach + 1)) - reach, rim, 255);
      }
    }
    if (!any)
      break;
    std::vector<int> now = faults(trial);
    for (int b = 0; b < blocks * blocks; ++b)
      if (now[b] < worst[b]) {
        worst[b] = now[b];
        int bx = b % blocks * block, by = b / blocks * block;
        for (int y = by; y < by + block; ++y)
          for (int x = bx; x < bx + block; ++x)
            best[size_t(y) * size + x] = trial[size_t(y) * size + x];
      }
  }
  int left = 0;
  for (int w : worst)
    left += w;
  if (left > 0)
    throw std::runtime_error("kivialph: " + std::to_string(left) + " texels decode off their cut");
  return picture(best);
}

Image make_kivi2() {
  // The fish's stone skin: mapped from its height and length, 33 units to a repeat, so each
  // repeat holds four rows of three large scales, staggered, their free edges towards the
  // tail. Drawn without mipmaps, often many texels to a pixel and often in shadow: the scales
  // are broad swellings with soft edges (no feature narrower than about 24 texels), on a light
  // stone that still reads dimly lit.
  const int size = 512;
  return shade_tiled(
      size,
      [](float u, float v) {
        const float rows = 4, columns = 3;
        float r = u * rows, row = std::floor(r), across = r - row; // across the row, 0..1
        float c = v * columns + 0.5f * (int(row) % 2), along = c - std::floor(c);
        // The free edge bows towards the tail in the middle of the row.
        float x = 2.0f * across - 1.0f;
        float edge = 0.62f + 0.3f * (1.0f - x * x);
        // The scale swells from where it leaves the one before to its free edge, then drops
        // softly to the next scale's root.
        float rise = along < edge ? along / edge : 1.0f - smoothstep(edge, edge + 0.12f, along);
        float swell = std::sin(0.5f * kPi * clamp01(rise));
        float groove = smoothstep(0.14f, 0.0f, std::min(across, 1.0f - across));
        float mass = fbm_tiled(u, v, 2, 3, 0.5f, 72u);
        Surface p;
        p.height = 26.0f * swell - 10.0f * groove + 6.0f * mass;
        float grey = 0.7f + 0.18f * swell - 0.12f * groove + 0.06f * mass;
        p.albedo = Vec3{grey * 1.02f, grey, grey * 0.95f};
        p.occlusion = 1.0f;
        return p;
      },
      {-0.4f, 0.6f, 0.7f}, 0.55f);
}

Image make_canvas() {
  // A loose, hand-woven cloth: threads wander, vary in thickness and tone, and the weave is
  // faint enough that it is felt rather than seen over flat skies.
  Image im = make_image(512, 512);
  const int threads = 128;
  fill(im, [](float u, float v) {
    // Threads bend with a slow wrapping warp, a fraction of a thread wide.
    float wu = u + 0.35f / threads * fbm_tiled(u, v, 4, 3, 0.5f, 82u);
    float wv = v + 0.35f / threads * fbm_tiled(u, v, 4, 3, 0.5f, 83u);
    float tu = wu * threads, tv = wv * threads;
    int iu = int(std::floor(tu)), iv = int(std::floor(tv));
    float fu = tu - std::floor(tu), fv = tv - std::floor(tv);
    iu = (iu % threads + threads) % threads;
    iv = (iv % threads + threads) % threads;
    // Plain weave: warp and weft take turns on top at every crossing.
    bool warp_on_top = ((iu + iv) & 1) == 0;
    float across = warp_on_top ? fu : fv, along = warp_on_top ? fv : fu;
    int thread = warp_on_top ? iu : iv + threads;
    float thickness = 0.55f + 0.45f * hash01(thread, 0, 0, 84u);
    float profile =
        std::pow(std::sin(kPi * across), 1.0f / thickness) * (0.7f + 0.3f * std::sin(kPi * along));
    float slub = 0.7f + 0.3f * fbm_tiled(warp_on_top ? 0.0f : u, warp_on_top ? v : 0.0f, 16, 3,
                                         0.5f, 80u + uint32_t(thread));
    float weave = profile * slub * (0.6f + 0.4f * hash01(thread, 0, 0, 81u));
    // Broad stains break up what regularity is left.
    float stain = 0.75f + 0.25f * fbm_tiled(u, v, 3, 3, 0.5f, 85u);
    float dx = u - 0.5f, dy = v - 0.5f;
    float r = std::sqrt(dx * dx + dy * dy) / 0.7071f;
    float vignette = std::pow(smoothstep(0.5f, 1.05f, r), 1.4f);
    float c = 0.02f + 0.04f * weave * stain + vignette * (0.75f + 0.2f * weave);
    return Vec3{c * 0.88f, c * 0.95f, c};
  });
  return im;
}
