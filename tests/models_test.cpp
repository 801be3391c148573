// Checks the compiled-in models: counts, extents, and what the mesh builder and shadows rely on.
#include "geometry/embedded_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Expected {
  const char *name;
  int vertices, triangles;
  bool tex_coords, neighbours;
  int open_edges; // -1: not checked (no neighbour array); >0: some, not exactly this many
  float lo[3], hi[3];
};

// Rows pair with embedded_models by index, so the order here must follow that table. Counts and
// extents are targets with a 10% tolerance, not exact values.
const Expected kExpected[10] = {
    {"fisu", 2971, 5946, false, true, 0, {-29.1f, 80.3f, -100.9f}, {25.3f, 268.9f, 179.7f}},
    {"tuet", 2806, 5596, false, true, 0, {-93.6f, -1.5f, -203.3f}, {100.1f, 206.9f, 132.3f}},
    {"paamies1", 5986, 11651, false, true, 317, {-100.2f, -204.3f, -35.0f}, {99.1f, -18.9f, 98.9f}},
    {"paamies2", 3925, 7828, false, true, 20, {-295.2f, -39.0f, -319.5f}, {322.2f, 337.1f, 333.8f}},
    {"jeesus", 8954, 17958, false, true, 0, {-103.7f, -114.5f, 4.2f}, {105.4f, 114.7f, 39.5f}},
    {"risti", 48, 72, false, true, 0, {-100.0f, -109.6f, -59.6f}, {100.0f, 160.4f, 0.4f}},
    {"nero", 2181, 4358, false, true, 0, {-41.6f, -62.7f, -38.3f}, {44.5f, 102.3f, 37.3f}},
    {"kivet", 3771, 7514, false, true, 0, {-128.6f, -100.7f, -37.2f}, {110.0f, 97.4f, 40.2f}},
    {"paa", 1853, 3578, true, false, -1, {-28.6f, -36.6f, -38.3f}, {29.9f, 43.1f, 37.3f}},
    {"halli", 3779, 7536, false, false, -1, {-64.5f, -6.2f, -64.4f}, {77.3f, 135.8f, 81.8f}},
};

struct V3 {
  float x, y, z;
};

// Vertices are stored four floats apart, so vertex 2 starts at float 8; the fourth float is
// skipped here.
V3 position(const EmbeddedModel &m, int v) {
  return {m.vertices[v * 4], m.vertices[v * 4 + 1], m.vertices[v * 4 + 2]};
}

// The triangle's normal as the mesh builder computes it, in float.
V3 face_cross(const EmbeddedModel &m, int f) {
  // The cross product of the two sides leaving corner 0 is not normalised: its length is twice the
  // triangle's area, and swapping two corners flips its sign.
  V3 a = position(m, m.faces[f * 3]), b = position(m, m.faces[f * 3 + 1]),
     c = position(m, m.faces[f * 3 + 2]);
  V3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, w = {c.x - a.x, c.y - a.y, c.z - a.z};
  return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

// The modulo lets callers ask for corner k + 1 while walking the edges: for k = 2 it returns
// corner 0, which closes the triangle.
int corner(const EmbeddedModel &m, int f, int k) {
  return m.faces[f * 3 + k % 3];
}

// The key is directed, with a in the high half and b in the low half, so edge(1, 2) and edge(2, 1)
// differ. The 32-bit cast keeps a negative b from sign-extending over a.
uint64_t edge(int a, int b) {
  return (static_cast<uint64_t>(a) << 32) | static_cast<uint32_t>(b);
}

TEST(EmbeddedModels, TableMatchesTheLoadOrderNamesAndArrays) {
  for (int i = 0; i < 10; ++i) {
    const Expected &e = kExpected[i];
    const EmbeddedModel &m = embedded_models[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(m.name, e.name);
    EXPECT_EQ(m.tex_coords != nullptr, e.tex_coords);
    EXPECT_EQ(m.neighbours != nullptr, e.neighbours);
    // For risti's 48 vertices the tolerance is 4.8, so 44 to 52 pass.
    EXPECT_NEAR(m.vertex_count, e.vertices, 0.1 * e.vertices);
    EXPECT_NEAR(m.triangle_count, e.triangles, 0.1 * e.triangles);
    // The embedded arrays are read in place with 16-byte vertices.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m.vertices) % 16, 0u);
  }
}

TEST(EmbeddedModels, ExtentsAreNearTheirRanges) {
  for (int i = 0; i < 10; ++i) {
    const Expected &e = kExpected[i];
    const EmbeddedModel &m = embedded_models[i];
    SCOPED_TRACE(e.name);
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (int v = 0; v < m.vertex_count; ++v) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], m.vertices[v * 4 + a]);
        hi[a] = std::max(hi[a], m.vertices[v * 4 + a]);
      }
      ASSERT_EQ(m.vertices[v * 4 + 3], 0.0f);
    }
    for (int a = 0; a < 3; ++a) {
      // The tolerance scales with the model's size on this axis rather than with the bound itself,
      // which may lie near zero. For risti's z, -59.6 to 0.4 gives a range of 60 and a tolerance
      // of 6.
      float range = e.hi[a] - e.lo[a];
      EXPECT_NEAR(lo[a], e.lo[a], 0.1f * range) << "axis " << a;
      EXPECT_NEAR(hi[a], e.hi[a], 0.1f * range) << "axis " << a;
    }
  }
}

