// The timeline: which scene draws the frame for each demo time.
#pragma once
#include "audio/music.h"
#include "effects/flash.h"
#include "render/flags.h"

// The show's music and its clock, defined here once: every mode starts this music at this tempo
// and turns patterns into milliseconds with PATTERN_MS.
const char *const SHOW_MUSIC = "demo3.ogg";                         // in the data folder
const float SHOW_TEMPO = 128.0f;                                    // beats per minute
const double PATTERN_MS = 60000.0 * BEATS_PER_PATTERN / SHOW_TEMPO; // 7500
const int SHOW_PATTERNS = 36;                                       // the timeline's length

// The cuts, in patterns: where each scene's visit begins. The timeline's rows are made of them,
// and so are the gold cube's crossings, the flare bursts and the grain's doubling.
const float CUT_DUNES = 9.5f;
const float CUT_STONES = 13.5f;
const float CUT_CROSS = 17.5f;
const float CUT_CUBES = 21.5f;
const float CUT_PILLARS = 24;
const float CUT_SILHOUETTE = 26;
const float CUT_HALL = 28;
const float CUT_SILHOUETTE_AGAIN = 30;
const float CUT_PILLARS_AGAIN = 32;
const float CUT_CLOSING = 34;
const float CUT_END = SHOW_PATTERNS;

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

// The table itself, for drawing the show's structure
int timeline_row_count();
TimelineRow timeline_row(int index); // in time order; the first starts at 0
float timeline_end();                // where the last scene ends: black from there on
// Compiles the shadow volumes of every shadow-casting scene before the music starts
void warm_up_scenes();
