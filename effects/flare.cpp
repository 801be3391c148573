// Generated flare textures and the 23 additive quads of the flare.
#include "effects/flare.h"
#include "geometry/assets.h"
#include "render/bind.h"
#include "render/state.h"

#include <GL/gl.h>
#include <cmath>
#include <vector>

const FlareElement flare_elements[23] = {
    {0, 3.3f, 1},      {1, 1, 2},          {1, 0.4f, -0.5f},   {1, 0.2f, -0.5f},
    {1, 0.2f, -1},     {1, 0.15f, -1},     {1, 0.05f, -0.45f}, {1, 0.05f, -0.55f},
    {1, 0.1f, -0.75f}, {2, 0.05f, 0.6f},   {2, 0.02f, 0.05f},  {2, 0.08f, 0.1f},
    {2, 0.03f, -1.2f}, {2, 0.03f, -1.25f}, {2, 0.03f, -1.3f},  {2, 0.1f, -2},
    {2, 0.2f, 1.5f},   {3, 0.5f, 0.4f},    {3, 1, -0.45f},     {3, 0.5f, -0.55f},
    {3, 0.2f, -1.25f}, {3, 1, -1.1f},      {3, 0.5f, 1.5f},
};

void flare_texture_pixels(int entry, unsigned char *rgba) {
  if (entry == 0) {
    for (int i = 0; i < 512; i++) {
      for (int j = 0; j < 512; j++) {
        int dy = i - 256, dx = j - 256;
        int q = dx * dx + dy * dy;
        double d = std::sqrt(q + 0.00001);
        double r0 = 1.5 * 2800 / d, g0 = 1.5 * 2560 / d, b0 = 1.5 * 3200 / d;
        double e = saturate((float)(10 * (1 - std::sqrt((double)q) / 256)));
        double t1 = std::atan2((double)dx, (double)dy), t2 = std::atan2((double)dy, (double)dx);
        double p =
            std::sin(24.1 * t1) * std::sin(12.4 * t2) * std::sin(19.5 * t1) * std::sin(31.7 * t2);
        double w = 2 * (10000 / (q + 0.0001)) * (p - 0.1);
        if (w < 0)
          w = 0;
        unsigned char *px = rgba + ((size_t)i * 512 + j) * 4;
        px[0] = (unsigned char)clamp_byte((int)((w + r0) * e));
        px[1] = (unsigned char)clamp_byte((int)((w + g0) * e));
        px[2] = (unsigned char)clamp_byte((int)((w + b0) * e));
        px[3] = 255;
      }
    }
    return;
  }
  static const float factors[3][3] = {{0.3f, 0.2f, 0.1f}, {0.1f, 0.2f, 0.5f}};
  for (int i = 0; i < 128; i++) {
    for (int j = 0; j < 128; j++) {
      unsigned char *px = rgba + ((size_t)i * 128 + j) * 4;
      int dj = j - 64, di = i - 64;
      if (entry == 3) {
        int g = clamp_byte((int)(256 / std::sqrt(dj * dj + di * di + 0.0001)));
        px[0] = px[1] = px[2] = (unsigned char)g;
      } else {
        int k = clamp_byte(4096 - dj * dj - di * di);
        for (int c = 0; c < 3; c++)
          px[c] = (unsigned char)(int)(factors[entry - 1][c] * k);
      }
      px[3] = 255;
    }
  }
}

void make_flare_textures() {
  std::vector<unsigned char> buffer(512 * 512 * 4);
  const Vec4 one = {1, 1, 1, 0};
  flare_texture_pixels(0, buffer.data());
  flare_tex[0] = texture_from_pixels(buffer.data(), 512, 512, one, 0);
  for (int entry = 1; entry <= 3; entry++) {
    flare_texture_pixels(entry, buffer.data());
    flare_tex[entry] = texture_from_pixels(buffer.data(), 128, 128, one, 0);
  }
}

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
  save_render_state();
  // The elements load the identity projection; the caller's comes back afterwards.
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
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
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  restore_render_state();
}
