// The piece as data (chords, patterns, melodies, sections, hits) and the sequencer that reads it.
#pragma once

#include "instruments.h"

#include <string>
#include <vector>

constexpr double kBpm = 128.0;
constexpr double kBeatSeconds = 60.0 / kBpm;
constexpr double kPatternSeconds = 16.0 * kBeatSeconds; // 7.5 s
constexpr double kPieceSeconds = 272.0;

// A stretch of the piece with one texture; times in patterns. Each part names an entry of the
// tables in score.cpp, or is empty when that part is silent.
struct Section {
  double start, end;
  const char *name;
  const char *chords;
  const char *drums;
  const char *bass;
  const char *arp;
  const char *lead;
  const char *counter; // a bell line above the lead, or empty
  float pad;           // pad level, 0 = no pad
  float bright;        // filter opening of pad, bass, pluck and lead, 0..1
  bool heavy;          // heavy kick and bass (the low band carries the picture)
  bool light_snare;    // the lighter snare, its crack above the band the doubled grain follows
  int pad_octave;      // pad and arpeggio moved up by this many octaves
  float level_db;      // the section's own level, for the arc from breakdown to climax
  // The picture follows the low band frame by frame (the rays' mist): below about 650 Hz only
  // partials far enough apart not to beat inside the 1024-sample analysis window.
  bool steady_low = false;
};

// A cymbal accent on a moment of the picture: a crash, or a crash with a low boom.
enum class HitKind { Crash, Big };
struct Hit {
  double at; // patterns
  HitKind kind;
  float gain;
};

// A build-up that ends on a hit: a noise riser and a snare roll; times in patterns.
struct Build {
  double riser_start, roll_start, end;
  bool light; // sixteenths only, and the lighter snare: the doubled grain is on screen
};

// Where each instrument goes in the mix.
struct Channel {
  float gain;
  float reverb;
  float delay;
  float duck; // how far the kick pushes it down
};

// The piece
const std::vector<Section> &sections(); // in time order, covering 0..the end
const std::vector<Hit> &hits();         // accents
const std::vector<Build> &builds();     // risers and rolls
const Channel &channel(Inst inst);      // mix settings of an instrument
double master_gain(double seconds);     // swell at the start, silence guaranteed at the end

// Notation
int parse_note(const std::string &name);               // "D5", "F#3", "Bb4" -> MIDI; -1 if bad
std::vector<int> parse_chord(const std::string &name); // "Dm9" -> MIDI notes from octave 3
std::vector<Note> arrange();                           // every note of the piece, sorted by time
