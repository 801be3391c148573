// The show's start-up sequence and the frame every mode draws, live or offline.
#include "shell/show.h"
#include "audio/music.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "debug/overlay.h"
#include "debug/screenshot.h"
#include "effects/adaptive.h"
#include "geometry/assets.h"
#include "platform/window.h"
#include "render/random.h"
#include "render/state.h"
#include "scenes/timeline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/study.h"
#include "shell/window_gl.h"

#include <GL/gl.h>
#include <chrono>

// Loading, warm-up and the black frames that bring reset_calls to 8 before the first picture.
void start_show(bool pause) {
  load_assets();
  warm_up_scenes();
  reset_render_state(&black);
  while (reset_calls < 8)
    reset_render_state(&black);
  swap_buffers();
  if (pause)
    platform_sleep_ms(2000);
  music_started++;
  start_music(data_path(SHOW_MUSIC).c_str(), SHOW_TEMPO, loop_music);
}

// Every layer hands its state back, so a frame ends with every stack at its base: a layer that
// forgets a pop would otherwise shift the next frame's state, or overflow a stack minutes later.
static void check_frame_state() {
  std::string problems = frame_state_problems();
  if (!problems.empty())
    fatal_error("GL state left unbalanced at the end of a frame: " + problems);
}

bool adaptive_live = false;

namespace {

AdaptiveController live_controller;
bool controller_ready = false;

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

// The step a live frame is drawn at; after it, the frame's drawn time (until the renderer has
// finished it, before it is presented) decides the next.
void begin_live_step() {
  if (!controller_ready)
    reset_live_steps(1000.0 / platform_refresh_hz());
  adaptive_step = adaptive_live ? live_controller.step : 0;
}

void end_live_step(double drawn_ms) {
  if (adaptive_live)
    adaptive_feed(&live_controller, drawn_ms);
  adaptive_frame++;
  adaptive_step = 0;
}

} // namespace

void reset_live_steps(double interval_ms) {
  adaptive_reset(&live_controller, interval_ms);
  controller_ready = true;
}

int live_step() {
  return adaptive_live ? live_controller.step : 0;
}

void force_live_step(int step) {
  if (!controller_ready)
    reset_live_steps(1000.0 / 60);
  live_controller.step = step;
}

void begin_offline_run() {
  init_demo();
  start_show(false);
}

void end_offline_run() {
  stop_music();
  destroy_gl_window();
}

void draw_live_frame() {
  const auto start = std::chrono::steady_clock::now();
  begin_live_step();
  bool paused = music_paused();
  // A held frame keeps its grain, as the offline frames do: it can be studied and shot twice.
  if (paused)
    demo_srand((unsigned)music_ms_exact() + 1u);
  run_timeline();
  if (show_study_bar)
    draw_study_bar(demo_time(), paused);
  if (show_info) {
    int ms = music_ms();
    overlay_step_line = format_adaptive_line(adaptive_step, adaptive_live);
    draw_info_overlay(demo_time(), ms, paused);
  }
  take_requested_screenshots();
  check_gl_error();
  check_frame_state();
  if (adaptive_live) {
    // The frame's own time, without the wait for the display that presenting may add.
    glFinish();
    end_live_step(ms_since(start));
  } else {
    end_live_step(0);
  }
}

void draw_adapted_frame(double ms, double *drawn_ms) {
  const auto start = std::chrono::steady_clock::now();
  begin_live_step();
  sound_offline_set_ms(ms);
  demo_srand((unsigned)ms + 1u);
  run_timeline();
  check_gl_error();
  check_frame_state();
  swap_buffers();
  glFinish();
  *drawn_ms = ms_since(start);
  end_live_step(*drawn_ms);
}

void draw_offline_frame(double ms) {
  adaptive_step = 0;
  sound_offline_set_ms(ms);
  // The grain's random draws depend only on the frame's time.
  demo_srand((unsigned)ms + 1u);
  run_timeline();
  check_gl_error();
  check_frame_state();
}
