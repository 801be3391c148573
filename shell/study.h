// The study bar: the timeline's scenes, cuts and playhead in the lower letterbox bar, seeking
// by the mouse, and slower playback.
#pragma once
#include "platform/window.h"

extern bool show_study_bar; // off until its key is pressed

// Drawing, after the scene and before the info overlay: the clock at time (patterns)
void draw_study_bar(float time, bool paused);

// Where things are, for a frame of width x height
float study_bar_time_at(int x, int width);   // the demo time under a column, clamped to the show
int study_bar_column(float time, int width); // the column of a demo time
// A point on the bar's band: the lower letterbox bar, or the upper one while the info overlay
// (which writes in the lower one) is on
bool study_bar_hit(int x, int y, int width, int height);

// Input
void study_mouse(const PlatformEvent &event); // press seeks, drag follows, release ends the drag
void toggle_study_bar();                      // 't'
void change_speed(int direction);             // '-' slower, '+' faster: 1, 1/2, 1/4
const char *speed_text(float speed);          // "1", "1/2", "1/4"
