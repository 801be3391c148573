// Compiled triangle meshes: smooth or flat normals, face adjacency and one display list each.
#pragma once
#include "render/flags.h"
#include "render/state.h"

struct MeshFace {
  int v[3];               // vertex indices, counter-clockwise seen from the front
  MeshFace *neighbour[3]; // face across the edge v[k] -> v[(k + 1) % 3], or nullptr
  float plane[4];         // written by the shadow code, not by the builder
  int lit;                // written by the shadow code, not by the builder
};

// A group of a mesh's triangles near each other, in its own display list, inside a sphere.
struct MeshPart {
  unsigned list;
  Vec3 centre;
  float radius;
};

struct Mesh {
  unsigned list; // draws every triangle
  int num_vertices;
  int num_faces;
  MeshFace *faces;
  const float *vertices;  // 4 floats per vertex, the caller's array (or a packed stride-8 copy)
  float *normals;         // 4 floats per vertex, unit length
  const float *texcoords; // 4 floats per vertex (u, v used), the caller's array, or nullptr
  unsigned shadow_list;   // reserved here, compiled by the shadow code
  RenderFlags flags;      // compile options and the default culling, depth and blending
  MeshPart *parts;        // nullptr, or num_parts lists that together draw every triangle
  int num_parts;
};

// Vector helpers
float vec3_dot(Vec3 a, Vec3 b);
void vec3_normalize(Vec3 *v);                        // unguarded: a zero vector gives NaN
Vec3 face_normal(Vec3 a, Vec3 b, Vec3 c);            // unit normal of a counter-clockwise triangle
Vec3 vertex_position(const float *array, int index); // x, y, z of a 4-float record

// Building. The vertex and texture-coordinate arrays must outlive the mesh; the face and
// neighbour arrays are read here only. name identifies the mesh to a reader of the code.
Mesh *build_mesh(const int *faces, const float *vertices, const float *texcoords,
                 const int *neighbours, int vertex_count, int face_count, RenderFlags flags,
                 const char *name);
// The vertex-array compile path of build_mesh, for meshes with no per-face attribute
void compile_vertex_arrays(unsigned list, const float *vertices, const float *normals,
                           const float *texcoords, const int *faces, int vertex_count,
                           int face_count);
// Also compiles the triangles as parts, grouped by the cell of a cells^3 grid over the mesh's
// box their centres fall in, each in the mesh's own order, so views that see only some of a
// large mesh can leave the rest out
void split_mesh(Mesh *mesh, int cells);
// Moves u (and separately v) of a triangle across a wrap-around seam; uv holds 3 (u, v) pairs
void fix_seam(float uv[6]);
