// Pillars and fish on the salt plain under a high light, with stencil shadows on the plain and
// on each other.
#include "effects/adaptive.h"
#include "effects/ground_shadow.h"
#include "effects/shadow.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "render/lights.h"
#include "scenes/camera_setup.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"

#include <GL/gl.h>
#include <cmath>

// One camera set-up per pattern; eye and target move linearly with the pattern's fraction f.
const CameraShot pillars_shots[4] = {
    // radius, phase, rate; eye, eye per f; fov; target, target per f
    // Cranes up with a long lens.
    {0, 0, 0, {600, 10, 0}, {0, 150, 0}, 15, {0, 150, 0}, {0, 0, 0}},
    // Tracks along z looking along +x.
    {0, 0, 0, {-200, 150, -120}, {0, 0, 300}, 40, {200, 150, -120}, {0, 0, 300}},
    // Tracks sideways, the target faster than the eye.
    {0, 0, 0, {-50, 100, -100}, {75, 0, 0}, 60, {-50, 100, 100}, {100, 0, 0}},
    // Tracks sideways with a long lens towards a fixed target.
    {0, 0, 0, {-300, 80, -500}, {100, 0, 0}, 15, {-30, 80, 0}, {0, 0, 0}},
};

static const Vec3 pillars_light = {5000, 10000, -5000};
static const float pillars_extrusion = 300;

void scene_pillars(float local_time, RenderFlags scene_mode) {
  if (scene_mode & RF_SHADOW_BUILD) {
    draw_shadow_volume(mesh_tuet, &pillars_light, pillars_extrusion, RF_SHADOW_BUILD);
    draw_shadow_volume(mesh_fisu, &pillars_light, pillars_extrusion, RF_SHADOW_BUILD);
    return;
  }
  reset_render_state(&black);

  const CameraShot &shot = pillars_shots[(int)local_time % 4];
  float f = std::fmod(local_time, 1.0f);
  Camera camera = shot_camera(shot, local_time, f);
  Vec3 target = shot_target(shot, f);
  look_at(camera, target, 0);

  glColor4f(1, 1, 1, 1);
  backdrop_pillars(local_time, 0);
  set_light_soft(pillars_light, white);

  // Each volume before its own caster, the fish's after the pillars: the fish shadows them.
  // The lighter step marks both shadows on the ground alone, before either caster.
  const bool on_ground = shadows_on_ground_only();
  if (on_ground) {
    draw_ground_shadow(mesh_tuet, &pillars_light, 0);
    draw_ground_shadow(mesh_fisu, &pillars_light, 0);
  } else {
    draw_shadow_volume(mesh_tuet, &pillars_light, pillars_extrusion, RF_SHADOW_DRAW);
  }
  glColor4f(1, 1, 1, 1);
  bind_texture(tex_inverse, 0);
  draw_mesh(mesh_tuet, RF_STENCIL_DEC);
  if (!on_ground)
    draw_shadow_volume(mesh_fisu, &pillars_light, pillars_extrusion, RF_SHADOW_DRAW);
  glColor4f(1, 1, 1, 1);
  bind_texture(tex_kivi2, RF_TEXGEN_YZ);
  draw_mesh(mesh_fisu, RF_STENCIL_DEC);
  darken_shadows(0.5f);

  draw_frame_overlay(1, 0, 0, 0.85f);
}
