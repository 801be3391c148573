// Building blocks of the music synthesiser: noise, oscillators, filters, envelopes, effects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A stereo buffer of float samples, both channels the same length.
struct Stereo {
  std::vector<float> l;
  std::vector<float> r;
};

// Small fast generator; every voice owns one so that threads do not change the output.
struct Rng {
  uint32_t s = 0x12345678u;
};

// Oscillator phase in cycles, 0..1.
struct Osc {
  double phase = 0.0;
};

// Topology-preserving state-variable filter; stable at any cutoff and resonance.
struct Svf {
  float ic1 = 0.0f;
  float ic2 = 0.0f;
};

// Coefficients of an Svf for one cutoff and damping.
struct SvfCoef {
  float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f, k = 2.0f;
};

// The three outputs of one Svf step.
struct SvfOut {
  float low, band, high;
};

// Attack, decay (time to fall near the sustain level), sustain level, release, in seconds.
struct Adsr {
  float attack = 0.005f;
  float decay = 0.1f;
  float sustain = 1.0f;
  float release = 0.05f;
};

// Seeded noise
Rng rng_seeded(uint32_t seed); // mixes the seed so nearby seeds differ
float rng_bipolar(Rng &rng);   // uniform in -1..1
float rng_unit(Rng &rng);      // uniform in 0..1

// Band-limited oscillators (polyBLEP), frequency in Hz
float poly_blep(double t, double dt);                // correction near a jump at phase 0
float osc_saw(Osc &osc, double freq);                // falling-edge saw, -1..1
float osc_pulse(Osc &osc, double freq, float width); // pulse of duty width, mean 0
float osc_sine(Osc &osc, double freq);               // plain sine
double midi_to_hz(double note);                      // equal temperament, A4 = 69 = 440 Hz

// Filters
SvfCoef svf_coef(float cutoff_hz, float resonance); // resonance 0..1 (1 = near self-oscillation)
SvfOut svf_run(Svf &f, const SvfCoef &c, float in); // one sample through the filter

// Envelopes
float adsr_level(const Adsr &env, double t, double gate); // level at t after note-on
double adsr_length(const Adsr &env, double gate);         // time after which the level stays 0

// Placement
void pan_gains(float pan, float &gl, float &gr); // constant power, pan -1 (left) .. 1 (right)
void mix_into(Stereo &out, const Stereo &in, float gain); // out += gain * in, up to out's length
Stereo make_stereo(size_t frames);                        // silent buffer

// Effects over whole buffers (wet signal only)
Stereo reverb_process(const Stereo &in, float decay_seconds, float damp); // T60, damping 0..1
Stereo ping_pong_process(const Stereo &in, double seconds, float feedback, float damp_hz); // echo

// Dynamics over whole buffers
void compress(Stereo &io, float threshold_db, float ratio, float attack_s, float release_s); // soft
void limit(Stereo &io, float ceiling, double lookahead_s, double release_s); // never over ceiling
float peak_of(const Stereo &s);                                              // largest |sample|
