// Dunes on the salt plain: sand ridges in a white haze, a low sun's flare, a flash every
// second pattern.
#include "effects/adaptive.h"
#include "effects/flare.h"
#include "effects/flash.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "geometry/procedural.h"
#include "render/bind.h"
#include "render/lights.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"

#include <GL/gl.h>
#include <cmath>

// The camera circles on an ellipse around the dunes, turning a quarter of pi per pattern and
// jumping one radian further at every half pattern (k = 0..7).
static Camera dunes_camera(float local_time) {
  int k = (int)(2 * local_time);
  float a = k + (float)M_PI / 4 * local_time;
  return Camera{60 * std::sin(a), 5, 85 * std::cos(a), 35};
}

void scene_dunes(float local_time) {
  const Vec3 sun = {1000, 350, 1000};
  Camera camera = dunes_camera(local_time);

  reset_render_state(&black);
  projection_offset[0] = -0.4f;
  projection_offset[1] = 0;
  look_at(camera, Vec3{0, 6, 0}, 0);
  // The lighter flare is drawn before anything else, into a corner that is cleared again.
  bool half_flare = false;
  if (flare_at_half_size()) {
    Vec4 early = project_to_screen(sun);
    half_flare = early.z > 0;
    if (half_flare)
      begin_half_size_flare(early.x, early.y, 1, 1);
  }
  backdrop_dunes(local_time, 0);
  set_light_soft(sun, white);
  Vec4 sun_on_screen = project_to_screen(sun);

  // The white fog of the backdrop is still on: the ridges fade into the haze.
  bind_texture(tex_hiekka, 0);
  const bool coarse = dunes_coarse();
  for (int i = 0; i < 14; i++)
    draw_mesh(coarse ? coarse_dune(dune[i]) : dune[i], 0);
  glDisable(GL_FOG);
  glDisable(GL_LIGHTING);

  if (half_flare)
    add_half_size_flare();
  else if (sun_on_screen.z > 0)
    draw_lens_flare(sun_on_screen.x, sun_on_screen.y, 1, 1);
  draw_frame_overlay(1, 0, 0, 0.75f);
  draw_scene_beat_flash(SCENE_DUNES, local_time);
}
