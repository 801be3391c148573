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

// The two heads are modelled for this picture alone, in pure profile: the outline against the
// dark carries forehead, brow, nose, philtrum, lips, chin and jaw, so the face is built round a
// drawn profile curve rather than from round shapes. Head space as for the bust: y up, the face
// looks along +z, the eyes near y = 0.07.
struct Knot {
  float y, z;
};

// Height z(y) through the knots (ascending y): cubic Hermite with centred slopes, flat ends.
template <size_t N> float profile_z(const Knot (&k)[N], float y) {
  if (y <= k[0].y)
    return k[0].z;
  if (y >= k[N - 1].y)
    return k[N - 1].z;
  size_t i = 0;
  while (k[i + 1].y < y)
    ++i;
  auto slope = [&](size_t j) {
    size_t a = j == 0 ? 0 : j - 1, b = j + 1 < N ? j + 1 : N - 1;
    return (k[b].z - k[a].z) / (k[b].y - k[a].y);
  };
  float h = k[i + 1].y - k[i].y, t = (y - k[i].y) / h;
  float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * k[i].z + (t3 - 2 * t2 + t) * h * slope(i) +
         (-2 * t3 + 3 * t2) * k[i + 1].z + (t3 - t2) * h * slope(i + 1);
}

// The midline of the face from under the chin to the crown: chin, the fold under the lower lip,
// the lips meeting, the philtrum, the brow ridge over the dip at the root of the nose.
const Knot kFaceLine[] = {{-1.1f, 0.05f},   {-0.98f, 0.36f},   {-0.92f, 0.62f},   {-0.86f, 0.75f},
                          {-0.78f, 0.805f}, {-0.7f, 0.79f},    {-0.645f, 0.755f}, {-0.6f, 0.79f},
                          {-0.555f, 0.83f}, {-0.507f, 0.807f}, {-0.465f, 0.85f},  {-0.425f, 0.842f},
                          {-0.36f, 0.812f}, {-0.31f, 0.79f},   {-0.2f, 0.765f},   {0.0f, 0.725f},
                          {0.12f, 0.705f},  {0.22f, 0.745f},   {0.3f, 0.765f},    {0.42f, 0.748f},
                          {0.6f, 0.64f},    {0.8f, 0.3f},      {1.0f, -0.2f}};
// The same line without the lips and the folds round them: the cheeks and the jaw follow this
// away from the midline, so the lips do not run on across the face as ridges.
const Knot kFaceMass[] = {{-1.1f, 0.05f}, {-0.98f, 0.36f}, {-0.92f, 0.62f}, {-0.86f, 0.74f},
                          {-0.7f, 0.77f}, {-0.5f, 0.78f},  {-0.31f, 0.77f}, {-0.2f, 0.755f},
                          {0.0f, 0.725f}, {0.12f, 0.705f}, {0.22f, 0.735f}, {0.42f, 0.74f},
                          {0.6f, 0.64f},  {0.8f, 0.3f},    {1.0f, -0.2f}};
// The nose ridge from its root to the tip and back under it to the lip.
const Knot kNoseLine[] = {{-0.335f, 0.55f}, {-0.3f, 0.8f},   {-0.262f, 0.915f},
                          {-0.218f, 0.95f}, {-0.16f, 0.93f}, {-0.06f, 0.858f},
                          {0.04f, 0.79f},   {0.13f, 0.712f}, {0.21f, 0.6f}};

struct Face {
  float nose;     // how far the nose stands out of the face
  float chin;     // forward shift of the chin
  float lips;     // forward shift and fullness of the lips
  float jaw;      // width of the jaw
  bool long_hair; // hair drawn back into a knot, or cut short
  uint32_t seed;
};
const Face kHimFace{1.08f, 0.02f, 0.0f, 1.08f, false, 351u};
const Face kHerFace{0.9f, -0.03f, 0.012f, 0.9f, true, 352u};

