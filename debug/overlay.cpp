// The info overlay: the clock, the frame rate, the framebuffer's depths and the frame's totals.
#include "debug/overlay.h"
#include "base/settings.h"
#include "render/state.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cstdio>

// Gathers the framebuffer's bit depths, the frame's totals and the debug camera's angles into one
// InfoFacts record, turns it into three strings and draws them over the frame. The formatting
// makes no GL calls and takes its values from the record, except the position, which it reads from
// debug_position. Text goes out through overlay_draw_text; while that is null nothing is written,
// but the frame-rate clock still advances. The GL changes sit between save_render_state and
// restore_render_state.
int last_overlay_ms = 0;
std::string overlay_step_line;
float debug_position[3] = {0, 0, 0};
void (*overlay_draw_text)(const char *text) = nullptr;

float debug_yaw = 0;
float debug_pitch = 0;

void parse_gl_version(const char *version, int *major, int *minor) {
  // Both numbers must parse, or both become 0: "4.6.0" gives 4 and 6, while a string that starts
  // with a letter gives 0.0.
  if (!version || sscanf(version, "%d.%d", major, minor) != 2)
    *major = *minor = 0;
}

void format_info_lines(const InfoFacts &f, std::string lines[3]) {
  char buf[3][400];
  snprintf(buf[0], sizeof buf[0], "t:%5.2f bpp:%i abits: %i zbits: %i fps: %5.2f", f.time,
           f.red_bits + f.green_bits + f.blue_bits, f.alpha_bits, f.depth_bits, f.fps);
  snprintf(buf[1], sizeof buf[1], "xpos:%5.2f  ypos:%5.2f  zpos:%5.2f  xrot:%5.2f  yrot:%5.2f",
           debug_position[0], debug_position[1], debug_position[2], f.debug_pitch, f.debug_yaw);
  snprintf(buf[2], sizeof buf[2], "ogl vers:%i.%i  stencilbits:%i/%i  VC:%i PC:%i", f.gl_major,
           f.gl_minor, f.stencil_bits, f.pixel_depth_bits, f.vertices, f.polygons);
  for (int i = 0; i < 3; i++)
    lines[i] = buf[i];
}

std::string format_paused_line(float time) {
  char buf[64];
  snprintf(buf, sizeof buf, "paused  t:%.5f", time);
  return buf;
}

void draw_info_overlay(float time, int ms, bool paused) {
  save_render_state();
  InfoFacts f = {};
  f.time = time;
  parse_gl_version((const char *)glGetString(GL_VERSION), &f.gl_major, &f.gl_minor);
  glGetIntegerv(GL_DEPTH_BITS, &f.depth_bits);
  glGetIntegerv(GL_RED_BITS, &f.red_bits);
  glGetIntegerv(GL_GREEN_BITS, &f.green_bits);
  glGetIntegerv(GL_BLUE_BITS, &f.blue_bits);
  glGetIntegerv(GL_ALPHA_BITS, &f.alpha_bits);
  glGetIntegerv(GL_STENCIL_BITS, &f.stencil_bits);
  // Two overlay frames at the same position give an infinite figure, which prints as "inf".
  f.fps = 1000.0 / (ms - last_overlay_ms);
  f.pixel_depth_bits = pixel_depth_bits;
  f.debug_pitch = debug_pitch;
  f.debug_yaw = debug_yaw;
  // The whole frame's totals: the transition layer's reset would leave only its cube's.
  f.vertices = frame_vertices();
  f.polygons = frame_polygons();
  std::string lines[3];
  format_info_lines(f, lines);

  glDisable(GL_TEXTURE_2D);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // White times one minus the destination: every glyph pixel inverts what lies beneath.
  glBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
  // The inversion needs a white source: over 0.2 it gives 1 x (1 - 0.2) = 0.8, where a grey of 0.5
  // would give 0.4.
  glColor4f(1, 1, 1, 1);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, screen_width, screen_height);
  // Not in reading order: the second string is the lowest and the third the highest, 0.025 apart.
  const float line_y[3] = {0.05f, 0.025f, 0.075f};
  for (int i = 0; i < 3; i++) {
    glLoadIdentity();
    glTranslatef(0.4f, line_y[i], 1.0f);
    glScalef(0.025f, 0.025f, 0.025f);
    if (overlay_draw_text)
      overlay_draw_text(lines[i].c_str());
  }
  if (!overlay_step_line.empty() && overlay_draw_text) {
    glLoadIdentity();
    // The pause line takes the 0.1 slot, so the step line moves up one.
    glTranslatef(0.4f, paused ? 0.125f : 0.1f, 1.0f);
    glScalef(0.025f, 0.025f, 0.025f);
    overlay_draw_text(overlay_step_line.c_str());
  }
  if (paused && overlay_draw_text) {
    glLoadIdentity();
    glTranslatef(0.4f, 0.1f, 1.0f);
    glScalef(0.025f, 0.025f, 0.025f);
    overlay_draw_text(format_paused_line(time).c_str());
  }
  // The next call measures from here: 16 ms later reads 62.50 fps.
  last_overlay_ms = ms;
  restore_render_state();
}
