// The music stream, the demo clock in patterns, seeking, and the band energies of each frame.
#pragma once
#include "platform/sound.h"

// The sound output chosen by the command line (the device unless told otherwise).
extern SoundOutput sound_output_choice;

extern float tempo;               // beats per minute, set by start_music
const int BEATS_PER_PATTERN = 16; // the demo clock counts in patterns of this many beats
extern float band_energy[4];      // bins 0-15, 16-63, 64-127, 128-511 of this frame's spectrum
extern float spectrum[512];       // this frame's magnitude spectrum

// Playback
void start_music(const char *path, float bpm, bool loop); // fatal on failure
void stop_music();                                        // closes the device first
void stream_callback();                                   // end of stream: raises the quit flag
const char *fmod_error_text(int code);                    // the texts of the sound error codes

// Clock
float demo_time();             // stream position in patterns (16 beats)
int music_ms();                // stream position in milliseconds
int seek_demo_time(float t);   // seek to a time in patterns; negative times go to 0
long demo_time_to_ms(float t); // the milliseconds a seek to t asks for

// Pause and single frames, for studying the show
const double STEP_FRAME_MS = 1000.0 / 60.0; // one step: a frame of a 60 Hz display
void pause_music(bool paused);              // silences the music and holds the clock, or resumes
bool music_paused();                        // the clock holds
void step_demo_frames(int frames);          // while paused: moves the clock by whole steps
double music_ms_exact();                    // stream position in milliseconds, unrounded
// Slower playback: 1, 1/2 or 1/4. The clock runs at that rate from the music's position, silent
// below 1, and the band energies are those of the music at the position the clock stands at
void set_playback_speed(float speed);
float playback_speed();

// Analysis: read this frame's spectrum and sum the four bands
void update_audio_analysis();
void sum_bands(const float bins[512], float bands[4]);
