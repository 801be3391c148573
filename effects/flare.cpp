// The 23 additive quads of the lens flare.
#include "effects/flare.h"
#include "geometry/assets.h"
#include "render/bind.h"
#include "render/state.h"

#include <GL/gl.h>
#include <cmath>

const FlareElement flare_elements[23] = {
    {0, 3.3f, 1},      {1, 1, 2},          {1, 0.4f, -0.5f},   {1, 0.2f, -0.5f},
    {1, 0.2f, -1},     {1, 0.15f, -1},     {1, 0.05f, -0.45f}, {1, 0.05f, -0.55f},
    {1, 0.1f, -0.75f}, {2, 0.05f, 0.6f},   {2, 0.02f, 0.05f},  {2, 0.08f, 0.1f},
    {2, 0.03f, -1.2f}, {2, 0.03f, -1.25f}, {2, 0.03f, -1.3f},  {2, 0.1f, -2},
    {2, 0.2f, 1.5f},   {3, 0.5f, 0.4f},    {3, 1, -0.45f},     {3, 0.5f, -0.55f},
    {3, 0.2f, -1.25f}, {3, 1, -1.1f},      {3, 0.5f, 1.5f},
};

float flare_element_colour(float x, float y, int texture, float brightness) {
  if (texture == 0)
    return brightness;
  float l = std::sqrt(x * x + y * y);
  return brightness * (1.0f / (20.0f * l * l));
}

void draw_flare_element(float x, float y, int index, float size, float position, float angle,
                        float brightness) {
  bind_texture(flare_tex[index], 0);
  float l = std::sqrt(x * x + y * y);
  float f = index == 0 ? 1.0f : 3.0f * l;
  float v = flare_element_colour(x, y, index, brightness);
  glColor3f(v, v, v);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0);
  glRotatef(-(float)(angle * 57.29577951308232), 0, 0, 1);
  glTranslatef(-0.5f, -0.5f, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  float s = size * f, cx = x * position, cy = y * position;
  glBegin(GL_POLYGON);
  glTexCoord2f(1, 1);
  glVertex3f(cx + 0.6f * s, cy + s, 0);
  glTexCoord2f(1, 0);
  glVertex3f(cx + 0.6f * s, cy - s, 0);
  glTexCoord2f(0, 0);
  glVertex3f(cx - 0.6f * s, cy - s, 0);
  glTexCoord2f(0, 1);
  glVertex3f(cx - 0.6f * s, cy + s, 0);
  glEnd();
}

void draw_lens_flare(float x, float y, float brightness, float size) {
  // The elements load the identity projection; the caller's comes back afterwards.
  open_layer();
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  float angle = std::atan2(x, y);
  for (int i = 0; i < 23; i++) {
    const FlareElement &e = flare_elements[i];
    draw_flare_element(x, y, e.texture, size * e.size, e.position, i == 0 ? angle : 0.0f,
                       brightness);
  }
  close_layer();
}
