// The "Loading..." screen drawn after every asset, and text from the outline font.
#include "shell/loading.h"
#include "platform/font.h"
#include "shell/shell.h"
#include "shell/window_gl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstring>

// Builds the outline font once, then measures and draws strings with it, including the animated
// loading picture. create_outline_font must run first, with a GL context current, because
// text_width and draw_text read the advances and list base it sets.
unsigned font_base = 0;
float glyph_advance[256];
int loading_calls = 0;
float loading_phase = 0;

void create_outline_font() {
  font_base = glGenLists(256);
  if (!platform_build_outline_font(font_base, 0.2f, glyph_advance))
    fatal_error("No outline font found (install fonts-liberation2)");
}

float text_width(const char *text) {
  float width = 0;
  // Read as unsigned, so codes above 127 cannot become negative indexes.
  for (const unsigned char *p = (const unsigned char *)text; *p; p++)
    width += glyph_advance[*p];
  return width;
}

void draw_text(const char *text) {
  float width = text_width(text);
  size_t n = strlen(text);
  glPushMatrix();
  glScalef(1, 0.9f, 1);
  glTranslatef(n * 0.075f - width * 0.5f, 0, 0.1f);
  // Saves the list base, so the caller's value returns at glPopAttrib.
  glPushAttrib(GL_LIST_BIT);
  glListBase(font_base);
  for (size_t i = 0; i < n; i++)
    glCallLists(1, GL_UNSIGNED_BYTE, text + i);
  glPopAttrib();
  glPopMatrix();
}

void draw_loading_frame() {
  loading_calls++;
  if (loading_calls == 1)
    check_gl_caps();
  if (music_started)
    return;
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(-0.6f, -0.8f, 0);
  glScalef(0.16f, 0.16f, 0.16f);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  const float c = 1.0f / 48.0f;
  // The matrix is not restored between passes, so shifts and growth build up: the last copy is
  // about 1.63 times the first. Where all 32 copies overlap, blending adds up to 32/48, two thirds
  // of full white.
  for (int i = 0; i < 32; i++) {
    float s = i * 0.001f;
    glColor4f(c, c, c, c);
    glTranslatef(2 * s * std::cos(loading_phase), 0, 0);
    glScalef(1 + s, 1 + s, 1 + s);
    draw_text("Loading...");
  }
  swap_buffers();
  loading_phase += 0.1f;
}
