// Marching-tetrahedra polygoniser and the mesh operations the model builder needs.
#include "mesh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

namespace {

// The six tetrahedra of a cube along its main diagonal (Kuhn split): every edge runs from
// a corner to a corner with a superset of its bits, so neighbouring cubes agree on edges.
constexpr int kTets[6][4] = {{0, 1, 3, 7}, {0, 1, 5, 7}, {0, 2, 3, 7},
                             {0, 2, 6, 7}, {0, 4, 5, 7}, {0, 4, 6, 7}};

// Keeps interpolated vertices off the grid points, so no triangle collapses to a line.
constexpr float kMinT = 0.01f;

// A cut grid edge: the mesh vertex on it and the edge's two end points, kept so that emit can tell
// which way is out.
struct EdgeVertex {
  int index;
  Vec3 inside, outside;
};

// Packs a directed edge, so (2,5) and (5,2) get different keys. The inner casts to uint32_t stop a
// sign extension from spilling into the other half.
uint64_t edge_key(int a, int b) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

} // namespace

// Negative field values are inside. Each cube that the surface crosses is cut tetrahedron by
// tetrahedron, and cut edges share their vertices through edge_vertex, so the faces join up
// without duplicate points.
TriMesh polygonise(const Field &field, Box bounds, float step, float iso) {
  // The grid reaches past the box on both sides, which leaves room for the forced outside border.
  // An extent of 1 with step 0.25 gives 4 + 3 = 7 points, from -0.25 to 1.25 relative to lo.
  Vec3 origin = bounds.lo - Vec3{step, step, step};
  int n[3] = {static_cast<int>(std::ceil((bounds.hi.x - bounds.lo.x) / step)) + 3,
              static_cast<int>(std::ceil((bounds.hi.y - bounds.lo.y) / step)) + 3,
              static_cast<int>(std::ceil((bounds.hi.z - bounds.lo.z) / step)) + 3};
  auto index = [&](int i, int j, int k) { return (static_cast<int64_t>(k) * n[1] + j) * n[0] + i; };
  auto point = [&](int i, int j, int k) {
    return origin + Vec3{static_cast<float>(i) * step, static_cast<float>(j) * step,
                         static_cast<float>(k) * step};
  };

  std::vector<float> value(static_cast<size_t>(n[0]) * n[1] * n[2]);
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        float v = field(point(i, j, k)) - iso;
        // An outside border closes every surface, whatever the field does there.
        bool border = i == 0 || j == 0 || k == 0 || i == n[0] - 1 || j == n[1] - 1 || k == n[2] - 1;
        if (border)
          v = std::max(v, step);
        value[index(i, j, k)] = v;
      }

  TriMesh mesh;
  std::unordered_map<int64_t, int> edge_vertex;
  for (int k = 0; k + 1 < n[2]; ++k)
    for (int j = 0; j + 1 < n[1]; ++j)
      for (int i = 0; i + 1 < n[0]; ++i) {
        float c[8];
        Vec3 p[8];
        int inside_count = 0;
        // The bits of a corner number are its x, y and z offsets: corner 5 is (1,0,1). A value of
        // exactly 0 counts as outside.
        for (int b = 0; b < 8; ++b) {
          int di = b & 1, dj = (b >> 1) & 1, dk = (b >> 2) & 1;
          c[b] = value[index(i + di, j + dj, k + dk)];
          p[b] = point(i + di, j + dj, k + dk);
          inside_count += c[b] < 0;
        }
        if (inside_count == 0 || inside_count == 8)
          continue;
        auto vertex_on = [&](int a, int b) -> EdgeVertex {
          if (a > b)
            std::swap(a, b);
          // After the swap a is the lower corner, and a ^ b is the edge's direction, 1 to 7, which
          // fits the factor 8. Edge 1-3 of this cube and edge 0-2 of the next cube in x both give
          // the point (i+1, j, k) with direction 2, hence one vertex.
          int64_t key = index(i + (a & 1), j + ((a >> 1) & 1), k + ((a >> 2) & 1)) * 8 + (a ^ b);
          // The ends differ in sign, so the divisor is not zero. Values -1 and 3 give t = 0.25; an
          // end value of exactly 0 would put the vertex on a corner and is clamped.
          float t = std::clamp(c[a] / (c[a] - c[b]), kMinT, 1.0f - kMinT);
          EdgeVertex ev;
          ev.inside = c[a] < 0 ? p[a] : p[b];
          ev.outside = c[a] < 0 ? p[b] : p[a];
          auto found = edge_vertex.find(key);
          if (found != edge_vertex.end()) {
            ev.index = found->second;
          } else {
            ev.index = static_cast<int>(mesh.positions.size());
            edge_vertex.emplace(key, ev.index);
            mesh.positions.push_back(p[a] + (p[b] - p[a]) * t);
          }
          return ev;
        };
        // Winds the triangle so that its normal points from inside to outside. The table's
        // tetrahedra differ in handedness, so the corner order alone does not settle this.
        auto emit = [&](EdgeVertex a, EdgeVertex b, EdgeVertex d) {
          Vec3 pa = mesh.positions[a.index], pb = mesh.positions[b.index];
          Vec3 pd = mesh.positions[d.index];
          Vec3 outward = (a.outside - a.inside) + (b.outside - b.inside) + (d.outside - d.inside);
          if (dot(cross(pb - pa, pd - pa), outward) < 0)
            std::swap(b, d);
          mesh.faces.push_back({a.index, b.index, d.index});
        };
        for (const auto &tet : kTets) {
          int in[4], out[4], ni = 0, no = 0;
          for (int corner : tet)
            (c[corner] < 0 ? in[ni++] : out[no++]) = corner;
          // One corner alone on its side: the surface cuts its three edges, which makes one
          // triangle.
          if (ni == 1 || ni == 3) {
            int apex = ni == 1 ? in[0] : out[0];
            const int *others = ni == 1 ? out : in;
            emit(vertex_on(apex, others[0]), vertex_on(apex, others[1]),
                 vertex_on(apex, others[2]));
          } else if (ni == 2) {
            // Two corners on each side: the four cuts form the quad ac, ad, bd, bc in that order.
            // It is split along its shorter diagonal, which runs inside the tetrahedron and so
            // does not affect the neighbours.
            EdgeVertex ac = vertex_on(in[0], out[0]), ad = vertex_on(in[0], out[1]);
            EdgeVertex bd = vertex_on(in[1], out[1]), bc = vertex_on(in[1], out[0]);
            Vec3 d1 = mesh.positions[ac.index] - mesh.positions[bd.index];
            Vec3 d2 = mesh.positions[ad.index] - mesh.positions[bc.index];
            if (dot(d1, d1) <= dot(d2, d2)) {
              emit(ac, ad, bd);
              emit(ac, bd, bc);
            } else {
              emit(ad, bd, bc);
              emit(ad, bc, ac);
            }
          }
        }
      }
  return mesh;
}

