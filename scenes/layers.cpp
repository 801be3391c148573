// The shared layers: sky domes, ground sets, the transition bursts and the frame overlay.
#include "scenes/layers.h"
#include "audio/music.h"
#include "base/settings.h"
#include "debug/screenshot.h"
#include "effects/adaptive.h"
#include "effects/flare.h"
#include "effects/flash.h"
#include "effects/quad.h"
#include "effects/screen.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "render/lights.h"
#include "render/random.h"
#include "render/state.h"
#include "scenes/timeline.h"

#include <GL/gl.h>
#include <cmath>

void draw_frame_overlay(float a, float dx, float dy, float s) {
  float t = current_time;
  float h = 0.8f + 0.3f * std::sin(1.7291f * t);
  float e = 0.075f * band_energy[1];
  float g = e * e;
  if (g > 0.4f)
    g = 0.4f;
  if (t > CUT_SILHOUETTE)
    g = 2 * g;

  draw_transition_layer(t);

  begin_ortho(0);
  plain_2d_state();
  // Nothing here changes a pixel outside the band; the scissor keeps the rasteriser there.
  int band_y, band_height;
  letterbox_rect(screen_height, &band_y, &band_height);
  glEnable(GL_SCISSOR_TEST);
  glScissor(0, band_y, screen_width, band_height);

  // Grain: the noise picture at a new random offset every frame, added.
  bind_texture(tex_noise, 0);
  int r1 = demo_rand();
  int r2 = demo_rand();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(1.25f * h, 0.9375f * h, 0);
  glTranslatef(r2 / 32768.0f, r1 / 32768.0f, 0);
  glMatrixMode(GL_MODELVIEW);
  glColor4f(g, g, g, 1);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // Its random draws are taken either way, so the frames after it keep their own.
  if (!grain_dropped())
    draw_full_screen_quad();

  // Canvas and border in one pass, the picture times (1 - a * canvas) * border: unit 0 makes
  // the canvas factor as a * (1 - canvas) + (1 - a), unit 1 multiplies the border onto it.
  bind_texture(tex_canvas, 0);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0);
  glScalef(s, s, 0);
  glTranslatef(-0.5f, -0.5f, 0);
  glTranslatef(-dx, dy, 0);
  glMatrixMode(GL_MODELVIEW);
  glColor4f(a, a, a, 1);
  const float white[4] = {1, 1, 1, 1};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, white);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_ONE_MINUS_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_CONSTANT_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);

  select_texture_unit(1);
  bind_texture(tex_border, 0); // modulates: the border times what unit 0 made
  // On top of the texture's own scale: the band a window-sized picture shows in the letterbox.
  glMatrixMode(GL_TEXTURE);
  glTranslatef(0, 0.125f, 1);
  glScalef(1, 0.75f, 1);
  glMatrixMode(GL_MODELVIEW);

  glBlendFunc(GL_ZERO, GL_SRC_COLOR);
  draw_full_screen_quad_two_units();

  // Every other layer draws with unit 0 alone and its plain modulation.
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(GL_TEXTURE_2D);
  select_texture_unit(0);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  const float none[4] = {0, 0, 0, 0};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, none);
  glDisable(GL_SCISSOR_TEST);
}

// Where the gold cube waits between its crossings, far outside the transition camera's view.
static const float CUBE_AWAY_X = -100;

// Where the gold cube stands at demo time t: crossing the picture within a quarter pattern
// of each of its three cuts, far out of view otherwise.
static float transition_cube_x(float t) {
  auto near = [t](float cut) { return t >= cut - 0.25f && t < cut + 0.25f; };
  if (near(CUT_STONES))
    return (t - CUT_STONES) * 10;
  if (near(CUT_CROSS))
    return (CUT_CROSS - t) * 10;
  if (near(CUT_PILLARS))
    return (t - CUT_PILLARS) * 10;
  return CUBE_AWAY_X;
}

// The cuts that a flare sweeps through, each within a quarter pattern of it, with a flash.
static const float FLARE_CUTS[] = {CUT_CUBES, CUT_SILHOUETTE};
static const BeatFlash BURST_FLASH = {0.5f, 2, 4};

