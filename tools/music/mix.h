// Mixing the notes of the piece into one stereo master, ready to encode.
#pragma once

#include "instruments.h"
#include "synth.h"

#include <vector>

// What the mastering did, for the generator's report.
struct MasterReport {
  double gain_db = 0.0;  // make-up gain before the limiter
  double loudness = 0.0; // integrated LUFS after the limiter
  double peak_db = 0.0;  // sample peak after the limiter
};

// Mixing
Stereo mix_notes(const std::vector<Note> &notes, size_t frames, int threads); // stems, sends
MasterReport master(Stereo &mix, double target_lufs, float ceiling);          // fades, levels
