// Light shapes and frame layers: glint, particle sprites, ball, mist, reflection tints, border.
#include "noise.h"
#include "pictures.h"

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

float dot_shape(float r) {
  return clamp01((gauss(r * r, 0.42f) - 0.02f) / 0.98f) * alpha_window(r);
}
// A band about r = 0.58 that is empty inside: hundreds of rings stack on the same point in the
// flight, and any cover left in the middle or the corners adds up to a solid disc or square.
// The band's foot is lifted off, so its soft edges reach exactly nothing well before the empty
// parts, where the picture's compression cannot ring either.
float ring_shape(float r) {
  float d = r - 0.55f;
  return clamp01((gauss(d * d, 0.1f) - 0.05f) / 0.95f) * alpha_window(r);
}
float star_shape(Polar p) {
  float spikes = std::pow(0.5f + 0.5f * std::cos(5.0f * (p.angle - kPi / 2.0f)), 4.0f);
  float reach = 0.28f + 0.5f * spikes;
  return clamp01(smoothstep(reach, reach * 0.55f, p.r) + 0.6f * gauss(p.r * p.r, 0.25f)) *
         alpha_window(p.r);
}

// The particles' light: cream at half of white, not white. A dense stream of them blends up to this
// level and the flight's glow adds up to three quarters of it again; sweeping past at white,
// the streams and the glow they lift flicker over a broad part of the frame.
const float kSpriteLight = 0.5f;

Image sprite_colour(Vec3 rim, Vec3 core, float (*shape)(float r)) {
  Image im = make_image(64, 64);
  fill(im, [&](float u, float v) {
    Polar p = centred(u, v);
    return mix(rim, core, shape(p.r)) * kSpriteLight;
  });
  return im;
}

// Alpha of a particle: the shape, softened and held below full cover, so that crowded
// particles stay see-through and the picture they form keeps its gaps.
float soft_alpha(float shape) {
  return 0.7f * std::pow(shape, 1.5f);
}

Image sprite_alpha(float (*shape)(float r)) {
  Image im = make_image(64, 64);
  fill(im, [&](float u, float v) {
    float a = soft_alpha(shape(centred(u, v).r));
    return Vec3{a, a, a};
  });
  return im;
}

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
  return sprite_colour({1.0f, 0.62f, 0.25f}, {1.0f, 0.95f, 0.8f}, dot_shape);
}
Image make_sprite1a() {
  return sprite_alpha(dot_shape);
}
Image make_sprite2() {
  return sprite_colour({0.45f, 0.7f, 0.95f}, {0.9f, 0.97f, 1.0f}, ring_shape);
}
Image make_sprite2a() {
  return sprite_alpha(ring_shape);
}

Image make_sprite3() {
  Image im = make_image(64, 64);
  fill(im, [](float u, float v) {
    Polar p = centred(u, v);
    return mix(Vec3{0.95f, 0.45f, 0.2f}, Vec3{1.0f, 0.97f, 0.75f}, star_shape(p)) * kSpriteLight;
  });
  return im;
}

Image make_sprite3a() {
  Image im = make_image(64, 64);
  fill(im, [](float u, float v) {
    float a = soft_alpha(star_shape(centred(u, v)));
    return Vec3{a, a, a};
  });
  return im;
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
