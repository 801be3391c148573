// Light shapes and frame layers: glint, particle sprites, ball, mist, reflection tints, border.
#include "noise.h"
#include "pictures.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

// Centred coordinates: -1..1 across the picture, y up.
struct Polar {
  float x, y, r, angle;
};
Polar centred(float u, float v) {
  float x = 2.0f * u - 1.0f, y = 1.0f - 2.0f * v;
  return {x, y, std::sqrt(x * x + y * y), std::atan2(y, x)};
}

float gauss(float d2, float width) {
  return std::exp(-d2 / (width * width));
}

// Sprites are drawn with alpha test > 0: their alpha must be exactly 0 well inside the edge,
// so JPEG ringing around the shape cannot lift a square outline.
float alpha_window(float r) {
  return smoothstep(0.92f, 0.78f, r);
}

// Every particle is a point of light of one build: a soft glow round a small hot core, with no
// hard edge, so it reads as light and not as a bead. Settled, the figure is a halftone drawn
// by the glows' size alone (each dot's picture is the same, its distance sets its size), so the
// glow is broad enough for the large dots of the lit planes to run together; streaming, the
// glows overlap into soft ribbons with the cores strung along them.
float body_shape(float r) {
  return clamp01((gauss(r * r, 0.32f) - 0.04f) / 0.96f) * alpha_window(r);
}
float core_shape(float r) {
  return gauss(r * r, 0.17f);
}

// A spark's four fine rays, fading out before the alpha window. The particle's own turn sets
// their direction, so a stream of sparks glints at every angle.
float spark_rays(Polar p) {
  float ax = std::fabs(p.x), ay = std::fabs(p.y);
  auto ray = [](float along, float across) {
    float fade = std::pow(clamp01(1.0f - along / 0.86f), 1.5f);
    return gauss(across * across, 0.07f + 0.04f * along) * fade;
  };
  return std::max(ray(ax, ay), ray(ay, ax));
}

// The particles' light: cream at half of white, not white. A dense stream of them blends up to this
// level and the flight's glow adds up to three quarters of it again; sweeping past at white,
// the streams and the glow they lift flicker over a broad part of the frame.
const float kSpriteLight = 0.5f;

// Colour of a particle: its tint in the glow, paler towards the core. The particles are blended
// over the sky, so every channel of the glow, out to its rim, stays above the violet dusk behind
// it (about 90, 50, 75): a warm glow short of blue would darken the sky round itself into a
// brown bead. It dims a little towards the rim, so a pile of hundreds on one point (they blend
// up to this picture) is an orb brighter in its middle. The tints keep their grey level near
// half of white; only the warm channel of the amber and the gold reaches higher.
Vec3 particle_colour(Vec3 tint, Vec3 hot, float body, float core, float rays) {
  float fall = 0.8f + 0.2f * smoothstep(0.0f, 0.5f, std::max(body, rays));
  return mix(tint, hot, core) * fall * kSpriteLight;
}

// Alpha of a particle: the glow, held below full cover so crowded particles stay see-through
// and the figure keeps its gaps; the rays are fainter. The particles write depth wherever they
// pass the alpha test, so the glow's faint fringe is cut off where it reaches a tenth: a wide
// fringe of nearly nothing in front of the camera would punch holes in the particles behind it.
float particle_alpha(float body, float rays) {
  float a = std::max(0.9f * body, 0.5f * rays);
  return a < 0.1f ? 0.0f : a;
}

