// The stone head before a dusk sky, with light streaming out from behind it in rays that grow
// with time and with the bass.
#include "audio/music.h"
#include "base/settings.h"
#include "effects/adaptive.h"
#include "effects/flash.h"
#include "effects/screen.h"
#include "effects/sprites.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "render/lights.h"
#include "scenes/layers.h"
#include "scenes/parts.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"

#include <GL/gl.h>
#include <cmath>

// The camera drifts towards the head and jumps to a new side every half pattern.
Camera silhouette_camera(float L) {
  const float j = std::floor(2 * L);
  return Camera{30 * std::sin(j + 3.182f * L), 10 * std::sin(j + 4.1243f * L), -60 + 5 * L, 60};
}

namespace {

const Vec3 silhouette_target = {0, 0, 0};
const Vec3 silhouette_light = {300, 1000, -300};
const Vec3 mist_position = {0, 0, 0};

// The head's texture slides four widths per pattern, on top of the texture's own scale.
void bind_sliding_stone(float L) {
  bind_texture(tex_kivitex, 0);
  glMatrixMode(GL_TEXTURE);
  glTranslatef(4 * L, 0, 0);
  glMatrixMode(GL_MODELVIEW);
}

// The head cut by its texture's alpha, in the current colour (or lit).
void draw_cut_out_head(float r, float g, float b, RenderFlags flags) {
  glPushAttrib(GL_COLOR_BUFFER_BIT);
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_GREATER, 0);
  glColor4f(r, g, b, 1);
  draw_mesh(mesh_paa, flags);
  glPopAttrib();
}

} // namespace

void scene_silhouette_rays(float L) {
  const Camera eye = silhouette_camera(L);
  const float mist = 0.0125f * L * band_energy[0];

  // First pass, in the render-target corner: glowing mist behind the black silhouette,
  // smeared outwards.
  reset_render_state(&black);
  look_at(eye, silhouette_target, RF_TARGET_VIEWPORT);
  draw_sprite(&mist_position, tex_sumu, 70, mist, -L, RF_NO_DEPTH | RF_ADDITIVE);
  draw_sprite(&mist_position, tex_sumu, 70, mist, L, RF_NO_DEPTH | RF_ADDITIVE);
  bind_sliding_stone(L);
  draw_cut_out_head(0, 0, 0, RF_ALPHA_BLEND);
  build_zoom_blur(rt_screen_a, 24, 1.04f, 0, 0);

  // Second pass, the visible frame, with the rays added on top.
  reset_render_state(&black);
  look_at(eye, silhouette_target, 0);
  draw_sky_dome(tex_taevas3, 5000, 0.5f);
  set_light_matte(silhouette_light, white);
  bind_sliding_stone(L);
  // The last step leaves out the inside, which shows through the eyes and the cracks.
  draw_cut_out_head(1, 1, 1, head_inside_dropped() ? RF_ALPHA_BLEND : RF_ALPHA_BLEND | RF_NO_CULL);
  bind_texture(tex_sumu, RF_TEXGEN_SPHERE);
  // Lightened, the sheen leaves out the far side, seen only through the head's cracks.
  draw_mesh(mesh_paa, head_sheen_front_only() ? RF_ADDITIVE : RF_ADDITIVE | RF_NO_CULL);
  draw_zoom_blur(rt_screen_a, 0.5f, RF_ADDITIVE);

  draw_frame_overlay(1, 0, 0, 1);
  draw_scene_beat_flash(SCENE_SILHOUETTE_RAYS, L);
}