// Removes the faces whose three corners all satisfy on_cap, then renumbers the vertices in order
// of first use. Vertices that no kept face uses disappear, which simplify relies on for its final
// clean-up.
void open_mesh(TriMesh &mesh, const PointTest &on_cap) {
  std::vector<char> cap(mesh.positions.size());
  for (size_t i = 0; i < cap.size(); ++i)
    cap[i] = on_cap(mesh.positions[i]);
  std::vector<std::array<int, 3>> kept;
  for (const auto &f : mesh.faces)
    if (!(cap[f[0]] && cap[f[1]] && cap[f[2]]))
      kept.push_back(f);
  std::vector<int> remap(mesh.positions.size(), -1);
  TriMesh result;
  for (auto &f : kept)
    for (int &v : f) {
      // -1 marks a vertex not yet copied. When uvs are present they must run parallel to
      // positions, as both are read with the same index.
      if (remap[v] < 0) {
        remap[v] = static_cast<int>(result.positions.size());
        result.positions.push_back(mesh.positions[v]);
        if (!mesh.uvs.empty())
          result.uvs.push_back(mesh.uvs[v]);
      }
      v = remap[v];
    }
  result.faces = std::move(kept);
  mesh = std::move(result);
}

void append_mesh(TriMesh &mesh, const TriMesh &other) {
  // Taken before the insertion, since it is the offset for the new faces: with 100 vertices
  // present, face 0 1 2 becomes 100 101 102.
  int base = static_cast<int>(mesh.positions.size());
  mesh.positions.insert(mesh.positions.end(), other.positions.begin(), other.positions.end());
  for (auto f : other.faces)
    mesh.faces.push_back({f[0] + base, f[1] + base, f[2] + base});
}

