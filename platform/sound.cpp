// Vorbis decoding from memory, the SDL audio callback, the smoothed clock and the FFT spectrum.
#include "platform/sound.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <fftw3.h>
#include <mutex>
#include <new>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace {

const int FFT_SIZE = 1024;
const int DEVICE_FRAMES = 1024;

// A memory cursor that vorbisfile reads through.
struct MemoryFile {
  const unsigned char *data;
  size_t size;
  size_t pos;
};

size_t mem_read(void *ptr, size_t size, size_t count, void *source) {
  MemoryFile *f = (MemoryFile *)source;
  size_t want = size * count, left = f->size - f->pos;
  size_t n = std::min(want, left);
  if (n > 0) // an empty file may have no buffer at all
    memcpy(ptr, f->data + f->pos, n);
  f->pos += n;
  return size ? n / size : 0;
}

int mem_seek(void *source, ogg_int64_t offset, int whence) {
  MemoryFile *f = (MemoryFile *)source;
  ogg_int64_t base =
      whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? (ogg_int64_t)f->pos : (ogg_int64_t)f->size);
  ogg_int64_t target = base + offset;
  if (target < 0 || target > (ogg_int64_t)f->size)
    return -1;
  f->pos = (size_t)target;
  return 0;
}

long mem_tell(void *source) {
  return (long)((MemoryFile *)source)->pos;
}

// One decoder over the in-memory file, reading stereo float frames from a position.
struct Decoder {
  MemoryFile file;
  OggVorbis_File vf;
  bool open;
  long long position; // next frame to decode
};

bool decoder_open(Decoder *d, const unsigned char *data, size_t size) {
  d->file = {data, size, 0};
  ov_callbacks cb = {mem_read, mem_seek, nullptr, mem_tell};
  d->open = ov_open_callbacks(&d->file, &d->vf, nullptr, 0, cb) == 0;
  if (d->open && ov_seekable(&d->vf) == 0) {
    ov_clear(&d->vf);
    d->open = false;
  }
  d->position = 0;
  return d->open;
}

void decoder_close(Decoder *d) {
  if (d->open)
    ov_clear(&d->vf);
  d->open = false;
}

void decoder_seek(Decoder *d, long long frame) {
  if (frame != d->position && ov_pcm_seek(&d->vf, frame) == 0)
    d->position = frame;
}

