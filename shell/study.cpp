// The study bar over the live show: its drawing in the lower letterbox bar and its mouse and keys.
#include "shell/study.h"
#include "audio/music.h"
#include "base/base.h"
#include "base/settings.h"
#include "render/state.h"
#include "scenes/timeline.h"
#include "shell/keys.h"
#include "shell/loading.h"

#include <GL/gl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

bool show_study_bar = false;

namespace {

bool dragging = false;

// The bar's band is the lower letterbox bar; the strip of scenes leaves a margin either side.
int margin(int width) {
  return (int)std::lround(width * 0.02);
}

int band_height(int height) {
  int y, h;
  letterbox_rect(height, &y, &h);
  return y;
}

// The bar's band stands in the lower letterbox bar; the info overlay writes there, and while it
// is on the bar moves to the upper one, so that both can be read.
int band_bottom(int height) {
  return show_info ? height - band_height(height) : 0;
}

// Dark tones, one per scene, so that a scene shown twice reads as the same one.
const float scene_colour[SCENE_COUNT][3] = {
    {0.10f, 0.10f, 0.10f}, // none
    {0.45f, 0.30f, 0.12f}, // opening
    {0.50f, 0.40f, 0.15f}, // dunes
    {0.25f, 0.35f, 0.20f}, // stones
    {0.40f, 0.15f, 0.15f}, // cross
    {0.15f, 0.30f, 0.45f}, // cubes
    {0.35f, 0.22f, 0.40f}, // pillars
    {0.18f, 0.38f, 0.38f}, // silhouette
    {0.42f, 0.25f, 0.30f}, // hall
    {0.30f, 0.30f, 0.35f}, // closing
};

void rect(float x0, float y0, float x1, float y1) {
  glBegin(GL_QUADS);
  glVertex2f(x0, y0);
  glVertex2f(x1, y0);
  glVertex2f(x1, y1);
  glVertex2f(x0, y1);
  glEnd();
}

// Text from its left end on the baseline at x, y, em pixels high.
void text_at(const char *text, float x, float y, float em) {
  glPushMatrix();
  glTranslatef(x, y, 0);
  glScalef(em, em, 1);
  glListBase(font_base);
  for (const char *p = text; *p; p++)
    glCallLists(1, GL_UNSIGNED_BYTE, p);
  glPopMatrix();
}

// The longest beginning of name that fits the width at em pixels high; "" when not a letter does.
std::string fitted(const char *name, float width, float em) {
  std::string text = name;
  while (!text.empty() && text_width(text.c_str()) * em > width)
    text.pop_back();
  return text;
}

double timer_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void seek_to_column(int x) {
  seek_demo_time(study_bar_time_at(x, screen_width));
}

} // namespace

float study_bar_time_at(int x, int width) {
  const int m = margin(width);
  float t = (float)((x + 0.5 - m) / (width - 2.0 * m)) * timeline_end();
  return t < 0 ? 0 : (t > timeline_end() ? timeline_end() : t);
}

int study_bar_column(float time, int width) {
  const int m = margin(width);
  return m + (int)std::floor(time / timeline_end() * (width - 2 * m));
}

bool study_bar_hit(int x, int y, int width, int height) {
  return x >= 0 && x < width && y >= band_bottom(height) &&
         y < band_bottom(height) + band_height(height);
}

const char *speed_text(float speed) {
  return speed >= 1 ? "1" : speed >= 0.5f ? "1/2" : "1/4";
}