// Scales each axis on its own, so proportions can change: x from 2..4 into 0..10 has scale 5, and
// x = 3 lands on 5. The mesh needs some extent on each axis, because the extents are divisors.
void fit_to_box(TriMesh &mesh, Box target) {
  Box b = bounds_of(mesh);
  Vec3 scale = (target.hi - target.lo) / (b.hi - b.lo);
  for (Vec3 &p : mesh.positions)
    p = target.lo + (p - b.lo) * scale;
}

// Needs at least one vertex, as the box starts from the first.
Box bounds_of(const TriMesh &mesh) {
  Box b{mesh.positions[0], mesh.positions[0]};
  for (Vec3 p : mesh.positions) {
    b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
    b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
  }
  return b;
}

// Sums the signed tetrahedra between the origin and each face. For a closed mesh the result is its
// volume, positive when faces run counter-clockwise seen from outside. The products are doubles
// because large terms cancel.
double signed_volume(const TriMesh &mesh) {
  double sum = 0;
  for (const auto &f : mesh.faces) {
    Vec3 a = mesh.positions[f[0]], b = mesh.positions[f[1]], c = mesh.positions[f[2]];
    sum += static_cast<double>(a.x) *
               (static_cast<double>(b.y) * c.z - static_cast<double>(b.z) * c.y) -
           static_cast<double>(a.y) *
               (static_cast<double>(b.x) * c.z - static_cast<double>(b.z) * c.x) +
           static_cast<double>(a.z) *
               (static_cast<double>(b.x) * c.y - static_cast<double>(b.y) * c.x);
  }
  return sum / 6.0;
}

// Returns 1e300 for a mesh without faces, so such a mesh passes a minimum-area test.
double min_triangle_area(const TriMesh &mesh) {
  double smallest = 1e300;
  for (const auto &f : mesh.faces) {
    Vec3 a = mesh.positions[f[0]];
    double area = 0.5 * length(cross(mesh.positions[f[1]] - a, mesh.positions[f[2]] - a));
    smallest = std::min(smallest, area);
  }
  return smallest;
}

// Entry i * 3 + k is the face across edge k of face i, or -1 at a border. Consistent winding makes
// two neighbours run their shared edge in opposite directions: (0,1,2) has 1-2 and (2,1,3) has
// 2-1. A directed edge that occurs twice breaks this, and the result is then empty.
std::vector<int> neighbour_array(const TriMesh &mesh) {
  std::unordered_map<uint64_t, int> directed;
  directed.reserve(mesh.faces.size() * 3);
  for (size_t i = 0; i < mesh.faces.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const auto &f = mesh.faces[i];
      if (!directed.emplace(edge_key(f[k], f[(k + 1) % 3]), static_cast<int>(i)).second)
        return {};
    }
  std::vector<int> neighbours(mesh.faces.size() * 3, -1);
  for (size_t i = 0; i < mesh.faces.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const auto &f = mesh.faces[i];
      auto found = directed.find(edge_key(f[(k + 1) % 3], f[k]));
      if (found != directed.end())
        neighbours[i * 3 + k] = found->second;
    }
  return neighbours;
}

