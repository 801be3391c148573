// Mesh drawing: the flag groups around a display-list call, deformed meshes, projection.
#include "geometry/draw.h"
#include "render/apply.h"

#include <GL/gl.h>
#include <cmath>
#include <cstddef>
#include <vector>

void apply_mesh_flags(RenderFlags mesh_flags, RenderFlags caller_flags) {
  apply_cull_full(mesh_flags);
  apply_depth_full(mesh_flags);
  apply_blend_full(mesh_flags);
  apply_cull_override(caller_flags);
  apply_depth_override(caller_flags);
  apply_blend_override(caller_flags);
  if (caller_flags & RF_STENCIL_DEC) {
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  }
}

static void count_mesh(const Mesh *mesh) {
  polygon_count += mesh->num_faces;
  vertex_count += mesh->num_vertices;
}

bool sphere_outside_view(const float clip[16], Vec3 centre, float radius) {
  // The view is -w <= x, y, z <= w in clip space; each of the six bounds, as a plane in the
  // object's own coordinates, is row 3 plus or minus row 0, 1 or 2 of the matrix.
  for (int row = 0; row < 3; row++)
    for (float sign : {1.0f, -1.0f}) {
      float plane[4];
      for (int c = 0; c < 4; c++)
        plane[c] = clip[c * 4 + 3] + sign * clip[c * 4 + row];
      float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
      float distance = plane[0] * centre.x + plane[1] * centre.y + plane[2] * centre.z + plane[3];
      if (distance < -radius * length)
        return true;
    }
  return false;
}

// The parts of a split mesh that the current view can see. A capture view or a camera sees a
// few of the sky's, ground's or hall's parts; the rest would still cost the renderer their
// vertices and triangle set-up, though they draw nothing.
static void call_visible_parts(const Mesh *mesh) {
  float projection[16], modelview[16], clip[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  for (int c = 0; c < 4; c++)
    for (int r = 0; r < 4; r++) {
      float sum = 0;
      for (int k = 0; k < 4; k++)
        sum += projection[k * 4 + r] * modelview[c * 4 + k];
      clip[c * 4 + r] = sum;
    }
  for (int i = 0; i < mesh->num_parts; i++) {
    const MeshPart &part = mesh->parts[i];
    if (!sphere_outside_view(clip, part.centre, part.radius))
      glCallList(part.list);
  }
}

void draw_mesh(const Mesh *mesh, RenderFlags flags) {
  save_render_state();
  apply_mesh_flags(mesh->flags, flags);
  if (mesh->parts)
    call_visible_parts(mesh);
  else
    glCallList(mesh->list);
  count_mesh(mesh);
  restore_render_state();
}

void draw_mesh_deformed(const Mesh *mesh, float t, VertexFunction fx, VertexFunction fy,
                        VertexFunction fz, float p1, float p2, RenderFlags flags) {
  std::vector<Vec3> moved(mesh->num_vertices), normals(mesh->num_vertices);
  save_render_state();
  apply_mesh_flags(mesh->flags, flags);
  for (int i = 0; i < mesh->num_vertices; i++) {
    Vec3 p = vertex_position(mesh->vertices, i);
    normals[i] = {0, 0, 0};
    // Each function sees the undeformed position.
    moved[i].x = fx(t, p.x, p.y, p.z, p1, p2);
    moved[i].y = fy(t, p.x, p.y, p.z, p1, p2);
    moved[i].z = fz(t, p.x, p.y, p.z, p1, p2);
  }
  for (int f = 0; f < mesh->num_faces; f++) {
    const int *v = mesh->faces[f].v;
    Vec3 n = face_normal(moved[v[0]], moved[v[1]], moved[v[2]]);
    for (int k = 0; k < 3; k++) {
      normals[v[k]].x += n.x;
      normals[v[k]].y += n.y;
      normals[v[k]].z += n.z;
    }
  }
  for (Vec3 &n : normals)
    vec3_normalize(&n);
  // One indexed draw: each shared vertex is transformed once, not once per face.
  std::vector<unsigned> indices((std::size_t)mesh->num_faces * 3);
  for (int f = 0; f < mesh->num_faces; f++)
    for (int k = 0; k < 3; k++)
      indices[(std::size_t)f * 3 + k] = (unsigned)mesh->faces[f].v[k];
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, sizeof(Vec3), moved.data());
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, sizeof(Vec3), normals.data());
  if (mesh->texcoords) {
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 4 * sizeof(float), mesh->texcoords);
  }
  glDrawElements(GL_TRIANGLES, (GLsizei)indices.size(), GL_UNSIGNED_INT, indices.data());
  glPopClientAttrib();
  restore_render_state();
  count_mesh(mesh);
}

Vec4 project_to_screen(Vec3 point) {
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  // Column-major: element (row r, column c) is at c * 4 + r.
  float in[4] = {point.x, point.y, point.z, 1}, eye[4], clip[4];
  for (int r = 0; r < 4; r++)
    eye[r] = modelview[r] * in[0] + modelview[4 + r] * in[1] + modelview[8 + r] * in[2] +
             modelview[12 + r] * in[3];
  for (int r = 0; r < 4; r++)
    clip[r] = projection[r] * eye[0] + projection[4 + r] * eye[1] + projection[8 + r] * eye[2] +
              projection[12 + r] * eye[3];
  return {clip[0] / clip[3], clip[1] / clip[3], clip[3], 0};
}
