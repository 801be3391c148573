// The show's one path: its start once the window is open, then one frame at a time, drawn on the
// music clock (the live show) or at a given music position (--render, --export, --benchmark).
#pragma once

// Loading, warm-up and the black frames before the music; the fixed pause only when asked.
void start_show(bool pause);
// The offline modes' start and end: the window and the show without the pauses; then the music
// and the window closed again
void begin_offline_run();
void end_offline_run();

// Frames; each checks for GL errors and leaves presenting it to the caller
void draw_live_frame();             // at the music's position, with overlay and screenshots
void draw_offline_frame(double ms); // at this music position: its spectrum and grain alone, exact

// The live show's cost steps (effects/adaptive.h): on unless --exact; never in the offline modes
extern bool adaptive_live;
void reset_live_steps(double interval_ms); // the controller back to the exact picture
int live_step();                           // the step the next live frame uses
void force_live_step(int step);            // as if late frames had brought it there (tests)
// The benchmark's live path: the frame at this music position at the controller's step, which
// is then fed the frame's drawn time
void draw_adapted_frame(double ms, double *drawn_ms);
