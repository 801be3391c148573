// Objective measurements of rendered audio: loudness, spectrum bands, onsets.
#pragma once

#include "synth.h"

#include <array>
#include <vector>

// One biquad section in direct form I, coefficients normalised by a0.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

// Loudness
double biquad_run(Biquad &f, double x);      // one sample through the section
Biquad k_weight_shelf(int rate);             // first K-weighting stage (head shelf)
Biquad k_weight_highpass(int rate);          // second K-weighting stage (low cut)
double integrated_loudness(const Stereo &s); // gated LUFS; -inf-like -200 for silence
double to_db(double amplitude);              // 20 log10, floored at -200

// Spectrum
void fft_in_place(std::vector<double> &re, std::vector<double> &im);   // radix 2, size a power of 2
std::array<float, 4> band_energies(const Stereo &s, size_t end_frame); // frames up to end_frame

// Envelopes: mean square per hop of the mono signal band-passed to low..high (0 = open end)
std::vector<float> band_envelope(const Stereo &s, float low_hz, float high_hz, size_t hop);
