// Objective measurements of rendered audio: loudness, spectrum bands, band envelopes.
#pragma once

#include "synth.h"

#include <array>
#include <string>
#include <vector>

// How a stretch of the piece measures, as a producer reads it.
struct SpanFigures {
  double short_term_median = -200.0; // LUFS, 3 s windows every 100 ms
  double short_term_max = -200.0;    // the loudest 3 s of the stretch
  double correlation = 1.0;          // of left and right, 1 = mono
  double side_db = -200.0;           // side level against mid level
  double low_correlation = 1.0;      // the same below 150 Hz, where it should stay near 1
  std::array<double, 5> balance{};   // dB of each of kBalanceBands against the whole stretch
};

// A mark on the sheet: a section boundary (named) or an accent.
struct SheetMark {
  double seconds;
  bool boundary; // true: a cut between sections; false: a hit
};

// Loudness
double integrated_loudness(const Stereo &s); // gated LUFS; -inf-like -200 for silence
double to_db(double amplitude);              // 20 log10, floored at -200
double true_peak(const Stereo &s);           // largest |sample| of the signal 4x oversampled

// Spectrum
void fft_in_place(std::vector<double> &re, std::vector<double> &im);   // radix 2, size a power of 2
std::array<float, 4> band_energies(const Stereo &s, size_t end_frame); // frames up to end_frame

// Envelopes: mean square per hop of the mono signal band-passed to low..high (0 = open end)
std::vector<float> band_envelope(const Stereo &s, float low_hz, float high_hz, size_t hop);

// A producer's figures
extern const char *const kBalanceBands[5];                // names of the spectral balance's bands
std::vector<double> short_term_loudness(const Stereo &s); // LUFS of 3 s windows every 100 ms
double loudness_range(const Stereo &s); // LU, from the short-term loudness as EBU R 128
SpanFigures measure_span(const Stereo &s, double from_s, double to_s); // loudness, width, tone

// The sheet: a spectrogram over the short-term loudness, sections and hits marked; PNG
bool write_sheet(const std::string &path, const Stereo &s, const std::vector<SheetMark> &marks,
                 double seconds_per_pattern);