TEST(EmbeddedModels, TrianglesAreValidAndUseEveryVertex) {
  for (const EmbeddedModel &m : embedded_models) {
    SCOPED_TRACE(m.name);
    std::vector<char> used(m.vertex_count, 0);
    for (int f = 0; f < m.triangle_count; ++f) {
      int a = corner(m, f, 0), b = corner(m, f, 1), c = corner(m, f, 2);
      for (int v : {a, b, c}) {
        // These must be fatal checks placed before the write: an index out of range would
        // otherwise write outside the vector.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, m.vertex_count);
        used[v] = 1;
      }
      ASSERT_TRUE(a != b && b != c && a != c) << "triangle " << f;
      V3 n = face_cross(m, f);
      // Three different indices can still name coincident or collinear points, so the area needs
      // its own check.
      ASSERT_GT(n.x * n.x + n.y * n.y + n.z * n.z, 0.0f) << "zero area, triangle " << f;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), 0), 0);
  }
}

TEST(EmbeddedModels, VertexNormalsAreDefined) {
  // The builder sums unit face normals; a vertex whose sum cancels would get no normal.
  for (const EmbeddedModel &m : embedded_models) {
    SCOPED_TRACE(m.name);
    std::vector<V3> sum(m.vertex_count, V3{0, 0, 0});
    for (int f = 0; f < m.triangle_count; ++f) {
      V3 n = face_cross(m, f);
      // Dividing by the length gives each face the same weight whatever its area. A zero-area face
      // would turn the sums of its corners into NaN.
      float inv = 1.0f / std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      for (int k = 0; k < 3; ++k) {
        V3 &s = sum[corner(m, f, k)];
        s = {s.x + n.x * inv, s.y + n.y * inv, s.z + n.z * inv};
      }
    }
    int undefined = 0;
    // Writing the test as "not greater" also counts NaN sums, for which every comparison is false.
    // The limit is on the squared length, so 1e-6 means a length of 0.001.
    for (const V3 &s : sum)
      undefined += !(s.x * s.x + s.y * s.y + s.z * s.z > 1e-6f);
    EXPECT_EQ(undefined, 0);
  }
}

TEST(EmbeddedModels, OrientedOutwardWithPositiveVolume) {
  for (const EmbeddedModel &m : embedded_models) {
    SCOPED_TRACE(m.name);
    // Consistent orientation: no edge is walked twice in the same direction.
    std::set<uint64_t> directed;
    // insert().second is false when the key is already present. Triangles (0,1,2) and (2,1,3) walk
    // their common edge as 1-2 and 2-1 and pass; (1,2,3) in place of the second would repeat 1-2
    // and fail.
    for (int f = 0; f < m.triangle_count; ++f)
      for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(directed.insert(edge(corner(m, f, k), corner(m, f, k + 1))).second)
            << "triangle " << f << " edge " << k;
    // Per connected piece, so that one inside-out stone or beam cannot hide behind the rest.
    std::vector<int> parent(m.vertex_count);
    // Union-find over vertices: each one starts as its own piece, and a root is a vertex that is
    // its own parent.
    for (int v = 0; v < m.vertex_count; ++v)
      parent[v] = v;
    auto root = [&](int v) {
      // Each step also points v at its grandparent, which shortens the chains for later lookups.
      while (parent[v] != v)
        v = parent[v] = parent[parent[v]];
      return v;
    };
    // Joining corners 1 and 2 to corner 0 merges whatever pieces they were in. Pieces connect
    // through shared vertex indices, not through equal positions.
    for (int f = 0; f < m.triangle_count; ++f)
      for (int k = 1; k < 3; ++k)
        parent[root(corner(m, f, k))] = root(corner(m, f, 0));
    std::map<int, double> volume;
    for (int f = 0; f < m.triangle_count; ++f) {
      V3 a = position(m, corner(m, f, 0)), b = position(m, corner(m, f, 1)),
         c = position(m, corner(m, f, 2));
      // Adds the signed volume of the tetrahedron from the origin to the triangle, a · (b × c) /
      // 6. Corners (1,0,0), (0,1,0), (0,0,1) give +1/6, and swapping two of them gives -1/6. Over
      // a closed piece the parts outside it cancel, leaving a positive total when its faces point
      // outward.
      volume[root(corner(m, f, 0))] += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
                                        double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
                                        double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) /
                                       6.0;
    }
    for (const auto &[piece, v] : volume)
      EXPECT_GT(v, 0.0) << "piece of vertex " << piece;
  }
}

