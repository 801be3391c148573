// Ray-marched portraits: the marble bust, the two heads about to kiss, and the skull.
#include "heads.h"
#include "noise.h"
#include "pictures.h"
#include "raymarch.h"

namespace {

// Full-frame pictures share the window's 4:3 shape; the letterbox shows their middle band.
const int kFrameW = 1024, kFrameH = 768;

struct Hit {
  bool found;
  Vec3 p, n;
  float t;
};

// Sphere-traces inside a bounding sphere only, so background pixels cost almost nothing.
template <class F> Hit trace_bounded(const F &sdf, Vec3 ro, Vec3 rd, Vec3 centre, float radius) {
  Vec3 oc = ro - centre;
  float b = dot(oc, rd), c = dot(oc, oc) - radius * radius, disc = b * b - c;
  if (disc < 0.0f)
    return {false, {}, {}, 0.0f};
  float t0 = std::max(0.0f, -b - std::sqrt(disc)), t1 = -b + std::sqrt(disc);
  float t = trace(sdf, ro + rd * t0, rd, t1 - t0, 220);
  if (t < 0.0f)
    return {false, {}, {}, 0.0f};
  Vec3 p = ro + rd * (t0 + t);
  return {true, p, sdf_normal(sdf, p), t0 + t};
}

Vec3 film_grain(Vec3 c, float u, float v, uint32_t seed, float amount) {
  float g = hash01(int(u * 4096.0f), int(v * 4096.0f), 0, seed) - 0.5f;
  return c + Vec3{g, g, g} * amount;
}

float vignette(float u, float v, float strength) {
  float dx = u - 0.5f, dy = (v - 0.5f) * 0.8f;
  return 1.0f - strength * smoothstep(0.2f, 0.75f, std::sqrt(dx * dx + dy * dy));
}

// ---- the bust ----------------------------------------------------------------------------

const HeadShape kBearded{1.05f, 1.1f, 1.3f, true, false, 0.035f};

float bust_distance(Vec3 p, bool detail) {
  float d = head_distance(p, kBearded, detail);
  // Chest and shoulders, cut flat below and hollowed at the back as busts are.
  float chest = sd_ellipsoid(p - Vec3{0, -1.95f, -0.2f}, {1.55f, 0.55f, 0.62f}); // shoulders
  chest = smin(chest, sd_ellipsoid(p - Vec3{0, -2.2f, 0.02f}, {1.05f, 0.7f, 0.62f}), 0.3f);
  chest = smax(chest, -(p.y + 2.45f), 0.05f);
  // A cloak falls from the left shoulder across the chest in shallow folds.
  float fold = std::sin(14.0f * (0.8f * p.x + 0.6f * p.y) + 2.0f * std::sin(3.0f * p.x));
  chest += 0.025f * fold * smoothstep(-1.6f, -2.0f, p.y);
  d = smin(d, chest, 0.3f);
  float foot = sd_cylinder_y(p - Vec3{0, -2.65f, -0.1f},
                             0.42f - 0.15f * clamp01(-(p.y + 2.5f) * 2.0f), 0.22f);
  d = std::min(d, foot);
  d = std::min(d, sd_box(p - Vec3{0, -3.0f, -0.1f}, {0.7f, 0.14f, 0.7f}, 0.02f));
  return d;
}

float marble_veins(Vec3 p) {
  float n = fbm3(p * 2.5f, 4, 17u);
  float v = std::fabs(std::sin(6.0f * (p.x + p.y * 0.7f) + 5.0f * n));
  return std::pow(1.0f - v, 12.0f);
}

Vec3 sepia(float lum) {
  lum = clamp01(lum);
  Vec3 shadow{0.08f, 0.05f, 0.03f}, mid{0.55f, 0.4f, 0.25f}, light{1.0f, 0.93f, 0.78f};
  return lum < 0.5f ? mix(shadow, mid, lum * 2.0f) : mix(mid, light, (lum - 0.5f) * 2.0f);
}

} // namespace

