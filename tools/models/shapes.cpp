// Distance-field designs of the ten models, polygonised to their triangle budgets.
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

const ModelRecipe model_recipes[kModelCount] = {
    {"fisu", 2971, 5946, false, true, true, {{-34.0f, 79.0f, -100.9f}, {22.4f, 250.4f, 179.7f}}},
    {"tuet", 2806, 5596, false, true, true, {{-93.6f, -1.5f, -203.3f}, {100.1f, 206.9f, 132.3f}}},
    {"paamies1",
     5986,
     11651,
     false,
     true,
     false,
     {{-100.2f, -204.3f, -35.0f}, {99.1f, -18.9f, 98.9f}}},
    {"paamies2",
     3925,
     7828,
     false,
     true,
     false,
     {{-295.2f, -39.0f, -319.5f}, {322.2f, 337.1f, 333.8f}}},
    {"jeesus", 8954, 17958, false, true, true, {{-106.0f, -111.5f, 7.0f}, {106.0f, 95.5f, 42.5f}}},
    {"risti", 48, 72, false, true, true, {{-100.0f, -109.6f, -59.6f}, {100.0f, 160.4f, 0.4f}}},
    {"nero", 2181, 4358, false, true, true, {{-41.6f, -62.7f, -38.3f}, {44.5f, 102.3f, 37.3f}}},
    {"kivet", 3771, 7514, false, true, true, {{-150.0f, -100.7f, -37.2f}, {110.0f, 97.4f, 40.2f}}},
    {"paa", 1853, 3578, true, false, true, {{-28.0f, -33.0f, -32.0f}, {29.5f, 35.5f, 43.0f}}},
    {"halli", 3779, 7536, false, false, true, {{-64.5f, -6.2f, -64.4f}, {77.3f, 135.8f, 81.8f}}},
};

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

Box grow(Box b, float margin) {
  return {b.lo - Vec3{margin, margin, margin}, b.hi + Vec3{margin, margin, margin}};
}

// A head about two units tall (chin near y = -0.9, crown near 1.05), facing -z.
// `hair` is the height of the curls over the crown and the back, 0 for a bald head.
float head(Vec3 p, float hair) {
  Vec3 m = {std::fabs(p.x), p.y, p.z}; // mirrored: features are symmetric
  float d = sd_ellipsoid(p, {0, 0.25f, 0.08f}, {0.70f, 0.80f, 0.88f});
  d = smin(d, sd_ellipsoid(p, {0, -0.22f, -0.2f}, {0.56f, 0.62f, 0.62f}), 0.25f);
  d = smin(d, sd_ellipsoid(p, {0, -0.5f, -0.3f}, {0.42f, 0.32f, 0.4f}), 0.2f);
  d = smin(d, sd_sphere(p, {0, -0.72f, -0.5f}, 0.16f), 0.12f);
  d = smin(d, sd_sphere(m, {0.36f, -0.05f, -0.45f}, 0.18f), 0.15f);
  d = smin(d, sd_capsule(p, {-0.33f, 0.17f, -0.62f}, {0.33f, 0.17f, -0.62f}, 0.09f), 0.12f);
  // Eye sockets under the brow, the eyeballs in them and the upper lids over them.
  d = smax(d, -sd_sphere(m, {0.26f, 0.03f, -0.76f}, 0.13f), 0.1f);
  d = smin(d, sd_sphere(m, {0.26f, 0.01f, -0.6f}, 0.1f), 0.04f);
  d = smin(d, sd_ellipsoid(m, {0.26f, 0.06f, -0.66f}, {0.12f, 0.05f, 0.07f}), 0.03f);
  // Nose: bridge to tip, with the wings beside the tip.
  d = smin(d, sd_round_cone(p, {0, 0.12f, -0.72f}, {0, -0.24f, -0.9f}, 0.06f, 0.09f), 0.08f);
  d = smin(d, sd_sphere(m, {0.1f, -0.26f, -0.78f}, 0.075f), 0.05f);
  // Lips as one soft swelling, parted by a shallow line.
  d = smin(d, sd_ellipsoid(p, {0, -0.5f, -0.72f}, {0.2f, 0.11f, 0.08f}), 0.06f);
  d = smax(d, -sd_capsule(p, {-0.15f, -0.5f, -0.83f}, {0.15f, -0.5f, -0.83f}, 0.022f), 0.03f);
  d = smin(d, sd_ellipsoid(m, {0.72f, 0.0f, 0.1f}, {0.07f, 0.22f, 0.14f}), 0.06f);
  if (hair > 0) {
    float curls = 0.5f + 0.5f * value_noise(p * 10.0f, 17);
    float cap = sd_ellipsoid(p, {0, 0.27f, 0.1f}, {0.72f, 0.81f, 0.9f}) - hair * curls;
    // Hairline: from above the brow down to the nape, fading into the skin.
    cap = smax(cap, -(p.y - 0.45f + 0.55f * (p.z + 0.6f)), 0.15f);
    d = smin(d, cap, 0.06f);
  }
  return d;
}

// Distance in the y-z plane to a triangle (a, b, c as (y, z) pairs), negative inside: the
// outline of a flat fin.
float sd_triangle_yz(Vec3 p, float ay, float az, float by, float bz, float cy, float cz) {
  const float py = p.y, pz = p.z;
  const float v[3][2] = {{ay, az}, {by, bz}, {cy, cz}};
  float best = 1e30f, sign = 0;
  for (int i = 0; i < 3; ++i) {
    const float *s = v[i], *e = v[(i + 1) % 3];
    float ey = e[0] - s[0], ez = e[1] - s[1], wy = py - s[0], wz = pz - s[1];
    float h = std::clamp((wy * ey + wz * ez) / (ey * ey + ez * ez), 0.0f, 1.0f);
    best = std::min(best, std::hypot(wy - ey * h, wz - ez * h));
    float side = ey * wz - ez * wy;
    sign += side > 0 ? 1 : -1;
  }
  return std::fabs(sign) == 3 ? -best : best;
}

// A flat fin of half-thickness `half` whose outline is the triangle, its edges rounded by
// `round` (an outline shrunk by as much keeps the fin's size).
float fin(Vec3 p, float half, float round, float ay, float az, float by, float bz, float cy,
          float cz) {
  float outline = sd_triangle_yz(p, ay, az, by, bz, cy, cz) - round;
  return smax(outline, std::fabs(p.x) - half, 1.5f);
}