TEST(EmbeddedModels, NeighbourRelationIsExact) {
  for (int i = 0; i < 10; ++i) {
    const Expected &e = kExpected[i];
    const EmbeddedModel &m = embedded_models[i];
    SCOPED_TRACE(e.name);
    std::map<std::pair<int, int>, int> users; // undirected edge -> triangles using it
    for (int f = 0; f < m.triangle_count; ++f)
      for (int k = 0; k < 3; ++k) {
        int a = corner(m, f, k), b = corner(m, f, k + 1);
        // Sorting the two ends makes both walking directions count towards the same edge.
        ++users[{std::min(a, b), std::max(a, b)}];
      }
    int open = 0;
    for (const auto &[key, count] : users) {
      ASSERT_LE(count, 2) << "an edge shared by more than two triangles";
      open += count == 1;
    }
    // A value of -1 matches neither branch, so those models only get the limit of two triangles
    // per edge.
    if (e.open_edges == 0) {
      EXPECT_EQ(open, 0);
    } else if (e.open_edges > 0) {
      EXPECT_GT(open, 0);
    }
    if (!m.neighbours)
      continue;
    int minus_one = 0;
    for (int f = 0; f < m.triangle_count; ++f)
      for (int k = 0; k < 3; ++k) {
        int a = corner(m, f, k), b = corner(m, f, k + 1);
        // Slot k holds the triangle across the edge from corner k to corner k + 1, or -1 where
        // that edge is open.
        int n = m.neighbours[f * 3 + k];
        if (n == -1) {
          ++minus_one;
          // The extra parentheses keep the macro from splitting its arguments at the commas inside
          // the braces.
          ASSERT_EQ((users[{std::min(a, b), std::max(a, b)}]), 1) << "triangle " << f;
          continue;
        }
        ASSERT_GE(n, 0);
        ASSERT_LT(n, m.triangle_count);
        ASSERT_NE(n, f);
        // Counts the corners of n that lie on this edge. With distinct corners, 2 means that n
        // contains both ends.
        int shared = 0;
        for (int j = 0; j < 3; ++j)
          shared += corner(m, n, j) == a || corner(m, n, j) == b;
        ASSERT_EQ(shared, 2) << "triangle " << f << " edge " << k;
      }
    // Each -1 was already shown to sit on an open edge, so equal totals mean that no open edge is
    // left without its mark.
    EXPECT_EQ(minus_one, open);
  }
}

TEST(EmbeddedModels, HeadTextureWrapsAround) {
  const EmbeddedModel &paa = embedded_models[8];
  ASSERT_NE(paa.tex_coords, nullptr);
  float min_u = 1, max_u = 0;
  for (int v = 0; v < paa.vertex_count; ++v) {
    const float *t = paa.tex_coords + v * 4;
    ASSERT_GE(t[0], 0.0f);
    ASSERT_LE(t[0], 1.0f);
    ASSERT_GE(t[1], 0.0f);
    ASSERT_LE(t[1], 0.99f);
    ASSERT_EQ(t[2], 0.0f);
    ASSERT_EQ(t[3], 0.0f);
    min_u = std::min(min_u, t[0]);
    max_u = std::max(max_u, t[0]);
  }
  EXPECT_LT(min_u, 0.05f);
  EXPECT_GT(max_u, 0.95f);
  // The seam: triangles whose corners sit on both sides of u = 0 / 1.
  int seam = 0;
  for (int f = 0; f < paa.triangle_count; ++f)
    for (int k = 0; k < 3; ++k) {
      float u0 = paa.tex_coords[corner(paa, f, k) * 4];
      float u1 = paa.tex_coords[corner(paa, f, k + 1) * 4];
      // A gap this wide is taken as a wrap: an edge from u = 0.95 to u = 0.05 differs by 0.9. An
      // edge shared by two triangles is counted twice, which does not matter since only a nonzero
      // total is required.
      seam += std::fabs(u0 - u1) > 0.8f;
    }
  EXPECT_GT(seam, 0);
}

} // namespace
