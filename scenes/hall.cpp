// The hall: a gold block and two mirrored busts, one of them melting under three wave
// functions, reflecting the hall through a map rebuilt every frame.
#include "base/settings.h"
#include "effects/environment.h"
#include "effects/flash.h"
#include "effects/screen.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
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

// One set-up per half pattern, in the order 0, 1, 2, 0; the first two orbit at the angles
// pi (1 + 0.8 L) and -pi L / 2.
const CameraShot hall_shots[3] = {
    // radius, phase, rate; eye, eye per f; fov; target, target per f
    {15, pi, 0.8f * pi, {0, 15, 0}, {0, 0, 0}, 50, {0, 15, 0}, {0, 0, 0}},
    {20, 0, -pi / 2, {0, 30, 0}, {0, 0, 0}, 70, {0, 25, 0}, {0, 0, 0}},
    {20, 0, pi, {0, 10, 0}, {0, 0, 0}, 60, {0, 20, 0}, {0, 0, 0}},
};

namespace {

// Wave amplitude and scale of the melting bust.
const float melt_a = 1;
const float melt_q = 0.1f;

} // namespace

void scene_hall(float L) {
  const int k = (int)(2 * L) % 3;
  const Camera eye = shot_camera(hall_shots[k], L, 0);
  const Vec3 target = shot_target(hall_shots[k], 0);

  update_reflection_map(L, backdrop_hall, &eye, &target, tex_enevi, RF_MULTIPLY, flare_tex[4],
                        RF_ADDITIVE);

  reset_render_state(&black);
  projection_offset[0] = 0.4f;
  projection_offset[1] = 0;
  look_at(eye, target, 0);
  backdrop_hall(L, 0);

  // The gold block under the busts.
  glPushMatrix();
  glTranslatef(0, 0, 1.5f);
  glScalef(7.5f, 10, 5);
  bind_texture(tex_gold, 0);
  draw_mesh(mesh_cube, 0);
  glPopMatrix();

  // Both busts stand above it, mirrored; the second melts and its reflection follows.
  glTranslatef(0, 20, 0);
  glScalef(0.05f, 0.05f, 0.05f);
  bind_texture(rt_reflection, 0);
  draw_mesh(mesh_paamies1, 0);
  draw_mesh_deformed(mesh_paamies2, L, deform_x, deform_y, deform_z, melt_a, melt_q, 0);

  draw_glow(0.5f, RF_ADDITIVE);
  draw_frame_overlay(1, 0.4f, 0.2f, 0.5f);
  draw_scene_beat_flash(SCENE_HALL, L);
}

void backdrop_hall(float T, int pass) {
  if (pass == -1)
    reset_render_state(&black);
  // A misty sheen that slides one texture width per pattern.
  bind_texture(tex_sumu, RF_TEXGEN_SPHERE);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(T, 0, 0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glScalef(2, 2, 2);
  glRotatef(90, 0, 1, 0);
  draw_mesh(mesh_halli, 0);
  glPopMatrix();
}

// Each moves its coordinate by up to q times the vertex's distance from the origin, so the
// origin stays put. The a * z / 66 term of deform_y is added where the others subtract.
float deform_x(float t, float x, float y, float z, float a, float q) {
  const float r = std::sqrt(x * x + y * y + z * z);
  return x + q * r *
                 std::sin(std::sin(std::sin(t + a * y / 47) + 5 * t - a * z / 88) +
                          std::sin(t + a * z / 58) + 7 * t - a * y / 64);
}

float deform_y(float t, float x, float y, float z, float a, float q) {
  const float r = std::sqrt(x * x + y * y + z * z);
  return y + q * r *
                 std::sin(std::sin(std::sin(t + a * x / 57) + 5 * t + a * z / 66) +
                          std::sin(t + a * z / 47) + 7 * t - a * x / 98);
}

float deform_z(float t, float x, float y, float z, float a, float q) {
  const float r = std::sqrt(x * x + y * y + z * z);
  return z + q * r *
                 std::sin(std::sin(std::sin(t + a * y / 52) + 9 * t - a * x / 74) +
                          std::sin(t + a * x / 86) + 7 * t - a * y / 58);
}