// A carp rising with its head up: a slender body along a curved spine, the head high at -z,
// the belly lowest under the middle and the tail stalk lifting again to a forked tail. The
// pillars' cameras see it side-on against the sky, a slim curved body instead of a wall of
// flank (the side away from their high light stays unlit, so the less of it the better). The
// fish insert's camera sits in front of and below the head and looks along the body at the
// chest: the head rides high, out of the credits' row, and the chest below it is a broad round
// prow, so the words lie whole on it, with the pectoral fins spread out on either side. The
// back stays rounded and finless at its top, where a shadow wall hung from a fin's edge would
// end in the air above the plain.
TriMesh fish() {
  Field f = [](Vec3 p) {
    Vec3 m = {std::fabs(p.x), p.y, p.z};
    // The trunk is round along the spine and narrowed sideways (a fish is deeper than wide),
    // most towards the back: its upper flanks lean in and turn up to the high light, which
    // the pillars' cameras see on both sides.
    static const float spine[][3] = {{-94, 222, 11}, {-66, 214, 27}, {-30, 201, 32},
                                     {38, 130, 38},  {74, 130, 28},  {130, 158, 9}};
    float centre = spine[0][1], radius = spine[0][2];
    for (int i = 0; i + 1 < 6; ++i)
      if (p.z >= spine[i][0]) {
        float s = std::clamp((p.z - spine[i][0]) / (spine[i + 1][0] - spine[i][0]), 0.0f, 1.0f);
        centre = spine[i][1] + (spine[i + 1][1] - spine[i][1]) * s;
        radius = spine[i][2] + (spine[i + 1][2] - spine[i][2]) * s;
      }
    float up = std::clamp((p.y - centre) / std::max(radius, 9.0f), -1.0f, 1.0f);
    float narrow = 0.72f - 0.3f * std::clamp((up + 0.4f) / 1.4f, 0.0f, 1.0f);
    // The head stays round over its crown, so the light's outline of it runs low on its sides.
    narrow = std::max(narrow, 0.68f * std::clamp((-16 - p.z) / 24, 0.0f, 1.0f));
    Vec3 q = {p.x / narrow, p.y, p.z};
    float d = 1e30f;
    for (int i = 0; i + 1 < 6; ++i)
      d = smin(d,
               sd_round_cone(q, {0, spine[i][1], spine[i][0]},
                             {0, spine[i + 1][1], spine[i + 1][0]}, spine[i][2], spine[i + 1][2]),
               13);
    d *= narrow;
    // Above its widest line the trunk is a roof of two flanks leaning in by about 40 degrees
    // to a rounded ridge: turned up so, both flanks catch the high light, even the one on the
    // side away from it, and the light's outline of the fish runs low along its sides.
    // The head keeps its round crown and the chest its full breadth for the credits.
    float head = 10 * std::clamp((-20 - p.z) / 20, 0.0f, 1.0f);
    d = smax(d, (m.x - (centre + 0.45f * radius + 3 + head - p.y) * 1.6f) * 0.53f, 6);
    // Behind the chest the belly narrows to a rounded keel, so the flanks that face away from
    // the light stay low and short.
    float chest = 40 * std::clamp((56 - p.z) / 24, 0.0f, 1.0f);
    d = smax(d, (m.x - (p.y - centre + 0.95f * radius + chest) * 0.9f) * 0.74f, 6);
    // The throat rises steeply into the chest: the insert's camera waits in front of it.
    // Lower down the chest stands upright, facing that camera and the light that comes from
    // behind it, so the credits lie on a broad, evenly lit face.
    float throat = -(p.z + 2 + 0.4f * (p.y - 130)) / 1.08f;
    float breast = (7 - 0.12f * (120 - p.y) - p.z) / 1.007f;
    d = smax(d, smin(smin(throat, breast, 8), (176 - p.y) * 0.5f, 12), 10);
    // The gill covers' edges on the throat, seen from in front and below: under each cover's
    // edge the skin dips in a broad soft trough, running down from the sides to meet in a V
    // above the credits. The trough is broad enough for the mesh to stay smooth, and the
    // chest below it keeps its full breadth.
    float below = (121 + 1.26f * m.x - p.y) / 1.61f;
    float rise = std::clamp((below + 1) / 6, 0.0f, 1.0f);
    float fall = std::clamp((below - 5) / 10, 0.0f, 1.0f);
    rise = rise * rise * (3 - 2 * rise) - fall * fall * (3 - 2 * fall);
    d += 3.5f * rise * std::clamp((24 - p.z) / 10, 0.0f, 1.0f);
    // Tail fin: two broad lobes fanning up and down from the stalk, forked at the back.
    float tail = std::min(fin(p, 2.6f, 4, 162, 128, 218, 182, 172, 176),
                          fin(p, 2.6f, 4, 156, 128, 98, 182, 146, 176));
    tail = smin(tail, fin(p, 2.6f, 3, 162, 126, 176, 176, 146, 176), 6);
    d = smin(d, tail, 5);
    // Mouth: a lip line across the snout.
    d = smax(d, -sd_capsule(p, {-8, 214, -104}, {8, 214, -104}, 2.0f), 2.2f);
    // Eyes: a round lens in a shallow socket.
    d = smin(d, sd_sphere(m, {10, 222, -76}, 8), 3);
    d = smax(d, -sd_sphere(m, {20.5f, 222, -78}, 4.2f), 2);
    // The gill cover's edge: an arc groove behind the eye, above the throat.
    d = smax(d,
             -std::max({std::fabs(std::hypot(p.y - 214, p.z + 76) - 38) - 2.2f, 10 - m.x,
                        (186 - p.y) * 0.5f, (p.y - 228) * 0.5f, -(p.z + 56)}),
             3);
    // A dorsal fin along the falling back, swept towards the tail; the anal fin under the
    // stalk.
    d = smin(d, fin(p, 2.6f, 3, 174, -12, 200, 28, 138, 58), 6);
    d = smin(d, fin(p, 2.6f, 3, 118, 70, 92, 116, 126, 108), 6);
    // Paired fins. The pelvic pair hangs below the belly, splayed a little, so that from in
    // front and below (the insert, the second visit's sideways track) the belly reads as a
    // fish's.
    Vec3 pelvic = rotate_z(Vec3{m.x - 12, p.y - 104, p.z - 32}, -0.8f);
    d = smin(d, fin(pelvic, 2.8f, 3, 0, 0, -20, 30, -2, 38), 5);
    // The pectoral fins spread out sideways from the chest's lower sides, below the gill
    // covers, their faces turned forward and out: the insert's camera sees them spread from
    // in front, the pillars' cameras see them fan back along the belly.
    Vec3 root = {m.x - 17, p.y - 112, p.z - 20};
    Vec3 wing = {0.32f * root.x + 0.51f * root.y - 0.8f * root.z, 0.85f * root.x - 0.53f * root.y,
                 0.42f * root.x + 0.68f * root.y + 0.6f * root.z};
    d = smin(d, fin(wing, 2.4f, 3, 0, 0, 19, -2, 12, 11), 5);
    return d;
  };
  return polygonise_to_count(f, grow({{-36, 70, -110}, {36, 260, 190}}, 6), 5946, {}, 3);
}