// An empty array also counts as 0, so a mesh that neighbour_array refused must be recognised by
// its empty result, not by this count.
int open_edge_count(const std::vector<int> &neighbours) {
  return static_cast<int>(std::count(neighbours.begin(), neighbours.end(), -1));
}

// Evens out the triangles: each round moves vertices halfway to the mean of their neighbours, then
// back to the surface where the field is 0. The faces stay as they are.
void relax(TriMesh &mesh, const Field &field, int rounds) {
  std::vector<std::vector<int>> ring(mesh.positions.size());
  for (const auto &f : mesh.faces)
    for (int k = 0; k < 3; ++k) {
      // A neighbour across an inner edge is entered twice, once per face, and one across a border
      // edge once, so inner edges weigh double at a border vertex.
      ring[f[k]].push_back(f[(k + 1) % 3]);
      ring[f[k]].push_back(f[(k + 2) % 3]);
    }
  std::vector<Vec3> face_normal(mesh.faces.size());
  auto normals_of = [&](const std::vector<Vec3> &pos, std::vector<Vec3> &out) {
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
      const auto &f = mesh.faces[i];
      // Left unnormalised: the length is twice the triangle's area, and the check below uses both
      // direction and length.
      out[i] = cross(pos[f[1]] - pos[f[0]], pos[f[2]] - pos[f[0]]);
    }
  };
  normals_of(mesh.positions, face_normal);
  for (int round = 0; round < rounds; ++round) {
    // New places go into a copy, so each vertex sees its neighbours where the round began and the
    // vertex order has no influence.
    std::vector<Vec3> moved = mesh.positions;
    for (size_t v = 0; v < moved.size(); ++v) {
      if (ring[v].empty())
        continue;
      Vec3 centre{};
      for (int w : ring[v])
        centre = centre + mesh.positions[w];
      centre = centre * (1.0f / static_cast<float>(ring[v].size()));
      Vec3 p = mesh.positions[v] + (centre - mesh.positions[v]) * 0.5f;
      // Two Newton steps along the field's gradient take the point back to the surface.
      for (int s = 0; s < 2; ++s) {
        // The probe distance grows with the coordinates so that it is not lost in float rounding:
        // near (10, 0, 0) it is 0.011.
        float h = 1e-3f * (1.0f + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
        float f0 = field(p);
        Vec3 g = {field(p + Vec3{h, 0, 0}) - field(p - Vec3{h, 0, 0}),
                  field(p + Vec3{0, h, 0}) - field(p - Vec3{0, h, 0}),
                  field(p + Vec3{0, 0, h}) - field(p - Vec3{0, 0, h})};
        g = g * (0.5f / h);
        float gg = dot(g, g);
        if (gg > 1e-12f)
          p = p - g * (f0 / gg);
      }
      Vec3 delta = p - mesh.positions[v];
      float limit = 0.0f;
      for (int w : ring[v])
        limit = std::max(limit, length(mesh.positions[w] - mesh.positions[v]));
      // Refuses a move of half the longest adjoining edge or more, as happens when the Newton
      // steps run off to another part of the surface.
      if (length(delta) < 0.5f * limit)
        moved[v] = p;
    }
    std::vector<Vec3> fresh(mesh.faces.size());
    normals_of(moved, fresh);
    // A vertex step that turns any of its triangles over, or shrinks one to almost nothing,
    // is undone; the others stay.
    std::vector<char> bad(moved.size(), 0);
    // A cosine of 0.2 allows a turn of about 78 degrees, and 0.05 keeps at least a twentieth of
    // the area. A failing triangle holds back all three of its corners.
    for (size_t i = 0; i < mesh.faces.size(); ++i) {
      float before = length(face_normal[i]);
      float after = length(fresh[i]);
      if (dot(fresh[i], face_normal[i]) <= 0.2f * before * after || after < 0.05f * before)
        for (int v : mesh.faces[i])
          bad[v] = 1;
    }
    for (size_t v = 0; v < moved.size(); ++v)
      if (!bad[v])
        mesh.positions[v] = moved[v];
    // Recomputed because the undone vertices make the mesh differ from the one measured in fresh.
    normals_of(mesh.positions, face_normal);
  }
}

