// Signed-distance shapes, sphere tracing, soft shadows and ambient occlusion, and a camera.
#pragma once

#include "vec.h"

// Shapes (distance from p to the surface, negative inside)
inline float sd_sphere(Vec3 p, float r) {
  return length(p) - r;
}
inline float sd_ellipsoid(Vec3 p, Vec3 r) {
  // The gradient-scaled bound stays close to the true distance near the surface.
  float k0 = length(p / r);
  float k1 = length(p / (r * r));
  return k1 > 0.0f ? k0 * (k0 - 1.0f) / k1 : -std::min(r.x, std::min(r.y, r.z));
}
inline float sd_capsule(Vec3 p, Vec3 a, Vec3 b, float r) {
  Vec3 pa = p - a, ba = b - a;
  float h = clamp01(dot(pa, ba) / dot(ba, ba));
  return length(pa - ba * h) - r;
}
inline float sd_box(Vec3 p, Vec3 half, float round) {
  Vec3 q = vabs(p) - half + Vec3{round, round, round};
  return length(vmax(q, 0.0f)) + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0f) - round;
}
inline float sd_cylinder_y(Vec3 p, float r, float half_height) {
  float dx = std::sqrt(p.x * p.x + p.z * p.z) - r, dy = std::fabs(p.y) - half_height;
  return std::min(std::max(dx, dy), 0.0f) + std::sqrt(std::max(dx, 0.0f) * std::max(dx, 0.0f) +
                                                      std::max(dy, 0.0f) * std::max(dy, 0.0f));
}
inline float sd_torus_y(Vec3 p, float major, float minor) {
  float q = std::sqrt(p.x * p.x + p.z * p.z) - major;
  return std::sqrt(q * q + p.y * p.y) - minor;
}

// Blends: smooth union and smooth subtraction with a blend radius k
inline float smin(float a, float b, float k) {
  float h = clamp01(0.5f + 0.5f * (b - a) / k);
  return mix(b, a, h) - k * h * (1.0f - h);
}
inline float smax(float a, float b, float k) {
  return -smin(-a, -b, k);
}

// Rotations about the axes, for placing parts
inline Vec3 rot_y(Vec3 p, float a) {
  float c = std::cos(a), s = std::sin(a);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}
inline Vec3 rot_x(Vec3 p, float a) {
  float c = std::cos(a), s = std::sin(a);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
inline Vec3 rot_z(Vec3 p, float a) {
  float c = std::cos(a), s = std::sin(a);
  return {c * p.x - s * p.y, s * p.x + c * p.y, p.z};
}

// Tracing. The distance function is any callable float(Vec3).
template <class F> float trace(const F &sdf, Vec3 ro, Vec3 rd, float tmax, int steps = 160) {
  float t = 0.0f;
  for (int i = 0; i < steps && t < tmax; ++i) {
    float d = sdf(ro + rd * t);
    if (d < 0.0005f * (1.0f + t))
      return t;
    t += d * 0.9f; // under-stepping tolerates the loose bounds of blended shapes
  }
  return -1.0f;
}

template <class F> Vec3 sdf_normal(const F &sdf, Vec3 p, float e = 0.001f) {
  // Tetrahedral differences: four evaluations instead of six.
  Vec3 a{1, -1, -1}, b{-1, -1, 1}, c{-1, 1, -1}, d{1, 1, 1};
  return normalize(a * sdf(p + a * e) + b * sdf(p + b * e) + c * sdf(p + c * e) +
                   d * sdf(p + d * e));
}

// Penumbra from the closest miss along the shadow ray; k sets the hardness.
template <class F>
float soft_shadow(const F &sdf, Vec3 p, Vec3 l, float tmin, float tmax, float k, int steps = 48) {
  float res = 1.0f, t = tmin;
  for (int i = 0; i < steps && t < tmax; ++i) {
    float h = sdf(p + l * t);
    if (h < 0.0005f)
      return 0.0f;
    res = std::min(res, k * h / t);
    t += std::clamp(h, 0.01f * (1.0f + t), 0.5f + 0.1f * t);
  }
  return smoothstep(0.0f, 1.0f, res);
}

// Occlusion from how far the field falls short of the free distance along the normal.
template <class F> float ambient_occlusion(const F &sdf, Vec3 p, Vec3 n, float scale) {
  float occ = 0.0f, w = 1.0f;
  for (int i = 1; i <= 5; ++i) {
    float h = scale * 0.2f * i;
    occ += w * (h - sdf(p + n * h));
    w *= 0.6f;
  }
  return clamp01(1.0f - 1.5f * occ / scale);
}

// Pinhole camera
struct Camera {
  Vec3 eye, forward, right, up;
  float tan_half;
  float aspect;
};
inline Camera make_camera(Vec3 eye, Vec3 target, float fov_y_deg, float aspect) {
  Camera c;
  c.eye = eye;
  c.forward = normalize(target - eye);
  c.right = normalize(cross(c.forward, Vec3{0, 1, 0}));
  c.up = cross(c.right, c.forward);
  c.tan_half = std::tan(fov_y_deg * kPi / 360.0f);
  c.aspect = aspect;
  return c;
}
// u, v in 0..1 from the top-left corner of the picture
inline Vec3 camera_ray(const Camera &c, float u, float v) {
  float x = (2.0f * u - 1.0f) * c.tan_half * c.aspect, y = (1.0f - 2.0f * v) * c.tan_half;
  return normalize(c.forward + c.right * x + c.up * y);
}