BustSample freud_sample(float u, float v) {
  static const Camera cam =
      make_camera({2.3f, -0.1f, 5.4f}, {0.05f, -0.55f, 0.0f}, 42.0f, 4.0f / 3.0f);
  const Vec3 key = normalize({-1.0f, 0.7f, 0.25f}); // from the side: half the face in shadow
  auto sdf = [](Vec3 p) { return bust_distance(p, true); };
  auto coarse = [](Vec3 p) { return bust_distance(p, false); };
  Vec3 rd = camera_ray(cam, u, v);
  Hit h = trace_bounded(sdf, cam.eye, rd, {0, -1.0f, 0}, 2.6f);
  if (!h.found) {
    // Dark studio wall, lit from the key light's side.
    float glow = std::exp(-((u - 0.3f) * (u - 0.3f) + (v - 0.35f) * (v - 0.35f)) * 4.0f);
    return {false, 0.06f + 0.22f * glow, {}, 0.0f, {}};
  }
  float shadow = soft_shadow(coarse, h.p + h.n * 0.01f, key, 0.02f, 6.0f, 10.0f, 40);
  float ao = ambient_occlusion(coarse, h.p, h.n, 0.25f);
  float diffuse = std::max(dot(h.n, key), 0.0f) * shadow;
  Vec3 half = normalize(key - rd);
  float specular = std::pow(std::max(dot(h.n, half), 0.0f), 24.0f) * shadow;
  float albedo = 0.84f - 0.12f * marble_veins(h.p);
  float fill_light = 0.09f * (0.6f + 0.4f * h.n.y) * ao;
  float rim = 0.25f * std::pow(1.0f - std::max(dot(h.n, -rd), 0.0f), 3.0f) * ao;
  return {true, albedo * (1.1f * diffuse + fill_light) + 0.22f * specular + rim * 0.5f, h.n, ao,
          -rd};
}

Image make_freud() {
  Image im = make_image(kFrameW, kFrameH);
  fill(im, [&](float u, float v) {
    float lum = freud_sample(u, v).light;
    Vec3 c = sepia(std::pow(lum, 0.85f)) * vignette(u, v, 0.55f);
    return film_grain(c, u, v, 301u, 0.04f);
  });
  return im;
}

// ---- the kiss ----------------------------------------------------------------------------

namespace {

const HeadShape kHim{1.1f, 1.12f, 1.25f, false, false, 0.03f};
const HeadShape kHer{0.86f, 0.88f, 0.75f, false, true, 0.0f};

// Head-local coordinates of a world point for a head at `centre` turned by yaw and nodded
// by pitch (positive pitch lifts the chin).
Vec3 to_head(Vec3 p, Vec3 centre, float yaw, float pitch) {
  return rot_x(rot_y(p - centre, yaw), pitch);
}

struct Pose {
  Vec3 centre;
  float yaw, pitch;
};
// He stands a little higher and further back and bows; she lifts her chin: the noses pass
// each other and the lips are a breath apart.
const Pose kHimPose{{-1.0f, 0.14f, -0.1f}, -kPi / 2.0f + 0.3f, -0.08f};
const Pose kHerPose{{0.97f, -0.1f, 0.0f}, kPi / 2.0f - 0.25f, 0.16f};

Vec3 to_head(Vec3 p, const Pose &pose) {
  return to_head(p, pose.centre, pose.yaw, pose.pitch);
}

// A head with the slope of the shoulders under it, in head space. The eyes are closed: a
// lid fills each socket, which in profile would otherwise read as an empty hole.
float figure_distance(Vec3 p, const HeadShape &shape, bool detail) {
  float d = head_distance(p, shape, detail);
  Vec3 q{std::fabs(p.x), p.y, p.z};
  d = smin(d, sd_ellipsoid(q - Vec3{0.25f, 0.07f, 0.6f}, {0.135f, 0.1f, 0.085f}), 0.04f);
  float shoulders = sd_ellipsoid(p - Vec3{0, -2.35f, -0.3f}, {1.3f, 0.55f, 0.65f});
  return smin(d, shoulders, 0.45f);
}
float his_distance(Vec3 p, bool detail) {
  return figure_distance(to_head(p, kHimPose), kHim, detail);
}
float her_distance(Vec3 p, bool detail) {
  return figure_distance(to_head(p, kHerPose), kHer, detail);
}
float kiss_distance(Vec3 p, bool detail) {
  return std::min(his_distance(p, detail), her_distance(p, detail));
}

} // namespace

