// The timeline: which scene draws the frame for each demo time.
#pragma once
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

// The table itself, for drawing the show's structure
int timeline_row_count();
TimelineRow timeline_row(int index); // in time order; the first starts at 0
float timeline_end();                // where the last scene ends: black from there on
void run_timeline();                 // reads the clock, updates the analysis, draws the frame
void draw_frame_at(float t);         // the same for a time already read (offline modes)
// Compiles the shadow volumes of every shadow-casting scene before the music starts
void warm_up_scenes();