namespace {

// Two Newton steps along the field's gradient take a point near the surface onto it.
Vec3 onto_surface(const Field &field, Vec3 p) {
  for (int s = 0; s < 2; ++s) {
    float h = 1e-3f * (1.0f + std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    float f0 = field(p);
    Vec3 g = {field(p + Vec3{h, 0, 0}) - field(p - Vec3{h, 0, 0}),
              field(p + Vec3{0, h, 0}) - field(p - Vec3{0, h, 0}),
              field(p + Vec3{0, 0, h}) - field(p - Vec3{0, 0, h})};
    g = g * (0.5f / h);
    float gg = dot(g, g);
    // Skipped where the gradient almost vanishes, since the division would throw the point far
    // away. For a field 2x at x = 0.5 the step is 2 * 1 / 4 = 0.5, which lands on 0.
    if (gg > 1e-12f)
      p = p - g * (f0 / gg);
  }
  return p;
}

} // namespace

// Shifts vertices at random along the surface, by an amount relative to the shortest adjoining
// edge. Moves take effect at once, so later vertices are tested against neighbours already moved.
// The same mesh, field and seed give the same result.
void jitter(TriMesh &mesh, const Field &field, float amount, uint32_t seed) {
  std::vector<std::vector<int>> faces_of(mesh.positions.size());
  for (size_t f = 0; f < mesh.faces.size(); ++f)
    for (int v : mesh.faces[f])
      faces_of[v].push_back(static_cast<int>(f));
  uint32_t state = seed * 2654435761u + 1;
  auto random = [&state] { // -1..1
    // Unsigned overflow wraps by definition, which the generator needs. The upper 24 bits fit a
    // float exactly; divided by 2^23 they span 0 to just under 2.
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 23) - 1.0f;
  };
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    Vec3 old = mesh.positions[v];
    float shortest = 1e30f;
    for (int f : faces_of[v])
      for (int w : mesh.faces[f])
        if (w != static_cast<int>(v))
          shortest = std::min(shortest, length(mesh.positions[w] - old));
    // Braces evaluate left to right, so x, y and z take their numbers in a fixed order. They are
    // drawn even if the move is then refused, so a refusal does not shift the sequence for later
    // vertices.
    Vec3 step = {random(), random(), random()};
    Vec3 p = onto_surface(field, old + step * (amount * shortest));
    bool ok = length(p - old) < 0.6f * shortest;
    for (size_t i = 0; ok && i < faces_of[v].size(); ++i) {
      const auto &t = mesh.faces[faces_of[v][i]];
      Vec3 a[3], b[3];
      for (int k = 0; k < 3; ++k) {
        a[k] = mesh.positions[t[k]];
        b[k] = t[k] == static_cast<int>(v) ? p : a[k];
      }
      Vec3 before = cross(a[1] - a[0], a[2] - a[0]), after = cross(b[1] - b[0], b[2] - b[0]);
      // Each adjoining triangle may turn by at most about 45 degrees and must keep more than 0.3
      // of its area.
      ok = dot(before, after) > 0.7f * length(before) * length(after) &&
           length(after) > 0.3f * length(before);
    }
    if (ok)
      mesh.positions[v] = p;
  }
}

namespace {

// Quadric error of a point: the sum of squared distances to the planes gathered in it.
struct Quadric {
  // The upper half of a symmetric 4 x 4 matrix. add_plane and error must walk it in the same
  // order, as k alone links them.
  double a[10] = {}; // xx xy xz xw yy yz yw zz zw ww

