// The stones and the mirrored head on the salt plain: stencil shadows, a live reflection map
// of the surroundings on the head, and glints where its surface faces the camera.
#include "base/settings.h"
#include "effects/adaptive.h"
#include "effects/environment.h"
#include "effects/flash.h"
#include "effects/ground_shadow.h"
#include "effects/shadow.h"
#include "effects/sprites.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "scenes/camera_setup.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"

#include <GL/gl.h>
#include <cmath>
#include <numbers>

namespace {

const float pi = std::numbers::pi_v<float>;

} // namespace

// One set-up per pattern: orbits at eye height 55 and 300, an orbit the other way from below
// the plain, and a sideways track that takes the target along.
const CameraShot stones_shots[4] = {
    // radius, phase, rate; eye, eye per f; fov; target, target per f
    {100, 0, pi, {0, 55, 0}, {0, 0, 0}, 60, {0, 55, 0}, {0, 0, 0}},
    {80, 3, -pi, {0, -60, 0}, {0, 0, 0}, 80, {0, 0, 0}, {0, 0, 0}},
    {200, 0, pi, {0, 300, 0}, {0, 0, 0}, 40, {0, 0, 0}, {0, 0, 0}},
    {0, 0, 0, {-50, 25, -200}, {100, 50, 0}, 35, {-25, 50, 0}, {50, 0, 0}},
};

namespace {

const Vec3 stones_light = {3000, 10000, 3000};
const float stones_extrusion = 300;

} // namespace

void scene_stones(float L, RenderFlags scene_mode) {
  if (scene_mode & RF_SHADOW_BUILD) {
    draw_shadow_volume(mesh_kivet, &stones_light, stones_extrusion, RF_SHADOW_BUILD);
    draw_shadow_volume(mesh_nero, &stones_light, stones_extrusion, RF_SHADOW_BUILD);
    return;
  }

  const CameraShot &shot = stones_shots[(int)L % 4];
  const float f = std::fmod(L, 1.0f);
  const Camera eye = shot_camera(shot, L, f);
  const Vec3 target = shot_target(shot, f);

  // The head reflects the surroundings as seen from where it stands.
  update_reflection_map(L, backdrop_stones, &eye, &target, tex_enevi, RF_MULTIPLY, flare_tex[4],
                        RF_ADDITIVE);

  reset_render_state(&black);
  projection_offset[0] = 0.4f;
  projection_offset[1] = 0.2f;
  look_at(eye, target, 0);
  backdrop_stones(L, 0);

  if (shadows_on_ground_only()) {
    // The plain lies 100 under the stones and the head (backdrop_stones).
    draw_ground_shadow(mesh_kivet, &stones_light, -100);
    draw_ground_shadow(mesh_nero, &stones_light, -100);
  } else {
    draw_shadow_volume(mesh_kivet, &stones_light, stones_extrusion, RF_SHADOW_DRAW);
    draw_shadow_volume(mesh_nero, &stones_light, stones_extrusion, RF_SHADOW_DRAW);
  }
  darken_shadows(0.5f);

  // The mirror comes after the darkening, so it is never darkened itself.
  glDisable(GL_LIGHTING);
  bind_texture(rt_reflection, 0);
  draw_mesh(mesh_nero, 0);

  Texture *glint = tex_flare1;
  const Vec3 towards_camera = {eye.x, eye.y, eye.z};
  draw_facing_sprites(mesh_nero, &glint, 1, &towards_camera, 10000, 0.95f, 1, 30, 1,
                      RF_NO_DEPTH | RF_ADDITIVE);

  draw_frame_overlay(1, 0.4f, 0.2f, 0.5f);
  draw_scene_beat_flash(SCENE_STONES, L);
}
