// The timeline: which scene draws the frame for each demo time.
#pragma once

extern float current_time; // demo time of the frame being drawn, in patterns

// Reads the clock, updates the analysis and draws this frame's scene
void run_timeline();
// Draws the frame for demo time t (the clock already read), shared with the offline modes
void draw_frame_at(float t);
// Compiles the shadow volumes of the two shadow-casting scenes before the music starts
void warm_up_scenes();
