// Music playback through the sound layer, the pattern clock and the per-frame band energies.
#include "audio/music.h"
#include "base/base.h"
#include "platform/sound.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

// Plays one music stream and turns its position into the show's clock and its spectrum into four
// band energies. start_music brings up the output, loads the file into memory, opens the stream on
// those bytes and starts it; the clock, pause, seek and speed functions then pass through to the
// sound layer. The clock conversions divide or multiply by tempo, so start_music has to run before
// them. update_audio_analysis refreshes spectrum and band_energy together, and readers of those
// globals see the values of its last call.
float tempo = 0;
float band_energy[4] = {0, 0, 0, 0};
float spectrum[512];
SoundOutput sound_output_choice = SOUND_DEVICE;

static unsigned char *music_buffer = nullptr;
static bool music_open = false;

const char *fmod_error_text(int code) {
  static const char *const texts[] = {
      "No errors",
      "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.",
      "This command failed because FSOUND_Init was not called",
      "Error initializing output device.",
      "The output device is already in use and cannot be reused.",
      "Playing the sound failed.",
      "Soundcard does not support the features needed for this soundsystem (16bit stereo output)",
      "Error setting cooperative level for hardware.",
      "Error creating hardware sound buffer.",
      "File not found",
      "Unknown file format",
      "Error loading file",
      "Not enough memory ",
      "The version number of this file format is not supported",
      "An invalid parameter was passed to this function",
      "Tried to use an EAX command on a non EAX enabled channel or output.",
      "Failed to allocate a new channel",
      "Recording not supported on this device",
      "Required Mediaplayer codec is not installed",
  };
  // A negative code wraps to a huge unsigned value (-1 becomes 4294967295), so the single
  // comparison rejects both ends of the range.
  unsigned u = (unsigned)code;
  return u <= 18 ? texts[u] : "Unknown error";
}

// Runs on the audio thread, so it only bumps an atomic counter and leaves the shutdown to whoever
// reads it.
void stream_callback() {
  quit_requested++;
}

// Reads the whole file; an empty string on success, else the reason.
static std::string read_file(const char *path, unsigned char **data, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (!f)
    return std::string(path) + " not found";
  struct stat st;
  // Stays -1 when the file is not regular or the seek fails, so the one test below catches these,
  // a failed ftell and an empty file.
  long length = -1;
  // A directory opens fine on Linux but has no bytes to read.
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && fseek(f, 0, SEEK_END) == 0)
    length = ftell(f);
  if (length <= 0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return std::string(path) + ": " + fmod_error_text(11);
  }
  *data = new unsigned char[(size_t)length];
  size_t got = fread(*data, 1, (size_t)length, f);
  fclose(f);
  // A short read counts as failure; the buffer is freed and the pointer cleared so that the caller
  // keeps no dangling address.
  if (got != (size_t)length) {
    delete[] * data;
    *data = nullptr;
    return std::string(path) + ": " + fmod_error_text(11);
  }
  *size = got;
  return "";
}

void start_music(const char *path, float bpm, bool loop) {
  tempo = bpm;
  // One stream on one device: a second call must not open another device on the same decoder.
  if (music_open) {
    update_audio_analysis();
    return;
  }
  SoundOutput output = sound_output_choice;
  int err = sound_init(output);
  // Only the real device falls back to silence; a failure of any other chosen output is fatal.
  if (err != SOUND_OK && output == SOUND_DEVICE) {
    fprintf(stderr, "velk: no sound device (%s); playing silently\n", fmod_error_text(err));
    sound_close();
    output = SOUND_NULL;
    err = sound_init(output);
  }
  if (err != SOUND_OK) {
    sound_close();
    fatal_error(fmod_error_text(err));
  }
  size_t size = 0;
  std::string problem = read_file(path, &music_buffer, &size);
  if (!problem.empty()) {
    sound_close();
    fatal_error(problem);
  }
  err = sound_open_stream(music_buffer, size, loop);
  // The device can also fail here, after sound_init succeeded. Other errors, such as a bad format,
  // would recur on the silent output and go straight to the fatal path.
  if (err == SOUND_ERR_INIT && output == SOUND_DEVICE) {
    fprintf(stderr, "velk: the sound device cannot be opened; playing silently\n");
    sound_init(SOUND_NULL);
    err = sound_open_stream(music_buffer, size, loop);
  }
  if (err != SOUND_OK) {
    sound_close();
    fatal_error(std::string(path) + ": " + fmod_error_text(err));
  }
  // Registered before playback starts, so even a very short stream cannot end unnoticed.
  sound_set_end_callback(stream_callback);
  music_open = true;
  sound_play();
  update_audio_analysis();
}

void stop_music() {
  sound_close();
  music_open = false;
}

// At 128 beats per minute a pattern lasts 16 * 60000 / 128 = 7500 ms, so a position of 11250 ms
// gives 1.5.
float demo_time() {
  // In double: milliseconds times 128 outgrow a float's exact range within minutes.
  return (float)(sound_time_ms_exact() * tempo * (1.0 / (60000.0 * BEATS_PER_PATTERN)));
}

int music_ms() {
  return (int)sound_time_ms();
}

// Inverse of demo_time, cut to whole milliseconds: t = 1.5 at tempo 128 gives 11250. The tempo is
// a divisor and must not be zero.
long demo_time_to_ms(float t) {
  return (long)((double)t * (double)BEATS_PER_PATTERN / tempo * 60000.0);
}

int seek_demo_time(float t) {
  long ms = demo_time_to_ms(t);
  sound_seek_ms(ms < 0 ? 0 : ms);
  return 1;
}

void pause_music(bool paused) {
  sound_set_paused(paused);
}

bool music_paused() {
  return sound_paused();
}

// The step is a fractional 16.67 ms, multiplied before any rounding: 3 frames move the clock by 50
// ms.
void step_demo_frames(int frames) {
  sound_step_ms(frames * STEP_FRAME_MS);
}

void set_playback_speed(float speed) {
  sound_set_speed(speed);
}

float playback_speed() {
  return (float)sound_speed();
}

double music_ms_exact() {
  return sound_time_ms_exact();
}

void sum_bands(const float bins[512], float bands[4]) {
  // Band b covers edges[b] up to but excluding edges[b + 1], so each bin counts once. The bands
  // are sums, not means: with every bin at 0.1 they give 1.6, 4.8, 6.4 and 38.4.
  static const int edges[5] = {0, 16, 64, 128, 512};
  for (int b = 0; b < 4; b++) {
    float sum = 0.0f;
    for (int k = edges[b]; k < edges[b + 1]; k++)
      sum += bins[k];
    bands[b] = sum;
  }
}

void update_audio_analysis() {
  sound_spectrum(spectrum);
  sum_bands(spectrum, band_energy);
}