// Front of the face at (x, y): the midline profile falling away sideways, the nose as a
// narrower ridge rising out of it.
float face_front(float x, float y, const Face &f) {
  float chin = f.chin * smoothstep(-0.62f, -0.8f, y);
  float lips = f.lips * std::exp(-(y + 0.51f) * (y + 0.51f) / 0.004f);
  float mass = profile_z(kFaceMass, y);
  float base = mass + (profile_z(kFaceLine, y) - mass + lips) * std::exp(-x * x / 0.02f) + chin;
  float across = (1.9f + 1.9f * smoothstep(0.1f, -0.45f, y)) / (f.jaw * f.jaw);
  base -= across * x * x;
  float ridge = y > -0.34f && y < 0.22f ? profile_z(kNoseLine, y) : -1.0f;
  ridge =
      0.7f + (ridge - 0.7f) * f.nose - 1.7f * (std::sqrt(x * x + 0.0009f) - 0.03f) - 4.0f * x * x;
  return smax(base, ridge, 0.09f);
}

float face_distance_kiss(Vec3 p, const Face &f) {
  const float h = 0.002f;
  float z0 = face_front(p.x, p.y, f);
  float gx = (face_front(p.x + h, p.y, f) - face_front(p.x - h, p.y, f)) / (2 * h);
  float gy = (face_front(p.x, p.y + h, f) - face_front(p.x, p.y - h, f)) / (2 * h);
  float d = (p.z - z0) / std::sqrt(1.0f + gx * gx + gy * gy);
  d = smax(d, sd_ellipsoid(p - Vec3{0, -0.2f, 0.2f}, {0.6f * f.jaw, 0.98f, 1.02f}), 0.22f);
  // The jaw line rises from the chin back to the angle of the jaw under the ear, and the jaw's
  // back edge climbs from there to the ear.
  d = smax(d, -(p.y + 0.88f - 0.5f * std::max(0.0f, 0.72f - p.z)), 0.1f);
  return smax(d, -(p.z + 0.08f), 0.12f);
}

// The eye under its lids, as a smooth swelling of the face; the opening is painted on it.
Vec3 eye_centre() {
  return {0.27f, 0.07f, 0.56f};
}

float hair_distance_kiss(Vec3 p, const Face &f, bool detail) {
  float cap = f.long_hair ? sd_ellipsoid(p - Vec3{0, 0.35f, -0.08f}, {0.8f, 0.86f, 0.93f})
                          : sd_ellipsoid(p - Vec3{0, 0.37f, -0.09f}, {0.77f, 0.84f, 0.9f});
  cap = smin(cap, sd_ellipsoid(p - Vec3{0, 0.0f, -0.33f}, {0.64f, 0.5f, 0.58f}), 0.1f); // nape
  // The hairline wanders a little; towards it the hair thins into the scalp, so it ends in a
  // soft edge on the skin instead of a ledge.
  float wander =
      0.035f * fbm3(p * 3.0f, 2, f.seed + 11u) + 0.018f * fbm3(p * 11.0f, 2, f.seed + 12u);
  // Her hair sweeps back from further forward over the temples, framing her face.
  float hairline =
      p.z - std::max(0.52f + 1.5f * (p.y - 0.45f), f.long_hair ? 0.27f : 0.1f) + wander;
  cap = smax(cap, hairline, 0.1f);
  cap += 0.05f * smoothstep(-0.1f, 0.0f, hairline);
  float side = f.long_hair ? 0.0f : 0.17f; // her hair covers the top of the ear
  // Behind the ear the hair comes down over the back of the head to the nape.
  float temple =
      -(p.y - side + 0.9f * std::max(0.0f, -p.z - 0.1f) + 0.9f * std::max(0.0f, -p.z - 0.35f)) +
      wander;
  cap = smax(cap, temple, 0.1f);
  cap += 0.06f * smoothstep(-0.18f, 0.0f, temple);
  if (f.long_hair)
    cap = smin(cap, sd_ellipsoid(p - Vec3{0, 0.28f, -1.0f}, {0.3f, 0.3f, 0.26f}), 0.16f); // knot
  if (f.long_hair) { // a loose tail falls from the knot down her back
    float along = clamp01((0.15f - p.y) / 1.6f);
    float tail = sd_capsule(p, {0, 0.15f, -1.0f}, {0, -1.45f, -0.32f}, 0.05f) -
                 (0.17f - 0.07f * along + 0.03f * std::sin(5.0f * p.y));
    cap = smin(cap, tail, 0.14f);
  }
  if (detail && cap < 0.14f) {
    // Locks combed back: relief drawn out along the strands, a few texels across.
    Vec3 s = f.long_hair ? p * Vec3{11.0f, 11.0f, 2.5f} : p * Vec3{9.0f, 9.0f, 4.0f};
    cap += (f.long_hair ? 0.012f : 0.016f) * fbm3(s, 3, f.seed + 5u);
    // Broader locks away from the hairline break the outline against the dark.
    float away = smoothstep(-0.1f, -0.4f, hairline);
    cap -= away * 0.03f * (0.6f + 0.5f * fbm3(p * Vec3{4.5f, 4.5f, 1.8f}, 2, f.seed + 17u));
  }
  return cap;
}

