// One frame on the offline clock, the same for --render, --export and --benchmark.
#include "shell/offline.h"
#include "audio/music.h"
#include "base/base.h"
#include "render/random.h"
#include "scenes/timeline.h"

void draw_offline_frame(double ms) {
  sound_offline_set_ms(ms);
  // The grain's random draws depend only on the frame's time.
  demo_srand((unsigned)ms + 1u);
  run_timeline();
  check_gl_error();
}
