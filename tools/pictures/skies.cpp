// Dome skies: u runs around the horizon and wraps, the top row is the zenith, the bottom the
// horizon.
#include "noise.h"
#include "pictures.h"

namespace {

const int kWidth = 1024, kHeight = 512;

// Elevation of a row in radians: pi/2 at the top row, 0 at the bottom.
float elevation(float v) {
  return (1.0f - v) * kPi / 2.0f;
}

// Clouds thin out to clear sky at the zenith, where every texel of the top row meets.
float zenith_clear(float e) {
  return smoothstep(0.97f, 0.8f, e / (kPi / 2.0f));
}

// Distance across a flat cloud layer seen at this elevation, in lattice cells; the layer's
// foreshortening makes clouds thin out into streaks towards the horizon.
float layer_distance(float e, float cells_per_unit) {
  return cells_per_unit * std::min(std::cos(e) / std::max(std::sin(e), 0.03f), 30.0f);
}

Vec3 gradient3(Vec3 horizon, Vec3 middle, Vec3 zenith, float e) {
  float t = e / (kPi / 2.0f);
  return t < 0.3f ? mix(horizon, middle, smoothstep(0.0f, 0.3f, t))
                  : mix(middle, zenith, smoothstep(0.3f, 1.0f, t));
}

} // namespace

Image make_taevas() {
  Image im = make_image(kWidth, kHeight);
  fill(im, [](float u, float v) {
    float e = elevation(v);
    Vec3 sky = gradient3({0.8f, 0.87f, 0.95f}, {0.45f, 0.63f, 0.88f}, {0.14f, 0.33f, 0.72f}, e);
    float d = layer_distance(e, 1.3f);
    // Cirrus: long fibres along u, broken up by a slower mask.
    float fibres = fbm_wrap_u(u, d * 4.0f, 6, 6, 0.6f, 101u);
    float mask = fbm_wrap_u(u, d * 0.8f, 3, 4, 0.5f, 102u);
    float wisps = smoothstep(0.05f, 0.5f, mask) * smoothstep(-0.1f, 0.45f, fibres);
    float puffs = smoothstep(0.25f, 0.6f, fbm_wrap_u(u, d * 1.5f, 8, 5, 0.55f, 103u)) *
                  smoothstep(0.1f, 0.4f, mask + 0.2f);
    float fade = smoothstep(0.02f, 0.25f, e);
    float cover = clamp01(0.8f * wisps + 0.6f * puffs) * fade * zenith_clear(e);
    Vec3 cloud = mix(Vec3{0.85f, 0.88f, 0.93f}, Vec3{1, 1, 1}, clamp01(fibres + 0.5f));
    return mix(sky, cloud, cover);
  });
  return im;
}