// The alpha of a particle as its file holds it. A texel outside the glow that the JPEG rings
// up to a unit or two passes the alpha test and writes depth: magnified on a particle just in
// front of the camera, those texels punch ragged holes in the particles behind it. Written at
// full quality the ringing is a unit at most, and the glow's texels of each 8x8 block that
// rings are nudged by a unit or so until everything outside the glow decodes exactly 0.
Image exact_alpha(const std::vector<int> &target, int size, const char *name) {
  const int block = 8, blocks = size / block;
  auto picture = [&](const std::vector<int> &v) {
    Image im = make_image(size, size);
    for (size_t i = 0; i < v.size(); ++i)
      im.pixels[i] = Vec3{1, 1, 1} * (v[i] / 255.0f);
    return im;
  };
  auto faults = [&](const std::vector<int> &v) {
    std::vector<unsigned char> rgb = jpeg_round_trip(picture(v), picture_quality(name));
    std::vector<int> count(size_t(blocks) * blocks, 0);
    for (int i = 0; i < size * size; ++i)
      count[size_t(i / size / block) * blocks + i % size / block] += target[i] == 0 && rgb[3 * i];
    return count;
  };
  std::vector<int> best = target, trial;
  std::vector<int> worst = faults(best);
  uint32_t state = 88172645u; // xorshift: the same picture on every machine
  auto next = [&](uint32_t n) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state % n;
  };
  for (int round = 0; round < 3000; ++round) {
    trial = best;
    bool any = false;
    for (int b = 0; b < blocks * blocks; ++b) {
      if (worst[b] == 0)
        continue;
      any = true;
      int bx = b % blocks * block, by = b / blocks * block, reach = 1 + round / 200;
      for (int k = 1 + int(next(3)); k > 0; --k) {
        int i = (by + int(next(block))) * size + bx + int(next(block));
        if (target[i] != 0)
          trial[i] = std::clamp(trial[i] + int(next(2 * reach + 1)) - reach, 1, 255);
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
    throw std::runtime_error(std::string(name) + ": " + std::to_string(left) +
                             " texels outside the glow decode above 0");
  return picture(best);
}

Image particle_picture(Vec3 tint, Vec3 hot, bool spark, const char *alpha_name) {
  const int size = 64;
  Image im = make_image(size, size);
  std::vector<int> alpha(size_t(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Polar p = centred((x + 0.5f) / size, (y + 0.5f) / size);
      // A spark's body is a little smaller, so its rays reach out past it.
      float r = spark ? 1.1f * p.r : p.r;
      float body = body_shape(r), core = core_shape(r);
      float rays = spark ? spark_rays(p) * alpha_window(p.r) : 0.0f;
      alpha[size_t(y) * size + x] = to_byte(particle_alpha(body, rays));
      im.pixels[size_t(y) * size + x] = particle_colour(tint, hot, body, core, rays);
    }
  return alpha_name ? exact_alpha(alpha, size, alpha_name) : im;
}

// The dusk's two lights: a warm amber-cream like the low sun, and a pale lilac blue like the
// sky above it; the sparks are gold.
const Vec3 kAmber{1.22f, 0.82f, 0.56f}, kCream{1.12f, 0.98f, 0.84f};
const Vec3 kLilac{0.8f, 0.84f, 1.2f}, kIce{0.94f, 0.98f, 1.12f};
const Vec3 kGold{1.24f, 0.92f, 0.5f}, kPale{1.12f, 1.0f, 0.8f};

} // namespace

Image make_flare1() {
  // Dozens of these are added on top of one another over a small head, on vertices a few units
  // apart: each is a pin-point with four short faint rays that fade out well before they reach
  // the next one and no halo, or the rays of neighbours join into lines and the halos of dozens
  // melt into one patch. The core stays well under white so that two or three overlapping glints
  // and the glow on top still have room.
  Image im = make_image(128, 128);
  fill(im, [](float u, float v) {
    Polar p = centred(u, v);
    float ax = std::fabs(p.x), ay = std::fabs(p.y);
    // Two streaks that taper to nothing within a tenth of the picture's width either side.
    auto streak = [](float along, float across) {
      float fade = std::pow(1.0f - std::min(along / 0.1f, 1.0f), 2.0f);
      return gauss(across * across, 0.007f + 0.02f * along) * fade;
    };
    float core = gauss(p.r * p.r, 0.035f);
    float i = 0.65f * std::min(core + 0.35f * (streak(ax, ay) + streak(ay, ax)), 1.0f);
    // Nearly white: the glints take their colour from the mirror they sit on.
    Vec3 c = Vec3{1.0f, 0.97f, 0.93f} * i;
    return c * smoothstep(1.0f, 0.8f, std::max(ax, ay));
  });
  black_edges(im);
  return im;
}

Image make_sprite1() {
  return particle_picture(kAmber, kCream, false, nullptr);
}
Image make_sprite1a() {
  return particle_picture(kAmber, kCream, false, "sprite1a");
}
Image make_sprite2() {
  return particle_picture(kLilac, kIce, false, nullptr);
}
Image make_sprite2a() {
  return particle_picture(kLilac, kIce, false, "sprite2a");
}
Image make_sprite3() {
  return particle_picture(kGold, kPale, true, nullptr);
}
Image make_sprite3a() {
  return particle_picture(kGold, kPale, true, "sprite3a");
}

Image make_pallo() {
  Image im = make_image(128, 128);
  Vec3 light = normalize({-0.5f, 0.6f, 0.65f});
  fill(im, [&](float u, float v) {
    Polar p = centred(u, v);
    float r = p.r / 0.9f;
    if (r >= 1.0f)
      return Vec3{0, 0, 0};
    Vec3 n{p.x / 0.9f, p.y / 0.9f, std::sqrt(1.0f - r * r)};
    float diffuse = std::max(dot(n, light), 0.0f);
    Vec3 h = normalize(light + Vec3{0, 0, 1});
    float specular = std::pow(std::max(dot(n, h), 0.0f), 40.0f);
    float rim = 0.15f * std::pow(1.0f - n.z, 2.0f);
    float s = 0.12f + 0.8f * diffuse + 0.5f * specular + rim;
    float edge = smoothstep(1.0f, 0.97f, r); // anti-aliased silhouette
    return Vec3{s, s, s} * edge;
  });
  return im;
}

Image make_sumu() {
  // Seen through sphere-map coordinates from six capture views at once, so it must change
  // slowly everywhere: a broad plateau with a gentle cloudiness and no steep ramps. A warm
  // sandstone cream: the hall's walls are this picture alone, and a grey one leaves them dead.
  // The lower half is what faces upwards (the picture is not flipped on upload), so it is lighter:
  // floors, ledges and the tops of the cross's arms take the light from above and the vault and
  // undersides fall darker, which gives the hall its depth. The middle, which the walls and the
  // beams facing the camera sample, is a lit plateau; a wide ring around it models edges and
  // rounded sides and lets the silhouette's mist glow past the stone head's outline. That mist
  // pulses with the bass and shows the whole picture, so the upper half stays dark but for a soft
  // lobe above the middle, which the cross's fronts sample from the high camera. The cross's
  // rays run down whole columns of it and stack where they fan out, which caps the ring.
  Image im = make_image(256, 256);
  fill(im, [](float u, float v) {
    Polar p = centred(u, v);
    float cloud = 0.5f + 0.5f * fbm_tiled(u, v, 3, 4, 0.5f, 41u);
    float wisp = 0.5f + 0.5f * fbm_tiled(u, v, 6, 3, 0.45f, 43u);
    float ring = smoothstep(0.15f, 0.65f, p.r);
    float fall = 1.0f - smoothstep(0.86f, 0.995f, p.r);
    float above = smoothstep(0.6f, -0.2f, p.y);
    float patch = 0.5f + 0.5f * fbm_tiled(u, v, 5, 3, 0.5f, 47u);
    float lobe = gauss(p.x * p.x + (p.y - 0.6f) * (p.y - 0.6f), 0.3f);
    float i = fall * (0.33f + 0.07f * ring) * (0.66f + 0.25f * cloud + 0.1f * wisp + 0.3f * patch) *
              (0.3f + 0.6f * above + 0.2f * lobe);
    return Vec3{1.0f, 0.86f, 0.66f} * i;
  });
  return im;
}

Image make_enevi() {
  Image im = make_image(256, 256);
  fill(im, [](float u, float v) {
    Polar p = centred(u, v);
    Vec3 centre{1.0f, 0.97f, 0.9f}, rim{0.32f, 0.38f, 0.5f};
    return mix(centre, rim, smoothstep(0.35f, 1.0f, p.r));
  });
  return im;
}

Image make_enevi2() {
  Image im = make_image(256, 256);
  fill(im, [](float u, float v) {
    Polar p = centred(u, v);
    auto spot = [&](float x, float y, float sx, float sy) {
      float dx = (p.x - x) / sx, dy = (p.y - y) / sy;
      return std::exp(-(dx * dx + dy * dy));
    };
    // A window-like key light top left, a smaller one right, a faint bounce below.
    float i = 0.95f * spot(-0.35f, 0.38f, 0.22f, 0.16f) + 0.6f * spot(0.42f, 0.22f, 0.1f, 0.12f) +
              0.3f * spot(0.1f, -0.5f, 0.3f, 0.08f);
    return Vec3{1.0f, 0.96f, 0.88f} * i *
           smoothstep(1.0f, 0.85f, std::max(std::fabs(p.x), std::fabs(p.y)));
  });
  black_edges(im);
  return im;
}

Image make_border() {
  // The letterboxed band shows rows 1/8 to 7/8; the frame lines the inside of that band.
  Image im = make_image(1024, 768);
  const float band_top = 768.0f / 8.0f, band_bottom = 768.0f * 7.0f / 8.0f;
  fill(im, [&](float u, float v) {
    float x = u * 1024.0f, y = v * 768.0f;
    float dx = std::min(x, 1024.0f - x), dy = std::min(y - band_top, band_bottom - y);
    float d = std::min(dx, dy); // distance into the band, negative outside it
    float rough = 9.0f * fbm(u * 18.0f, v * 14.0f, 4, 0.6f, 5u) +
                  4.0f * fbm(u * 90.0f, v * 70.0f, 3, 0.5f, 7u);
    float width = 22.0f + rough;
    float frame = smoothstep(width + 10.0f, width - 4.0f, d);  // rough dark rim
    float shade = 0.18f * smoothstep(width + 60.0f, width, d); // soft falloff inside it
    float speck =
        hash01(int(x), int(y), 0, 9u) < 0.004f * smoothstep(width + 30.0f, width, d) ? 0.6f : 0.0f;
    float value = 1.0f - std::min(1.0f, frame * 0.93f + shade + speck);
    if (d > width + 60.0f)
      value = 1.0f;
    return mix(Vec3{0.07f, 0.05f, 0.04f}, Vec3{1, 1, 1}, value);
  });
  return im;
}