float pillar(Vec3 p, float x, float z, float height) {
  float d = sd_round_box(p, {x, height * 0.5f - 1.5f, z}, {8, height * 0.5f, 8}, 2);
  d = smin(d, sd_round_box(p, {x, 3, z}, {13, 4.5f, 13}, 2), 2);
  d = smin(d, sd_round_box(p, {x, height - 6, z}, {12, 4.5f, 12}, 2), 2);
  return d;
}

TriMesh pillars() {
  Field f = [](Vec3 p) {
    float d = pillar(p, -80, -188, 205);
    d = std::min(d, pillar(p, 86, -185, 150));
    d = std::min(d, pillar(p, -78, 118, 175));
    d = std::min(d, pillar(p, 86, 112, 200));
    d = std::min(d, pillar(p, 80, -30, 118));
    d = std::min(d, pillar(p, 40, -150, 90));
    // Struts: braces between the pillars and a beam across the back pair. A camera tracks
    // sideways at height 100 across z = -100, x from -50 to 25: nothing crosses that lane.
    d = std::min(d, sd_capsule(p, {-80, 190, -188}, {86, 140, -185}, 5));
    d = std::min(d, sd_capsule(p, {-80, 60, -188}, {40, 80, -150}, 4.5f));
    d = std::min(d, sd_capsule(p, {86, 40, -185}, {40, 80, -150}, 4.5f));
    d = std::min(d, sd_capsule(p, {-78, 120, 118}, {86, 95, 112}, 5));
    d = std::min(d, sd_capsule(p, {-78, 30, 118}, {-80, 190, -188}, 4.5f));
    d = std::min(d, sd_capsule(p, {86, 30, 112}, {80, 100, -30}, 4.5f));
    return d;
  };
  return polygonise_to_count(f, grow({{-100, -2, -205}, {105, 208, 135}}, 6), 5596, {}, 3);
}

TriMesh mask() {
  constexpr float kBack = 0.45f;
  Field f = [](Vec3 p) {
    // A broad face, cut off behind the ears, with a wall of its own: seen from behind, its
    // hollow back mirrors the hall too, where a bare sheet would vanish under back-face culling
    // and leave only its cut edge as a thin dotted outline. The hollow is one smooth bowl, so
    // the wall never pinches off pockets under the nose and lips.
    Vec3 q = {p.x / 1.3f, p.y, p.z};
    float hollow = sd_ellipsoid(q, {0, 0.2f, 0.12f}, {0.6f, 0.68f, 0.74f});
    return smax(smax(head(q, 0), -hollow, 0.05f), p.z - kBack, 0.05f);
  };
  // A small opening in the cut rim under the chin, out of the cameras' view.
  PointTest slot = [](Vec3 p) { return p.z > kBack - 0.04f && p.y < -0.35f; };
  return polygonise_to_count(f, grow({{-1.1f, -1.0f, -1.0f}, {1.1f, 1.1f, 0.5f}}, 0.05f), 11651,
                             slot, 3);
}

constexpr float kBustBottom = -3.0f;
constexpr float kRingHeight = 0.95f;

// A bust on a small round socle, and a thin ring around it at the height of the crown that
// gives the model its breadth: the melting waves grow with the distance from the socle, so
// the ring sways widest while the bust, mask and gold below stay in view through it.
TriMesh bust() {
  Field f = [](Vec3 p) {
    p = rotate_y(p, kPi / 4);
    float d = head(p, 0.07f);
    d = smin(d, sd_round_cone(p, {0, -0.45f, 0.15f}, {0, -1.5f, 0.2f}, 0.36f, 0.42f), 0.15f);
    d = smin(d, sd_ellipsoid(p, {0, -1.95f, 0.15f}, {1.8f, 0.7f, 0.9f}), 0.35f);
    d = smax(d, -(p.y + 2.4f), 0.05f);
    d = smin(d, sd_cylinder_y(p, {0, -2.62f, 0.15f}, 0.5f, 0.25f, 0.06f), 0.08f);
    d = smin(d, sd_cylinder_y(p, {0, -2.88f, 0.15f}, 0.75f, 0.12f, 0.05f), 0.05f);
    // A fat round tube, as thick as the neck, so that whichever way it sways it reads as a
    // stream of liquid metal rather than a wire; its outer edge gives the breadth and its top
    // stays at the crown's height.
    float ring = std::hypot(std::hypot(p.x, p.z) - 3.24f, p.y - (kRingHeight + 0.03f)) - 0.3f;
    d = std::min(d, ring);
    return d;
  };
  // A small hole in the middle of the socle's underside.
  PointTest hole = [](Vec3 p) {
    return std::fabs(p.y - kBustBottom) < 1e-3f && p.x * p.x + p.z * p.z < 0.2f * 0.2f;
  };
  return polygonise_to_count(f, grow({{-3.5f, -3.05f, -3.5f}, {3.5f, 1.2f, 3.5f}}, 0.1f), 7828,
                             hole, 3);
}