  // The normal must have unit length for the error to be a squared distance. Plane z = 2 is (0, 0,
  // 1, -2); at z = 5 with weight 1 the error is 25 - 20 + 4 = 9, the square of 3.
  void add_plane(double nx, double ny, double nz, double d, double weight) {
    const double p[4] = {nx, ny, nz, d};
    int k = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j)
        a[k++] += weight * p[i] * p[j];
  }
  void add(const Quadric &q) {
    for (int i = 0; i < 10; ++i)
      a[i] += q.a[i];
  }
  double error(Vec3 v) const {
    const double p[4] = {v.x, v.y, v.z, 1.0};
    double sum = 0;
    int k = 0;
    for (int i = 0; i < 4; ++i)
      for (int j = i; j < 4; ++j)
        sum += (i == j ? 1.0 : 2.0) * a[k++] * p[i] * p[j];
    return sum;
  }
};

// How close to equilateral a triangle is: 1 for equilateral, 0 for a line.
float shape_quality(Vec3 a, Vec3 b, Vec3 c) {
  // The factor is twice the square root of 3. An equilateral triangle of side 1 has area2 = 0.866
  // and edges = 3, which gives 1; size cancels out.
  float area2 = length(cross(b - a, c - a));
  float edges = dot(b - a, b - a) + dot(c - b, c - b) + dot(a - c, a - c);
  return edges > 0 ? 3.4641016f * area2 / edges : 0.0f;
}

} // namespace

