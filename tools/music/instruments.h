// The instruments of the piece: drum kit, bass, pad, pluck, lead and effects, one note at a time.
#pragma once

#include "synth.h"

#include <cstdint>

// Every instrument the arrangement can play.
enum class Inst {
  Kick,
  HeavyKick,
  Snare,
  Clap,
  ClosedHat,
  OpenHat,
  Crash,
  Boom,
  Bass,
  HeavyBass,
  Pad,
  Pluck,
  Lead,
  Riser,
};
constexpr int kInstCount = int(Inst::Riser) + 1;

// One note: when (seconds from the start), how long the key is held, pitch (MIDI), loudness,
// stereo place, filter opening (0..1) and the seed of its noise and phases.
struct Note {
  Inst inst = Inst::Kick;
  double time = 0.0;
  double gate = 0.1;
  float pitch = 60.0f;
  float gain = 1.0f;
  float pan = 0.0f;
  float bright = 0.5f;
  uint32_t seed = 1;
};

// Voices
double note_length(const Note &n);          // seconds of sound after n.time, release included
void play_note(Stereo &out, const Note &n); // adds the voice into out; clipped to out's length
const char *inst_name(Inst inst);           // short name for reports