TriMesh figure() {
  Field f = [](Vec3 p) {
    Vec3 m = {std::fabs(p.x), p.y, p.z};
    // Head bowed forward and sunk onto the right shoulder, clear of the point behind the neck
    // that the light rays stream from: seen from there the head shows its whole outline.
    constexpr Vec3 kNape = {0, 74, 21};
    Vec3 h = rotate_x(rotate_z(p - kNape, 1.1f), -0.7f) + kNape;
    Vec3 hm = {std::fabs(h.x), h.y, h.z};
    float d = sd_ellipsoid(h, {0, 99, 22}, {11, 14, 12});
    d = smin(d, sd_round_cone(h, {0, 100, 32}, {0, 95, 34.5f}, 1.2f, 2.2f), 1.5f); // nose
    d = smax(d, -sd_sphere(hm, {4.5f, 100, 35}, 2.6f), 1.5f);                      // eyes
    d = smin(d, sd_ellipsoid(h, {0, 88, 28}, {8, 9, 6}), 4);                       // beard
    // The hair covers the back of the skull and ends behind the face's front, so the face
    // stands out of it as a rounded form; a hair cut off in a plane around the face would lay a
    // flat rim about it that reads as a ring.
    float hair = sd_ellipsoid(h, {0, 99, 18}, {12, 16, 11});
    hair = smax(hair, h.z - 25 - 0.3f * (h.y - 100), 6);
    d = smin(d, hair, 3);
    d = smin(d, sd_capsule(h, {0, 76, 21}, {0, 88, 21}, 5.8f), 4); // neck
    // A plain chest under the robe: a bulge standing out of it would hang one more sheet of rays
    // over the front of the figure.
    d = smin(d, sd_ellipsoid(p, {0, 55, 22}, {20, 24, 11}), 8);
    // Arms outstretched along the beam, hands open at the ends.
    d = smin(d, sd_round_cone(m, {15, 69, 22}, {58, 74, 22}, 8.5f, 6), 6);
    d = smin(d, sd_round_cone(m, {58, 74, 22}, {95, 79, 22}, 6, 4.5f), 3);
    d = smin(d, sd_ellipsoid(m, {100, 80, 22}, {6, 5, 3}), 2);
    // A long robe hanging from the chest to below the feet, narrowing all the way down. The
    // rays stream from the point above the shoulders: a surface that narrows downwards faces
    // away from it everywhere, so the robe adds no outline of its own and no strips pile up
    // below the figure. A waist, knees or feet that stood out would each be one more outline.
    Vec3 robe = {p.x, p.y, 22 + (p.z - 22) * 1.5f};
    d = smin(d, sd_round_cone(robe, {0, 42, 22}, {0, -101, 21}, 16, 10.5f) / 1.5f, 8);
    return d;
  };
  // The bowed face reaches well forward of the arms: the grid holds all of it, so the face is
  // not cut off flat at the grid's edge into a disc.
  return polygonise_to_count(f, grow({{-106, -116, 5}, {106, 116, 60}}, 4), 17958, {}, 3);
}

