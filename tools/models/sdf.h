// Signed-distance primitives, blends and noise that the model shapes are built from.
#pragma once

#include <cmath>
#include <cstdint>

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(Vec3 a, Vec3 b) {
  return {a.x * b.x, a.y * b.y, a.z * b.z};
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
inline Vec3 normalized(Vec3 a) {
  return a * (1.0f / length(a));
}

// Primitives: negative inside, roughly the Euclidean distance outside.
float sd_sphere(Vec3 p, Vec3 c, float r);
// Not an exact distance, but its zero set is the exact ellipsoid and it is smooth.
float sd_ellipsoid(Vec3 p, Vec3 c, Vec3 radii);
float sd_capsule(Vec3 p, Vec3 a, Vec3 b, float r);
// Capsule whose radius changes linearly from ra at a to rb at b.
float sd_round_cone(Vec3 p, Vec3 a, Vec3 b, float ra, float rb);
float sd_round_box(Vec3 p, Vec3 c, Vec3 half, float radius);
// Vertical cylinder with rounded rims, centre c, radius r, half height h.
float sd_cylinder_y(Vec3 p, Vec3 c, float r, float h, float rim);
// Horizontal cylinder along x.
float sd_cylinder_x(Vec3 p, Vec3 c, float r, float h, float rim);

// Blends: k is the width of the rounded seam.
float smin(float a, float b, float k);
float smax(float a, float b, float k);

// Rotation of p about the y axis by angle radians.
Vec3 rotate_y(Vec3 p, float angle);
// Rotation of p about the z axis by angle radians.
Vec3 rotate_z(Vec3 p, float angle);
// Rotation of p about the x axis by angle radians.
Vec3 rotate_x(Vec3 p, float angle);

// Smooth value noise in -1..1 on the integer lattice, one field per seed.
float value_noise(Vec3 p, uint32_t seed);
// Sum of octaves of value noise, each at twice the frequency and half the amplitude.
float fbm(Vec3 p, int octaves, uint32_t seed);
