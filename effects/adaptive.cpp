// The live show's cost steps and their controller.
#include "effects/adaptive.h"

#include <algorithm>
#include <cstdio>

int adaptive_step = 0;
unsigned adaptive_frame = 0;

namespace {

// Ordered by what each saves against what it shows (docs/performance.md has the figures).
const char *const step_names[ADAPTIVE_STEPS] = {
    "exact",
    "reflection map: half its views each frame",
    "zoom blur from 12 layers",
    "glow from 3 levels",
    "reflection map: a third of its views each frame",
    "zoom blur from 6 layers",
    "glow from 2 levels",
    "ground textures from one mipmap level",
    "lens flare at half size",
    "head's sheen on its near side only",
    "dune ridges coarser",
    "zoom blur drawn from 3 copies",
    "shadows on the ground only",
    "no grain",
    "reflection map: one view each frame",
    "zoom blur drawn from 2 copies",
    "glow from 1 level",
    "head without its inside",
};

const int SETTLE = 8;        // frames a step is given before it is judged
const int LATE_TO_LOWER = 2; // late frames among those that lower the step
const int BASE_WAIT = 60;    // frames of room before a raise is first tried
const int MAX_WAIT = 960;
const int UNDONE_WITHIN = 120; // a lowering this soon after a raise undoes it
const double ROOM = 0.85;      // of the interval, that a raised frame is expected to fit in

double recent_at(const AdaptiveController *c, long back) {
  return c->recent[(c->frames - 1 - back) % AdaptiveController::HISTORY];
}

double recent_mean(const AdaptiveController *c, int n) {
  double sum = 0;
  for (int i = 0; i < n; i++)
    sum += recent_at(c, i);
  return sum / n;
}

} // namespace

const char *adaptive_step_name(int step) {
  return step_names[std::clamp(step, 0, ADAPTIVE_STEPS - 1)];
}

std::string format_adaptive_line(int step, bool enabled) {
  if (!enabled)
    return "step: exact (--exact or offline)";
  char buf[128];
  snprintf(buf, sizeof buf, "step %d of %d: %s", step, ADAPTIVE_STEPS - 1,
           adaptive_step_name(step));
  return buf;
}

int reflection_views_per_frame() {
  return adaptive_step >= 14 ? 1 : adaptive_step >= 4 ? 2 : adaptive_step >= 1 ? 3 : 6;
}

int zoom_blur_layer_count(int layers, float layer_scale, float *scale) {
  // Every second (or fourth) layer, each twice (four times) as far: the same reach.
  int stride = adaptive_step >= 5 ? 4 : adaptive_step >= 2 ? 2 : 1;
  float s = 1;
  for (int i = 0; i < stride; i++)
    s *= layer_scale;
  *scale = s;
  // No layers stay none: the picture alone, which the lightening must not add to.
  return layers > 0 ? std::max(1, layers / stride) : 0;
}

int glow_levels() {
  return adaptive_step >= 16 ? 1 : adaptive_step >= 6 ? 2 : adaptive_step >= 3 ? 3 : 4;
}

bool mipmaps_one_level() {
  return adaptive_step >= 7;
}

bool flare_at_half_size() {
  return adaptive_step >= 8;
}

bool head_sheen_front_only() {
  return adaptive_step >= 9;
}

bool dunes_coarse() {
  return adaptive_step >= 10;
}

int zoom_blur_draw_levels() {
  return adaptive_step >= 15 ? 2 : adaptive_step >= 11 ? 3 : 4;
}

bool shadows_on_ground_only() {
  return adaptive_step >= 12;
}

bool grain_dropped() {
  return adaptive_step >= 13;
}

bool head_inside_dropped() {
  return adaptive_step >= 17;
}

void adaptive_reset(AdaptiveController *c, double interval_ms) {
  *c = AdaptiveController{};
  c->interval_ms = interval_ms;
  std::fill(std::begin(c->raise_wait), std::end(c->raise_wait), BASE_WAIT);
}

int adaptive_feed(AdaptiveController *c, double frame_ms) {
  c->recent[c->frames % AdaptiveController::HISTORY] = frame_ms;
  c->frames++;
  const long since = c->frames - c->changed_at;
  if (since == SETTLE && c->step > 0 && c->changed_at != c->raised_at)
    // The larger of the measurements: one taken while the load fell would promise room that
    // is not there, and a raise on it would be undone.
    c->saving[c->step - 1] =
        std::max(c->saving[c->step - 1], c->cost_before - recent_mean(c, SETTLE));
  // A raise that has held for ten seconds was right: the next one need not wait longer.
  if (c->raised_from >= 0 && c->frames - c->raised_at == 600) {
    c->raise_wait[c->raised_from] = BASE_WAIT;
    c->raised_from = -1;
  }
  if (since < SETTLE)
    return c->step;

  int late = 0;
  for (int i = 0; i < SETTLE; i++)
    late += recent_at(c, i) > c->interval_ms;
  if (late >= LATE_TO_LOWER && c->step < c->max_step) {
    if (c->raised_from == c->step + 1 && c->frames - c->raised_at < UNDONE_WITHIN) {
      int &wait = c->raise_wait[c->step + 1];
      wait = std::min(MAX_WAIT, wait * 2);
      c->raised_from = -1;
    }
    // What the late frames cost: the others may come from before the load rose.
    double late_sum = 0;
    for (int i = 0; i < SETTLE; i++)
      if (recent_at(c, i) > c->interval_ms)
        late_sum += recent_at(c, i);
    c->cost_before = late_sum / late;
    c->step++;
    c->changed_at = c->frames;
    return c->step;
  }

  // Room: every frame of the wait would still fit with what the step above costs more.
  const int wait = c->raise_wait[c->step];
  if (c->step > 0 && since >= wait) {
    double worst = 0;
    for (int i = 0; i < std::min(wait, AdaptiveController::HISTORY); i++)
      worst = std::max(worst, recent_at(c, i));
    // Frames at half the interval are room enough whatever the saving was once measured.
    if (worst + c->saving[c->step - 1] <= ROOM * c->interval_ms || worst <= 0.5 * c->interval_ms) {
      c->raised_from = c->step;
      c->step--;
      c->changed_at = c->raised_at = c->frames;
    }
  }
  return c->step;
}
