// Signed-distance heads: the modelled human head shared by the portraits and the face relief.
#include "heads.h"

#include "noise.h"
#include "raymarch.h"

namespace {

Vec3 mirror_x(Vec3 p) {
  return {std::fabs(p.x), p.y, p.z};
}

float face_distance(Vec3 p, const HeadShape &s) {
  Vec3 q = mirror_x(p);
  float d = sd_ellipsoid(p - Vec3{0, 0.25f, -0.1f}, {0.72f, 0.82f, 0.88f}); // vault
  d = smin(d, sd_ellipsoid(p - Vec3{0, -0.22f, 0.15f}, {0.56f * s.jaw_width, 0.66f, 0.6f}), 0.25f);
  d = smin(d, sd_ellipsoid(p - Vec3{0, -0.74f, 0.36f}, {0.27f * s.jaw_width, 0.2f, 0.24f}),
           0.18f);                                                     // chin
  d = smin(d, sd_sphere(q - Vec3{0.36f, -0.1f, 0.45f}, 0.17f), 0.16f); // cheekbones
  d = smin(d, sd_capsule(q, {0.0f, 0.24f, 0.6f}, {0.33f, 0.24f, 0.55f}, 0.09f * s.brow), 0.12f);
  d = smax(d, -sd_sphere(q - Vec3{0.25f, 0.08f, 0.74f}, 0.15f), 0.08f); // sockets
  // Eyeballs half hidden under heavy lids, as a carver shapes them.
  float eye = sd_sphere(q - Vec3{0.25f, 0.07f, 0.56f}, 0.12f);
  float lids = sd_ellipsoid(q - Vec3{0.25f, 0.125f, 0.585f}, {0.15f, 0.075f, 0.105f});
  lids = std::min(lids, sd_ellipsoid(q - Vec3{0.25f, 0.0f, 0.58f}, {0.14f, 0.045f, 0.095f}));
  d = std::min(d, smin(eye, lids, 0.015f));
  // Nose: ridge, tip and wings.
  float n = s.nose_size;
  float nose = sd_capsule(p, {0, 0.16f, 0.74f}, {0, -0.24f, 0.74f + 0.2f * n}, 0.055f * n);
  nose = smin(nose, sd_sphere(p - Vec3{0, -0.26f, 0.86f + 0.08f * (n - 1.0f)}, 0.08f * n), 0.06f);
  nose = smin(nose, sd_sphere(q - Vec3{0.08f, -0.3f, 0.8f}, 0.06f), 0.05f);
  d = smin(d, nose, 0.06f);
  // Lips, parted by a thin cut.
  float lips = sd_capsule(q, {0, -0.45f, 0.79f}, {0.16f, -0.47f, 0.72f}, 0.055f);
  lips = smin(lips, sd_capsule(q, {0, -0.56f, 0.76f}, {0.13f, -0.54f, 0.71f}, 0.058f), 0.03f);
  d = smin(d, lips, 0.05f);
  d = smax(d, -sd_box(p - Vec3{0, -0.505f, 0.86f}, {0.17f, 0.008f, 0.12f}, 0.0f), 0.02f);
  // Ears leaning back, with a bowl pressed into their outer side.
  Vec3 e = rot_x(q - Vec3{0.71f, -0.02f, -0.05f}, 0.25f);
  float ear = sd_ellipsoid(e, {0.08f, 0.21f, 0.13f});
  ear = smax(ear, -sd_ellipsoid(e - Vec3{0.07f, -0.01f, 0.01f}, {0.05f, 0.14f, 0.08f}), 0.02f);
  d = smin(d, ear, 0.05f);
  d = smin(d, sd_capsule(p, {0, -0.6f, -0.15f}, {0, -3.0f, -0.25f}, 0.36f), 0.2f); // neck
  return d;
}

float hair_distance(Vec3 p, const HeadShape &s, bool detail) {
  float cap = sd_ellipsoid(p - Vec3{0, 0.32f, -0.14f}, {0.77f, 0.83f, 0.9f});
  // Only the top and the back carry hair: cut the cap away in front of the hairline.
  cap = smax(cap, p.z - 0.45f + 0.9f * std::max(0.0f, 0.35f - p.y), 0.08f);
  // Above the ears at the sides, lower towards the nape.
  cap = smax(cap, -(p.y - 0.18f + 0.9f * std::max(0.0f, -p.z)), 0.08f);
  if (s.hair_bun)
    cap = smin(cap, sd_sphere(p - Vec3{0, 0.35f, -1.02f}, 0.33f), 0.15f);
  if (detail && cap < 0.15f) {
    if (s.curls > 0.0f)
      cap += s.curls * fbm3(p * 9.0f, 3, 5u);
    else // strands fan back towards the bun: grooves by the angle about the head's long axis
      cap += 0.008f * std::sin(36.0f * std::atan2(p.y - 0.35f, p.x) + 2.0f * fbm3(p * 3.0f, 2, 6u));
  }
  return cap;
}

float beard_distance(Vec3 p, bool detail) {
  Vec3 q = mirror_x(p);
  float b = sd_ellipsoid(p - Vec3{0, -0.78f, 0.33f}, {0.55f, 0.5f, 0.44f});
  b = smax(b, -(p.z + 0.1f), 0.1f);              // leaves the neck's back bare
  b = smax(b, p.y + 0.42f - 0.25f * q.x, 0.08f); // upper edge along the cheeks
  float moustache = sd_capsule(q, {0, -0.4f, 0.82f}, {0.24f, -0.5f, 0.72f}, 0.055f);
  b = smin(b, moustache, 0.04f);
  if (detail && b < 0.15f)
    b += 0.045f * fbm3(p * Vec3{11.0f, 6.0f, 11.0f}, 3, 7u);
  return b;
}

} // namespace

float head_distance(Vec3 p, const HeadShape &shape, bool detail) {
  // Far from the head a bounding sphere and the neck give a safe lower bound; the ray marcher
  // spends most of its steps out there. The 0.05 covers the neck's blend into the jaw; the
  // margin of 0.5 keeps the bound out of any blend a caller makes with a radius below 0.45.
  float bound = sd_sphere(p - Vec3{0, 0.1f, -0.1f}, shape.beard ? 1.5f : 1.35f);
  float neck = sd_capsule(p, {0, -0.6f, -0.15f}, {0, -3.0f, -0.25f}, 0.36f);
  if (bound > 0.5f && neck > 0.5f)
    return std::min(bound, neck) - 0.05f;
  float d = std::min(face_distance(p, shape), hair_distance(p, shape, detail));
  if (shape.beard)
    d = smin(d, beard_distance(p, detail), 0.04f);
  return d;
}

HeadPart head_part(Vec3 p, const HeadShape &shape) {
  Vec3 q = mirror_x(p);
  if (shape.beard && beard_distance(p, false) < 0.03f)
    return HeadPart::beard;
  if (hair_distance(p, shape, false) < 0.03f)
    return HeadPart::hair;
  if (length(q - Vec3{0.25f, 0.07f, 0.56f}) < 0.125f)
    return HeadPart::eye;
  if (q.x < 0.18f && p.y < -0.4f && p.y > -0.62f && p.z > 0.66f)
    return HeadPart::lips;
  return HeadPart::skin;
}
