// The per-frame road from the music clock to the scene that draws the picture.
#include "scenes/timeline.h"
#include "audio/music.h"
#include "render/state.h"
#include "scenes/layers.h"
#include "scenes/parts.h"
#include "scenes/scenes.h"

#include <cmath>

float current_time = 0;

namespace {

// One row of the scene table: a scene as the timeline, the warm-up and the benchmark know it.
struct SceneEntry {
  SceneId id;
  const char *name;
  void (*draw)(float local_time);                            // a scene without shadows
  void (*draw_shadowed)(float local_time, RenderFlags mode); // a shadow-casting scene
  BeatFlash flash;   // its white flash on the beat, rate 0 for none
  float shot_length; // patterns of local time between its camera's jumps, 0 when it never jumps
};

// From 36 on nothing is drawn but black.
void draw_black(float) {
  reset_render_state(&black);
}

// Every scene, in SceneId order. A shadow-casting scene takes its timeline row's mode, and the
// warm-up compiles its shadow volumes before the music starts.
constexpr SceneEntry scene_table[] = {
    {SCENE_NONE, "none", draw_black, nullptr, {}, 0},
    {SCENE_OPENING, "opening", scene_opening, nullptr, {}, 0},
    {SCENE_DUNES, "dunes", scene_dunes, nullptr, {0.666f, 0.5f, 8}, 0.5f},
    {SCENE_STONES, "stones", nullptr, scene_stones, {0.666f, 0.5f, 8}, 1},
    {SCENE_CROSS, "cross", scene_cross, nullptr, {0.666f, 1, 4}, 1},
    {SCENE_CUBES, "cubes", scene_cubes, nullptr, {}, 0},
    {SCENE_PILLARS, "pillars", nullptr, scene_pillars, {}, 1},
    {SCENE_SILHOUETTE_RAYS, "silhouette", scene_silhouette_rays, nullptr, {0.75f, 1, 4}, 0.5f},
    {SCENE_HALL, "hall", scene_hall, nullptr, {0.666f, 0.5f, 8}, 0.5f},
    {SCENE_CLOSING, "closing", scene_closing, nullptr, {}, 0},
};

constexpr bool scene_table_in_id_order() {
  int n = sizeof scene_table / sizeof scene_table[0];
  for (int i = 0; i < n; i++)
    if (scene_table[i].id != i)
      return false;
  return n == SCENE_COUNT;
}
static_assert(scene_table_in_id_order(), "one row per SceneId, in its order");

} // namespace

static const TimelineRow timeline_rows[] = {
    {-1e30f, CUT_DUNES, SCENE_OPENING, 0.0f, 0},
    {CUT_DUNES, CUT_STONES, SCENE_DUNES, CUT_DUNES, 0},
    {CUT_STONES, CUT_CROSS, SCENE_STONES, CUT_STONES, RF_SHADOW_DRAW},
    {CUT_CROSS, CUT_CUBES, SCENE_CROSS, CUT_CROSS, 0},
    {CUT_CUBES, CUT_PILLARS, SCENE_CUBES, CUT_CUBES, 0},
    {CUT_PILLARS, CUT_SILHOUETTE, SCENE_PILLARS, CUT_PILLARS, RF_SHADOW_DRAW},
    {CUT_SILHOUETTE, CUT_HALL, SCENE_SILHOUETTE_RAYS, CUT_SILHOUETTE, 0},
    {CUT_HALL, CUT_SILHOUETTE_AGAIN, SCENE_HALL, CUT_HALL, 0},
    // The two resumed scenes continue their local time where the first visit stopped.
    {CUT_SILHOUETTE_AGAIN, CUT_PILLARS_AGAIN, SCENE_SILHOUETTE_RAYS,
     CUT_SILHOUETTE_AGAIN - (CUT_HALL - CUT_SILHOUETTE), 0},
    {CUT_PILLARS_AGAIN, CUT_CLOSING, SCENE_PILLARS,
     CUT_PILLARS_AGAIN - (CUT_SILHOUETTE - CUT_PILLARS), RF_SHADOW_DRAW},
    {CUT_CLOSING, CUT_END, SCENE_CLOSING, CUT_CLOSING, 0},
};

SceneId timeline_select(float t, float *local_time, RenderFlags *mode) {
  for (const TimelineRow &row : timeline_rows) {
    if (t < row.end) {
      *local_time = t - row.offset;
      *mode = row.mode;
      return row.scene;
    }
  }
  *local_time = 0;
  *mode = 0;
  return SCENE_NONE;
}

int timeline_row_count() {
  return (int)(sizeof timeline_rows / sizeof timeline_rows[0]);
}

TimelineRow timeline_row(int index) {
  TimelineRow row = timeline_rows[index];
  // The first row reaches back for ever so that any time selects a scene; the show starts at 0.
  if (index == 0)
    row.start = 0;
  return row;
}

float timeline_end() {
  return timeline_rows[timeline_row_count() - 1].end;
}

const char *scene_name(SceneId scene) {
  return scene_table[scene].name;
}

const BeatFlash &scene_beat_flash(SceneId scene) {
  return scene_table[scene].flash;
}

void draw_scene_beat_flash(SceneId scene, float local_time) {
  const BeatFlash &f = scene_table[scene].flash;
  draw_beat_flash(local_time, f.peak, f.rate, f.decay);
}

bool timeline_marks(float t, float frame_patterns) {
  const float before = t - frame_patterns;
  float local_time, before_local;
  RenderFlags mode;
  const SceneId scene = timeline_select(t, &local_time, &mode);
  // A cut since the frame before: a row starts in (before, t].
  for (const TimelineRow &row : timeline_rows)
    if (row.start > before && row.start <= t)
      return true;
  if (transition_flash_level(t) > 0)
    return true;
  const SceneEntry &entry = scene_table[scene];
  if (entry.flash.rate > 0 &&
      beat_flash_level(local_time, entry.flash.peak, entry.flash.rate, entry.flash.decay) > 0)
    return true;
  if (scene == SCENE_OPENING && opening_cuts_within(local_time - frame_patterns, local_time))
    return true;
  // A jump of the camera since the frame before.
  if (entry.shot_length > 0 && timeline_select(before, &before_local, &mode) == scene &&
      std::floor(before_local / entry.shot_length) != std::floor(local_time / entry.shot_length))
    return true;
  return false;
}

static void draw_scene(SceneId scene, float local_time, RenderFlags mode) {
  const SceneEntry &entry = scene_table[scene];
  if (entry.draw_shadowed)
    entry.draw_shadowed(local_time, mode);
  else
    entry.draw(local_time);
}

void draw_frame_at(float t) {
  current_time = t;
  update_audio_analysis();
  begin_frame_statistics();
  float local_time;
  RenderFlags mode;
  SceneId scene = timeline_select(t, &local_time, &mode);
  draw_scene(scene, local_time, mode);
}

void run_timeline() {
  draw_frame_at(demo_time());
}

void warm_up_scenes() {
  for (const SceneEntry &entry : scene_table)
    if (entry.draw_shadowed)
      entry.draw_shadowed(0, RF_SHADOW_BUILD);
}