// Collapses the cheapest edge again and again: b merges into a and two triangles go. It stops at
// the target or when no collapse is allowed, so more triangles can remain, and an odd difference
// ends one below the target.
void simplify(TriMesh &mesh, int target_triangles) {
  int nv = static_cast<int>(mesh.positions.size());
  std::vector<std::vector<int>> faces_of(nv);
  std::vector<char> face_alive(mesh.faces.size(), 1);
  std::vector<Quadric> quadric(nv);
  for (size_t f = 0; f < mesh.faces.size(); ++f) {
    const auto &t = mesh.faces[f];
    Vec3 n = cross(mesh.positions[t[1]] - mesh.positions[t[0]],
                   mesh.positions[t[2]] - mesh.positions[t[0]]);
    // Measured before n is normalised. Weighting by area keeps a cluster of tiny triangles from
    // outvoting a large one.
    double area = 0.5 * length(n);
    n = normalized(n);
    double d = -dot(n, mesh.positions[t[0]]);
    for (int v : t) {
      faces_of[v].push_back(static_cast<int>(f));
      quadric[v].add_plane(n.x, n.y, n.z, d, area);
    }
  }
  // Vertices on an open border stay where they are, so the border keeps its edges.
  std::vector<char> pinned(nv, 0);
  {
    // An edge whose reverse is absent lies on an open border.
    std::unordered_map<uint64_t, int> directed;
    for (const auto &t : mesh.faces)
      for (int k = 0; k < 3; ++k)
        directed[edge_key(t[k], t[(k + 1) % 3])] = 1;
    for (const auto &t : mesh.faces)
      for (int k = 0; k < 3; ++k)
        if (!directed.count(edge_key(t[(k + 1) % 3], t[k])))
          pinned[t[k]] = pinned[t[(k + 1) % 3]] = 1;
  }
  // Heap entries cannot be removed from the middle, so each records the stamps of its ends.
  // Raising a vertex's stamp voids the entries that name it, and they are dropped when popped.
  std::vector<int> stamp(nv, 0);
  struct Candidate {
    double cost;
    int a, b, stamp_a, stamp_b;
    // Reversed on purpose: the standard heap puts the largest element first, and the lowest cost
    // is wanted there.
    bool operator<(const Candidate &o) const { return cost > o.cost; }
  };
  std::vector<Candidate> heap;
  // Sorted and free of duplicates, as the set intersection below requires.
  auto neighbours_of = [&](int v) {
    std::vector<int> ring;
    for (int f : faces_of[v])
      for (int w : mesh.faces[f])
        if (w != v)
          ring.push_back(w);
    std::sort(ring.begin(), ring.end());
    ring.erase(std::unique(ring.begin(), ring.end()), ring.end());
    return ring;
  };
  // Returns the cost of merging a and b and writes the cheapest of three places: either end or the
  // midpoint.
  auto best_point = [&](int a, int b, Vec3 &point) {
    Quadric q = quadric[a];
    q.add(quadric[b]);
    const Vec3 options[3] = {mesh.positions[a], mesh.positions[b],
                             (mesh.positions[a] + mesh.positions[b]) * 0.5f};
    double best = 1e300;
    for (Vec3 o : options) {
      double e = q.error(o);
      if (e < best) {
        best = e;
        point = o;
      }
    }
    // A small length term lets flat regions collapse their shortest edges first.
    return best +
           1e-6 * dot(mesh.positions[a] - mesh.positions[b], mesh.positions[a] - mesh.positions[b]);
  };
  auto push_edges = [&](int v) {
    if (pinned[v])
      return;
    for (int w : neighbours_of(v)) {
      if (pinned[w])
        continue;
      Vec3 p;
      heap.push_back({best_point(v, w, p), v, w, stamp[v], stamp[w]});
      std::push_heap(heap.begin(), heap.end());
    }
  };
  for (int v = 0; v < nv; ++v)
    push_edges(v);

  int alive = static_cast<int>(mesh.faces.size());
  while (alive > target_triangles && !heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    Candidate c = heap.back();
    heap.pop_back();
    if (stamp[c.a] != c.stamp_a || stamp[c.b] != c.stamp_b)
      continue;
    int a = c.a, b = c.b;
    // Link condition: a and b may share only the two vertices opposite their edge, or the
    // collapse would pinch the surface.
    std::vector<int> ra = neighbours_of(a), rb = neighbours_of(b), common;
    std::set_intersection(ra.begin(), ra.end(), rb.begin(), rb.end(), std::back_inserter(common));
    std::vector<int> shared_faces;
    for (int f : faces_of[a])
      if (std::find(mesh.faces[f].begin(), mesh.faces[f].end(), b) != mesh.faces[f].end())
        shared_faces.push_back(f);
    // Merging rings of 6 and 6 leaves 6 + 6 - 4 = 8 neighbours, while 3 and 3 would leave 2, too
    // few for a surface. A ring of 3 at either end is refused.
    if (shared_faces.size() != 2 || common.size() != 2 || ra.size() <= 3 || rb.size() <= 3)
      continue;
    Vec3 point;
    // The heap entry holds only the cost. Its stamps are current, so this finds the same point
    // again.
    best_point(a, b, point);
    // Every remaining triangle around a and b must keep its facing and a fair shape.
    bool ok = true;
    for (int v : {a, b}) {
      for (int f : faces_of[v]) {
        const auto &t = mesh.faces[f];
        if (std::find(t.begin(), t.end(), v == a ? b : a) != t.end())
          continue;
        Vec3 p[3], q[3];
        for (int k = 0; k < 3; ++k) {
          p[k] = mesh.positions[t[k]];
          q[k] = t[k] == v ? point : p[k];
        }
        Vec3 before = cross(p[1] - p[0], p[2] - p[0]);
        Vec3 after = cross(q[1] - q[0], q[2] - q[0]);
        // A triangle that is already poor may stay poor, as long as it gets no worse.
        float floor = std::min(0.12f, 0.7f * shape_quality(p[0], p[1], p[2]));
        // Limits the turn to less than 60 degrees. The quality floor is 0.12 for a triangle of
        // quality 0.5, but 0.07 for one of 0.1.
        if (dot(before, after) <= 0.5f * length(before) * length(after) ||
            shape_quality(q[0], q[1], q[2]) < floor) {
          ok = false;
          break;
        }
      }
      if (!ok)
        break;
    }
    if (!ok)
      continue;
    // The two triangles on the edge leave the lists first. What remains around b does not contain
    // a, so renaming b to a cannot give a face the same corner twice.
    for (int f : shared_faces) {
      face_alive[f] = 0;
      --alive;
      for (int w : mesh.faces[f])
        faces_of[w].erase(std::find(faces_of[w].begin(), faces_of[w].end(), f));
    }
    for (int f : faces_of[b]) {
      for (int &w : mesh.faces[f])
        if (w == b)
          w = a;
      faces_of[a].push_back(f);
    }
    faces_of[b].clear();
    mesh.positions[a] = point;
    quadric[a].add(quadric[b]);
    // The ring's stamps rise too, because the faces around those vertices have changed. No new
    // entry names b, since its face list is now empty.
    ++stamp[a];
    ++stamp[b];
    for (int w : neighbours_of(a))
      ++stamp[w];
    // The raised stamps also voided the edges from the ring to vertices further out, so the ring's
    // edges are pushed again, not just those of a.
    push_edges(a);
    for (int w : neighbours_of(a))
      push_edges(w);
    // Void entries pile up, so they are swept out once the heap exceeds eight times the original
    // face count; mesh.faces keeps its size until the end.
    if (heap.size() > 8 * mesh.faces.size()) {
      std::vector<Candidate> fresh;
      for (const Candidate &h : heap)
        if (stamp[h.a] == h.stamp_a && stamp[h.b] == h.stamp_b)
          fresh.push_back(h);
      heap = std::move(fresh);
      std::make_heap(heap.begin(), heap.end());
    }
  }
  std::vector<std::array<int, 3>> kept;
  for (size_t f = 0; f < mesh.faces.size(); ++f)
    if (face_alive[f])
      kept.push_back(mesh.faces[f]);
  mesh.faces = std::move(kept);
  // The test accepts no vertex, so no face is dropped; the call only removes merged vertices and
  // renumbers the rest.
  open_mesh(mesh, [](Vec3) { return false; });
}