// Reads up to count stereo frames; returns how many (0 at the end of the stream).
int decoder_read(Decoder *d, float *stereo, int count) {
  int done = 0;
  while (done < count) {
    float **pcm;
    int section;
    long n = ov_read_float(&d->vf, &pcm, count - done, &section);
    if (n == OV_HOLE)
      continue;
    if (n <= 0)
      break;
    int channels = ov_info(&d->vf, -1)->channels;
    for (long i = 0; i < n; i++) {
      float l = pcm[0][i];
      float r = channels > 1 ? pcm[1][i] : l;
      stereo[(done + i) * 2] = l;
      stereo[(done + i) * 2 + 1] = r;
    }
    done += (int)n;
  }
  d->position += done;
  return done;
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct SoundState {
  SoundOutput output = SOUND_NULL;
  bool initialised = false;
  bool stream_open = false;
  bool loop = false;
  bool playing = false;
  bool paused = false;     // the clock holds at paused_frame; the device is silent
  double paused_frame = 0; // stream frames; seeks and steps while paused move it
  double speed = 1;        // below 1 the clock runs on the timer (null_start, null_frame)
  int rate = 44100;
  long long length_frames = 0;
  void (*end_callback)() = nullptr;
  std::atomic<bool> end_fired{false};

  // Audio thread side (device output).
  SDL_AudioDeviceID device = 0;
  Decoder stream_decoder{};
  std::vector<float> mix;    // one callback's stereo frames
  float history[FFT_SIZE]{}; // last frames handed to the device, mono, ring
  int history_pos = 0;

  // Clock, guarded by lock. Positions in frames; "handed" counts frames given to the device.
  std::mutex lock;
  long long handed = 0;        // total frames handed to the device
  double cursor_at_anchor = 0; // play cursor (handed space) at anchor_time
  double anchor_time = 0;      // monotonic seconds
  long long stream_base = 0;   // stream frame at handed_base
  long long handed_base = 0;
  long long wrap_handed = -1; // a loop wrap waiting for the cursor
  long long end_handed = -1;  // handed index of the stream's end
  double last_reported = 0;   // stream frames, never decreases between seeks
  std::atomic<long long> seek_request{-1};

  // Null and offline outputs.
  double null_start = 0; // monotonic time of stream frame null_frame
  double null_frame = 0;
  double offline_ms = 0;
  Decoder spectrum_decoder{};
  std::vector<float> cache; // decoded stereo frames from cache_start, for the spectrum
  long long cache_start = 0;

  // FFT
  float *fft_in = nullptr;
  fftwf_complex *fft_out = nullptr;
  fftwf_plan plan = nullptr;
};

SoundState s;

// Play cursor in handed space at time t: extrapolated from the anchor, never past what was handed.
double cursor_at(double t) {
  double c = s.cursor_at_anchor + (t - s.anchor_time) * s.rate;
  return std::min(c, (double)s.handed);
}

// Stream position (frames) for the device output; caller holds the lock.
double device_position_locked(double t) {
  double c = cursor_at(t);
  if (s.wrap_handed >= 0 && c >= (double)s.wrap_handed) {
    s.handed_base = s.wrap_handed;
    s.stream_base = 0;
    s.wrap_handed = -1;
    s.last_reported = 0;
  }
  double pos = (double)s.stream_base + (c - (double)s.handed_base);
  pos = std::clamp(pos, 0.0, (double)s.length_frames);
  pos = std::max(pos, s.last_reported);
  s.last_reported = pos;
  return pos;
}

void fire_end() {
  bool expected = false;
  if (s.end_fired.compare_exchange_strong(expected, true) && s.end_callback)
    s.end_callback();
}

void audio_callback(void *, Uint8 *stream, int len) {
  float *out = (float *)stream;
  int frames = len / (int)(2 * sizeof(float));
  s.mix.assign((size_t)frames * 2, 0.0f);

  long long seek = s.seek_request.exchange(-1);
  bool finished;
  {
    std::lock_guard<std::mutex> g(s.lock);
    if (seek >= 0) {
      s.handed_base = s.handed;
      s.stream_base = seek;
      s.wrap_handed = -1;
      s.end_handed = -1;
    }
    finished = s.end_handed >= 0;
  }
  if (seek >= 0)
    decoder_seek(&s.stream_decoder, seek);

  int done = 0;
  long long wrap_at = -1, end_at = -1;
  while (done < frames && !finished) {
    if (end_at >= 0)
      break;
    int n = decoder_read(&s.stream_decoder, s.mix.data() + done * 2, frames - done);
    bool just_wrapped = wrap_at == done;
    done += n;
    if (n == 0) {
      // A stream that yields nothing right after a wrap has no frames to loop: it ends, or
      // this callback would spin for ever holding the device.
      if (s.loop && !just_wrapped) {
        decoder_seek(&s.stream_decoder, 0);
        wrap_at = done;
      } else {
        end_at = done;
      }
    }
  }
  memcpy(out, s.mix.data(), (size_t)frames * 2 * sizeof(float));
  for (int i = 0; i < frames; i++) {
    s.history[s.history_pos] = 0.5f * (s.mix[i * 2] + s.mix[i * 2 + 1]);
    s.history_pos = (s.history_pos + 1) % FFT_SIZE;
  }

  double t = now_seconds();
  bool ended = false;
  {
    std::lock_guard<std::mutex> g(s.lock);
    long long before = s.handed;
    if (wrap_at >= 0)
      s.wrap_handed = before + wrap_at;
    if (end_at >= 0)
      s.end_handed = before + end_at;
    s.handed += frames;
    // The device asks for a buffer as it starts playing the previous one: the cursor sits one
    // buffer behind what it has been handed before this call.
    double ideal = (double)(before - frames);
    double predicted = cursor_at(t);
    double error = ideal - predicted;
    if (std::fabs(error) > 4.0 * frames || s.anchor_time == 0)
      predicted = ideal; // starvation or start: snap
    else
      predicted += error * 0.125; // filter the callback jitter
    s.cursor_at_anchor = std::max(predicted, 0.0);
    s.anchor_time = t;
    if (s.end_handed >= 0 && ideal >= (double)s.end_handed)
      ended = true;
  }
  if (ended)
    fire_end();
}

double null_position(double t) {
  double pos = s.null_frame + (t - s.null_start) * s.rate * s.speed;
  if (s.loop && s.length_frames > 0)
    return std::fmod(pos, (double)s.length_frames);
  if (pos >= (double)s.length_frames) {
    fire_end();
    return (double)s.length_frames;
  }
  return pos;
}

double position_frames() {
  if (!s.stream_open)
    return 0;
  if (s.paused)
    return s.paused_frame;
  switch (s.output) {
  case SOUND_DEVICE: {
    if (!s.playing)
      return 0;
    if (s.speed != 1)
      return null_position(now_seconds());
    std::lock_guard<std::mutex> g(s.lock);
    return device_position_locked(now_seconds());
  }
  case SOUND_NULL:
    return s.playing ? null_position(now_seconds()) : s.null_frame;
  case SOUND_OFFLINE:
    return s.offline_ms * s.rate / 1000.0;
  }
  return 0;
}

// Stereo frames start .. start + FFT_SIZE of the stream, silence before its start and past its
// end; decodes forward while playback runs forward and seeks only on a jump.
const float *stereo_window(long long start) {
  static float window[FFT_SIZE * 2];
  std::fill(window, window + FFT_SIZE * 2, 0.0f);
  long long first = std::max(start, 0LL);
  long long end = std::min(start + FFT_SIZE, s.length_frames);
  if (first >= end)
    return window;
  long long cache_end = s.cache_start + (long long)s.cache.size() / 2;
  bool forward = first >= s.cache_start && first <= cache_end && end - cache_end < s.rate;
  if (!forward) {
    s.cache_start = first;
    s.cache.clear();
    decoder_seek(&s.spectrum_decoder, first);
    cache_end = first;
  }
  if (end > cache_end) {
    size_t old = s.cache.size();
    s.cache.resize(old + (size_t)(end - cache_end) * 2, 0.0f);
    int got = decoder_read(&s.spectrum_decoder, s.cache.data() + old, (int)(end - cache_end));
    // The cache holds only what was decoded, so that it stays in step with the decoder.
    s.cache.resize(old + (size_t)got * 2);
  }
  // Keep a little more than one window.
  if (first > s.cache_start) {
    s.cache.erase(s.cache.begin(), s.cache.begin() + (first - s.cache_start) * 2);
    s.cache_start = first;
  }
  for (long long f = first; f < end; f++) {
    size_t i = (size_t)(f - s.cache_start) * 2;
    if (i + 1 < s.cache.size()) {
      window[(f - start) * 2] = s.cache[i];
      window[(f - start) * 2 + 1] = s.cache[i + 1];
    }
  }
  return window;
}

// ALSA prints its own lines ("ALSA lib pcm.c: Unknown PCM default" and seven more) on stderr
// when there is no sound card, before our one line says the show plays silently. SDL loads the
// library at run time, so its error handler is set through the same library here, which stays
// loaded so that the handler outlives SDL's own load and unload of it.
void ignore_alsa_error(const char *, int, const char *, int, const char *, ...) {}

void silence_alsa() {
  static bool done = false;
  if (done)
    return;
  done = true;
  void *alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!alsa)
    return;
  using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
  auto set_handler = (int (*)(Handler))dlsym(alsa, "snd_lib_error_set_handler");
  if (set_handler)
    set_handler(ignore_alsa_error);
}

} // namespace