Image make_kiss() {
  Image im = make_image(kFrameW, kFrameH);
  Camera cam = make_camera({0.0f, -0.25f, 5.6f}, {0.0f, -0.2f, 0.0f}, 38.0f, 4.0f / 3.0f);
  // A warm lamp above, in front and between them lights both faces from their sides; a
  // weaker light from behind draws their outlines against the dark.
  const Vec3 lamp{0.5f, 1.3f, 2.3f};
  const Vec3 back = normalize({0.0f, 0.5f, -0.85f});
  auto sdf = [](Vec3 p) { return kiss_distance(p, true); };
  auto coarse = [](Vec3 p) { return kiss_distance(p, false); };
  auto shade = [&](float u, float v) {
    Vec3 rd = camera_ray(cam, u, v);
    // Dark, warm ground, a little lighter low behind him and behind her, never between them.
    float gx = u - 0.5f, gy = v - 0.75f;
    float side =
        std::exp(-((std::fabs(gx) - 0.42f) * (std::fabs(gx) - 0.42f) * 8.0f + gy * gy * 4.0f));
    Vec3 background = Vec3{0.05f, 0.022f, 0.014f} + Vec3{0.16f, 0.07f, 0.03f} * side;
    Hit h = trace_bounded(sdf, cam.eye, rd, {0, -0.3f, 0}, 2.9f);
    Vec3 c = background;
    if (h.found) {
      bool his = his_distance(h.p, false) < her_distance(h.p, false);
      Vec3 local = to_head(h.p, his ? kHimPose : kHerPose);
      HeadPart part = head_part(local, his ? kHim : kHer);
      Vec3 skin = his ? Vec3{0.8f, 0.54f, 0.4f} : Vec3{0.95f, 0.7f, 0.57f};
      Vec3 albedo = part == HeadPart::hair
                        ? (his ? Vec3{0.16f, 0.1f, 0.07f} : Vec3{0.36f, 0.16f, 0.08f})
                    : part == HeadPart::lips ? skin * Vec3{0.98f, 0.66f, 0.62f}
                                             : skin;
      // Skin: fine pores and a mottle of warmth, flushed on the cheeks and the lips.
      Vec3 q{std::fabs(local.x), local.y, local.z};
      bool is_skin = part == HeadPart::skin || part == HeadPart::lips || part == HeadPart::eye;
      if (is_skin) {
        float pores = fbm3(local * 90.0f, 2, his ? 331u : 332u);
        float mottle = fbm3(local * 9.0f, 3, 333u);
        float cheek = std::exp(-length((q - Vec3{0.33f, -0.22f, 0.5f}) * 5.0f));
        albedo = albedo * (0.94f + 0.07f * pores + 0.05f * mottle);
        albedo = mix(albedo, albedo * Vec3{1.05f, 0.78f, 0.72f}, 0.45f * cheek);
        h.n = normalize(h.n + Vec3{pores, fbm3(local * 90.0f + Vec3{7, 3, 1}, 2, 334u), 0} * 0.05f);
      }
      // Open eyes on the lid: an almond of white with the iris looking at the other face, the
      // upper lid's lashes dark along its edge and a thinner line below.
      Vec3 e = q - Vec3{0.25f, 0.07f, 0.6f};
      bool eye_open = false, catch_light = false;
      if (e.z > 0.0f && length(e / Vec3{0.135f, 0.1f, 0.085f}) < 1.12f) {
        float across = clamp01(1.0f - (e.x / 0.12f) * (e.x / 0.12f));
        float open = 0.065f * std::sqrt(across);
        float upper = 0.012f + open, lower = 0.012f - 0.8f * open;
        if (e.y < upper && e.y > lower && across > 0.0f) {
          eye_open = true;
          Vec3 ball = normalize(q - Vec3{0.25f, 0.07f, 0.56f});
          float gaze =
              std::acos(std::clamp(dot(ball, normalize(Vec3{-0.15f, -0.05f, 1.0f})), -1.0f, 1.0f));
          // The white is shaded by the lids and the socket: only its middle is pale.
          albedo = Vec3{0.7f, 0.6f, 0.53f} * (0.45f + 0.55f * across * across);
          // Seen from the side the iris is a wide ellipse: lighter round the pupil, darkening
          // smoothly to its rim (stripes or a stepped ring read as a printed pattern at this
          // size), the pupil and one point of the lamp in it.
          Vec3 iris = his ? Vec3{0.3f, 0.17f, 0.07f} : Vec3{0.26f, 0.3f, 0.18f};
          float in_iris = smoothstep(0.78f, 0.7f, gaze);
          albedo = mix(albedo, iris * (0.5f + 0.5f * smoothstep(0.74f, 0.36f, gaze)), in_iris);
          albedo = mix(albedo, Vec3{0.02f, 0.015f, 0.012f}, smoothstep(0.3f, 0.24f, gaze));
          // The upper lid and its lashes shade the top of the eye.
          albedo = albedo * (0.5f + 0.5f * smoothstep(upper, upper - 0.035f, e.y));
          Vec3 spot = normalize(Vec3{-0.15f, -0.05f, 1.0f} + Vec3{-0.25f, 0.3f, 0.0f});
          catch_light = std::acos(std::clamp(dot(ball, spot), -1.0f, 1.0f)) < 0.09f;
        }
        if (std::fabs(e.y - upper - 0.004f) < 0.012f && across > 0.05f)
          albedo = Vec3{0.06f, 0.035f, 0.025f}, eye_open = true; // lashes
        else if (std::fabs(e.y - lower) < 0.004f && across > 0.2f)
          albedo = albedo * 0.55f;
      }
      // A soft socket round the eye and a crease above the lid give it depth, so the eye sits
      // in the face instead of being painted on.
      if (!eye_open && part != HeadPart::hair) {
        float socket =
            std::exp(-length((e - Vec3{0.0f, 0.01f, -0.01f}) / Vec3{0.2f, 0.13f, 0.12f}) *
                     length((e - Vec3{0.0f, 0.01f, -0.01f}) / Vec3{0.2f, 0.13f, 0.12f}));
        float crease =
            std::exp(-std::pow((e.y - 0.095f + 0.35f * e.x * e.x / 0.02f) / 0.012f, 2.0f)) *
            clamp01(1.0f - std::fabs(e.x) / 0.13f);
        albedo = albedo * (1.0f - 0.28f * socket - 0.3f * crease);
        // A brow over each eye in the hair's colour, thick near the nose and thinning outwards,
        // drawn in short hairs: without it the face reads as a mannequin's.
        float arch = e.y - (0.165f - 0.9f * (e.x - 0.0f) * (e.x - 0.0f));
        float thick = 0.026f * (0.6f + 0.4f * clamp01((0.14f - e.x) / 0.22f));
        float along = smoothstep(-0.16f, -0.12f, e.x) * smoothstep(0.17f, 0.11f, e.x);
        float hairs =
            0.75f + 0.25f * fbm3(local * Vec3{160.0f, 40.0f, 160.0f}, 2, his ? 341u : 342u);
        float brow = along * smoothstep(thick, 0.4f * thick, std::fabs(arch)) * hairs;
        Vec3 brow_colour = his ? Vec3{0.1f, 0.065f, 0.045f} : Vec3{0.24f, 0.11f, 0.06f};
        if (e.z > -0.06f)
          albedo = mix(albedo, brow_colour, 0.9f * clamp01(brow));
      }
      // The lips part along a dark line; the lower lip is fuller and catches more light.
      float parting = (-0.505f - local.y) / 0.012f;
      if (part == HeadPart::lips) {
        albedo = albedo * (local.y < -0.5f ? 1.08f : 0.9f);
        albedo = albedo * (0.35f + 0.65f * clamp01(std::fabs(parting)));
      }
      Vec3 to_lamp = lamp - h.p;
      float lamp_distance = length(to_lamp);
      to_lamp = to_lamp / lamp_distance;
      float ao = ambient_occlusion(coarse, h.p, h.n, 0.25f);
      float sf = soft_shadow(coarse, h.p + h.n * 0.01f, to_lamp, 0.02f, lamp_distance, 8.0f, 32);
      // Wrapped diffuse: skin carries light a little past the terminator.
      float facing = dot(h.n, to_lamp);
      float key = clamp01((facing + 0.15f) / 1.15f) * sf;
      // The lamp is near: its light falls off down the necks and keeps the eye on the faces.
      float falloff = std::min(1.0f, (2.5f * 2.5f) / (lamp_distance * lamp_distance));
      // Light scattered under the skin reddens the edge of the shadow.
      float scatter =
          smoothstep(0.35f, 0.0f, std::fabs(facing)) * (part == HeadPart::hair ? 0.0f : 1.0f);
      float rim = std::pow(1.0f - std::max(dot(h.n, -rd), 0.0f), 3.0f) *
                  clamp01(dot(h.n, back) + 0.6f) * ao;
      Vec3 lamp_light{1.0f, 0.74f, 0.48f}, rim_light{1.0f, 0.7f, 0.45f};
      c = albedo * (lamp_light * (1.45f * key * falloff) + Vec3{0.12f, 0.07f, 0.05f} * ao) +
          albedo * Vec3{0.22f, 0.05f, 0.02f} * (scatter * falloff) + rim_light * (0.35f * rim);
      Vec3 half = normalize(to_lamp - rd);
      float shine = part == HeadPart::lips ? 0.3f : 0.12f;
      c = c + Vec3{1.0f, 0.85f, 0.7f} * (shine * std::pow(std::max(dot(h.n, half), 0.0f), 40.0f) *
                                         sf * (part == HeadPart::hair ? 0.4f : 1.0f));
      // The wet eye catches the lamp in one small point.
      if (eye_open)
        c = c + Vec3{1.0f, 0.92f, 0.8f} * (0.7f * std::pow(std::max(dot(h.n, half), 0.0f), 120.0f));
      if (catch_light)
        c = Vec3{0.95f, 0.9f, 0.82f};
    }
    return c * vignette(u, v, 0.55f);
  };
  // Four rays a pixel: the eyes, lashes and the lips' parting are only a few pixels across on
  // screen, and one ray a pixel draws them as hard steps.
  const float du = 0.25f / kFrameW, dv = 0.25f / kFrameH;
  fill(im, [&](float u, float v) {
    Vec3 c = (shade(u - du, v - dv) + shade(u + du, v - dv) + shade(u - du, v + dv) +
              shade(u + du, v + dv)) *
             0.25f;
    return film_grain(c, u, v, 311u, 0.025f);
  });
  return im;
}

