// A full-screen additive quad whose brightness falls linearly after each beat.
#include "effects/flash.h"
#include "effects/quad.h"
#include "render/state.h"

#include <GL/gl.h>
#include <cmath>

// Time folded into one beat period sets a grey level that is added over the frame; with rate 4 and
// decay 2, phase 0.0625 gives half of peak.
float beat_flash_level(float time, float peak, float rate, float decay) {
  float phase = std::fmod(time, 1.0f / rate);
  return peak * saturate(1.0f - rate * decay * phase);
}

// Both blend factors are GL_ONE, so a level of 0 still draws the quad but leaves the frame
// unchanged.
void draw_beat_flash(float time, float peak, float rate, float decay) {
  float f = beat_flash_level(time, peak, rate, decay);
  open_layer();
  begin_ortho(0);
  plain_2d_state();
  glDisable(GL_TEXTURE_2D);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glColor4f(f, f, f, 1);
  fill_full_screen();
  close_layer();
}