int sound_init(SoundOutput output) {
  s.output = output;
  s.fft_in = fftwf_alloc_real(FFT_SIZE);
  s.fft_out = fftwf_alloc_complex(FFT_SIZE / 2 + 1);
  s.plan = fftwf_plan_dft_r2c_1d(FFT_SIZE, s.fft_in, s.fft_out, FFTW_ESTIMATE);
  if (output == SOUND_DEVICE)
    silence_alsa();
  if (output == SOUND_DEVICE && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
    return SOUND_ERR_INIT;
  s.initialised = true;
  return SOUND_OK;
}

SoundOutput sound_output() {
  return s.output;
}

int sound_open_stream(const unsigned char *data, size_t size, bool loop) {
  if (!decoder_open(&s.stream_decoder, data, size))
    return SOUND_ERR_FORMAT;
  if (!decoder_open(&s.spectrum_decoder, data, size)) {
    decoder_close(&s.stream_decoder);
    return SOUND_ERR_FORMAT;
  }
  s.rate = (int)ov_info(&s.stream_decoder.vf, -1)->rate;
  s.length_frames = (long long)ov_pcm_total(&s.stream_decoder.vf, -1);
  s.loop = loop;
  s.stream_open = true;
  if (s.output == SOUND_DEVICE) {
    SDL_AudioSpec want = {}, have = {};
    want.freq = s.rate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = DEVICE_FRAMES;
    want.callback = audio_callback;
    s.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s.device == 0) {
      sound_close();
      return SOUND_ERR_INIT;
    }
  }
  return SOUND_OK;
}

