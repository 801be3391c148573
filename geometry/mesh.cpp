// The mesh builder: normals, adjacency and the display list, compiled once at load time.
#include "geometry/mesh.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <vector>

// Turns arrays of vertices and faces into Mesh objects with compiled display lists. build_mesh
// computes smooth normals, links neighbouring faces and compiles one list, through vertex arrays
// or, for flat or seam-fixed meshes, triangle by triangle. split_mesh can then be run on a
// finished mesh to add one list and bounding sphere per occupied grid cell, which draw_mesh uses
// to skip what is out of view. Inside a Mesh, positions, normals and texture coordinates take four
// floats per vertex. Both builders need a current GL context.
float vec3_dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The vector must not be zero: the division would give infinity and the products NaN. build_mesh
// tests for this before calling.
void vec3_normalize(Vec3 *v) {
  float inverse = (float)(1.0 / std::sqrt((double)vec3_dot(*v, *v)));
  v->x *= inverse;
  v->y *= inverse;
  v->z *= inverse;
}

// Cross product of the edges a to b and a to c; its length is twice the triangle's area. Corners
// (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so counter-clockwise order points towards the viewer.
static Vec3 cross(Vec3 a, Vec3 b, Vec3 c) {
  Vec3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, w = {c.x - a.x, c.y - a.y, c.z - a.z};
  return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

// Needs a triangle with some area, since the length is not checked here.
Vec3 face_normal(Vec3 a, Vec3 b, Vec3 c) {
  Vec3 n = cross(a, b, c);
  vec3_normalize(&n);
  return n;
}

Vec3 vertex_position(const float *array, int index) {
  const float *p = array + (size_t)index * 4;
  return {p[0], p[1], p[2]};
}

// Handles each axis separately and expects coordinates from 0 to 1. With u = 0.95, 0.05, 0.98 the
// gap of 0.9 marks a wrap, and 0.05 becomes 1.05, so the triangle no longer runs backwards across
// the whole picture. This relies on the texture repeating.
void fix_seam(float uv[6]) {
  for (int axis = 0; axis < 2; axis++) {
    bool wraps = false;
    for (int k = 0; k < 3; k++)
      wraps |= std::fabs(uv[k * 2 + axis] - uv[(k + 1) % 3 * 2 + axis]) > 0.8f;
    if (!wraps)
      continue;
    for (int k = 0; k < 3; k++)
      if (uv[k * 2 + axis] < 0.2f)
        uv[k * 2 + axis] += 1.0f;
  }
}

// Here faces holds vertex indices, three per triangle. The whole vertex arrays are repacked from
// four floats to three, even if the indices use only some of them.
void compile_vertex_arrays(unsigned list, const float *vertices, const float *normals,
                           const float *texcoords, const int *faces, int vertex_count,
                           int face_count) {
  std::vector<float> positions((size_t)vertex_count * 3), packed_normals(positions.size());
  std::vector<float> packed_uv(texcoords ? positions.size() : 0);
  for (int i = 0; i < vertex_count; i++)
    for (int c = 0; c < 3; c++) {
      positions[i * 3 + c] = vertices[i * 4 + c];
      packed_normals[i * 3 + c] = normals[i * 4 + c];
      if (texcoords)
        packed_uv[i * 3 + c] = c < 2 ? texcoords[i * 4 + c] : 0.0f;
    }
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Client array state is not recorded in a list but takes effect at once, so it is set up before
  // glNewList. Restoring it afterwards keeps GL from holding pointers into the local vectors.
  glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions.data());
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, 0, packed_normals.data());
  if (texcoords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(3, GL_FLOAT, 0, packed_uv.data());
  }
  // The list takes its own copy of the referenced vertices, so the packed arrays can go.
  glNewList(list, GL_COMPILE);
  glDrawElements(GL_TRIANGLES, 3 * face_count, GL_UNSIGNED_INT, faces);
  glEndList();
  glPopClientAttrib();
  glPopAttrib();
}

