// The opening: black, the title card swinging in and away, the desert flight with three gold
// fish inserts that carry the credits.
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "render/bind.h"
#include "render/lights.h"
#include "scenes/layers.h"
#include "scenes/parts.h"
#include "scenes/scenes.h"

#include <GL/gl.h>
#include <cmath>

namespace {

// What draws below the title card; each row runs from its start to the next row's start.
enum OpeningPart { BLACK, FLIGHT, FISH };
struct OpeningRow {
  float start;
  OpeningPart part;
  float offset; // the part's own time = L - offset
};
const OpeningRow opening_rows[] = {
    {0, BLACK, 0}, {1, FLIGHT, 0},    {4, FISH, 4}, {4.5f, FLIGHT, 0.5f},
    {5, FISH, 4},  {5.5f, FLIGHT, 1}, {6, FISH, 4}, {6.5f, FLIGHT, 1.5f},
};

void draw_title_card(float L) {
  float w = L < 1 ? 1 : saturate(1 - std::pow((L - 1) * 4 / 3, 2.0f));
  float r = L < 1 ? std::sqrt(L) : std::pow(5 * (L - 1), 3.0f) + 1;
  float e = L < 1 ? 0 : 100 * std::pow(L - 1, 5.0f);
  reset_render_state(nullptr);
  look_at(Camera{0, 0, -2 - e, 45}, Vec3{0, 0, 0}, 0);
  glRotatef(90 * r, 0, 1, 0);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glColor4f(w, w, w, 1);
  bind_texture(tex_zarquen, 0);
  glBegin(GL_POLYGON);
  glTexCoord2f(1, 1);
  glVertex3f(0, -1, -0.75f);
  glTexCoord2f(1, 0);
  glVertex3f(0, 1, -0.75f);
  glTexCoord2f(0, 0);
  glVertex3f(0, 1, 0.75f);
  glTexCoord2f(0, 1);
  glVertex3f(0, -1, 0.75f);
  glEnd();
}

// The credit card that an insert projects onto the fish.
Texture *credit_picture(float X) {
  if (X < 1)
    return tex_kurli;
  if (X < 2)
    return tex_visu;
  return tex_elbee;
}

} // namespace

const Camera fish_insert_camera = {0, 0, -120, 50};
const Vec3 fish_insert_target = {0, 10, 0};

// The fish comes closer over the inserts and tilts during each.
FishPlacement fish_insert_placement(float X) {
  return FishPlacement{{0, -96, -5 * X}, std::fmod(X, 0.5f) * 20 - 15};
}

bool opening_cuts_within(float from, float to) {
  for (const OpeningRow &r : opening_rows)
    if (r.start > from && r.start <= to)
      return true;
  return false;
}

void scene_opening(float L) {
  const OpeningRow *row = &opening_rows[0];
  for (const OpeningRow &r : opening_rows)
    if (L >= r.start)
      row = &r;
  switch (row->part) {
  case BLACK:
    reset_render_state(&black);
    break;
  case FLIGHT:
    scene_desert_flight(L - row->offset);
    break;
  case FISH:
    scene_fish_insert(L - row->offset);
    break;
  }
  if (L < 1.75f)
    draw_title_card(L);
  draw_frame_overlay(saturate(8 - L), 0, 0, 1);
}

void scene_fish_insert(float X) {
  const float f = std::fmod(X, 1.0f);
  const Vec3 light = {(f - 0.25f) * 400, 0, -20};
  const float v = f < 0.5f ? ease_cos(triangle_wave(2 * X)) : 0;

  reset_render_state(&black);
  if (X >= 3)
    return;
  look_at(fish_insert_camera, fish_insert_target, 0);
  set_light_shiny(light, Vec4{v, v, v, 1});

  const FishPlacement fish = fish_insert_placement(X);
  glTranslatef(fish.offset.x, fish.offset.y, fish.offset.z);
  glRotatef(fish.tilt, 1, 0, 0);
  bind_texture(tex_gold, 0);
  draw_mesh(mesh_fisu, 0);

  // The credit card projected from the viewer's side, sliding one card width per insert; the
  // light stays on, so it fades with the fish.
  bind_texture(credit_picture(X), RF_TEXGEN_EYE);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glScalef(0.025f, -0.025f, 0.025f);
  glTranslatef(-10 + 40 * std::fmod(2 * X, 1.0f), -20, 0);
  glMatrixMode(GL_MODELVIEW);
  draw_mesh(mesh_fisu, RF_ADDITIVE);
}
