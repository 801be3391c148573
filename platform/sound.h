// The sound layer: one Ogg Vorbis stream from memory, its clock, its end signal and spectrum.
#pragma once
#include <cstddef>

enum SoundOutput {
  SOUND_DEVICE,  // the SDL audio device
  SOUND_NULL,    // no device: the clock runs on a monotonic timer
  SOUND_OFFLINE, // the caller sets the position frame by frame
};

// Error codes the layer reports (the show's own texts map them).
const int SOUND_OK = 0;
const int SOUND_ERR_INIT = 3;    // the output device cannot be opened
const int SOUND_ERR_FORMAT = 10; // the data is not an Ogg Vorbis stream

// Life cycle
int sound_init(SoundOutput output); // SOUND_OK or SOUND_ERR_INIT
void sound_close();                 // stops the device before anything is freed
SoundOutput sound_output();         // the output chosen at init

// The stream: data must stay alive until sound_close
int sound_open_stream(const unsigned char *data, size_t size, bool loop); // SOUND_OK or error
void sound_set_end_callback(void (*callback)()); // called once when a non-looping stream ends
void sound_play();                               // starts playback (and the clock)
long sound_length_ms();                          // the stream's length

// Clock and seeking
long sound_time_ms();                 // milliseconds since the stream's start; never runs backwards
double sound_time_ms_exact();         // the same without rounding, for the demo clock
void sound_seek_ms(long ms);          // clamped to 0..length; re-bases the clock
void sound_offline_set_ms(double ms); // offline output: the position of the next frame

// Pausing (device and null outputs; the offline output's clock is the caller's anyway)
void sound_set_paused(bool paused); // silences the music and holds the clock, or goes on
bool sound_paused();                // the clock holds
void sound_step_ms(double ms);      // while paused: moves the held clock, clamped to the stream

// Playback speed (device and null outputs), for studying: 1, or slower. Below 1 the device is
// silent and the clock runs on the monotonic timer at that rate from where the music stood; the
// spectrum is then that of the position the clock stands at. Back at 1 the music goes on from
// there.
void sound_set_speed(double speed);
double sound_speed();

// The scenes turn band sums into brightness through fixed formulas (the grain reaches its cap at
// a low-mid sum of 8.43, the desert flare is full at a bass sum of 3.33) made for a spectrum
// louder than a plain magnitude spectrum. Chosen by measuring our music (mastered to -14 LUFS)
// on the offline clock at 30 fps with bench/band_levels: at 6.5 the low-mid sum has a median of
// about 2.4 and a 95th percentile of about 5.6 from pattern 1 to 34 and passes the cap in under
// 1 % of frames, and the bass sum swings from about 2 to 6 while the flare shows. At 5.5 the
// low-mid 95th percentile falls below 5 (the grain hardly moves); at 8 the bass sum's 10th
// percentile under the flare passes 2.5 (the flare no longer dims between the kicks).
const float SOUND_SPECTRUM_SCALE = 6.5f;

// Spectrum: 512 magnitudes of a 1024-point FFT of what is playing, a full-scale sine giving
// SOUND_SPECTRUM_SCALE in its bin
void sound_spectrum(float out[512]);