float head_distance_kiss(Vec3 p, const Face &f, bool detail) {
  float bound = sd_sphere(p - Vec3{0, 0.05f, -0.1f}, 1.45f);
  // The neck thickens towards its root, where it spreads into the shoulders.
  float neck = sd_capsule(p, {0, -0.5f, -0.07f}, {0, -2.6f, -0.4f}, 0.43f) -
               0.12f * smoothstep(-0.95f, -1.5f, p.y);
  float shoulders = sd_ellipsoid(p - Vec3{0, -1.88f, -0.3f}, {1.45f, 0.5f, 0.7f});
  if (bound > 0.5f && neck > 0.5f)
    return std::min(std::min(bound, neck) - 0.05f, shoulders);
  Vec3 q{std::fabs(p.x), p.y, p.z};
  float d = sd_ellipsoid(p - Vec3{0, 0.3f, -0.12f}, {0.7f, 0.8f, 0.87f}); // skull
  d = smin(d, face_distance_kiss(p, f), 0.22f);
  d = smin(d, sd_ellipsoid(q - Vec3{0.37f, -0.08f, 0.4f}, {0.13f, 0.09f, 0.16f}),
           0.2f); // cheekbones
  // The brow ridge over the eye, so the eye sits in under it.
  d = smin(d, sd_capsule(q, {0.04f, 0.19f, 0.73f}, {0.33f, 0.2f, 0.58f}, 0.045f), 0.1f);
  d = smin(d, sd_ellipsoid(q - eye_centre(), {0.12f, 0.085f, 0.085f}), 0.04f);
  // The temple dips behind the brow, and the cheek hollows a little under the cheekbone.
  d = smax(d, -sd_sphere(q - Vec3{0.86f, 0.2f, 0.3f}, 0.24f), 0.12f);
  d = smax(d, -sd_sphere(q - Vec3{0.62f, -0.42f, 0.3f}, 0.145f), 0.14f);
  // The wing of the nose, and the corner of the mouth pressed in.
  float wing = sd_ellipsoid(q - Vec3{0.07f, -0.27f, 0.77f}, Vec3{0.045f, 0.035f, 0.05f} * f.nose);
  d = smin(d, wing, 0.035f);
  d = smax(d, -sd_sphere(q - Vec3{0.205f, -0.515f, 0.71f}, 0.025f), 0.03f);
  // The soft fold from the nose's wing down past the corner of the mouth.
  d = smax(d, -sd_capsule(q, {0.12f, -0.29f, 0.755f}, {0.235f, -0.56f, 0.665f}, 0.006f), 0.045f);
  // The ear behind the jaw's branch, half-way back along the head, from the brow's height down
  // to the nose's base.
  Vec3 e = rot_x(q - Vec3{0.6f, -0.06f, -0.21f}, 0.25f);
  float ear = sd_ellipsoid(e, {0.08f, 0.225f, 0.13f});
  ear = smax(ear, -sd_ellipsoid(e - Vec3{0.095f, -0.01f, 0.01f}, {0.05f, 0.13f, 0.075f}), 0.03f);
  d = smin(d, ear, 0.04f);
  d = smin(d, neck, 0.14f);
  d = smin(d, shoulders, 0.4f);
  // Blended, not laid on: where the hair meets the scalp there is no crease to fill with shadow.
  d = smin(d, hair_distance_kiss(p, f, detail), 0.04f);
  return d;
}

struct Pose {
  Vec3 centre;
  float yaw, pitch, scale;
};
// He stands a little higher and bows; she lifts her chin: his nose passes over hers and the
// lips are a breath apart. Both turn a little towards the camera.
const Pose kHimPose{{-0.9f, 0.2f, 0.0f}, -kPi / 2.0f + 0.05f, -0.14f, 1.0f};
const Pose kHerPose{{0.87f, -0.12f, 0.0f}, kPi / 2.0f - 0.05f, 0.3f, 0.93f};

