// Hashes, value and gradient noise (plain and wrapping), fractal sums and cell noise.
#pragma once

#include "vec.h"

#include <cstdint>

// Hashing
uint32_t hash_u32(int x, int y, int z, uint32_t seed); // well-mixed 32-bit hash of a lattice point
float hash01(int x, int y, int z, uint32_t seed);      // the same as a float in 0..1

// Noise that wraps: the lattice repeats every `period` cells, so a picture made of whole
// periods over 0..1 tiles without a seam. Results lie roughly in -1..1.
float gradient_noise_tiled(float x, float y, int period, uint32_t seed);
float fbm_tiled(float u, float v, int base_period, int octaves, float gain, uint32_t seed);
float fbm_wrap_u(
    float u, float y, int base_period, int octaves, float gain,
    uint32_t seed); // wraps in u over 0..1 only; y in lattice cells of the first octave
float ridged_tiled(float u, float v, int base_period, int octaves, uint32_t seed); // 0..1, creases

// Plain noise for world-space shapes and skies, roughly -1..1
float gradient_noise(float x, float y, uint32_t seed);
float fbm(float x, float y, int octaves, float gain, uint32_t seed);
float value_noise3(Vec3 p, uint32_t seed);
float fbm3(Vec3 p, int octaves, uint32_t seed);

// Cell noise over `cells` x `cells` wrapping cells on 0..1: distances to the nearest and the
// second nearest feature point, and a 0..1 number that names the nearest cell.
struct Cells {
  float f1, f2;
  float id;
};
Cells cells_tiled(float u, float v, int cells, float jitter, uint32_t seed);
