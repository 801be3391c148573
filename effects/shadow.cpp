// Depth-pass stencil shadows: silhouette walls in a display list per caster, one darkening quad.
#include "effects/shadow.h"
#include "effects/quad.h"

#include <GL/gl.h>

void compute_face_planes(Mesh *mesh, const Vec3 *light) {
  for (int f = 0; f < mesh->num_faces; f++) {
    MeshFace &face = mesh->faces[f];
    Vec3 p0 = vertex_position(mesh->vertices, face.v[0]);
    Vec3 p1 = vertex_position(mesh->vertices, face.v[1]);
    Vec3 p2 = vertex_position(mesh->vertices, face.v[2]);
    Vec3 u = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    Vec3 v = {p2.x - p0.x, p2.y - p0.y, p2.z - p0.z};
    float a = u.y * v.z - u.z * v.y;
    float b = u.z * v.x - u.x * v.z;
    float c = u.x * v.y - u.y * v.x;
    float d = -(a * p0.x + b * p0.y + c * p0.z);
    face.plane[0] = a, face.plane[1] = b, face.plane[2] = c, face.plane[3] = d;
    // A light in the face's plane leaves the face unlit.
    face.lit = a * light->x + b * light->y + c * light->z + d > 0 ? 1 : 0;
  }
}

void walk_silhouette(const Mesh *mesh, SilhouetteEdge edge, void *context) {
  for (int f = 0; f < mesh->num_faces; f++) {
    const MeshFace &face = mesh->faces[f];
    if (!face.lit)
      continue;
    for (int k = 0; k < 3; k++) {
      // Open edges are no outline; each shared edge is taken from its lit side only.
      const MeshFace *other = face.neighbour[k];
      if (!other || other->lit)
        continue;
      edge(vertex_position(mesh->vertices, face.v[k]),
           vertex_position(mesh->vertices, face.v[(k + 1) % 3]), context);
    }
  }
}

namespace {

struct Extrusion {
  const Vec3 *light;
  float length;
};

void extrude_walked_edge(Vec3 a, Vec3 b, void *context) {
  const Extrusion *e = (const Extrusion *)context;
  extrude_edge(&a, &b, e->light, e->length);
}

} // namespace

void extrude_silhouette(Mesh *mesh, const Vec3 *light, float length) {
  // One bracket for every wall: the renderer pays its per-draw cost once instead of per edge.
  Extrusion extrusion = {light, length};
  glBegin(GL_TRIANGLES);
  walk_silhouette(mesh, extrude_walked_edge, &extrusion);
  glEnd();
}

void extrude_edge(const Vec3 *a, const Vec3 *b, const Vec3 *light, float length) {
  Vec3 da = {a->x - light->x, a->y - light->y, a->z - light->z};
  Vec3 db = {b->x - light->x, b->y - light->y, b->z - light->z};
  vec3_normalize(&da);
  vec3_normalize(&db);
  // The two triangles a strip a, a2, b, b2 would make, in its vertex order.
  const Vec3 a2 = {a->x + length * da.x, a->y + length * da.y, a->z + length * da.z};
  const Vec3 b2 = {b->x + length * db.x, b->y + length * db.y, b->z + length * db.z};
  glVertex3f(a->x, a->y, a->z);
  glVertex3f(a2.x, a2.y, a2.z);
  glVertex3f(b->x, b->y, b->z);
  glVertex3f(b->x, b->y, b->z);
  glVertex3f(a2.x, a2.y, a2.z);
  glVertex3f(b2.x, b2.y, b2.z);
}

void draw_shadow_volume(Mesh *mesh, const Vec3 *light, float length, RenderFlags flags) {
  // Mesa (22.3) loses the pop of the current colour when a colour follows a list call inside
  // the bracket, so the caller's colour is put back by hand.
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  save_render_state();
  if (flags & RF_SHADOW_BUILD) {
    // Only the strips go into the list; the planes are worked out while it is open.
    glNewList(mesh->shadow_list, GL_COMPILE);
    compute_face_planes(mesh, light);
    extrude_silhouette(mesh, light, length);
    glEndList();
  }
  if (flags & RF_SHADOW_DRAW) {
    // The walls' large triangles take long to sort into tiles: the scene under them is shaded
    // meanwhile.
    hand_over_drawing();
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glCallList(mesh->shadow_list);
    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    glCullFace(GL_FRONT);
    glCallList(mesh->shadow_list);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glColor4f(1, 1, 1, 1);
  }
  restore_render_state();
  glColor4fv(colour);
}

void darken_shadows(float alpha) {
  open_layer();
  glEnable(GL_STENCIL_TEST);
  glColor4f(0, 0, 0, alpha);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glStencilFunc(GL_NOTEQUAL, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  plain_2d_state();
  glDisable(GL_TEXTURE_2D);
  begin_ortho(0);
  fill_full_screen();
  close_layer();
}