TriMesh polygonise_to_count(const Field &field, Box bounds, int target_triangles,
                            const PointTest &on_cap, int relax_rounds, int oversample) {
  // Polygonise finely, then simplify: the budget then goes where the shape has detail.
  int fine_target = target_triangles * oversample;
  Vec3 size = bounds.hi - bounds.lo;
  float step = std::cbrt(size.x * size.y * size.z) / 60.0f;
  float iso = 0.0f;
  TriMesh mesh;
  for (int attempt = 0; attempt < 16; ++attempt) {
    mesh = polygonise(field, bounds, step, iso);
    if (relax_rounds > 0)
      relax(mesh, field, relax_rounds);
    // Done before counting, so cap triangles do not use up the budget, and before simplify, so
    // that the new rim is pinned.
    if (on_cap)
      open_mesh(mesh, on_cap);
    // A near-degenerate triangle costs one attempt: the level moves by a thousandth of a step, so
    // that the surface cuts the grid elsewhere, and the step stays.
    if (min_triangle_area(mesh) < 1e-5 * step * step) {
      iso += step * 1e-3f;
      continue;
    }
    int count = static_cast<int>(mesh.faces.size());
    if (std::getenv("MAKE_MODELS_TRACE"))
      std::fprintf(stderr, "step %g: %d triangles\n", step, count);
    // Accepts up to a fifth too many: 1000 to 1200 for a fine target of 1000. Otherwise the next
    // step aims at 1100, so 4400 triangles double the step.
    if (count >= fine_target && count * 10 <= fine_target * 12)
      break;
    // Triangle count goes with the inverse square of the step.
    step *= std::sqrt(static_cast<float>(count) / (1.1f * static_cast<float>(fine_target)));
  }
  // The attempts can run out without a hit. Any mesh with at least the final target is still
  // usable; a smaller one ends the program, since simplify can only remove triangles.
  if (static_cast<int>(mesh.faces.size()) < target_triangles) {
    std::fprintf(stderr, "polygonise_to_count: too few triangles\n");
    std::exit(1);
  }
  simplify(mesh, target_triangles);
  return mesh;
}
