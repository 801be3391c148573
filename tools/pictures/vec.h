// Small vector maths and shaping functions shared by the picture renderers.
#pragma once

#include <algorithm>
#include <cmath>

// Passes three-float vectors by value through componentwise arithmetic, geometric helpers and
// shaping functions. Nothing here keeps state, and the larger helpers are built from the
// operators, dot and clamp01. Vector times vector multiplies component by component; dot and cross
// are the separate products.
struct Vec3 {
  float x, y, z;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator-(Vec3 a) {
  return {-a.x, -a.y, -a.z};
}
inline Vec3 operator*(Vec3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(float s, Vec3 a) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(Vec3 a, Vec3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
}
inline Vec3 operator/(Vec3 a, float s) {
  return {a.x / s, a.y / s, a.z / s};
}
inline Vec3 operator/(Vec3 a, Vec3 b) {
  return {a.x / b.x, a.y / b.y, a.z / b.z};
}
inline float dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) {
  return std::sqrt(dot(a, a));
}
// A zero vector comes back as zero instead of being divided by its length.
inline Vec3 normalize(Vec3 a) {
  float l = length(a);
  return l > 0.0f ? a / l : Vec3{0.0f, 0.0f, 0.0f};
}
// Expects n at unit length: d (1, -1, 0) with n (0, 1, 0) gives (1, 1, 0).
inline Vec3 reflect(Vec3 d, Vec3 n) {
  return d - n * (2.0f * dot(d, n));
}
inline Vec3 mix(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * t;
}
// t is not clamped, so values outside 0..1 extrapolate past a or b.
inline float mix(float a, float b, float t) {
  return a + (b - a) * t;
}
inline float clamp01(float x) {
  return std::clamp(x, 0.0f, 1.0f);
}
inline Vec3 clamp01(Vec3 a) {
  return {clamp01(a.x), clamp01(a.y), clamp01(a.z)};
}
// The edges must differ, since their difference is the divisor. Edges 0 and 10 with x 2.5 give t
// 0.25 and a result of 0.15625.
inline float smoothstep(float e0, float e1, float x) {
  float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
inline Vec3 vmax(Vec3 a, float m) {
  return {std::max(a.x, m), std::max(a.y, m), std::max(a.z, m)};
}
inline Vec3 vabs(Vec3 a) {
  return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)};
}

constexpr float kPi = 3.14159265358979f;
