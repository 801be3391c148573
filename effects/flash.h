// The white flash on the beat, over the letterboxed picture.
#pragma once

// A flash as the callers give it: peak brightness, flashes per pattern, how fast it fades.
struct BeatFlash {
  float peak, rate, decay;
};

// Brightness at a time: a peak every 1/rate patterns, gone after 1/decay of the period
float beat_flash_level(float time, float peak, float rate, float decay);
// Adds the flash over the frame; leaves the GL state as it found it
void draw_beat_flash(float time, float peak, float rate, float decay);
