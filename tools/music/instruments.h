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
  Swell, // a pure sine that breathes in and out over its whole gate
  Bell,  // a soft two-operator bell for counter-lines
};
constexpr int kInstCount = int(Inst::Bell) + 1;

// One note: when (seconds from the start), how long the key is held, pitch (MIDI), loudness,
// stereo place, filter opening (0..1; on a snare it moves the crack from the body up to the edge,
// on the heavy kick 1 is the short kick) and the seed of its noise and phases.
struct Note {
  Inst inst = Inst::Kick;
  double time = 0.0;
  double gate = 0.1;
  float pitch = 60.0f;
  float gain = 1.0f;
  float pan = 0.0f;
  float bright = 0.5f;
  uint32_t seed = 1;
  bool ducks = true; // a kick that pushes the other instruments down (see the mix)
  // A bass or pad voice that holds still in the low band: its oscillators in tune (detuned
  // ones swell and fade a few times a second), and a bass without its decay and filter sweep.
  bool steady = false;
};

// Voices
double note_length(const Note &n);          // seconds of sound after n.time, release included
void play_note(Stereo &out, const Note &n); // adds the voice into out; clipped to out's length
const char *inst_name(Inst inst);           // short name for reports
