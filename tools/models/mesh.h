// Triangle meshes: polygonising a distance field, opening, fitting and checking them.
#pragma once

#include "sdf.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

struct TriMesh {
  std::vector<Vec3> positions;
  std::vector<std::array<int, 3>> faces; // counter-clockwise seen from outside
  std::vector<std::array<float, 2>> uvs; // empty, or one (u, v) per vertex
};

struct Box {
  Vec3 lo, hi;
};

using Field = std::function<float(Vec3)>;
using PointTest = std::function<bool(Vec3)>;

// Building
// Marching tetrahedra over a grid of the given step; closed, welded, outward-facing.
TriMesh polygonise(const Field &field, Box bounds, float step, float iso);
// Polygonises at a grid step that gives about `oversample` times target_triangles (nudging
// the iso-level away from slivers), relaxes, opens where `on_cap` says, then simplifies to
// exactly target_triangles.
TriMesh polygonise_to_count(const Field &field, Box bounds, int target_triangles,
                            const PointTest &on_cap, int relax_rounds, int oversample = 6);
// Moves vertices towards their neighbours' centre and back onto the surface, which
// evens out the slivers that marching tetrahedra leaves; keeps any step that flips none.
void relax(TriMesh &mesh, const Field &field, int rounds);
// Slides every vertex along the surface by a random step of up to `amount` times its shortest
// edge and puts it back on the surface, so that no regular grid of vertices shows; keeps any
// step that flips none of its triangles. Deterministic for a given seed.
void jitter(TriMesh &mesh, const Field &field, float amount, uint32_t seed);
// Collapses edges, least shape error first, until the mesh has target_triangles; keeps it a
// 2-manifold (link condition), keeps open borders, and flips or squashes no triangle.
void simplify(TriMesh &mesh, int target_triangles);
// Removes the triangles whose three corners all pass `on_cap`, then the unused vertices.
void open_mesh(TriMesh &mesh, const PointTest &on_cap);
// Appends another mesh's vertices and faces.
void append_mesh(TriMesh &mesh, const TriMesh &other);
// Scales and moves each axis independently so that the bounding box becomes `target`.
void fit_to_box(TriMesh &mesh, Box target);

// Measuring
Box bounds_of(const TriMesh &mesh);
double signed_volume(const TriMesh &mesh);
double min_triangle_area(const TriMesh &mesh);
// The triangle across each edge (k to k+1), -1 for an open edge; empty if an edge is
// used twice in the same direction (not an oriented 2-manifold).
std::vector<int> neighbour_array(const TriMesh &mesh);
int open_edge_count(const std::vector<int> &neighbours);
