// The full-screen quad and the plain 2-D layer state.
#include "effects/quad.h"
#include "render/bind.h"

#include <GL/gl.h>

// Emits viewport-sized polygons under the caller's current matrices and colour, and switches off
// fixed-function state that would disturb such a layer.
void draw_full_screen_quad() {
  glBegin(GL_POLYGON);
  glTexCoord2f(0, 1);
  glVertex3f(-1, -1, 1.001f);
  glTexCoord2f(1, 1);
  glVertex3f(1, -1, 1.001f);
  glTexCoord2f(1, 0);
  glVertex3f(1, 1, 1.001f);
  glTexCoord2f(0, 0);
  glVertex3f(-1, 1, 1.001f);
  glEnd();
}

void draw_full_screen_quad_two_units() {
  glBegin(GL_POLYGON);
  // Both units need their coordinates before glVertex3f, which takes the current values for its
  // corner.
  texture_unit_coord(0, 0, 1);
  texture_unit_coord(1, 0, 1);
  glVertex3f(-1, -1, 1.001f);
  texture_unit_coord(0, 1, 1);
  texture_unit_coord(1, 1, 1);
  glVertex3f(1, -1, 1.001f);
  texture_unit_coord(0, 1, 0);
  texture_unit_coord(1, 1, 0);
  glVertex3f(1, 1, 1.001f);
  texture_unit_coord(0, 0, 0);
  texture_unit_coord(1, 0, 0);
  glVertex3f(-1, 1, 1.001f);
  glEnd();
}

void fill_full_screen() {
  glBegin(GL_POLYGON);
  glVertex3f(-1, -1, 1.001f);
  glVertex3f(1, -1, 1.001f);
  glVertex3f(1, 1, 1.001f);
  glVertex3f(-1, 1, 1.001f);
  glEnd();
}

void plain_2d_state() {
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  // With the depth test off, OpenGL writes no depth either.
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Generated coordinates would replace the ones given with each corner.
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
}
