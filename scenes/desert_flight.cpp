// The desert flight: a particle figure assembles over the desert, then a portrait and a
// figure of dark balls that shrinks away while the camera backs off.
#include "audio/music.h"
#include "effects/flare.h"
#include "effects/screen.h"
#include "effects/sprites.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "geometry/points.h"
#include "scenes/layers.h"
#include "scenes/parts.h"
#include "scenes/scenes.h"

#include <GL/gl.h>
#include <cmath>

namespace {

const Vec3 figure_centre = {0, 0, 192};

// Particle i of the first figure: out from the centre onto the turning ring, then home to
// its place with a wobble of strength K. Even particles move one pattern before odd ones.
void place_first_figure(float D, float K) {
  const int n = cloud_a->count;
  for (int i = 0; i < n; i++) {
    const float *src = &cloud_a->positions[i * 4];
    float *dst = &cloud_a_copy->positions[i * 4];
    float I = (float)i / (float)n + 2 * D - 5 - 2 * (i % 2);
    float s = ease_cos(I);
    float P5 = std::pow(s, 5.0f);
    float N = std::pow(s, 0.25f);
    float B = ease_bump(s);
    dst[0] = P5 * src[0] + 10 * N * K * std::sin(2.1982f * i + 3.8182f * D) +
             100 * B * std::sin(25.132741228718345f * D);
    dst[1] = P5 * src[1] + 10 * N * K * std::cos(0.6241f * i + 4.1624f * D);
    dst[2] = P5 * src[2] + 10 * N * K * std::sin(5.8721f * D + 1.2415f * i) + 192 * (1 - s) +
             100 * B * std::cos(25.132741228718345f * D);
  }
}

// The second figure wobbles with F, which passes through 0 (rest) on its way.
void place_second_figure(float D, float F) {
  const int n = cloud_b->count;
  for (int i = 0; i < n; i++) {
    const float *src = &cloud_b->positions[i * 4];
    float *dst = &cloud_b_copy->positions[i * 4];
    dst[0] = src[0] + 10 * F * std::sin(2.1982f * i + 3.8182f * D);
    dst[1] = src[1] + 10 * F * std::sin(0.6241f * i + 4.1624f * D);
    dst[2] = src[2] + 10 * F * std::sin(5.8721f * D + 1.2415f * i);
  }
}

} // namespace

float ease_bump(float x) {
  if (x < 0.1f)
    return std::pow(10 * x, 0.25f);
  return 1 - std::pow((x - 0.1f) * 1.1111111111111112f, 0.5f);
}

void scene_desert_flight(float D) {
  const float K = saturate(6 - D);
  const float G = 256 - 48 * D;
  const float M = saturate((D - 1) / 2);
  const float U = 16 * (6 - D);
  const float E = D < 5 ? 1 : D < 6 ? ease_cos(6 - D) : 0;
  const float Q = D + 1.5f;

  reset_render_state(&black);

  // First part: the orbit over the desert and the figure that assembles at its centre.
  if (D < 6.5f) {
    const Camera eye = {G * std::sin(4.1872f * D) * E, (24 * D - 120) * E,
                        (G * std::cos(3.4718f * D) + 192) * E, 50 + 6.666666666666666f * D};
    const Vec3 target = {U * std::sin(2.9182f * D), U * std::sin(4.1831f * D),
                         U * std::sin(3.5599f * D) + 192};
    look_at(eye, target, 0);

    glColor4f(M, M, M, M);
    glPushMatrix();
    glTranslatef(0, -128, 0);
    backdrop_desert(D, 0);
    glPopMatrix();

    if (D >= 2) {
      place_first_figure(D, K);
      Texture *sprites[3] = {tex_sprite1, tex_sprite2, tex_sprite3};
      glPushAttrib(GL_COLOR_BUFFER_BIT);
      glEnable(GL_ALPHA_TEST);
      glAlphaFunc(GL_GREATER, 0);
      draw_point_sprites(cloud_a_copy, sprites, 3, 3 + 2 * saturate(Q / 8), M, RF_ALPHA_BLEND,
                         tex_atlas);
      glPopAttrib();
    }

    draw_glow(0.35f, RF_ADDITIVE);
    look_at(eye, target, 0);

    // The flare pulses with the bass in the first half of the two assembling patterns.
    Vec4 centre = project_to_screen(figure_centre);
    if (D >= 2 && D < 4 && std::fmod(D, 1.0f) < 0.5f && centre.z > 0) {
      float level = 0.3f * band_energy[0];
      draw_lens_flare(centre.x, centre.y, level * level * level, 1);
    }
  }

  // The portrait fades in over the flight, then replaces it and falls to black.
  if (D >= 5.5f && D < 6.5f)
    draw_letterbox_image(tex_freud, saturate(D - 5.5f), RF_ALPHA_BLEND);
  else if (D >= 6.5f)
    draw_letterbox_image(tex_freud, saturate(2 * (8 - D)), 0);

  // Second part: dark balls over the portrait while the camera backs away, then the skull.
  if (Q >= 8) {
    float Z = Q < 8.75f ? 3900 * ease_cos(std::pow((8.75f - Q) * 4 / 3, 2.0f)) : 0;
    look_at(Camera{0, 0, Z, 90}, Vec3{0, 0, 4000}, 0);
    place_second_figure(D, 8.75f - Q);
    if (Q < 9) {
      Texture *ball = tex_pallo;
      draw_point_sprites(cloud_b_copy, &ball, 1, 3 - 3 * std::pow(Q - 8, 3.0f), 1,
                         RF_DARKEN | RF_NO_DEPTH | RF_NO_CULL);
    }
    draw_letterbox_image(tex_cranium, Q < 9 ? ease_cos(2 * (Q - 8.5f)) : 1, RF_DARKEN);
  }
}