// Closed box as 8 corners and 12 outward triangles.
TriMesh block(Vec3 lo, Vec3 hi) {
  TriMesh b;
  for (int c = 0; c < 8; ++c)
    b.positions.push_back({c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z});
  b.faces = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
             {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  return b;
}

// A straight beam of hexagonal section: a flat back, two sides and a front hewn into three broad
// facets, a narrow middle strip between two slopes. Under one normal per triangle each facet
// catches its own tone of the mirror, so the beam reads as a solid with modelling rather than a
// flat panel outlined by thin bevels. `place` turns a point of the section (across, depth) at a
// position along the beam into the model's coordinates; 12 corners and 20 outward triangles.
// The front strip runs from `strip_lo` to `strip_hi` across the beam; the slopes beside it fall
// back by `slope_lo` and `slope_hi` to the beam's sides.
struct BeamSection {
  float half_width, back, front, slope_lo, slope_hi, strip_lo, strip_hi;
};

TriMesh hewn_beam(const BeamSection &s, float lo, float hi,
                  Vec3 (*place)(float across, float depth, float along)) {
  const float w = s.half_width, back = s.back, front = s.front;
  const float section[6][2] = {{-w, back},          {w, back},           {w, front - s.slope_hi},
                               {s.strip_hi, front}, {s.strip_lo, front}, {-w, front - s.slope_lo}};
  TriMesh b;
  for (float along : {lo, hi})
    for (const auto &c : section)
      b.positions.push_back(place(c[0], c[1], along));
  for (int k = 0; k < 6; ++k) {
    int n = (k + 1) % 6;
    b.faces.push_back({k, n, 6 + n});
    b.faces.push_back({k, 6 + n, 6 + k});
  }
  for (int k = 1; k < 5; ++k) {
    b.faces.push_back({0, k + 1, k});
    b.faces.push_back({6, 6 + k, 6 + k + 1});
  }
  // The section is convex: every face turns away from the beam's middle.
  Vec3 middle = place(0, 0.5f * (back + front), 0.5f * (lo + hi));
  for (auto &f : b.faces) {
    Vec3 p0 = b.positions[f[0]], p1 = b.positions[f[1]], p2 = b.positions[f[2]];
    if (dot(cross(p1 - p0, p2 - p0), p0 - middle) < 0)
      std::swap(f[1], f[2]);
  }
  return b;
}

Vec3 upright_point(float across, float depth, float along) {
  return {across, along, depth};
}
Vec3 arm_point(float across, float depth, float along) {
  return {along, 80 + across, depth};
}

// A plinth whose sides slope in towards its top, as a cut stone base does.
TriMesh plinth(Vec3 lo, Vec3 hi, float slope) {
  TriMesh b = block(lo, hi);
  for (Vec3 &p : b.positions)
    if (p.y == hi.y) {
      p.x += p.x < 0 ? slope : -slope;
      if (p.z == lo.z)
        p.z += slope;
    }
  return b;
}

TriMesh cross_beams() {
  TriMesh c;
  constexpr float kBack = -59.6f, kFront = 0.4f;
  append_mesh(c, plinth({-45, -109.6f, kBack}, {45, -85, kFront}, 14)); // footing
  append_mesh(c, hewn_beam({30, kBack, kFront, 12, 12, -10, 10}, -85, 160.4f, upright_point));
  // The arms reach into the upright, so no seam opens where they meet it, and stand a little
  // behind its front, so the upright's facets run on unbroken. Their upper slope is a narrow
  // ledge turned up by 31.7 degrees, halfway between the light and the front cameras' line of
  // sight, where the mist's lighter lower half lands: a lit edge along each arm over a broad,
  // darker front, which reads as a solid beam where a wide pale slope read as a flat panel.
  // The arms are slim; the upright keeps its breadth, since seen from behind it hides the
  // strips that stream past its back and come and go as the ray source circles.
  const BeamSection arm = {20, kBack + 3, kFront - 4, 8, 6.2f, -13, 12};
  append_mesh(c, hewn_beam(arm, -100, -12, arm_point));
  append_mesh(c, hewn_beam(arm, 12, 100, arm_point));
  return c;
}

// The mirrored head is read by its large forms, so they are bold and rounded: a high smooth
// crown of close hair, a brow ridge over shallow sockets, a long straight nose, full lips, a
// firm chin and a jaw line that turns in to a slim neck. Each is a convex swelling or a shallow
// hollow wide enough to hold several triangles of the budget; a tight fold would mirror a
// single direction of the world, as a dark line when it meets a stone's shaded side.
float nero_face(Vec3 p) {
  Vec3 m = {std::fabs(p.x), p.y, p.z};
  float d = sd_ellipsoid(p, {0, 0.3f, 0.1f}, {0.66f, 0.8f, 0.86f}); // skull
  d = smin(d, sd_ellipsoid(p, {0, -0.22f, -0.22f}, {0.52f, 0.6f, 0.58f}), 0.25f);
  // Jaw: narrowing from the ears to the chin, its lower edge a soft line over the neck. It and
  // the cheekbones melt into the cheek over a wide round: a tighter turn mirrors the menhir on
  // the cheek as a thin dark crack.
  d = smin(d, sd_round_cone(m, {0.4f, -0.2f, -0.05f}, {0.16f, -0.66f, -0.5f}, 0.14f, 0.12f), 0.3f);
  d = smin(d, sd_ellipsoid(p, {0, -0.72f, -0.52f}, {0.2f, 0.15f, 0.16f}), 0.14f); // chin
  d = smin(d, sd_sphere(m, {0.33f, -0.06f, -0.46f}, 0.19f), 0.26f);               // cheekbones
  // Brow ridge, and the shallow sockets under it with the eyeballs and lids in them.
  d = smin(d, sd_capsule(p, {-0.3f, 0.2f, -0.6f}, {0.3f, 0.2f, -0.6f}, 0.1f), 0.14f);
  d = smax(d, -sd_sphere(m, {0.25f, 0.05f, -0.8f}, 0.14f), 0.12f);
  d = smin(d, sd_sphere(m, {0.25f, 0.03f, -0.6f}, 0.11f), 0.05f);
  d = smin(d, sd_ellipsoid(m, {0.25f, 0.08f, -0.66f}, {0.13f, 0.05f, 0.08f}), 0.04f);
  // A long straight nose from the brow, its wings beside the tip.
  d = smin(d, sd_round_cone(p, {0, 0.16f, -0.7f}, {0, -0.26f, -0.95f}, 0.07f, 0.1f), 0.07f);
  d = smin(d, sd_sphere(m, {0.1f, -0.28f, -0.8f}, 0.075f), 0.05f);
  // Full lips, upper and lower, parted by a shallow line.
  d = smin(d, sd_ellipsoid(p, {0, -0.45f, -0.76f}, {0.2f, 0.065f, 0.08f}), 0.05f);
  d = smin(d, sd_ellipsoid(p, {0, -0.56f, -0.73f}, {0.17f, 0.07f, 0.08f}), 0.05f);
  d = smax(d, -sd_capsule(p, {-0.16f, -0.505f, -0.85f}, {0.16f, -0.505f, -0.85f}, 0.02f), 0.04f);
  // Close hair over the crown, its line across the brow and over the temples to the nape.
  float cap = sd_ellipsoid(p, {0, 0.34f, 0.12f}, {0.7f, 0.82f, 0.9f});
  cap = smax(cap, -(p.y - 0.5f + 0.6f * (p.z + 0.6f)), 0.2f);
  return smin(d, cap, 0.16f);
}

TriMesh nero_head() {
  Field f = [](Vec3 p) {
    Vec3 m = {std::fabs(p.x), p.y, p.z};
    // The skull is an egg seen from above, widest over the ears and behind them, and its back
    // swells out well behind the neck, with the crown highest behind the middle: a plain
    // ellipsoid on the neck reads as a ball from above and from behind.
    // The head is a little larger than the shoulders' width alone would give it, and broader
    // still across the cheeks and temples: seen from below past the chest, a life-sized head
    // looks small, and over the broad shoulders a narrow one looks long.
    constexpr float kHead = 1.04f, kBroad = 1.08f, kShoulders = 1.12f;
    const Vec3 pivot = {0, -0.6f, 0.1f};
    Vec3 h = (p - pivot) * (1.0f / kHead) + pivot;
    h.x *= 1.0f / kBroad;
    const Vec3 hm = {std::fabs(h.x), h.y, h.z};
    float skull = nero_face(h);
    skull = smin(skull, sd_ellipsoid(h, {0, 0.42f, 0.42f}, {0.62f, 0.68f, 0.66f}), 0.2f);
    skull = smin(skull, sd_ellipsoid(hm, {0.3f, 0.5f, 0.3f}, {0.36f, 0.5f, 0.5f}), 0.2f);
    float d = skull * kHead;
    // A strong neck leaning a little forward, with the two sternomastoid columns running from
    // behind the jaw down to the notch between the collarbones. Wide fillets where it meets the
    // skull and the shoulders: a tight crease there mirrors the ground as a dark line.
    d = smin(d, sd_round_cone(p, {0, -0.3f, 0.25f}, {0, -1.45f, 0.42f}, 0.4f, 0.46f), 0.3f);
    d = smin(d, sd_capsule(m, {0.36f, -0.3f, 0.22f}, {0.14f, -1.4f, -0.2f}, 0.13f), 0.2f);
    // Broad shoulders: the trapezius slopes from the neck out to the round deltoids, the
    // collarbones run out from a shallow pit under the throat (a deep one mirrors a dark ring),
    // and the chest stands on a deep rib cage with the pectorals' two gently swelling planes in
    // front and one broad back behind. Every part is rounded: a flat front facing a camera
    // squarely lights dozens of glints at once.
    // The torso is drawn broader than the head's scale: seen from below past the chest, a head as
    // wide as the shoulders' span allows sits on them as a ball on a ball.
    const Vec3 tp = {p.x * (1.0f / kShoulders), p.y, p.z};
    const Vec3 tm = {std::fabs(tp.x), tp.y, tp.z};
    float torso = sd_capsule(tm, {0.28f, -1.25f, 0.45f}, {1.06f, -1.72f, 0.4f}, 0.21f);
    torso = smin(torso, sd_sphere(tm, {1.14f, -1.97f, 0.35f}, 0.28f), 0.25f);
    torso = smin(torso, sd_capsule(tm, {0.1f, -1.5f, -0.12f}, {0.92f, -1.66f, 0.1f}, 0.13f), 0.2f);
    torso = smin(torso, sd_ellipsoid(tp, {0, -2.35f, 0.42f}, {0.86f, 0.9f, 0.68f}), 0.35f);
    torso = smin(torso, sd_ellipsoid(tm, {0.44f, -2.28f, -0.05f}, {0.56f, 0.44f, 0.42f}), 0.3f);
    torso = smin(torso, sd_ellipsoid(tp, {0, -2.05f, 0.66f}, {0.95f, 0.6f, 0.44f}), 0.3f);
    torso = smin(torso, sd_ellipsoid(tp, {0, -1.56f, -0.1f}, {0.3f, 0.16f, 0.18f}), 0.15f);
    // The chest's front leans back a little and curves round to the sides and down, so the
    // pectorals read as two broad planes rather than a swelling breast seen from the side.
    const float front = -0.38f + 0.22f * tp.x * tp.x + 0.12f * (p.y + 2.2f) * (p.y + 2.2f);
    torso = smax(torso, front - p.z, 0.2f);
    // The back is broad and only gently rounded, with no hump between the shoulder blades, and
    // it turns into the flanks over a wide round: a tight turn there squeezes the menhir's image
    // into a thin brown tear down the back.
    const float back = 0.95f - 0.15f * tp.x * tp.x - 0.1f * (p.y + 2.1f) * (p.y + 2.1f);
    torso = smax(torso, p.z - back, 0.9f);
    // Widest at the shoulders and narrowing to the cut: from below, a chest wider under the
    // shoulders than across them swells into a ball.
    torso = smax(torso, tm.x - (1.5f + 0.55f * (p.y + 1.95f)), 0.25f);
    // The classical cut: a curve low under the breastbone that rises to the arms, so the
    // shoulders stand out over it seen from below.
    torso = smax(torso, -(p.y + 3.2f - 1.1f * tp.x * tp.x), 0.08f);
    d = smin(d, torso, 0.3f);
    // A turned socle: a short stem under the cut flaring into a round foot.
    float socle = sd_capsule(p, {0, -2.95f, 0.4f}, {0, -3.6f, 0.4f}, 0.3f);
    socle = smin(socle, sd_cylinder_y(p, {0, -3.86f, 0.4f}, 0.62f, 0.14f, 0.08f), 0.18f);
    return smin(d, socle, 0.12f);
  };
  TriMesh mesh = polygonise_to_count(f, grow({{-1.7f, -4.05f, -1.2f}, {1.7f, 1.45f, 1.5f}}, 0.1f),
                                     4358, {}, 3);
  // The glints sit on vertices: scattered, they do not line up into streaks. Only lightly, since
  // every dent in the back bends the stones' images there into jagged shards.
  relax(mesh, f, 4);
  jitter(mesh, f, 0.15f, 6);
  return mesh;
}

// The one light stands high over +x, +z and nothing else lights the stones: a surface is as
// bright as it faces that light, and one turned away from it is black. The mirrored head shows
// every side of the stones that faces it, so the stones are shaped to turn lit sides to the head
// and to the cameras. The cameras circle the head at radius 100 (eye height 55, on the +x side) and
// 80 (eye height -60, on the -x side): what stands under those rings stays low, and the tall stone
// stands beyond the low ring.
enum class StoneShape { slab, boulder, plinth, block };

struct Stone {
  float x, z, half_x, half_z, top;
  StoneShape shape;
};

constexpr Stone kStones[] = {
    // The menhir on the head's -x side: a broad face towards the head, turned a little towards
    // the light and leaning back from it, so the head mirrors one lit face of stone. Its edges
    // are rounded wide, so that face's image in the chrome fades at its rims instead of ending
    // in a sharp brown shard. Narrower, the face's mirror image on the head's
    // cheek is a thin dark line that reads as a crack.
    {-141, 2, 19, 35, 97, StoneShape::slab},
    {-108, -30, 11, 10, -92, StoneShape::boulder},
    // The plinth under the head, its sides sloping out so that all round they catch the light.
    {0, 0, 28, 28, -66, StoneShape::plinth},
    {70, -28, 12, 10, -76, StoneShape::block},
    {86, 20, 10, 9, -80, StoneShape::block},
    {100, -4, 6, 6, -86, StoneShape::block},
};

constexpr float kGround = -100.7f;

float stone_field(const Stone &s, Vec3 p) {
  const float height = s.top - kGround;
  Vec3 q = p - Vec3{s.x, kGround, s.z};
  switch (s.shape) {
  case StoneShape::slab: {
    // The face towards +x leans back by 10 degrees over the lower four fifths and stands upright
    // above, so the top keeps some thickness and rounds off whole instead of thinning to a
    // ragged edge; the stone is turned 11 degrees towards +z.
    Vec3 r = rotate_y(q, 0.2f);
    float block = sd_round_box(r, {0, height * 0.5f, 0}, {s.half_x, height * 0.5f, s.half_z}, 9.0f);
    const float lean = 0.176f; // tan 10 degrees
    const float knee = 0.8f * height;
    float face = (r.x - s.half_x + lean * smin(r.y, knee, 15.0f)) / std::sqrt(1 + lean * lean);
    // The top rounds off over its last fifth, centred on what the lean leaves of the slab.
    const float front = s.half_x - lean * knee;
    float crown = sd_ellipsoid(r, {0.5f * (front - s.half_x), height * 0.78f, 0},
                               {0.75f * (front + s.half_x), height * 0.23f, s.half_z * 1.1f});
    float d = smax(block, face, 9.0f);
    return smax(d, std::min(crown, r.y - height * 0.78f), 3.0f);
  }
  case StoneShape::plinth: {
    // Sides sloping 35 degrees off the vertical: the side turned from the light still faces up.
    float across = std::max(std::fabs(q.x) - s.half_x, std::fabs(q.z) - s.half_z);
    float spread = 0.7f * (height - q.y);
    float side = (across - spread) * 0.82f;
    float d = smax(side, q.y - height, 5.0f);
    return d;
  }
  case StoneShape::block: {
    // A low hewn stone like the plinth, its sides sloping 31 degrees off the vertical so that
    // all round they catch the high light. Towards the head (-x) it runs out in a long ramp
    // that the light still strikes: the head mirrors that side, and a steep flank there,
    // turned from the light, mirrors as a black shard on the jaw.
    float spread = 0.6f * (height - q.y);
    float across_x =
        q.x > 0 ? (q.x - s.half_x - spread) * 0.86f : (-q.x - s.half_x - 1.6f * spread) * 0.52f;
    float across_z = (std::fabs(q.z) - s.half_z - spread) * 0.86f;
    float d = smax(across_x, across_z, 4.0f);
    return smax(d, q.y - height, 4.0f);
  }
  case StoneShape::boulder:
  default: {
    // A small rounded stone by the menhir's foot, wider than it is high.
    float sink = 0.2f * height;
    Vec3 radii = {s.half_x, height + sink, s.half_z};
    return sd_ellipsoid(q, {0, -sink, 0}, radii);
  }
  }
}

TriMesh stones() {
  Field f = [](Vec3 p) {
    float d = 1e9f;
    for (const Stone &s : kStones)
      d = std::min(d, stone_field(s, p));
    // Weathering: one noise field over the whole row.
    d += 1.6f * fbm(p * 0.06f, 3, 40);
    // Rooted: flat underneath.
    return std::max(d, -(p.y - kGround));
  };
  return polygonise_to_count(f, grow({{-150, -101, -40}, {120, 100, 42}}, 5), 7514, {}, 3);
}

// Signed distance to a closed polygon in the plane (negative inside), corners in order.
template <size_t N> float sd_polygon(float x, float y, const float (&c)[N][2]) {
  float d = 1e9f, s = 1;
  for (size_t i = 0, j = N - 1; i < N; j = i, ++i) {
    float ex = c[j][0] - c[i][0], ey = c[j][1] - c[i][1];
    float wx = x - c[i][0], wy = y - c[i][1];
    float t = std::clamp((wx * ex + wy * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
    float bx = wx - ex * t, by = wy - ey * t;
    d = std::min(d, bx * bx + by * by);
    bool a = y >= c[i][1], b = y<c[j][1], e = ex * wy> ey * wx;
    if ((a && b && e) || (!a && !b && !e))
      s = -s;
  }
  return s * std::sqrt(d);
}

// The face as seen from the side, in the head's own frame (z forward to -z, then y): brow,
// the root of the nose, its tip and base, the lips, the fold under them, the chin and the jaw.
const float kProfile[][2] = {{0.05f, 0.62f},   {-0.72f, 0.6f},   {-0.8f, 0.32f},   {-0.82f, 0.2f},
                             {-0.76f, 0.1f},   {-0.86f, -0.06f}, {-0.99f, -0.25f}, {-0.97f, -0.31f},
                             {-0.9f, -0.36f},  {-0.91f, -0.44f}, {-0.87f, -0.5f},  {-0.89f, -0.56f},
                             {-0.85f, -0.63f}, {-0.81f, -0.67f}, {-0.86f, -0.8f},  {-0.78f, -0.92f},
                             {-0.5f, -0.96f},  {-0.2f, -0.82f},  {0.05f, -0.6f}};

// The upright axis of the head in the model's box, which its picture wraps round.
constexpr Vec3 kHeadAxis = {-8, 0, 27};
// Where the neck rises from the shoulders, and the share of v the shoulders take: the picture
// repeats twice over v, and the lowest eighth of it has no openings.
constexpr float kNeckFoot = -21.0f, kShoulderV = 0.06f;

TriMesh textured_head() {
  // A king's head in profile, facing +x and lifted a little towards the light, in a headcloth
  // whose lappets fall behind the jaw, on the shoulders
  // of a bust that run along z. The cameras look along +z from in front of the box and swing
  // from side to side: seen from there the outline against the sky is the profile (brow, nose,
  // lips, chin, the headcloth's dome and its tail), and the side that faces them leans
  // back, so the high light falls on it. The head stands at the back of the box; only the near
  // shoulder reaches forward, under the cameras' view.
  constexpr float kScale = 20.0f;       // world units to one unit of the head's own design
  constexpr Vec3 kCentre = {-6, 3, 26}; // where the head's own origin sits
  constexpr float kLift = 0.2f;         // the face turned up from level
  constexpr float kLean = 0.42f;        // the head leaning back, away from the cameras
  Field f = [=](Vec3 p) {
    // Into the head's own frame: facing -z, chin near y = -0.9, crown near 1.05.
    Vec3 h = rotate_y(rotate_z(rotate_x(p - kCentre, -kLean), -kLift), kPi / 2) * (1 / kScale);
    Vec3 m = {std::fabs(h.x), h.y, h.z};
    // The face: the side view drawn exactly, cut from a rounded mass that narrows towards its
    // front, so that the nose is a ridge and the cheeks round into the skull.
    float face = sd_polygon(h.z, h.y, kProfile);
    float taper = m.x - (0.5f - 0.6f * std::max(0.0f, -h.z - 0.45f));
    face = smax(face, smax(sd_ellipsoid(h, {0, -0.15f, -0.4f}, {0.5f, 0.95f, 0.78f}), taper, 0.1f),
                0.05f);
    float skull = sd_ellipsoid(h, {0, 0.25f, 0.15f}, {0.68f, 0.8f, 0.78f});
    skull = smin(skull, sd_ellipsoid(h, {0, -0.4f, -0.05f}, {0.46f, 0.5f, 0.5f}), 0.3f);
    float d = smin(skull, face, 0.1f);
    // Under the brow the eye sits in a soft hollow, shaded from the high light.
    d = smax(d, -sd_sphere(m, {0.3f, 0.06f, -0.78f}, 0.12f), 0.08f);
    // The headcloth: a cap over the skull down to a band across the brow, ...
    float cap = sd_ellipsoid(h, {0, 0.34f, 0.1f}, {0.78f, 0.82f, 0.96f});
    cap = smax(cap, -(h.y - 0.44f + 0.35f * (h.z + 0.66f)), 0.04f);
    // ... its lappets falling behind the cheek to the chest, flaring forward as they fall ...
    float fall = std::clamp((0.3f - h.y) / 1.6f, 0.0f, 1.0f);
    float lappet = sd_round_box(Vec3{m.x - (0.66f + 0.08f * fall), h.y, h.z + 0.1f * fall},
                                {0, -0.5f, 0.22f}, {0.1f, 0.9f, 0.26f}, 0.06f);
    // ... and behind, gathered into a tail that hangs down the back of the neck.
    float tail = sd_round_cone(h, {0, 0.25f, 0.45f}, {0, -1.2f, 0.62f}, 0.62f, 0.2f);
    d = smin(d, smin(smin(cap, lappet, 0.15f), tail, 0.25f), 0.06f);
    d = smin(d, sd_round_cone(h, {0, -0.4f, 0.1f}, {0, -1.7f, 0.3f}, 0.34f, 0.48f), 0.12f);
    float head_part = d * kScale;
    // The bust in world units: low shoulders running along z, a thin broad collar on them.
    float bust = sd_ellipsoid(p, {0, -31, 6}, {28, 6, 38});
    bust = smin(bust, sd_ellipsoid(p, {1, -24, 16}, {15, 2.5f, 21}), 3);
    d = smin(head_part, bust, 3);
    return smax(d, -(p.y + 33), 1);
  };
  TriMesh mesh = polygonise_to_count(f, {{-45, -34, -48}, {45, 60, 60}}, 3900, {}, 3);
  relax(mesh, f, 3);
  return mesh;
}

constexpr float kSpring = 75.0f;
constexpr Vec3 kHallCentre = {6.4f, 0, 8.7f};

TriMesh hall() {
  Field f = [](Vec3 p) {
    Vec3 q = p - kHallCentre;
    float room = sd_round_box(q, {0, (kSpring - 6.2f) * 0.5f, 0},
                              {70.9f, (kSpring + 6.2f) * 0.5f, 73.1f}, 4.0f);
    float vault = sd_ellipsoid(q, {0, kSpring, 0}, {70.9f, 60.8f, 73.1f});
    float air = std::min(room, vault);
    // Three round-headed niches in each wall.
    auto niches = [](float across, float y, float along, float wall) {
      float d = 1e9f;
      for (float centre : {-40.0f, 0.0f, 40.0f}) {
        Vec3 r = {across - wall, y, along - centre};
        d = std::min(d, sd_round_box(r, {0, 23, 0}, {7, 19, 9}, 0.5f));
        d = std::min(d, sd_cylinder_x(r, {0, 42, 0}, 9, 7, 0.5f));
      }
      return d;
    };
    air = smin(air, niches(std::fabs(q.x), q.y, q.z, 70.9f), 1.0f);
    air = smin(air, niches(std::fabs(q.z), q.y, q.x, 73.1f), 1.0f);
    // Ribs of the vault: four arches across it, cutting into the air under the shell.
    for (int i = 0; i < 4; ++i) {
      Vec3 r = rotate_y(q, static_cast<float>(i) * kPi / 4);
      float rib = smax(std::fabs(r.x) - 3.5f, -(vault + 4.0f), 2.0f);
      rib = smax(rib, kSpring - 2 - q.y, 2.0f);
      air = smax(air, -rib, 3.0f);
    }
    // Eight columns on a ring, each with a base and a capital.
    float columns = 1e9f;
    for (int i = 0; i < 8; ++i) {
      float a = (static_cast<float>(i) + 0.5f) * kPi / 4;
      Vec3 c = {46 * std::sin(a), 0, 46 * std::cos(a)};
      Vec3 r = q - c;
      float col = sd_cylinder_y(r, {0, 33, 0}, 4.5f, 39, 0.5f);
      col = std::min(col, sd_round_box(r, {0, -4, 0}, {7, 3, 7}, 0.8f));
      col = std::min(col, sd_round_box(r, {0, 72, 0}, {7, 3, 7}, 0.8f));
      columns = std::min(columns, col);
    }
    // A ring beam resting on the capitals.
    float ring = std::hypot(std::hypot(q.x, q.z) - 46, q.y - 77) - 3.5f;
    columns = std::min(columns, ring);
    // Cornice around the walls at the foot of the vault.
    float cornice = -sd_round_box(q, {0, kSpring, 0}, {66, 4, 68}, 1.0f);
    cornice = smax(cornice, std::fabs(q.y - kSpring) - 4, 1.5f);
    air = smax(air, -std::min(columns, cornice), 2.5f);
    return air;
  };
  return polygonise_to_count(f, grow({{-66, -8, -66}, {80, 138, 84}}, 5), 7536, {}, 3, 12);
}

// u around the vertical axis (the seam at the back), v up the head, v below 0.99.
void wrap_tex_coords(TriMesh &mesh) {
  Box b = bounds_of(mesh);
  const float cx = kHeadAxis.x, cz = kHeadAxis.z;
  mesh.uvs.clear();
  for (Vec3 p : mesh.positions) {
    // The cameras see the -z side: it takes 0.1..0.9 of u, so the sliding picture crosses it
    // slowly, and the back, never seen, takes the rest.
    float t = std::atan2(p.x - cx, -(p.z - cz)) / kPi; // -1..1, 0 towards the cameras
    float front =
        std::fabs(t) < 0.6f ? 0.4f / 0.6f * std::fabs(t) : 0.4f + 0.25f * (std::fabs(t) - 0.6f);
    float u = std::clamp(0.5f + std::copysign(front, t), 0.0f, 1.0f);
    // v climbs with the height. The collar takes the bottom of v, a band of the picture that
    // has no openings (its level top would stretch an opening into a broad patch), and there
    // v climbs towards the axis too, so that top does not smear the picture into streaks.
    float v;
    if (p.y < kNeckFoot) {
      float s = (p.y - b.lo.y) / (kNeckFoot - b.lo.y);
      float inward = std::max(0.0f, 1.0f - std::hypot(p.x - cx, p.z - cz) / 60.0f);
      v = kShoulderV * (s + (1 - s) * inward);
    } else {
      v = kShoulderV + (0.99f - kShoulderV) * (p.y - kNeckFoot) / (b.hi.y - kNeckFoot);
    }
    v = std::clamp(v, 0.0f, 0.99f);
    mesh.uvs.push_back({u, v});
  }
}

} // namespace

TriMesh build_model(int i) {
  TriMesh mesh;
  switch (i) {
  case 0:
    mesh = fish();
    break;
  case 1:
    mesh = pillars();
    break;
  case 2:
    mesh = mask();
    break;
  case 3:
    mesh = bust();
    break;
  case 4:
    mesh = figure();
    break;
  case 5:
    mesh = cross_beams();
    break;
  case 6:
    mesh = nero_head();
    break;
  case 7:
    mesh = stones();
    break;
  case 8:
    mesh = textured_head();
    break;
  default:
    mesh = hall();
    break;
  }
  fit_to_box(mesh, model_recipes[i].extent);
  if (model_recipes[i].tex_coords)
    wrap_tex_coords(mesh);
  return mesh;
}
