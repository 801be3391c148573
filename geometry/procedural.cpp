// The procedural meshes: fixed layouts and formulas feeding the common mesh builder.
#include "geometry/procedural.h"

#include <cmath>
#include <vector>

// Generates meshes from formulas and one fixed table: a cube, a half sphere, a flat grid and the
// ridges. Each builder fills vertex and texture arrays of four floats per point, lists its
// triangles and hands everything to build_mesh, then frees the triangle list only. build_dune also
// records its arrays in dune_sources, where coarse_dune later finds a ridge and builds a lighter
// mesh over the same vertices. A mesh that did not come from build_dune has no coarse form.
Mesh *dune[14];
Mesh *dune_extra[4];

static const float kPi = 3.14159265358979f;

Mesh *build_cube(float a, RenderFlags flags) {
  // Corners of each side in order; texture coordinates go round the same way on every side.
  static const signed char corners[24][3] = {
      {-1, 1, -1}, {1, 1, -1},  {1, 1, 1},    {-1, 1, 1},  {-1, -1, -1}, {1, -1, -1},
      {1, -1, 1},  {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1},   {-1, 1, -1},
      {-1, -1, 1}, {1, -1, 1},  {1, 1, 1},    {-1, 1, 1},  {1, -1, -1},  {1, -1, 1},
      {1, 1, 1},   {1, 1, -1},  {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1},   {-1, 1, -1}};
  // Sides 0, 2 and 4 list their corners in the opposite turning sense to sides 1, 3 and 5, so
  // their triangles take them in reverse (0, 2, 1 against 4, 5, 6). That keeps the triangles
  // counter-clockwise seen from outside.
  static const int triangles[36] = {0,  2,  1,  0,  3,  2,  4,  5,  6,  4,  6,  7,
                                    8,  10, 9,  8,  11, 10, 12, 13, 14, 12, 14, 15,
                                    16, 18, 17, 16, 19, 18, 20, 21, 22, 20, 22, 23};
  static const float side_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  float *vertices = new float[24 * 4];
  float *uv = new float[24 * 4];
  for (int i = 0; i < 24; i++) {
    for (int c = 0; c < 3; c++)
      vertices[i * 4 + c] = corners[i][c] * a;
    vertices[i * 4 + 3] = 0;
    // The sides share no vertices: 24 instead of 8 let one corner of the cube have its own texture
    // coordinates on each side.
    uv[i * 4] = side_uv[i % 4][0];
    uv[i * 4 + 1] = side_uv[i % 4][1];
    uv[i * 4 + 2] = uv[i * 4 + 3] = 0;
  }
  int *faces = new int[36];
  for (int i = 0; i < 36; i++)
    faces[i] = triangles[i];
  // The mesh copies the faces into its own records; the arrays of floats it keeps.
  Mesh *mesh = build_mesh(faces, vertices, uv, nullptr, 24, 12, flags, "cube");
  delete[] faces;
  return mesh;
}

Mesh *build_dome(int segments, int rings, RenderFlags flags) {
  // The extra column lies on the first one again, but with texture coordinate 1 instead of 0, so
  // the picture closes round the dome. 4 segments and 2 rings give 5 x 3 = 15 vertices. Both
  // counts must be at least 1, as they divide below.
  int s = segments, r = rings, n = (s + 1) * (r + 1);
  float *vertices = new float[(size_t)n * 4];
  float *uv = new float[(size_t)n * 4];
  for (int i = 0; i <= r; i++) {
    float phi = i * (kPi / 2) / r;
    for (int j = 0; j <= s; j++) {
      float theta = j * 2 * kPi / s;
      float *p = vertices + (i * (s + 1) + j) * 4;
      float *t = uv + (i * (s + 1) + j) * 4;
      p[0] = std::sin(phi) * std::sin(theta);
      p[1] = std::cos(phi);
      p[2] = std::sin(phi) * std::cos(theta);
      p[3] = 0;
      t[0] = (float)j / s;
      t[1] = (float)i / r;
      t[2] = t[3] = 0;
    }
  }
  int *faces = new int[(size_t)2 * s * r * 3];
  int *out = faces;
  for (int i = 0; i < r; i++)
    for (int j = 0; j < s; j++) {
      int d = i * (s + 1) + j;
      // In the pole's ring d and d + 1 are the same point, so the second triangle has no area; it
      // stays in the list, which keeps the total at 2 x s x r.
      int cell[6] = {d, d + s + 1, d + s + 2, d, d + s + 2, d + 1};
      for (int c : cell)
        *out++ = c;
    }
  Mesh *mesh = build_mesh(faces, vertices, uv, nullptr, n, 2 * s * r, flags, "sphere");
  delete[] faces;
  return mesh;
}