void sound_set_end_callback(void (*callback)()) {
  s.end_callback = callback;
}

void sound_play() {
  if (!s.stream_open || s.playing)
    return;
  s.playing = true;
  if (s.output == SOUND_DEVICE)
    SDL_PauseAudioDevice(s.device, 0);
  else if (s.output == SOUND_NULL)
    s.null_start = now_seconds();
}

long sound_length_ms() {
  return s.rate ? (long)(s.length_frames * 1000 / s.rate) : 0;
}

double sound_time_ms_exact() {
  return position_frames() * 1000.0 / s.rate;
}

long sound_time_ms() {
  return (long)sound_time_ms_exact();
}

// Moves a running (or stopped) output to a stream frame.
static void seek_to_frame(long long frame) {
  s.end_fired = false;
  switch (s.output) {
  case SOUND_DEVICE: {
    if (s.speed != 1) {
      s.null_frame = (double)frame;
      s.null_start = now_seconds();
      break;
    }
    std::lock_guard<std::mutex> g(s.lock);
    // Report the target at once; the audio thread serves the request at its next buffer.
    s.last_reported = (double)frame;
    s.stream_base = frame;
    s.handed_base = (long long)cursor_at(now_seconds());
    s.wrap_handed = -1;
    s.end_handed = -1;
    s.seek_request = frame;
    break;
  }
  case SOUND_NULL:
    s.null_frame = (double)frame;
    s.null_start = now_seconds();
    break;
  case SOUND_OFFLINE:
    s.offline_ms = (double)frame * 1000.0 / s.rate;
    break;
  }
}

void sound_seek_ms(long ms) {
  if (!s.stream_open)
    return;
  long long frame = (long long)ms * s.rate / 1000;
  frame = std::clamp(frame, 0LL, s.length_frames);
  if (s.paused) {
    s.paused_frame = (double)frame;
    s.end_fired = false;
    return;
  }
  seek_to_frame(frame);
}

static void resume_device(double frame);

void sound_set_paused(bool paused) {
  if (!s.stream_open || !s.playing || s.output == SOUND_OFFLINE || paused == s.paused)
    return;
  if (paused) {
    s.paused_frame = position_frames();
    s.paused = true;
    // Waits for a running callback: none runs once this returns.
    if (s.output == SOUND_DEVICE)
      SDL_PauseAudioDevice(s.device, 1);
    return;
  }
  s.paused = false;
  if (s.output == SOUND_NULL || s.speed != 1) {
    // The fraction of a frame is kept, so that a step of 1/60 s stays exact.
    s.null_frame = s.paused_frame;
    s.null_start = now_seconds();
    return;
  }
  resume_device(s.paused_frame);
}