void draw_study_bar(float time, bool paused) {
  const int w = screen_width, h = screen_height, m = margin(w), band = band_height(h);
  const float y0 = band * 0.15f, y1 = band * 0.55f, span = (float)(w - 2 * m);
  const float end = timeline_end();
  auto column = [&](float t) { return m + t / end * span; };
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushAttrib(GL_LIST_BIT);
  const GLenum off[] = {GL_LIGHTING,   GL_DEPTH_TEST,  GL_STENCIL_TEST, GL_BLEND,
                        GL_ALPHA_TEST, GL_CULL_FACE,   GL_FOG,          GL_TEXTURE_1D,
                        GL_TEXTURE_2D, GL_SCISSOR_TEST};
  for (GLenum cap : off)
    glDisable(cap);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, w, 0, h, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef(0, (float)band_bottom(h), 0);
  // The band is the show's black bar: cleared, so the bar reads the same over any scene.
  glColor3f(0, 0, 0);
  rect(0, 0, (float)w, (float)band);

  // The scenes: what has played in full tone, what is to come dimmed, each named where it fits.
  const float label_em = (y1 - y0) * 0.55f;
  for (int i = 0; i < timeline_row_count(); i++) {
    TimelineRow row = timeline_row(i);
    const float *c = scene_colour[row.scene];
    float x0 = column(row.start), x1 = column(row.end), now = column(time);
    glColor3f(c[0] * 0.55f, c[1] * 0.55f, c[2] * 0.55f);
    rect(x0, y0, x1, y1);
    if (now > x0) {
      glColor3f(c[0], c[1], c[2]);
      rect(x0, y0, now < x1 ? now : x1, y1);
    }
    std::string label = fitted(scene_name(row.scene), x1 - x0 - 4, label_em);
    glColor3f(0.85f, 0.85f, 0.85f);
    text_at(label.c_str(), x0 + 2, y0 + (y1 - y0) * 0.3f, label_em);
  }
  // The cuts: thin light ticks standing a little above the strip.
  glColor3f(0.7f, 0.7f, 0.7f);
  for (int i = 0; i <= timeline_row_count(); i++) {
    float t = i < timeline_row_count() ? timeline_row(i).start : end;
    float x = std::floor(column(t));
    rect(x, y0, x + 1, y1 + band * 0.06f);
  }
  // The playhead: a white line two pixels wide, taller than the strip.
  float x = (float)study_bar_column(time, w);
  glColor3f(1, 1, 1);
  rect(x - 1, y0 - band * 0.08f, x + 1, y1 + band * 0.08f);

  char line[128];
  double seconds = music_ms_exact() / 1000.0;
  float speed = playback_speed();
  snprintf(line, sizeof line, "pattern %.3f   %.2f s%s%s%s", time, seconds,
           speed < 1 ? "   speed " : "", speed < 1 ? speed_text(speed) : "",
           paused ? "   paused" : "");
  glColor3f(0.9f, 0.9f, 0.9f);
  text_at(line, (float)m, band * 0.7f, band * 0.22f);

  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopAttrib();
  glPopAttrib();
}

void study_mouse(const PlatformEvent &event) {
  switch (event.kind) {
  case PlatformEvent::MOUSE_DOWN:
    if (!show_study_bar || !study_bar_hit(event.x, event.y, screen_width, screen_height))
      return;
    dragging = true;
    seek_to_column(event.x);
    report_clock("seek to");
    break;
  case PlatformEvent::MOUSE_MOVE:
    // Paused, each move shows the frame under the pointer: the paused clock is simply moved.
    if (dragging)
      seek_to_column(event.x);
    break;
  case PlatformEvent::MOUSE_UP:
    if (dragging)
      report_clock("released at");
    dragging = false;
    break;
  default:
    break;
  }
}

void toggle_study_bar() {
  show_study_bar = !show_study_bar;
  dragging = false;
}

void change_speed(int direction) {
  float speed = playback_speed();
  float next = direction < 0 ? speed * 0.5f : speed * 2.0f;
  if (next < 0.25f || next > 1.0f)
    return;
  // Both clocks at the change: the music's moves at the new speed against the timer's seconds.
  set_playback_speed(next);
  double ms = music_ms_exact();
  printf("velk: speed %s at pattern %.5f (%.3f s), timer %.3f s\n", speed_text(next),
         ms * tempo / 960000.0, ms / 1000.0, timer_seconds());
  fflush(stdout);
}
