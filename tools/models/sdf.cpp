// Signed-distance primitives, blends and lattice noise.
#include "sdf.h"

#include <algorithm>

// Evaluates shapes as fields that are negative inside and positive outside, and supplies the tools
// to combine them. Callers rotate or shift the point, measure it against primitives, join the
// results with smin, and carve with smax against a negated field. Noise added to a field roughens
// its surface. Everything here is a pure function with no shared state, so the same arguments give
// the same value.
float sd_sphere(Vec3 p, Vec3 c, float r) {
  return length(p - c) - r;
}

// k0 is 1 on the surface, and dividing by k1 scales the result to a length. With all radii 2 and p
// 3 from the centre, k0 is 1.5, k1 is 0.75 and the result is 1. At the centre k1 vanishes, so the
// smallest radius is returned, negated.
float sd_ellipsoid(Vec3 p, Vec3 c, Vec3 radii) {
  Vec3 q = p - c;
  float k0 = length(q / radii);
  float k1 = length(q / (radii * radii));
  if (k1 < 1e-12f)
    return -std::min(radii.x, std::min(radii.y, radii.z));
  return k0 * (k0 - 1.0f) / k1;
}

// Distance to the nearest point of segment a-b; clamping h gives the round ends. The points must
// differ, since their squared distance is a divisor.
float sd_capsule(Vec3 p, Vec3 a, Vec3 b, float r) {
  Vec3 pa = p - a, ba = b - a;
  float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  return length(pa - ba * h) - r;
}

float sd_round_cone(Vec3 p, Vec3 a, Vec3 b, float ra, float rb) {
  // Interpolating the radius along the projection is close enough for gentle tapers, and
  // keeps the field continuous, which is all the polygoniser needs.
  Vec3 pa = p - a, ba = b - a;
  float h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0f, 1.0f);
  // With radii 24 and 9, a point level with the middle has h = 0.5 and is measured against 16.5.
  return length(pa - ba * h) - (ra + (rb - ra) * h);
}

float sd_round_box(Vec3 p, Vec3 c, Vec3 half, float radius) {
  Vec3 q = p - c;
  // The box is shrunk by radius here and grown back by the final subtraction, so half is the outer
  // size, rounding included.
  Vec3 d = {std::fabs(q.x) - half.x + radius, std::fabs(q.y) - half.y + radius,
            std::fabs(q.z) - half.z + radius};
  Vec3 outside = {std::max(d.x, 0.0f), std::max(d.y, 0.0f), std::max(d.z, 0.0f)};
  return length(outside) + std::min(std::max(d.x, std::max(d.y, d.z)), 0.0f) - radius;
}

// The rounded box in two dimensions: distance from the axis against position along it. r and h
// already include the rim.
static float capped_cylinder(float radial, float axial, float r, float h, float rim) {
  float dx = radial - r + rim, dy = std::fabs(axial) - h + rim;
  float ox = std::max(dx, 0.0f), oy = std::max(dy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(dx, dy), 0.0f) - rim;
}

float sd_cylinder_y(Vec3 p, Vec3 c, float r, float h, float rim) {
  Vec3 q = p - c;
  return capped_cylinder(std::sqrt(q.x * q.x + q.z * q.z), q.y, r, h, rim);
}

float sd_cylinder_x(Vec3 p, Vec3 c, float r, float h, float rim) {
  Vec3 q = p - c;
  return capped_cylinder(std::sqrt(q.y * q.y + q.z * q.z), q.x, r, h, rim);
}

// Equals the plain minimum once a and b differ by k or more, and dips k / 4 below it where they
// are equal: a = b = 1 with k = 0.4 gives 0.9. k must not be zero.
float smin(float a, float b, float k) {
  float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
  return b + (a - b) * h - k * h * (1.0f - h);
}

float smax(float a, float b, float k) {
  return -smin(-a, -b, k);
}

// Turns the point, so a shape measured at the result appears turned by -angle.
Vec3 rotate_y(Vec3 p, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

Vec3 rotate_z(Vec3 p, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

Vec3 rotate_x(Vec3 p, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}

// Hashes a grid corner to a repeatable value. The unsigned casts let negative coordinates wrap
// predictably, and the 24 bits kept fit a float exactly.
static float lattice(int x, int y, int z, uint32_t seed) {
  uint32_t h = seed * 0x9e3779b9u;
  h ^= static_cast<uint32_t>(x) * 0x8da6b343u;
  h ^= static_cast<uint32_t>(y) * 0xd8163841u;
  h ^= static_cast<uint32_t>(z) * 0xcb1ab31fu;
  h ^= h >> 15;
  h *= 0x2c1b3c6du;
  h ^= h >> 12;
  h *= 0x297a2d39u;
  h ^= h >> 15;
  return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff) * 2.0f - 1.0f;
}

// Flat at 0 and 1, so the noise has no creases where cells meet.
static float fade(float t) {
  return t * t * (3.0f - 2.0f * t);
}

float value_noise(Vec3 p, uint32_t seed) {
  // floor, not a bare cast, keeps negative cells right: -0.3 falls in cell -1 at offset 0.7.
  float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  int x = static_cast<int>(fx), y = static_cast<int>(fy), z = static_cast<int>(fz);
  float tx = fade(p.x - fx), ty = fade(p.y - fy), tz = fade(p.z - fz);
  float c[2][2][2];
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i)
        c[k][j][i] = lattice(x + i, y + j, z + k, seed);
  float r[2];
  for (int k = 0; k < 2; ++k) {
    float a = c[k][0][0] + (c[k][0][1] - c[k][0][0]) * tx;
    float b = c[k][1][0] + (c[k][1][1] - c[k][1][0]) * tx;
    r[k] = a + (b - a) * ty;
  }
  return r[0] + (r[1] - r[0]) * tz;
}

float fbm(Vec3 p, int octaves, uint32_t seed) {
  float sum = 0, amplitude = 0.5f;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed. Amplitudes halve from 0.5, so three octaves stay within 0.875
    // either way.
    sum += amplitude * value_noise(p, seed + static_cast<uint32_t>(i) * 7919u);
    p = p * 2.03f;
    amplitude *= 0.5f;
  }
  return sum;
}