// ---- the skull ---------------------------------------------------------------------------

namespace {

float teeth_row(Vec3 p, Vec3 centre, float radius, float y_half) {
  // Teeth stand on an arc: snap the angle to the nearest tooth and measure a rounded box there.
  Vec3 q = p - centre;
  float angle = std::atan2(q.x, q.z);
  const float step = 0.16f;
  float snapped = std::clamp(std::round(angle / step), -5.0f, 5.0f) * step;
  Vec3 local = rot_y(q, -snapped) - Vec3{0, 0, radius};
  float half_width = 0.025f - 0.003f * std::fabs(snapped);
  return sd_box(local, {half_width, y_half, 0.03f}, 0.012f);
}

float skull_distance(Vec3 p) {
  Vec3 q{std::fabs(p.x), p.y, p.z};
  float d = sd_ellipsoid(p - Vec3{0, 0.28f, -0.15f}, {0.7f, 0.72f, 0.88f});            // vault
  d = smin(d, sd_ellipsoid(p - Vec3{0, -0.15f, 0.32f}, {0.55f, 0.5f, 0.45f}), 0.2f);   // face
  d = smin(d, sd_capsule(q, {0.0f, 0.12f, 0.7f}, {0.36f, 0.12f, 0.6f}, 0.07f), 0.08f); // brow
  d = smin(d, sd_sphere(q - Vec3{0.4f, -0.22f, 0.46f}, 0.12f), 0.1f);                  // cheekbones
  d = smin(d, sd_capsule(q, {0.45f, -0.2f, 0.42f}, {0.64f, -0.15f, 0.0f}, 0.06f), 0.08f); // arches
  d = smax(d, -sd_sphere(q - Vec3{0.78f, 0.05f, 0.2f}, 0.2f), 0.1f);                      // temples
  d = smax(d, -sd_ellipsoid(q - Vec3{0.24f, -0.02f, 0.7f}, {0.165f, 0.155f, 0.38f}),
           0.03f); // orbits
  // Nasal opening, narrow above and wide below.
  float nasal = std::min(sd_ellipsoid(p - Vec3{0, -0.28f, 0.78f}, {0.065f, 0.12f, 0.3f}),
                         sd_ellipsoid(p - Vec3{0, -0.36f, 0.76f}, {0.1f, 0.07f, 0.3f}));
  d = smax(d, -nasal, 0.025f);
  d = smin(d, sd_ellipsoid(p - Vec3{0, -0.5f, 0.5f}, {0.3f, 0.16f, 0.26f}), 0.08f); // upper jaw
  d = smax(d, -(p.y + 0.58f), 0.03f); // the upper jaw ends above the teeth
  d = std::min(d, teeth_row(p, {0, -0.64f, 0.34f}, 0.32f, 0.065f));
  // Lower jaw, a little open: chin, body and the rising branches.
  float jaw = sd_ellipsoid(p - Vec3{0, -0.98f, 0.5f}, {0.24f, 0.12f, 0.14f});
  jaw = smin(jaw, sd_capsule(q, {0.14f, -0.95f, 0.5f}, {0.43f, -0.88f, 0.06f}, 0.08f), 0.08f);
  jaw = smin(jaw, sd_capsule(q, {0.43f, -0.88f, 0.06f}, {0.46f, -0.42f, -0.12f}, 0.07f), 0.06f);
  jaw = smax(jaw, p.y + 0.82f - 0.5f * std::max(0.0f, 0.3f - p.z), 0.02f);
  jaw = std::min(jaw, teeth_row(p, {0, -0.79f, 0.33f}, 0.29f, 0.055f));
  return std::min(d, jaw);
}

// The skull is laid over the bust: it is seen through the bust's camera and placed and sized so
// that its orbits sit on the bust's eyes, its nose opening on the nose and its teeth on the mouth.
const Vec3 kSkullOffset{0.0f, 0.09f, -0.02f};
const float kSkullScale = 1.04f;
float placed_skull_distance(Vec3 p) {
  return skull_distance((p - kSkullOffset) / kSkullScale) * kSkullScale;
}

} // namespace

