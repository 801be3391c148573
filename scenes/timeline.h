// The timeline: which scene draws the frame for each demo time.
#pragma once
#include "effects/flash.h"
#include "render/flags.h"

enum SceneId {
  SCENE_NONE,
  SCENE_OPENING,
  SCENE_DUNES,
  SCENE_STONES,
  SCENE_CROSS,
  SCENE_CUBES,
  SCENE_PILLARS,
  SCENE_SILHOUETTE_RAYS,
  SCENE_HALL,
  SCENE_CLOSING,
  SCENE_COUNT
};

// One row of the dispatch table: [start, end) in patterns.
struct TimelineRow {
  float start, end;
  SceneId scene;
  float offset;     // local time = t - offset
  RenderFlags mode; // second argument of the shadow-casting scenes, else 0
};

extern float current_time; // demo time of the frame being drawn, in patterns

// Dispatch
SceneId timeline_select(float t, float *local_time, RenderFlags *mode); // SCENE_NONE from 36
const char *scene_name(SceneId scene); // its row's name, as the benchmark prints it
void run_timeline();                   // reads the clock, updates the analysis, draws the frame
void draw_frame_at(float t);           // the same for a time already read (offline modes)
const BeatFlash &scene_beat_flash(SceneId scene);            // rate 0 when the scene has none
void draw_scene_beat_flash(SceneId scene, float local_time); // that flash over the frame
// Whether the frame at t (frame_patterns after the one before) shows a cut, a jump of the
// camera or a flash on the beat: a change of picture the show means, which the flicker
// figure leaves out
bool timeline_marks(float t, float frame_patterns);
// Compiles the shadow volumes of every shadow-casting scene before the music starts
void warm_up_scenes();