Mesh *build_plane(int steps_x, int steps_z, Vec4 spacing, RenderFlags flags) {
  int w = steps_x + 1, n = w * (steps_z + 1);
  float *vertices = new float[(size_t)n * 4];
  float *uv = new float[(size_t)n * 4];
  for (int i = 0; i <= steps_z; i++)
    for (int j = 0; j <= steps_x; j++) {
      float *p = vertices + (i * w + j) * 4;
      float *t = uv + (i * w + j) * 4;
      // The halving is in whole numbers: 5 steps put the columns at -2.5 to 2.5 spacings, 4 steps
      // at -2.5 to 1.5.
      p[0] = spacing.x * (j - (steps_x / 2 + 0.5f));
      p[1] = 0;
      p[2] = spacing.z * (i - (steps_z / 2 + 0.5f));
      p[3] = 0;
      t[0] = (float)j;
      t[1] = (float)i;
      t[2] = t[3] = 0;
    }
  int *faces = new int[(size_t)2 * steps_x * steps_z * 3];
  int *out = faces;
  for (int i = 0; i < steps_z; i++)
    for (int j = 0; j < steps_x; j++) {
      int d = i * w + j;
      // With positive spacing both triangles are counter-clockwise seen from above, so the grid
      // faces up.
      int cell[6] = {d, d + w, d + w + 1, d, d + w + 1, d + 1};
      for (int c : cell)
        *out++ = c;
    }
  Mesh *mesh = build_mesh(faces, vertices, uv, nullptr, n, 2 * steps_x * steps_z, flags, "plane");
  delete[] faces;
  return mesh;
}

namespace {

// What a ridge was built from, for its coarser form.
struct DuneSource {
  const Mesh *mesh;
  // The fine mesh keeps using these arrays and the coarse one shares them, so they must outlive
  // both.
  const float *vertices, *uv;
  int count;
  RenderFlags flags;
  // Null until coarse_dune is first asked for this ridge.
  Mesh *coarse;
};
std::vector<DuneSource> dune_sources;

} // namespace

Mesh *build_dune(int count, float a, float x0, float z0, float d, float e, float f, float g,
                 RenderFlags flags) {
  // Each row has two halves of 17 columns. All rows of the rising half come first, then all rows
  // of the falling half; coarse_dune relies on the same numbering.
  int rows = count + 1, n = 34 * rows;
  float *vertices = new float[(size_t)n * 4];
  float *uv = new float[(size_t)n * 4];
  for (int i = 0; i <= count; i++) {
    float theta = f + 0.333f * i;
    // A blend of two waves weighted by f and 1 - f. With f between 0 and 1, as in the table, it
    // stays within -1 to 1.
    float sway = f * std::cos(e * (d + i) - std::sin(theta)) +
                 (1 - f) * std::sin(d * (e + i) - std::cos(theta));
    // Folding values above 1 back makes this 1 - |cos|, from 0 to 1: a cosine of -0.5 gives 1.5,
    // then 0.5.
    float bump = 1 - std::cos(8 * f * g * i / count);
    if (bump > 1)
      bump = 2 - bump;
    // Zero at the first and last row, so the ridge sinks to the ground at both ends.
    float taper = std::sin(kPi * i / count);
    float z = (i - count / 2) + z0;
    for (int half = 0; half < 2; half++)
      for (int k = 0; k <= 16; k++) {
        // The rising half climbs from the left foot to the crest, the falling half descends.
        float profile = 1 - std::cos((half ? 16 - k : k) * kPi / 32);
        float offset = half ? (float)k : (float)(k - 16);
        // Taking off 0.2 and cutting at 0 turns the low edges into a flat foot at exactly y = -1.
        // The crest can reach 2a - 0.2, which is 8.8 for a = 4.5.
        float height = a * profile * (bump + 1) * taper - 0.2f;
        if (height < 0)
          height = 0;
        int index = half * 17 * rows + 17 * i + k;
        float *p = vertices + index * 4;
        float *t = uv + index * 4;
        // The sideways shift grows with height, so the crest meanders while the feet stay in
        // straight lines.
        p[0] = x0 + offset + sway * height / 7;
        p[1] = height - 1;
        p[2] = z;
        p[3] = 0;
        // Taken from the position rather than the column, so both halves agree at the crest; one
        // unit of texture spans 2.5 units of ground.
        t[0] = 0.4f * p[0];
        t[1] = 0.4f * p[2];
        t[2] = t[3] = 0;
      }
  }
  int *faces = new int[(size_t)64 * count * 3];
  int *out = faces;
  for (int half = 0; half < 2; half++)
    for (int i = 0; i < count; i++)
      for (int k = 0; k < 16; k++) {
        // No cell joins the halves: column 16 of the first and column 0 of the second are the same
        // crest points, so there is no gap.
        int q = half * 17 * rows + 17 * i + k;
        int cell[6] = {q, q + 17, q + 1, q + 1, q + 17, q + 18};
        for (int c : cell)
          *out++ = c;
      }
  Mesh *mesh = build_mesh(faces, vertices, uv, nullptr, n, 64 * count, flags, "dune");
  delete[] faces;
  dune_sources.push_back({mesh, vertices, uv, count, flags, nullptr});
  return mesh;
}