Vec3 to_head(Vec3 p, const Pose &pose) {
  return rot_x(rot_y(p - pose.centre, pose.yaw), pose.pitch) / pose.scale;
}
float his_distance(Vec3 p, bool detail) {
  return head_distance_kiss(to_head(p, kHimPose), kHimFace, detail) * kHimPose.scale;
}
float her_distance(Vec3 p, bool detail) {
  return head_distance_kiss(to_head(p, kHerPose), kHerFace, detail) * kHerPose.scale;
}
float kiss_distance(Vec3 p, bool detail) {
  return std::min(his_distance(p, detail), her_distance(p, detail));
}

enum class KissPart { skin, lips, hair, cloth };

// Where the collar of the dark clothes crosses the neck: low in front, higher at the nape.
float collar_y(Vec3 local) {
  return -1.42f + 0.22f * clamp01((0.25f - local.z) / 0.8f);
}

KissPart kiss_part(Vec3 local, const Face &f) {
  Vec3 q{std::fabs(local.x), local.y, local.z};
  if (hair_distance_kiss(local, f, true) < 0.03f)
    return KissPart::hair;
  if (local.y < collar_y(local))
    return KissPart::cloth;
  float top = -0.432f - 1.6f * q.x * q.x, bottom = -0.6f + 1.9f * q.x * q.x;
  if (q.x < 0.24f && local.y < top + 0.03f && local.y > bottom - 0.03f && local.z > 0.55f)
    return KissPart::lips;
  return KissPart::skin;
}

// Dark warm ground laid on in broad soft strokes, a little lighter low behind each head.
Vec3 kiss_ground(float u, float v) {
  float stroke = fbm(u * 3.0f + 0.6f * v, v * 7.0f, 4, 0.55f, 361u);
  float gx = u - 0.5f, gy = v - 0.72f;
  float side =
      std::exp(-((std::fabs(gx) - 0.42f) * (std::fabs(gx) - 0.42f) * 7.0f + gy * gy * 3.5f));
  // The lamp between them warms the dark behind their lips, so the profiles and the space
  // between the lips stand against a glow.
  float lamp = std::exp(-((u - 0.5f) * (u - 0.5f) * 16.0f + (v - 0.52f) * (v - 0.52f) * 7.0f));
  return Vec3{0.05f, 0.024f, 0.015f} * (0.85f + 0.3f * stroke) +
         Vec3{0.14f, 0.065f, 0.03f} * side * (0.8f + 0.4f * stroke) +
         Vec3{0.17f, 0.09f, 0.045f} * lamp * (0.9f + 0.2f * stroke);
}

} // namespace

