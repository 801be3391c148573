// The 23 additive quads of the lens flare, and its half-size picture for the live show.
#include "effects/flare.h"
#include "geometry/assets.h"
#include "render/bind.h"
#include "render/state.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <algorithm>
#include <cmath>

// Draws a lens flare as additive quads strung along the line through the light and the screen
// centre, either straight into the viewport or by way of a half-size texture. draw_lens_flare
// walks this table and derives each quad's place, size and brightness from the light's position.
// On the half-size route begin_half_size_flare runs before the scene and leaves its picture in
// half_texture, and add_half_size_flare stretches it over the finished scene. The two share
// half_width, which is nonzero only while a picture waits to be added.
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
  // Falls with the square of the light's distance from the centre: at 0.5 the factor is 1 / (20 x
  // 0.25) = 0.2, at 0.1 it is 5.
  float l = std::sqrt(x * x + y * y);
  return brightness * (1.0f / (20.0f * l * l));
}

void draw_flare_element(float x, float y, int index, float size, float position, float angle,
                        float brightness) {
  bind_texture(flare_tex[index], 0);
  float l = std::sqrt(x * x + y * y);
  // Quads other than texture 0 grow with the light's distance, so their area rises as their colour
  // falls: at 0.5 the factor is 1.5.
  float f = index == 0 ? 1.0f : 3.0f * l;
  float v = flare_element_colour(x, y, index, brightness);
  glColor3f(v, v, v);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  // Shifting the centre to the origin and back makes the picture turn about its middle; without it
  // the turn would be about a texture corner. The factor converts radians to the degrees glRotatef
  // takes.
  glTranslatef(0.5f, 0.5f, 0);
  glRotatef(-(float)(angle * 57.29577951308232), 0, 0, 1);
  glTranslatef(-0.5f, -0.5f, 0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // A negative position mirrors the quad through the centre: a light at (0.4, 0.2) with -0.5 lands
  // at (-0.2, -0.1). s is half the height, and half the width is 0.6 of that.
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
  // With x first the angle is measured from straight up: (0, 0.5) gives 0 and (0.5, 0) gives a
  // quarter turn. Only the first element uses it.
  float angle = std::atan2(x, y);
  for (int i = 0; i < 23; i++) {
    const FlareElement &e = flare_elements[i];
    draw_flare_element(x, y, e.texture, size * e.size, e.position, i == 0 ? angle : 0.0f,
                       brightness);
  }
  close_layer();
}

namespace {

GLuint half_texture = 0;
int half_texture_width = 0, half_texture_height = 0;
int half_width = 0, half_height = 0; // of the picture copied this frame; 0: none

// The smallest power of two not below n: 960 gives 1024, 512 stays 512.
int power_of_two_above(int n) {
  int p = 1;
  while (p < n)
    p *= 2;
  return p;
}

} // namespace

void begin_half_size_flare(float x, float y, float brightness, float size) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  // At least 1, because 0 means that no picture is waiting.
  half_width = std::max(1, viewport[2] / 2);
  half_height = std::max(1, viewport[3] / 2);
  const int tw = power_of_two_above(half_width), th = power_of_two_above(half_height);
  if (!half_texture)
    glGenTextures(1, &half_texture);
  glBindTexture(GL_TEXTURE_2D, half_texture);
  // Asked of the GL, not remembered: a new context (or window size) finds it without storage.
  GLint w = 0, h = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  if (w != tw || h != th)
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  half_texture_width = tw, half_texture_height = th;
  glViewport(viewport[0], viewport[1], half_width, half_height);
  // The copy below takes whatever else the corner holds, so it must already be cleared; anything
  // but black there would be added to the scene too.
  draw_lens_flare(x, y, brightness, size);
  glBindTexture(GL_TEXTURE_2D, half_texture);
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, viewport[0], viewport[1], half_width, half_height);
  // Back to the frame's clear colour, as the scene expects to find it.
  glPushAttrib(GL_SCISSOR_BIT);
  // glClear ignores the viewport, so only the scissor keeps it to this corner.
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport[0], viewport[1], half_width, half_height);
  glClear(GL_COLOR_BUFFER_BIT);
  glPopAttrib();
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

void add_half_size_flare() {
  if (!half_width)
    return;
  open_layer();
  glDisable(GL_LIGHTING);
  // Fog would tint the quad, and generated coordinates would replace the ones given below.
  glDisable(GL_FOG);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, half_texture);
  // Only level 0 has storage, so the minifying filter must be one that reads no mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Only the copied part of the texture is shown: 960 of 1024 texels gives s = 0.9375.
  const float s = (float)half_width / half_texture_width;
  const float t = (float)half_height / half_texture_height;
  glBegin(GL_POLYGON);
  glTexCoord2f(0, 0);
  glVertex3f(-1, -1, 0);
  glTexCoord2f(s, 0);
  glVertex3f(1, -1, 0);
  glTexCoord2f(s, t);
  glVertex3f(1, 1, 0);
  glTexCoord2f(0, t);
  glVertex3f(-1, 1, 0);
  glEnd();
  close_layer();
  // Marks the picture as used, so a frame that makes no new one adds nothing.
  half_width = half_height = 0;
}
