// The per-frame road from the music clock to the scene that draws the picture.
#include "scenes/timeline.h"
#include "audio/music.h"
#include "render/state.h"
#include "scenes/scenes.h"

float current_time = 0;

static const TimelineRow timeline_rows[] = {
    {-1e30f, 9.5f, SCENE_OPENING, 0.0f, 0},
    {9.5f, 13.5f, SCENE_DUNES, 9.5f, 0},
    {13.5f, 17.5f, SCENE_STONES, 13.5f, RF_SHADOW_DRAW},
    {17.5f, 21.5f, SCENE_CROSS, 17.5f, 0},
    {21.5f, 24.0f, SCENE_CUBES, 21.5f, 0},
    {24.0f, 26.0f, SCENE_PILLARS, 24.0f, RF_SHADOW_DRAW},
    {26.0f, 28.0f, SCENE_SILHOUETTE_RAYS, 26.0f, 0},
    {28.0f, 30.0f, SCENE_HALL, 28.0f, 0},
    // The two resumed scenes continue their local time where the first visit stopped.
    {30.0f, 32.0f, SCENE_SILHOUETTE_RAYS, 28.0f, 0},
    {32.0f, 34.0f, SCENE_PILLARS, 30.0f, RF_SHADOW_DRAW},
    {34.0f, 36.0f, SCENE_CLOSING, 34.0f, 0},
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

static void draw_scene(SceneId scene, float local_time, RenderFlags mode) {
  switch (scene) {
  case SCENE_OPENING:
    scene_opening(local_time);
    break;
  case SCENE_DUNES:
    scene_dunes(local_time);
    break;
  case SCENE_STONES:
    scene_stones(local_time, mode);
    break;
  case SCENE_CROSS:
    scene_cross(local_time);
    break;
  case SCENE_CUBES:
    scene_cubes(local_time);
    break;
  case SCENE_PILLARS:
    scene_pillars(local_time, mode);
    break;
  case SCENE_SILHOUETTE_RAYS:
    scene_silhouette_rays(local_time);
    break;
  case SCENE_HALL:
    scene_hall(local_time);
    break;
  case SCENE_CLOSING:
    scene_closing(local_time);
    break;
  case SCENE_NONE:
    // From 36 on nothing is drawn but black.
    reset_render_state(&black);
    break;
  }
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
  scene_pillars(0, RF_SHADOW_BUILD);
  scene_stones(0, RF_SHADOW_BUILD);
}
