// Objective measurements of rendered audio: loudness, spectrum bands, band envelopes.
#pragma once

#include "synth.h"

#include <array>
#include <vector>

// Loudness
double integrated_loudness(const Stereo &s); // gated LUFS; -inf-like -200 for silence
double to_db(double amplitude);              // 20 log10, floored at -200
double true_peak(const Stereo &s);           // largest |sample| of the signal 4x oversampled

// Spectrum
void fft_in_place(std::vector<double> &re, std::vector<double> &im);   // radix 2, size a power of 2
std::array<float, 4> band_energies(const Stereo &s, size_t end_frame); // frames up to end_frame

// Envelopes: mean square per hop of the mono signal band-passed to low..high (0 = open end)
std::vector<float> band_envelope(const Stereo &s, float low_hz, float high_hz, size_t hop);
