// The cross and the figure over the desert, with misty rays streaming from the figure's
// outline as seen from a point that circles behind it.
#include "effects/flash.h"
#include "effects/screen.h"
#include "effects/shadow.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "render/lights.h"
#include "scenes/camera_setup.h"
#include "scenes/layers.h"
#include "scenes/parts.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"

#include <GL/gl.h>
#include <cmath>
#include <numbers>

namespace {

const float pi = std::numbers::pi_v<float>;

} // namespace

// One set-up per pattern: a dolly in, a sideways track, a circle from below, a high long lens.
const CameraShot cross_shots[4] = {
    // radius, phase, rate; eye, eye per f; fov; target, target per f
    {0, 0, 0, {0, 97, 500}, {0, 0, -300}, 30, {0, 97, 0}, {0, 0, 0}},
    {0, 0, 0, {-100, 50, 150}, {200, 0, 0}, 70, {-100, 50, 0}, {200, 0, 0}},
    {200, 0, 2 * pi, {0, -75, 0}, {0, 0, 0}, 60, {0, 0, 0}, {0, 0, 0}},
    {0, 0, 0, {75, 500, 300}, {-75, 0, 0}, 15, {75 * 0.666f, 0, 0}, {-75 * 0.666f, 0, 0}},
};

namespace {

const Vec3 cross_light = {0, 1000, 500};
const float ray_length = 100;

} // namespace

Vec3 cross_ray_source(float L) {
  return {0, 97 + 2 * std::sin(pi * L), 22 + 2 * std::cos(pi * L)};
}

void scene_cross(float L) {
  const CameraShot &shot = cross_shots[(int)L % 4];
  const float f = std::fmod(L, 1.0f);
  const Vec3 ray_source = cross_ray_source(L);

  reset_render_state(&black);
  look_at(shot_camera(shot, L, f), shot_target(shot, f), 0);

  // The desert's black fog stays on for the rest of the frame.
  glPushMatrix();
  glTranslatef(0, -300, 0);
  backdrop_desert(L, 0);
  glPopMatrix();

  set_light_shiny(cross_light, white);
  bind_texture(tex_sumu, RF_TEXGEN_SPHERE);
  draw_mesh(mesh_risti, 0);
  draw_mesh(mesh_jeesus, 0);

  // The rays are hidden by the scene's depth but write none of their own.
  glDisable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  bind_texture(tex_sumu, 0);
  draw_light_rays(mesh_jeesus, ray_source, ray_length);

  draw_glow(0.7f, RF_ADDITIVE);
  draw_frame_overlay(1, 0, 0, -0.9f);
  draw_scene_beat_flash(SCENE_CROSS, L);
}

namespace {

struct RayFan {
  Vec3 source;
  float length;
};

void draw_walked_ray(Vec3 a, Vec3 b, void *context) {
  const RayFan *fan = (const RayFan *)context;
  draw_ray_strip(a, b, fan->source, fan->length);
}

} // namespace

// The outline seen from p is where a lit face meets an unlit one: the same edges a shadow
// volume extrudes. Open borders have no neighbour and give no ray.
void draw_light_rays(Mesh *mesh, Vec3 p, float length) {
  compute_face_planes(mesh, &p);
  // Every strip in one bracket: the renderer pays its per-draw cost once, not per edge.
  glColor4f(0.666f, 0.666f, 0.666f, 1);
  RayFan fan = {p, length};
  glBegin(GL_TRIANGLES);
  walk_silhouette(mesh, draw_walked_ray, &fan);
  glEnd();
}

void draw_ray_strip(Vec3 a, Vec3 b, Vec3 p, float length) {
  Vec3 da = {a.x - p.x, a.y - p.y, a.z - p.z};
  Vec3 db = {b.x - p.x, b.y - p.y, b.z - p.z};
  vec3_normalize(&da);
  vec3_normalize(&db);
  const Vec3 a_far = {a.x + length * da.x, a.y + length * da.y, a.z + length * da.z};
  const Vec3 b_far = {b.x + length * db.x, b.y + length * db.y, b.z + length * db.z};
  // The far end's angle about the z axis from +y, a quarter turn per texture width.
  const float ua = std::atan2(a_far.x, a_far.y) * 0.6366197723675814f;
  const float ub = std::atan2(b_far.x, b_far.y) * 0.6366197723675814f;

  // The strip a, a_far, b, b_far as its two triangles, in the strip's vertex order.
  glTexCoord2f(ua, 0);
  glVertex3f(a.x, a.y, a.z);
  glTexCoord2f(ua, 1);
  glVertex3f(a_far.x, a_far.y, a_far.z);
  glTexCoord2f(ub, 0);
  glVertex3f(b.x, b.y, b.z);
  glVertex3f(b.x, b.y, b.z);
  glTexCoord2f(ua, 1);
  glVertex3f(a_far.x, a_far.y, a_far.z);
  glTexCoord2f(ub, 1);
  glVertex3f(b_far.x, b_far.y, b_far.z);
}