// The given faces (all of them when faces is null) one triangle at a time, for per-face
// normals and seam-fixed coordinates.
static void compile_immediate(const Mesh *m, unsigned list, const int *faces, int face_count) {
  glNewList(list, GL_COMPILE);
  for (int i = 0; i < face_count; i++) {
    // Unlike in compile_vertex_arrays, faces holds face numbers here.
    const int *v = m->faces[faces ? faces[i] : i].v;
    Vec3 p[3] = {vertex_position(m->vertices, v[0]), vertex_position(m->vertices, v[1]),
                 vertex_position(m->vertices, v[2])};
    glBegin(GL_TRIANGLES);
    if (m->flags & RF_FLAT) {
      Vec3 n = face_normal(p[0], p[1], p[2]);
      glNormal3f(n.x, n.y, n.z);
    }
    // A copy for each triangle, so the seam fix leaves the shared coordinates alone: one vertex
    // can have u = 0 in one face and u = 1 in the next.
    float uv[6];
    if (m->texcoords) {
      for (int k = 0; k < 3; k++) {
        uv[k * 2] = m->texcoords[v[k] * 4];
        uv[k * 2 + 1] = m->texcoords[v[k] * 4 + 1];
      }
      if (m->flags & RF_SEAM_FIX)
        fix_seam(uv);
    }
    for (int k = 0; k < 3; k++) {
      if (!(m->flags & RF_FLAT))
        glNormal3fv(m->normals + v[k] * 4);
      if (m->texcoords)
        glTexCoord2f(uv[k * 2], uv[k * 2 + 1]);
      glVertex3f(p[k].x, p[k].y, p[k].z);
    }
    glEnd();
  }
  glEndList();
}

// The mesh keeps the vertices and texcoords pointers, so those arrays must outlive it, except that
// RF_STRIDE8 positions are copied. Faces and neighbours are copied in any case. The final name
// argument is ignored.
Mesh *build_mesh(const int *faces, const float *vertices, const float *texcoords,
                 const int *neighbours, int vertex_count, int face_count, RenderFlags flags,
                 const char *) {
  Mesh *m = new Mesh{};
  m->num_vertices = vertex_count;
  m->num_faces = face_count;
  m->flags = flags;
  m->faces = new MeshFace[face_count]{};
  m->normals = new float[(size_t)vertex_count * 4]{};
  m->vertices = vertices;
  m->texcoords = texcoords;
  // Only reserves a list name; nothing is compiled into it here.
  m->shadow_list = glGenLists(1);

  // The source has eight floats per vertex with the position in the first three. Repacking to four
  // lets the rest of the code use a single layout.
  if (flags & RF_STRIDE8) {
    float *packed = new float[(size_t)vertex_count * 4];
    for (int i = 0; i < vertex_count; i++) {
      for (int c = 0; c < 3; c++)
        packed[i * 4 + c] = vertices[(size_t)i * 8 + c];
      packed[i * 4 + 3] = 0.0f;
    }
    m->vertices = packed;
  }

  for (int f = 0; f < face_count; f++) {
    MeshFace &face = m->faces[f];
    for (int k = 0; k < 3; k++)
      face.v[k] = faces[f * 3 + k];
    Vec3 c = cross(vertex_position(m->vertices, face.v[0]), vertex_position(m->vertices, face.v[1]),
                   vertex_position(m->vertices, face.v[2]));
    // A zero-area triangle (the dome's pole) has no direction to give its corners.
    if (vec3_dot(c, c) == 0.0f)
      continue;
    // Each face adds a unit normal, so large and small triangles weigh the same in the vertex sum.
    vec3_normalize(&c);
    for (int k = 0; k < 3; k++) {
      float *n = m->normals + face.v[k] * 4;
      n[0] += c.x;
      n[1] += c.y;
      n[2] += c.z;
    }
  }
  for (int i = 0; i < vertex_count; i++) {
    float *n = m->normals + i * 4;
    Vec3 sum = {n[0], n[1], n[2]};
    // A vertex in no usable face, or one whose face normals cancel out, keeps a zero normal
    // instead of becoming NaN.
    if (vec3_dot(sum, sum) == 0.0f)
      continue;
    vec3_normalize(&sum);
    n[0] = sum.x, n[1] = sum.y, n[2] = sum.z;
  }

  if (neighbours)
    for (int f = 0; f < face_count; f++)
      for (int k = 0; k < 3; k++) {
        // A negative index marks an open edge and becomes null. The others point into this mesh's
        // own faces array, which must therefore stay where it is.
        int e = neighbours[f * 3 + k];
        m->faces[f].neighbour[k] = e < 0 ? nullptr : &m->faces[e];
      }

  m->list = glGenLists(1);
  // These flags need values per face corner, which indexed arrays with shared vertices cannot
  // hold.
  if (flags & (RF_SEAM_FIX | RF_FLAT))
    compile_immediate(m, m->list, nullptr, face_count);
  else
    compile_vertex_arrays(m->list, m->vertices, m->normals, m->texcoords, faces, vertex_count,
                          face_count);
  return m;
}