Image make_kiss() {
  Image im = make_image(kFrameW, kFrameH);
  Camera cam = make_camera({0.0f, -0.15f, 5.3f}, {0.0f, -0.15f, 0.0f}, 38.0f, 4.0f / 3.0f);
  // A warm lamp between them, a little in front of their lips, lights both faces and falls
  // off towards the backs of the heads; a cool light high behind each head draws a rim along
  // the hair and the nape against the dark.
  const Vec3 lamp{0.0f, 0.12f, 0.8f};
  auto sdf = [](Vec3 p) { return kiss_distance(p, true); };
  auto coarse = [](Vec3 p) { return kiss_distance(p, false); };
  auto shade = [&](float u, float v) {
    Vec3 rd = camera_ray(cam, u, v);
    Hit h = trace_bounded(sdf, cam.eye, rd, {0, -0.3f, 0}, 3.0f);
    if (!h.found)
      return kiss_ground(u, v);
    bool his = his_distance(h.p, false) < her_distance(h.p, false);
    const Face &face = his ? kHimFace : kHerFace;
    Vec3 local = to_head(h.p, his ? kHimPose : kHerPose);
    Vec3 q{std::fabs(local.x), local.y, local.z};
    KissPart part = kiss_part(local, face);
    Vec3 e = q - eye_centre();

    Vec3 skin = his ? Vec3{0.78f, 0.56f, 0.43f} : Vec3{0.9f, 0.69f, 0.56f};
    // Gentle, broad variation: warmer on the cheeks, the nose, the ears and the chin, a little
    // cooler and darker where his beard is shaved.
    float mottle = fbm3(local * 5.0f, 3, face.seed);
    float flush = 0.6f * std::exp(-length((q - Vec3{0.33f, -0.22f, 0.52f}) * 4.0f)) +
                  0.7f * std::exp(-length((q - Vec3{0.0f, -0.22f, 0.92f}) * 9.0f)) +
                  0.5f * smoothstep(0.45f, 0.62f, q.x) * smoothstep(-0.3f, -0.1f, local.y) *
                      smoothstep(0.3f, 0.1f, local.y);
    // Skin is never one smooth tone: a soft blotching some eight texels across over the broad
    // mottle, too coarse to crawl when the picture is scaled.
    float blotch = fbm3(local * 20.0f, 2, face.seed + 21u);
    Vec3 albedo = skin * (0.95f + 0.07f * mottle + 0.045f * blotch);
    albedo = mix(albedo, albedo * Vec3{1.03f, 0.9f, 0.88f}, 0.25f * clamp01(blotch + 0.3f));
    albedo = mix(albedo, albedo * Vec3{1.04f, 0.8f, 0.74f}, 0.5f * clamp01(flush));
    if (his) {
      float beard =
          smoothstep(-0.35f, -0.5f, local.y) * smoothstep(0.55f, 0.2f, local.z - 0.3f * 0);
      beard =
          std::max(beard, smoothstep(-0.42f, -0.36f, -local.y) * smoothstep(0.6f, 0.7f, local.z) *
                              smoothstep(-0.31f, -0.36f, local.y));
      albedo = mix(albedo, albedo * Vec3{0.8f, 0.78f, 0.78f}, 0.5f * clamp01(beard));
    }
    // How much the skin shines: little on the cheeks, more on the nose's tip and bridge, the
    // brow and the lower lip.
    float oil = 0.25f + 0.9f * std::exp(-length((local - Vec3{0.0f, -0.2f, 0.93f}) * 9.0f)) +
                0.3f * std::exp(-length((local - Vec3{0.0f, 0.3f, 0.74f}) * 4.0f));
    if (part == KissPart::lips) {
      // The red of the lips fades softly into the skin at its border and towards the corners.
      float top = -0.432f - 1.6f * q.x * q.x, bottom = -0.6f + 1.9f * q.x * q.x;
      float red = smoothstep(top + 0.006f, top - 0.01f, local.y) *
                  smoothstep(bottom - 0.008f, bottom + 0.02f, local.y) *
                  smoothstep(0.21f, 0.12f, q.x);
      albedo = mix(albedo, skin * (his ? Vec3{0.78f, 0.42f, 0.4f} : Vec3{0.82f, 0.4f, 0.41f}),
                   0.85f * red);
      float lower = smoothstep(-0.5f, -0.52f, local.y) * red;
      oil = 0.5f + 0.4f * red + 1.2f * lower;
      // The lips meet along a soft dark line that deepens into the corners.
      float line = std::exp(-std::pow((local.y + 0.507f + 0.15f * q.x * q.x) / 0.008f, 2.0f));
      albedo = albedo * (1.0f - 0.85f * line * smoothstep(0.2f, 0.14f, q.x));
    }
    // The brow in the hair's colour, thick near the nose and thinning outwards.
    Vec3 hair_colour = his ? Vec3{0.2f, 0.12f, 0.07f} : Vec3{0.42f, 0.19f, 0.08f};
    if (part == KissPart::skin) {
      float near_hair = hair_distance_kiss(local, face, true);
      float wisps = smoothstep(0.07f, 0.03f, near_hair) *
                    (0.6f + 0.4f * fbm3(local * Vec3{30.0f, 30.0f, 6.0f}, 2, face.seed + 13));
      albedo = mix(albedo, hair_colour * 1.4f, 0.45f * clamp01(wisps));
      float arch = e.y - (0.13f - 0.9f * e.x * e.x);
      float thick = 0.032f * (0.55f + 0.45f * clamp01((0.14f - e.x) / 0.22f));
      float along = smoothstep(-0.16f, -0.12f, e.x) * smoothstep(0.17f, 0.11f, e.x);
      float hairs = 0.8f + 0.2f * fbm3(local * Vec3{120.0f, 30.0f, 120.0f}, 2, face.seed + 3);
      float brow = along * smoothstep(thick, 0.35f * thick, std::fabs(arch)) * hairs;
      if (e.z > -0.08f)
        albedo = mix(albedo, hair_colour * 1.05f, 0.8f * clamp01(brow));
      Vec3 n = (q - Vec3{0.045f, -0.295f, 0.83f}) / Vec3{0.03f, 0.012f, 0.035f};
      albedo = albedo * (1.0f - 0.6f * std::exp(-dot(n, n)));
    }
    // Strands as streaks drawn out along their run (back over the head, down the tail), some
    // six texels across; lighter and darker locks side by side.
    bool in_tail = !his && local.z < -0.8f && local.y < 0.05f;
    float streak = 0.0f;
    if (part == KissPart::hair) {
      Vec3 run = in_tail ? Vec3{26.0f, 3.0f, 26.0f} : Vec3{26.0f, 26.0f, 3.0f};
      streak = fbm3(local * run, 2, face.seed + 9);
      float lock = 0.5f + 0.5f * fbm3(local * Vec3{8.0f, 8.0f, 2.0f}, 2, face.seed + 7);
      albedo = hair_colour * (0.68f + 0.4f * streak + 0.4f * lock);
      oil = 0.0f;
    }
    if (part == KissPart::skin) {
      // The ear's bowl in shadow round the dark of its canal, inside the rim of the helix.
      Vec3 ear = rot_x(q - Vec3{0.6f, -0.06f, -0.21f}, 0.25f);
      float ey = (ear.y + 0.03f) / 0.13f, ez = (ear.z - 0.0f) / 0.075f;
      float bowl = smoothstep(1.0f, 0.6f, std::sqrt(ey * ey + ez * ez)) *
                   smoothstep(0.02f, 0.06f, ear.x) * smoothstep(0.14f, 0.1f, ear.x);
      float cy = (ear.y + 0.05f) / 0.04f, cz = (ear.z - 0.045f) / 0.03f;
      float canal = smoothstep(1.0f, 0.4f, std::sqrt(cy * cy + cz * cz)) * bowl;
      albedo = albedo * (1.0f - 0.3f * bowl - 0.45f * canal);
    }
    if (part == KissPart::cloth) { // dark clothes: his a deep slate, hers a deep wine
      float weave = fbm3(local * Vec3{6.0f, 3.0f, 6.0f}, 2, face.seed + 31u);
      albedo =
          (his ? Vec3{0.07f, 0.08f, 0.1f} : Vec3{0.2f, 0.055f, 0.06f}) * (0.85f + 0.3f * weave);
      oil = 0.1f;
    }
    // The eye seen from the side, painted on the swelling of the lids: an almond from the
    // outer corner to the cornea, the iris a narrow upright oval at its front under the upper
    // lid, the lid's edge dark with lashes that flick out past the front.
    bool eye = false;
    if (part == KissPart::skin && e.x > 0.0f) {
      float t = (e.z + 0.06f) / 0.15f; // 0 at the outer corner, 1 at the front
      float centre = -0.006f + 0.014f * t;
      float dy = e.y - centre;
      // Seen from the side the opening is a wedge closing to the outer corner: the upper lid a
      // full arc that peaks over the cornea and turns down into the front, the lower lid
      // nearly straight, and the front edge the cornea's bulge, convex towards the nose.
      float tc = clamp01(t);
      float upper = 0.04f * std::pow(tc, 0.7f) * (1.0f - 0.45f * std::pow(tc, 6.0f));
      float lower = 0.024f * std::pow(tc, 0.9f);
      float front = 1.0f - 90.0f * dy * dy;
      float open_side = dy > 0.0f ? upper : lower;
      // Soft-edged masks, about a texel wide, so the small shapes stay smooth.
      float inside = smoothstep(open_side + 0.003f, open_side - 0.003f, std::fabs(dy)) *
                     smoothstep(-0.02f, 0.04f, t) * smoothstep(front + 0.02f, front - 0.02f, t);
      if (inside > 0.0f) {
        eye = inside > 0.5f;
        Vec3 white = Vec3{0.6f, 0.5f, 0.46f} * (0.3f + 0.45f * smoothstep(0.1f, 0.75f, t));
        Vec3 iris_colour = his ? Vec3{0.3f, 0.17f, 0.08f} : Vec3{0.24f, 0.3f, 0.19f};
        // The iris turned edge-on: a narrow dark sliver just behind the cornea's front.
        float iz = (e.z - 0.072f) / 0.016f, iy = (dy + 0.002f) / 0.034f;
        float ir = std::sqrt(iz * iz + iy * iy);
        Vec3 iris = iris_colour * (0.55f + 0.5f * smoothstep(1.0f, 0.3f, ir));
        Vec3 white_iris = mix(white, iris, smoothstep(1.05f, 0.85f, ir));
        float pz = (e.z - 0.078f) / 0.007f, py = (dy + 0.002f) / 0.016f;
        white_iris = mix(white_iris, Vec3{0.02f, 0.015f, 0.012f},
                         0.85f * smoothstep(1.1f, 0.7f, std::sqrt(pz * pz + py * py)));
        // The upper lid shades the top of the eye.
        white_iris = white_iris * (0.3f + 0.7f * smoothstep(upper, upper - 0.035f, dy));
        albedo = mix(albedo, white_iris, inside);
      }
      // The upper lid's edge, dark with lashes, heavier towards the front, where they sweep
      // forward and up past the cornea.
      float lash_line = smoothstep(0.012f, 0.003f, std::fabs(dy - upper - 0.004f)) *
                        smoothstep(0.05f, 0.3f, t) * smoothstep(front + 0.1f, front, t);
      float flick_t = (t - 0.86f) / 0.28f;
      float flick =
          smoothstep(0.01f, 0.003f,
                     std::fabs(dy - 0.03f - 0.045f * clamp01(flick_t) * clamp01(flick_t))) *
          smoothstep(0.0f, 0.15f, flick_t) * smoothstep(1.1f, 0.75f, flick_t);
      float lower_line = smoothstep(0.005f, 0.001f, std::fabs(dy + lower + 0.002f)) *
                         smoothstep(0.2f, 0.5f, t) * smoothstep(front + 0.02f, front - 0.1f, t);
      albedo = mix(albedo, hair_colour * 0.4f, clamp01(0.95f * std::max(lash_line, flick)));
      albedo = albedo * (1.0f - 0.35f * lower_line);
      // The upper lid swells over the eye up to its crease under the brow.
      float crease = std::exp(-std::pow((dy - upper - 0.03f) / 0.008f, 2.0f)) *
                     smoothstep(0.0f, 0.25f, t) * smoothstep(1.05f, 0.8f, t);
      albedo = albedo * (1.0f - 0.35f * crease);
      // The socket: the lid sits in a soft hollow under the brow, deeper above the eye and
      // towards the nose, so the eye is set into the face rather than painted on it.
      float sz = (e.z - 0.02f) / 0.15f, sy = (e.y - 0.035f) / 0.09f;
      float socket = std::exp(-(sz * sz + sy * sy) * 1.6f) * (1.0f - 0.7f * inside);
      albedo = albedo * (1.0f - 0.42f * socket);
      albedo = mix(albedo, albedo * Vec3{1.0f, 0.82f, 0.8f}, 0.35f * socket);
    }
    Vec3 to_lamp = lamp - h.p;
    float lamp_distance = length(to_lamp);
    to_lamp = to_lamp / lamp_distance;
    float ao = ambient_occlusion(coarse, h.p, h.n, 0.2f);
    float sf = soft_shadow(coarse, h.p + h.n * 0.01f, to_lamp, 0.02f, lamp_distance, 3.5f, 40);
    float facing = dot(h.n, to_lamp);
    bool flesh = part == KissPart::skin || part == KissPart::lips;
    // Light under the skin: red carries furthest past the terminator and into the shadow's
    // edge, blue least, so the turn of the form glows warm instead of going grey.
    Vec3 wrap = flesh ? Vec3{0.55f, 0.3f, 0.2f} : Vec3{0.1f, 0.1f, 0.1f};
    Vec3 soft_shadow_colour{std::sqrt(sf), sf, sf * sf};
    if (!flesh)
      soft_shadow_colour = {sf, sf, sf};
    Vec3 diffuse{clamp01((facing + wrap.x) / (1.0f + wrap.x)),
                 clamp01((facing + wrap.y) / (1.0f + wrap.y)),
                 clamp01((facing + wrap.z) / (1.0f + wrap.z))};
    diffuse = diffuse * soft_shadow_colour;
    float falloff = 1.0f / (0.35f + 0.65f * lamp_distance * lamp_distance / (0.95f * 0.95f));
    // Below the jaw the neck sinks into the dark, as a painter leaves it, so the faces carry the
    // light; only the cool rim still finds the nape.
    falloff *= 0.1f + 0.9f * smoothstep(-1.22f, -0.85f, local.y);
    // The jaw throws its shadow down the throat and the side of the neck.
    float jaw_line = -0.88f + 0.5f * std::max(0.0f, 0.72f - local.z);
    falloff *= 1.0f - 0.6f * smoothstep(0.0f, 0.16f, jaw_line - local.y);
    Vec3 lamp_light{1.0f, 0.8f, 0.6f};
    Vec3 kicker{his ? -2.4f : 2.4f, 1.3f, -2.2f};
    Vec3 to_kicker = normalize(kicker - h.p);
    float edge = std::pow(1.0f - std::max(dot(h.n, -rd), 0.0f), 1.8f);
    float rim = edge * clamp01(dot(h.n, to_kicker) + 0.25f) * ao;
    Vec3 rim_light{0.5f, 0.66f, 0.95f};
    Vec3 fill_light = Vec3{0.17f, 0.11f, 0.085f} * ao * (0.5f + 0.5f * std::max(0.0f, h.n.z)) *
                      (0.3f + 0.7f * smoothstep(-1.5f, -0.9f, local.y));
    Vec3 c = albedo * (lamp_light * diffuse * (0.72f * falloff) + fill_light) +
             rim_light * (rim * (part == KissPart::hair    ? 0.26f
                                 : part == KissPart::cloth ? 0.22f
                                                           : 0.6f));
    // Fine down on the skin scatters the lamp at grazing angles: the profile's edges that face
    // the lamp (brow, nose, lips, chin) glow softly against the dark between the faces.
    if (flesh)
      c = c + Vec3{1.0f, 0.72f, 0.5f} * (0.15f * edge * clamp01(facing) * sf * falloff);
    Vec3 half = normalize(to_lamp - rd);
    float nh = std::max(dot(h.n, half), 0.0f);
    // A broad sheen and a tighter one where the skin is oily, never a hard plastic spot.
    c = c + Vec3{1.0f, 0.86f, 0.72f} *
                (oil * (0.05f * std::pow(nh, 16.0f) + 0.1f * std::pow(nh, 60.0f)) * sf * falloff);
    if (part == KissPart::hair) {
      // Light runs across the strands as a soft band; they run from the hairline back over the
      // head.
      Vec3 back{his ? -1.0f : 1.0f, -0.25f, 0.0f};
      if (in_tail)
        back = {0.25f, -1.0f, 0.0f};
      Vec3 along = normalize(back - h.n * dot(h.n, back));
      auto sheen = [&](Vec3 hv, float sharp) {
        float th = dot(along, hv);
        return std::pow(std::sqrt(std::max(0.0f, 1.0f - th * th)), sharp);
      };
      Vec3 shine = hair_colour * 1.5f + Vec3{0.06f, 0.045f, 0.03f};
      // The shine breaks along the strands, brighter on some than on their neighbours.
      float broken = clamp01(0.55f + 1.1f * streak);
      c = c + shine * (0.6f * broken * sheen(half, 36.0f) * sf * falloff) +
          rim_light * (0.04f * sheen(normalize(to_kicker - rd), 20.0f) * ao);
    }
    if (eye) { // the wet eye catches the lamp in one small point on the cornea
      float sz = (e.z - 0.079f) / 0.006f, sy = (e.y - 0.016f) / 0.007f;
      c = mix(c, Vec3{0.86f, 0.8f, 0.72f}, smoothstep(1.0f, 0.5f, std::sqrt(sz * sz + sy * sy)));
    }
    return c;
  };
  // Four rays a pixel: the eyes, lashes and the lips' meeting are a few pixels across on
  // screen, and one ray a pixel draws them as hard steps.
  const float du = 0.25f / kFrameW, dv = 0.25f / kFrameH;
  fill(im, [&](float u, float v) {
    Vec3 c = (shade(u - du, v - dv) + shade(u + du, v - dv) + shade(u - du, v + dv) +
              shade(u + du, v + dv)) *
             0.25f;
    return film_grain(c * vignette(u, v, 0.5f), u, v, 311u, 0.02f);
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