namespace {
struct DuneRow {
  int count;
  float height, x0, z0, d, e, f, g;
};
// The order matters: build_dunes puts the first 14 rows in dune and the rest in dune_extra. The
// first row gives 65 rows of vertices from z = -32 to 32, with feet at x = -8 and 24.
const DuneRow dune_table[18] = {
    {64, 4.5f, 8, 0, 0.529f, 0.273f, 0.389f, 1.429f},
    {96, 4.5f, 0, 50, 0.937f, 0.527f, 0.489f, 0.829f},
    {70, 5.25f, 8, -60, 0.294f, 0.892f, 0.103f, 1.2f},
    {100, 4.5f, 24, -30, 0.282f, 0.729f, 0.172f, 2.177f},
    {96, 5.25f, -8, -20, 0.837f, 0.621f, 0.723f, 0.198f},
    {90, 5.25f, -16, 60, 0.628f, 0.331f, 0.526f, 1.019f},
    {50, 5.25f, -10, -80, 0.392f, 0.729f, 0.421f, 0.549f},
    {96, 4.5f, 20, 30, 0.528f, 0.593f, 0.101f, 2.821f},
    {128, 4.5f, 38, 0, 0.925f, 0.482f, 0.938f, 1.839f},
    {128, 4.5f, -24, -20, 0.283f, 0.622f, 0.723f, 2.248f},
    {64, 5.25f, 55, 0, 0.629f, 0.209f, 0.193f, 0.121f},
    {32, 4.5f, -34, 38, 0.189f, 0.621f, 0.427f, 0.562f},
    {64, 4.5f, -40, -70, 0.767f, 0.229f, 0.94f, 0.261f},
    {80, 5.25f, -42, -7, 0.527f, 0.193f, 0.829f, 0.21f},
    // dune_extra[0..3]
    {128, 4.5f, 16, 0, 0.831f, 0.732f, 0.502f, 1.427f},
    {128, 4.5f, -16, 0, 0.739f, 0.729f, 0.472f, 2.177f},
    {32, 4.5f, 0, -32, 0.346f, 0.251f, 0.872f, 0.687f},
    {32, 4.5f, 0, 32, 0.225f, 0.849f, 0.152f, 1.277f},
};
} // namespace

void build_dunes() {
  for (int i = 0; i < 18; i++) {
    const DuneRow &r = dune_table[i];
    Mesh *m = build_dune(r.count, r.height, r.x0, r.z0, r.d, r.e, r.f, r.g, 0);
    if (i < 14)
      dune[i] = m;
    else
      dune_extra[i - 14] = m;
  }
}

Mesh *coarse_dune(const Mesh *dune) {
  for (DuneSource &d : dune_sources) {
    if (d.mesh != dune)
      continue;
    if (d.coarse)
      return d.coarse;
    const int rows = d.count + 1;
    // A vertex at the foot lies at height -1, under the plain at 0 that the scene draws first.
    auto buried = [&](int q) { return d.vertices[q * 4 + 1] <= -1; };
    std::vector<int> faces;
    for (int half = 0; half < 2; half++)
      for (int i = 0; i < d.count; i++)
        for (int k = 0; k < 16; k += 2) {
          const int q = half * 17 * rows + 17 * i + k;
          // The foot's height was cut to exactly 0, so comparing with -1 is reliable. One corner
          // above the ground is enough to keep the cell.
          if (buried(q) && buried(q + 2) && buried(q + 17) && buried(q + 19))
            continue;
          faces.insert(faces.end(), {q, q + 17, q + 2, q + 2, q + 17, q + 19});
        }
    // The indices still refer to the full vertex array, so its whole size is passed although the
    // odd columns go unused. A ridge of 64 steps has at most 2048 triangles here instead of 4096.
    d.coarse = build_mesh(faces.data(), d.vertices, d.uv, nullptr, 34 * rows, (int)faces.size() / 3,
                          d.flags, "dune, coarse");
    return d.coarse;
  }
  return nullptr;
}