Image make_cranium() {
  Image im = make_image(kFrameW, kFrameH);
  Camera cam = make_camera({2.3f, -0.1f, 5.4f}, {0.05f, -0.55f, 0.0f}, 42.0f, 4.0f / 3.0f);
  Vec3 key = normalize({-0.5f, 0.7f, 0.6f});
  fill(im, [&](float u, float v) {
    Vec3 rd = camera_ray(cam, u, v);
    Hit h = trace_bounded(placed_skull_distance, cam.eye, rd,
                          kSkullOffset + Vec3{0, -0.1f, 0.05f} * kSkullScale, 1.5f * kSkullScale);
    if (!h.found)
      return Vec3{0, 0, 0}; // black is where the frame stays as it is
    float ao = ambient_occlusion(placed_skull_distance, h.p, h.n, 0.3f);
    float sh = soft_shadow(placed_skull_distance, h.p + h.n * 0.01f, key, 0.02f, 4.0f, 10.0f, 40);
    float diffuse = clamp01((dot(h.n, key) + 0.15f) / 1.15f) * sh;
    // Deep in the orbits and the nose the light does not reach.
    // Measured as how far behind the face a point lies within each opening's outline.
    Vec3 s = (h.p - kSkullOffset) / kSkullScale;
    Vec3 q{std::fabs(s.x), s.y, s.z};
    float ox = (q.x - 0.24f) / 0.165f, oy = (q.y + 0.02f) / 0.155f;
    float orbit = smoothstep(1.1f, 0.6f, ox * ox + oy * oy) * smoothstep(0.66f, 0.45f, s.z);
    float nx = q.x / 0.1f, ny = (s.y + 0.32f) / 0.14f;
    float nose = smoothstep(1.1f, 0.6f, nx * nx + ny * ny) * smoothstep(0.8f, 0.6f, s.z);
    float cavity = 1.0f - 0.85f * std::max(orbit, nose);
    float porous = 0.92f + 0.08f * fbm3(s * 20.0f, 2, 9u);
    // The picture darkens the frame by its own colour (frame times one minus it): a bone that is
    // a little cool here takes more blue than red away, so the shadow it casts stays warm sepia.
    Vec3 bone = Vec3{0.8f, 0.86f, 0.96f} * porous;
    float specular = std::pow(std::max(dot(h.n, normalize(key - rd)), 0.0f), 20.0f) * sh;
    return bone * ((0.85f * diffuse + 0.25f) * ao * cavity) +
           Vec3{0.9f, 0.95f, 1.0f} * (0.12f * specular * cavity);
  });
  return im;
}
