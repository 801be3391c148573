// A caster's shadow on flat ground: its lit faces flattened from the light, into the stencil.
#include "effects/ground_shadow.h"
#include "render/state.h"

#include <GL/gl.h>

std::vector<Vec3> flatten_onto_ground(const Mesh *mesh, const Vec3 *light, float ground_y) {
  std::vector<Vec3> out;
  const Vec3 l = *light;
  for (int f = 0; f < mesh->num_faces; f++) {
    const MeshFace &face = mesh->faces[f];
    Vec3 p[3];
    for (int k = 0; k < 3; k++)
      p[k] = vertex_position(mesh->vertices, face.v[k]);
    // The faces that see the light cover the whole shadow of a closed caster, once.
    const Vec3 n = face_normal(p[0], p[1], p[2]);
    const Vec3 to_light = {l.x - p[0].x, l.y - p[0].y, l.z - p[0].z};
    if (vec3_dot(n, to_light) <= 0)
      continue;
    for (Vec3 q : p) {
      // Along the ray from the light through q, to where it meets the ground.
      const float dy = q.y - l.y;
      const float t = dy < -1e-6f ? (ground_y - q.y) / dy : 0;
      out.push_back({q.x + t * (q.x - l.x), ground_y, q.z + t * (q.z - l.z)});
    }
  }
  return out;
}

namespace {

// The flattened casters, compiled once per caster, light and ground.
struct Flattened {
  const Mesh *mesh;
  Vec3 light;
  float ground_y;
  unsigned list;
};
std::vector<Flattened> flattened;

unsigned flattened_list(const Mesh *mesh, const Vec3 *light, float ground_y) {
  for (const Flattened &f : flattened)
    if (f.mesh == mesh && f.light.x == light->x && f.light.y == light->y && f.light.z == light->z &&
        f.ground_y == ground_y)
      return f.list;
  std::vector<Vec3> points = flatten_onto_ground(mesh, light, ground_y);
  const unsigned list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  for (const Vec3 &p : points)
    glVertex3f(p.x, p.y, p.z);
  glEnd();
  glEndList();
  flattened.push_back({mesh, *light, ground_y, list});
  return list;
}

} // namespace

void draw_ground_shadow(const Mesh *mesh, const Vec3 *light, float ground_y) {
  const unsigned list = flattened_list(mesh, light, ground_y);
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  save_render_state();
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glDisable(GL_CULL_FACE);
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 1, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_FALSE);
  // In the ground's own plane: pulled towards the eye so that the ground's depth passes it.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1, -4);
  glCallList(list);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  restore_render_state();
  glColor4fv(colour);
}