// Divides the bounding box into cells per axis. Does nothing for a mesh without faces, for cells
// below 1, or for one already split. The full list stays in place.
void split_mesh(Mesh *mesh, int cells) {
  if (mesh->num_faces < 1 || cells < 1 || mesh->parts)
    return;
  // Bounds come from corners that faces use, so stray vertices do not stretch the grid.
  Vec3 low = vertex_position(mesh->vertices, mesh->faces[0].v[0]), high = low;
  for (int f = 0; f < mesh->num_faces; f++)
    for (int v : mesh->faces[f].v) {
      Vec3 p = vertex_position(mesh->vertices, v);
      low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
      high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
  auto cell = [&](float x, float lo, float hi) {
    // With 4 cells over 0 to 10, x = 2.6 gives 1, and x = 10 gives 4, which the clamp brings back
    // to 3. An axis without extent uses cell 0 and avoids a division by zero.
    int c = hi > lo ? (int)((x - lo) / (hi - lo) * (float)cells) : 0;
    return std::min(std::max(c, 0), cells - 1);
  };
  std::vector<std::vector<int>> groups((size_t)cells * cells * cells);
  for (int f = 0; f < mesh->num_faces; f++) {
    // The centroid puts each face in exactly one group, so the parts together draw it once.
    Vec3 c = {0, 0, 0};
    for (int v : mesh->faces[f].v) {
      Vec3 p = vertex_position(mesh->vertices, v);
      c = {c.x + p.x / 3, c.y + p.y / 3, c.z + p.z / 3};
    }
    int k = (cell(c.x, low.x, high.x) * cells + cell(c.y, low.y, high.y)) * cells +
            cell(c.z, low.z, high.z);
    groups[(size_t)k].push_back(f);
  }
  std::vector<MeshPart> parts;
  for (const std::vector<int> &group : groups) {
    if (group.empty())
      continue;
    MeshPart part;
    // Measured from the faces again, because a face's corners can reach outside its cell.
    Vec3 lo = vertex_position(mesh->vertices, mesh->faces[group[0]].v[0]), hi = lo;
    for (int f : group)
      for (int v : mesh->faces[f].v) {
        Vec3 p = vertex_position(mesh->vertices, v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
      }
    part.centre = {(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2};
    double r2 = 0;
    for (int f : group)
      for (int v : mesh->faces[f].v) {
        Vec3 p = vertex_position(mesh->vertices, v);
        double dx = p.x - part.centre.x, dy = p.y - part.centre.y, dz = p.z - part.centre.z;
        r2 = std::max(r2, dx * dx + dy * dy + dz * dz);
      }
    // A little over the farthest corner, so rounding never leaves a corner outside.
    part.radius = (float)(std::sqrt(r2) * 1.0001 + 1e-4);
    part.list = glGenLists(1);
    // The same choice as in build_mesh, so the parts look like the full list. The group already
    // holds face numbers for the first path; the second needs them expanded into vertex indices.
    if (mesh->flags & (RF_SEAM_FIX | RF_FLAT)) {
      compile_immediate(mesh, part.list, group.data(), (int)group.size());
    } else {
      std::vector<int> indices;
      for (int f : group)
        indices.insert(indices.end(), mesh->faces[f].v, mesh->faces[f].v + 3);
      compile_vertex_arrays(part.list, mesh->vertices, mesh->normals, mesh->texcoords,
                            indices.data(), mesh->num_vertices, (int)group.size());
    }
    parts.push_back(part);
  }
  // Once parts is set, draw_mesh uses the parts in place of the full list.
  mesh->parts = new MeshPart[parts.size()];
  std::copy(parts.begin(), parts.end(), mesh->parts);
  mesh->num_parts = (int)parts.size();
}
