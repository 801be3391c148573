// The per-frame road from the music clock to the scene that draws the picture.
#include "scenes/timeline.h"
#include "audio/music.h"
#include "render/state.h"

float current_time = 0;

void draw_frame_at(float t) {
  current_time = t;
  update_audio_analysis();
  // Scenes not built yet, and every time from 36 on, show the black letterboxed frame.
  reset_render_state(&black);
}

void run_timeline() {
  draw_frame_at(demo_time());
}

void warm_up_scenes() {}