// The cut whose flare burst is on at t, or 0.
static float flare_cut_at(float t) {
  for (float c : FLARE_CUTS)
    if (t >= c - 0.25f && t < c + 0.25f)
      return c;
  return 0;
}

// The flare sweeping right to left through the cut at c, with the flash on it.
static void flare_burst(float t, float c) {
  draw_lens_flare(signed_pow((c - t) * 8, 1.25f), 0.2f, 2, 2);
  draw_beat_flash(t, BURST_FLASH.peak, BURST_FLASH.rate, BURST_FLASH.decay);
}

float transition_flash_level(float t) {
  if (flare_cut_at(t) == 0)
    return 0;
  return beat_flash_level(t, BURST_FLASH.peak, BURST_FLASH.rate, BURST_FLASH.decay);
}

void draw_transition_layer(float t) {
  keep_scene_depth(); // a depth-of-field shot of this frame blurs by the scene's depth
  reset_render_state(nullptr);
  // Away from its crossings the cube stands far outside the view and draws no pixel, and
  // nothing after this layer tests depth: the depth clear is only needed while it crosses.
  const float cube_x = transition_cube_x(t);
  if (cube_x != CUBE_AWAY_X) {
    glClearDepth(1);
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  look_at(Camera{0, 0, -5, 15}, Vec3{0, 0, 0}, 0);

  glTranslatef(cube_x, 0, 0);
  glRotatef(286.866f * t, 1, 1, 1);
  bind_texture(tex_gold, 0);
  draw_mesh(mesh_cube, 0);

  if (float c = flare_cut_at(t))
    flare_burst(t, c);
}

void draw_sky_dome(const Texture *texture, float scale, float drop) {
  save_render_state();
  glDisable(GL_LIGHTING);
  glScalef(scale, scale, scale);
  glTranslatef(0, -drop, 0);
  bind_texture(texture, 0);
  draw_mesh(mesh_dome, 0);
  restore_render_state();
}

void backdrop_desert(float, int) {
  draw_sky_dome(tex_taevas3, 5000, 0.01f);
  set_fog(black, 0, 1000);
  glScalef(2, 2, 2);
  bind_texture(tex_hiekka2, 0);
  draw_mesh(mesh_plane, 0);
  glDisable(GL_LIGHTING);
}

void backdrop_dunes(float, int pass) {
  if (pass == -1)
    reset_render_state(&black);
  draw_sky_dome(tex_taevas2, 500, 0.01f);
  set_light_soft(Vec3{10000, 3500, 10000}, white);
  set_fog(white, 0, 200);
  bind_texture(tex_salty, 0);
  glPushMatrix();
  glScalef(0.1f, 0.1f, 0.1f);
  draw_mesh(mesh_plane, 0);
  glPopMatrix();
}

void backdrop_stones(float, int pass) {
  if (pass == -1)
    reset_render_state(&black);
  glPushMatrix();
  glTranslatef(0, -100, 0);
  draw_sky_dome(tex_taevas, 5000, 0.01f);
  set_fog(white, 0, 5000);
  bind_texture(tex_salty, 0);
  draw_mesh(mesh_plane, 0);
  glPopMatrix();
  set_light_matte(Vec3{3000, 10000, 3000}, white);
  bind_texture(tex_hiekka2, RF_TEXGEN_XZ);
  draw_mesh(mesh_kivet, RF_STENCIL_DEC);
}

void backdrop_pillars(float, int pass) {
  // The fog takes the colour the caller set before the call.
  float c[4];
  glGetFloatv(GL_CURRENT_COLOR, c);
  Vec4 colour = {c[0], c[1], c[2], c[3]};
  if (pass == -1)
    reset_render_state(&black);
  draw_sky_dome(tex_taevas, 5000, 0.01f);
  set_fog(colour, 0, 5000);
  bind_texture(tex_salty, 0);
  draw_mesh(mesh_plane, 0);
}