// The device played out what it had been handed while it was silent: the music goes on from the
// frame given, and the clock takes up the device's cursor afresh at its next buffer.
static void resume_device(double frame) {
  seek_to_frame((long long)frame);
  {
    std::lock_guard<std::mutex> g(s.lock);
    s.last_reported = frame;
    s.anchor_time = 0;
  }
  SDL_PauseAudioDevice(s.device, 0);
}

void sound_set_speed(double speed) {
  if (!s.stream_open || s.output == SOUND_OFFLINE || speed == s.speed || speed <= 0 || speed > 1)
    return;
  // Paused, the clock holds either way; going on takes up the new speed.
  if (s.paused || !s.playing) {
    s.speed = speed;
    return;
  }
  double now = position_frames();
  bool was_timer = s.output == SOUND_NULL || s.speed != 1;
  s.speed = speed;
  if (s.output == SOUND_DEVICE && speed == 1) {
    resume_device(now);
    return;
  }
  if (s.output == SOUND_DEVICE && !was_timer)
    SDL_PauseAudioDevice(s.device, 1);
  s.null_frame = now;
  s.null_start = now_seconds();
}

double sound_speed() {
  return s.speed;
}

bool sound_paused() {
  return s.paused;
}

void sound_step_ms(double ms) {
  if (!s.paused)
    return;
  s.paused_frame = std::clamp(s.paused_frame + ms * s.rate / 1000.0, 0.0, (double)s.length_frames);
}

void sound_offline_set_ms(double ms) {
  s.offline_ms = std::max(ms, 0.0);
}

void sound_spectrum(float out[512]) {
  std::fill(out, out + 512, 0.0f);
  if (!s.stream_open)
    return;
  // While paused or slowed the picture is studied frame by frame: the spectrum is that of the
  // moment the clock stands at, not of the last buffer the device played.
  if (s.output == SOUND_DEVICE && !s.paused && s.speed == 1) {
    SDL_LockAudioDevice(s.device);
    for (int i = 0; i < FFT_SIZE; i++)
      s.fft_in[i] = s.history[(s.history_pos + i) % FFT_SIZE];
    SDL_UnlockAudioDevice(s.device);
  } else {
    // The 1024 frames that end at the current position, zeros before the stream's start.
    long long end = (long long)position_frames();
    long long start = end - FFT_SIZE;
    const float *window = stereo_window(start);
    for (int i = 0; i < FFT_SIZE; i++)
      s.fft_in[i] = 0.5f * (window[i * 2] + window[i * 2 + 1]);
  }
  for (int i = 0; i < FFT_SIZE; i++) {
    float w = 0.5f - 0.5f * std::cos(2.0f * (float)M_PI * i / FFT_SIZE);
    s.fft_in[i] *= w;
  }
  fftwf_execute(s.plan);
  // A Hann-windowed full-scale sine peaks at N/4 in its bin; SOUND_SPECTRUM_SCALE goes on top.
  const float scale = SOUND_SPECTRUM_SCALE * 4.0f / FFT_SIZE;
  for (int k = 0; k < 512; k++)
    out[k] = std::hypot(s.fft_out[k][0], s.fft_out[k][1]) * scale;
}

void sound_close() {
  if (s.device) {
    SDL_CloseAudioDevice(s.device);
    s.device = 0;
  }
  decoder_close(&s.stream_decoder);
  decoder_close(&s.spectrum_decoder);
  s.stream_open = false;
  s.playing = false;
  if (s.plan) {
    fftwf_destroy_plan(s.plan);
    fftwf_free(s.fft_in);
    fftwf_free(s.fft_out);
    s.plan = nullptr;
  }
  if (s.initialised && s.output == SOUND_DEVICE)
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s.~SoundState();
  new (&s) SoundState();
}