// A pale, luminous haze: the sun is somewhere behind it, warming and brightening a broad area
// of it. The dunes add a lens flare and white flashes over this sky, so even the sun's side
// stays under about 215 and what is added still reads as light; veils of thin cloud give the
// haze a faint structure so it never reads as an even overcast.
Image make_taevas2() {
  Image im = make_image(kWidth, kHeight);
  fill(im, [](float u, float v) {
    float e = elevation(v);
    Vec3 sky = gradient3({0.84f, 0.78f, 0.68f}, {0.8f, 0.79f, 0.76f}, {0.66f, 0.73f, 0.83f}, e);
    float d = layer_distance(e, 0.7f);
    float veil = fbm_wrap_u(u, d, 4, 5, 0.5f, 111u);
    float fine = fbm_wrap_u(u, d * 3.0f, 10, 3, 0.5f, 112u);
    float cover = clamp01(0.25f + 0.9f * veil + 0.25f * fine) * zenith_clear(e);
    // The veils are brighter than the sky between them where the sun shines through.
    float glow = std::pow(0.5f + 0.5f * std::cos(2.0f * kPi * (u - 0.3f)), 3.0f) *
                 smoothstep(0.9f, 0.1f, e / (kPi / 2.0f));
    Vec3 veil_colour = mix(Vec3{0.76f, 0.74f, 0.72f}, Vec3{0.86f, 0.8f, 0.68f}, glow);
    Vec3 c = mix(sky, veil_colour, 0.6f * cover);
    // Towards the sun the scene brightens the sky by about a third and lays its flare over it:
    // there the haze is a little deeper and warmer, so the light added still has room.
    c = c * (1.0f - 0.2f * glow) + Vec3{0.02f, 0.008f, -0.02f} * glow;
    // Around the sun itself (u 0.37, v 0.855 of each of the three repeats round the dome) the
    // flare adds 100-150 within ten degrees: the haze there is deeper and a little warmer, so
    // that looking into the sun the sky stays a pale glow under white around a small clipped
    // core. Towards lower u (right of the sun on screen) the haze keeps its full light: where
    // the transition cube sweeps in just before the cut, that sky must stay at the top of its
    // range, or the grain's beat over it turns into a flicker against the cube. The deepening is
    // drawn out along the horizon on the other side: in the repeats away from the sun, which
    // show it without a flare, it reads as the haze thickening towards one side. It is gone before
    // the repeat's seam at u 0.87.
    float du = u - 0.37f - std::floor(u - 0.37f + 0.5f);
    float a = std::hypot(116.0f / (du > 0 ? 3.0f : 1.8f) * du, 90.0f * (v - 0.855f));
    float deep = 0.4f * std::exp(-(a / 12.0f) * (a / 12.0f)) *
                 (1.0f - smoothstep(0.0f, 0.11f, -du)) * (1.0f - smoothstep(0.3f, 0.48f, du));
    c = Vec3{c.x * (1.0f - 0.9f * deep), c.y * (1.0f - deep), c.z * (1.0f - 1.1f * deep)};
    return Vec3{std::min(c.x, 0.84f), std::min(c.y, 0.8f), std::min(c.z, 0.8f)};
  });
  return im;
}

// Dusk. The flight adds a glow and a flare over it and the cross nearly triples it on screen:
// the brightest band, just above the horizon, stays under (100, 50, 25) and the sky above goes
// dark.
Image make_taevas3() {
  Image im = make_image(kWidth, kHeight);
  fill(im, [](float u, float v) {
    float e = elevation(v);
    float t = e / (kPi / 2.0f);
    Vec3 sky = gradient3({0.34f, 0.17f, 0.075f}, {0.15f, 0.06f, 0.1f}, {0.025f, 0.025f, 0.07f}, e);
    float glow = std::pow(0.5f + 0.5f * std::cos(2.0f * kPi * (u - 0.5f)), 3.0f);
    sky = sky + Vec3{0.04f, 0.025f, 0.008f} * (glow * std::pow(1.0f - t, 6.0f));
    float d = layer_distance(e, 1.1f);
    auto density = [&](float dd) {
      float n = fbm_wrap_u(u, dd, 5, 6, 0.55f, 121u);
      return smoothstep(-0.05f, 0.35f, n);
    };
    float here = density(d);
    // Cloud undersides face the low sun: lit where the cloud thins towards the horizon.
    float towards_sun = density(d + 0.35f);
    float rim = clamp01((here - towards_sun) * 2.5f + 0.15f) * (0.4f + 0.6f * glow);
    Vec3 body = mix(Vec3{0.05f, 0.03f, 0.06f}, Vec3{0.16f, 0.07f, 0.08f}, 1.0f - t);
    Vec3 lit = Vec3{0.38f, 0.2f, 0.085f} * (0.5f + 0.5f * (1.0f - t));
    Vec3 cloud = mix(body, lit, rim);
    float cover = here * smoothstep(0.0f, 0.12f, e) * (0.55f + 0.45f * t) * zenith_clear(e);
    // The lowest band is a quarter darker at the horizon: in the flight the horizon climbs
    // through the glow's sample rows, and a bright band there between the dark sky and the
    // black-fogged sand makes those rows flicker as it passes.
    float low = 1.0f - 0.25f * smoothstep(0.2f, 0.0f, t);
    return mix(sky, cloud, cover * 0.92f) * low;
  });
  return im;
}
