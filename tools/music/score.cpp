// The piece as data (chords, patterns, melodies, sections, hits) and the sequencer that reads it.
#include "score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

// ---------------------------------------------------------------------------------------------
// Notation. One bar is 16 steps (sixteenth notes). '|' and spaces only help the eye.
//   drums: x = hit, o = soft hit, . = rest
//   bass:  1 = root, 3 = third, 5 = fifth, 7 = seventh, 8 = octave, - = hold, . = rest
//   arp:   0..9 = chord tones upwards from the fourth octave, - = hold, . = rest
//   lead:  note names (D5, F#4, Bb4), - = hold, . = rest, separated by spaces
//   chords: one chord per bar, e.g. Dm9, Bbmaj7, Fmaj7, C6, Asus4, A
// ---------------------------------------------------------------------------------------------

// clang-format off
const std::map<std::string, std::string> kProgressions = {
    {"home",     "Dm9     Bbmaj7  Fmaj7  C6"},
    {"home_sub", "Dm9     Bbmaj7  Gm9    A"},
    {"rise",     "Bbmaj7  C6      Dm9    Dm9   | Bbmaj7 C6     Asus4  A"},
    {"dark",     "Dm9     Dm9     Bbmaj7 C6"},
    {"dark_sub", "Dm9     Bbmaj7  Gm9    A"},
    {"dream",    "Bbmaj7  F       Gm7    A"},
    {"hall",     "Gm9     Bbmaj7  Fmaj7  Asus4 | Gm9    Ebmaj7 Bbmaj7 A"},
    {"lift",     "Gm9     Bbmaj7  Fmaj7  A"},
    {"lift_sub", "Gm9     Ebmaj7  Bbmaj7 A"},
    {"climax",   "Gm9     Bbmaj7  Fmaj7  A     | Gm9    Ebmaj7 Bbmaj7 A"},
    // The flight: two bars held while the figure assembles, two that move. The held bars are open
// fifths, so no two partials below 650 Hz lie close enough to beat in the picture's analysis
// window; the bell above gives them their minor colour.
    {"fly_d",    "D5"},
    {"fly_g",    "G5"},
    {"fly_1",    "Bbmaj7  C6"},
    {"fly_2",    "Bbmaj7  A"},
    {"title",    "A"},
    {"end",      "Dadd9"},
};

const std::map<std::string, std::string> kDrums = {
    {"four",       "x...x...x...x..."},
    {"four_out",   "x...x...x...x...|x...x...x......."},
    {"four_gaps",  "................|................|x...x...x...x...|x...x...x...x..."},
    {"four_fill",  "x...x...x...x...|x...x...x...x...|x...x...x...x...|x...x...x...x.x."},
    {"half",       "x.........x.....|x.........x..x.."},
    {"back",       "....x.......x..."},
    {"back_ghost", "....x.......x..o|....x..o....x..."},
    {"ticks_soft", "o.o.o.o.o.o.o.o."},
    {"ticks",      "x.o.x.o.x.o.x.o."},
    {"sixteen",    "xo.oxo.oxo.oxo.o"},
    {"offbeat",    "..x...x...x...x."},
};

const std::map<std::string, std::string> kBassLines = {
    {"soft",  "1-----------8---"},
    {"pulse", "..1-..1-..1-..8-"},
    {"gaps",  "1---------------|1---------------|..1-..1-..1-..8-|..1-..1-..1-..8-"},
    {"roll",  ".111.111.111.181"},
    {"heavy", "1--.1--.1--.1-8-|1--.1--.1--.5-8-"},
    // The climax's: the same line tied over, so the bass band rises and falls with the kick but
    // never drops to nothing between the beats.
    {"rolling", "1---1---1---1-8-|1---1---1---5-8-"},
    // Under the rays the mist follows the low band, and a bass struck every beat swells and
    // fades with each note: held a bar, moving to the fifth halfway through every other one, it
    // changes no faster than the chords.
    {"held",    "1---------------|1-------5-------"},
    // Two bars in one breath (played by the swell, a pure sine).
    {"swell", "1-------------------------------"},
};

const std::map<std::string, std::string> kArps = {
    {"gentle", "0.2.4.2.1.3.5.3."},
    {"run",    "0241024102410241|0241024102413524"},
    {"climb",  "0123456765432101"},
    {"sparse", "0---4---2---7---"},
};

#define DREAM                                                                                    \
  "D5  - - - - - A4 - Bb4 - - - C5 - D5 - | C5  - - - - - - - A4 - - - F4 - - - | "              \
  "G4  - - - Bb4 - D5 - F5 - - - E5 - D5 - | E5  - - - - - - - C#5 - - - A4 - - - | "            \
  "D5  - - - - - F5 - A5 - - - G5 - F5 - | F5  - - - E5 - C5 - - - - - A4 - C5 - | "              \
  "Bb4 - - - A4 - G4 - - - - - D5 - - - | C#5 - - - - - - - - - - - .  . . . | "
#define CROSS                                                                                    \
  "D5  - - F5 - - G5 - - - F5 - D5 - - - | F5  - - D5 - - C5 - - - D5 - - - - - | "              \
  "A4  - - C5 - - F5 - - - E5 - C5 - - - | E5  - - - - - C#5 - - - - - A4 - - - | "
#define CROSS_UP                                                                                 \
  "D5  - - F5 - - G5 - - - Bb5 - A5 - - - | G5 - - Bb5 - - D6 - - - C6 - Bb5 - - - | "           \
  "A5  - - F5 - - D5 - - - F5 - A5 - - - | A5  - - - - - - - C#6 - - - E6 - - - | "

const std::map<std::string, std::string> kLeads = {
    // The breakdown's theme, and a coda that lets it settle before the riser.
    {"dream", DREAM
     "D5  - - - - - - - - - - - C5 - - - | A4  - - - - - - - - - - - - - - - | "
     "G4  - - - Bb4 - - - D5 - - - F5 - - - | E5  - - - - - - - - - - - .  . . ."},
    // The theme again over the cubes, its second half an octave higher.
    {"dream_b",
     "D5  - - - - - A4 - Bb4 - - - C5 - D5 - | F5  - - - - - - - C5 - - - A4 - - - | "
     "Bb4 - - - D5 - F5 - G5 - - - F5 - D5 - | E5  - - - - - - - - - - - C#5 - E5 - | "
     "F5  - - - - - A5 - C6 - - - Bb5 - A5 - | A5  - - - G5 - F5 - - - - - C5 - F5 - | "
     "G5  - - - F5 - D5 - - - - - Bb4 - D5 - | E5  - - - - - - - A4 - - - C#5 - E5 - | "
     "D5  - - - - - - - C5 - - - A4 - - - | A4  - - - - - - - - - - - .  . . ."},
    // In the hall: low and slow, over the borrowed E flat.
    {"dream_hall",
     "Bb4 - - - - - - - A4 - - - G4 - - - | F4  - - - - - - - D4 - - - F4 - - - | "
     "A4  - - - - - - - C5 - - - - - - - | D5  - - - - - - - - - - - E5 - - - | "
     "D5  - - - - - - - Bb4 - - - A4 - - - | G4  - - - - - - - Bb4 - - - - - - - | "
     "D5  - - - F5 - - - - - - - C5 - - - | C#5 - - - - - - - - - - - .  . . ."},
    // The thread through the stones: long notes over the groove, then (over the rising chords of
    // the second stones section, which starts its own line) a climb into the cross.
    {"thread_a",
     "D5  - - - - - - - - - - - A4 - - - | D5  - - - - - - - F5 - - - - - - - | "
     "C5  - - - - - - - A4 - - - - - - - | G4  - - - - - - - - - - - E4 - - - | "
     "F4  - - - - - - - A4 - - - D5 - - - | F5  - - - - - - - E5 - - - D5 - - - | "
     "C5  - - - - - - - F5 - - - A5 - - - | G5  - - - - - - - - - - - E5 - - -"},
    {"thread_b",
     "F5  - - - - - - - D5 - - - - - - - | E5  - - - - - - - G5 - - - - - - - | "
     "A5  - - - - - - - - - - - - - - - | F5  - - - E5 - - - D5 - - - C5 - - - | "
     "D5  - - - F5 - - - A5 - - - - - - - | G5  - - - - - - - E5 - - - C5 - - - | "
     "D5  - - - - - - - E5 - - - - - - - | C#5 - - - - - - - E5 - - - A5 - - -"},
    // The cross's hook twice as written, then twice changed: the answer climbs.
    {"cross", CROSS CROSS
     "D5  - - F5 - - G5 - - - A5 - G5 - - - | G5  - - F5 - - Eb5 - - - D5 - Bb4 - - - | "
     "D5  - - F5 - - A5 - - - G5 - F5 - - - | E5  - - - - - C#5 - - - - - E5 - - - | "
     CROSS_UP},
    {"climax", CROSS CROSS_UP},
};

// Bell counter-lines; the outro's ends in silence rather than looping.
const std::map<std::string, std::string> kCounters = {
    // The first dunes: a few bell notes, room left for the second section's line.
    {"dunes_a",
     "A5  - - - - - - - - - - - .  . . . | D6  - - - - - - - .  . . . . . . . | "
     "C6  - - - - - - - A5 - - - .  . . . | G5  - - - - - - - - - - - .  . . . | "
     "F5  - - - - - - - .  . . . A5 - - - | D6  - - - - - - - - - - - .  . . . | "
     "C6  - - - - - - - E6 - - - .  . . . | G5  - - - - - - - - - - - .  . . ."},
    {"dunes",
     "A5  - - - - - - - F5 - - - E5 - D5 - | F5  - - - - - - - - - - - D5 - - - | "
     "Bb5 - - - A5 - - - G5 - - - F5 - - - | E5  - - - - - - - C#5 - - - - - - - | "
     "D6  - - - - - - - C6 - - - A5 - - - | Bb5 - - - - - - - A5 - F5 - - - - - | "
     "G5  - - - A5 - - - Bb5 - - - D6 - - - | C#6 - - - - - - - - - - - .  . . ."},
    {"pillars",
     "F5  - - - - - - - A5 - - - - - - - | D5  - - - - - - - - - - - F5 - - - | "
     "C5  - - - - - - - A4 - - - C5 - - - | E5  - - - - - - - G5 - - - - - - - | "
     "A5  - - - - - - - F5 - - - E5 - - - | D5  - - - - - - - F5 - - - A5 - - - | "
     "C6  - - - - - - - A5 - - - F5 - - - | G5  - - - - - - - E5 - - - - - - -"},
    // Under the first rays: low and sparse, so the bass band still carries the mist.
    {"rays_low",
     "D5  - - - - - - - - - - - - - - - | A5  - - - - - - - - - - - F5 - - - | "
     "D5  - - - - - - - - - - - .  . . . | E5  - - - - - - - G5 - - - .  . . . | "
     "F5  - - - - - - - - - - - E5 - - - | D5  - - - - - - - - - - - A4 - - - | "
     "Bb4 - - - - - - - D5 - - - - - - - | C5  - - - - - - - E5 - - - G5 - - -"},
    {"rays",
     "D6  - - - - - - - - - - - A5 - - - | F5  - - - - - - - - - - - D5 - - - | "
     "G5  - - - - - - - Bb5 - - - A5 - - - | E5  - - - - - - - - - - - C#5 - - - | "
     "D6  - - - - - - - F6 - - - E6 - - - | D6  - - - - - - - Bb5 - - - - - - - | "
     "Bb5 - - - A5 - - - G5 - - - F5 - - - | E5  - - - - - - - A5 - - - C#6 - - -"},
    {"climax",
     "Bb5 - - - - - - - A5 - - - - - - - | F5  - - - - - - - A5 - - - - - - - | "
     "A5  - - - - - - - C6 - - - - - - - | C#6 - - - - - - - E5 - - - - - - - | "
     "Bb5 - - - - - - - D6 - - - - - - - | G5  - - - - - - - Bb5 - - - - - - - | "
     "F5  - - - - - - - A5 - - - - - - - | E5  - - - - - - - C#6 - - - - - - -"},
    {"flight",
     "A5  - - - - - - - - - - - - - - - | F5  - - - - - - - E5 - - - - - - -"},
    {"tail",
     ".   . . . . . . . D6 - - - - - - - | A5  - - - - - - - - - - - - - - - | "
     "F#5 - - - - - - - - - - - E5 - - - | D5  - - - - - - - - - - - - - - - | "
     ".   . . . . . . . A4 - - - - - - - | D5  - - - - - - - - - - - - - - - | "
     ".   . . . . . . . .  . . . . . . . | .   . . . . . . . .  . . . . . . . | "
     ".   . . . . . . . .  . . . . . . . | .   . . . . . . . .  . . . . . . ."},
};
#undef DREAM
#undef CROSS
#undef CROSS_UP

// Under the rays the low band drives the mist frame by frame, and two partials less than about
// 110 Hz apart beat inside the 1024-sample analysis window (a D2 saw's harmonics, 73 Hz apart,
// swing it by a third from one frame to the next; a minor third in the third octave, 28 Hz, by
// half). There the bass's root lies from B flat 2 up, the pad keeps only its root and fifth
// below 650 Hz (from D4, over the bass's own harmonics) and lifts its other tones above it, the
// arpeggio plays above it, and the kick is short (see play_kick).
constexpr int kSteadyBassFloor = 46;  // B flat 2, 117 Hz
constexpr int kSteadyFrameFloor = 62; // D4: the pad's root and fifth
constexpr int kSteadyColourFloor = 78; // F sharp 5, 740 Hz: clear of the analysis's low band
constexpr int kSteadyArpFloor = 77;

int lift_to(int pitch, int floor) {
  while (pitch < floor)
    pitch += 12;
  return pitch;
}

// Drum kits: which pattern each drum plays.
struct Kit {
  const char *kick, *snare, *clap, *hats, *open_hats;
  float kick_level = 1.0f;
  float clap_level = 1.0f;
  float snare_level = 1.0f;
};

const std::map<std::string, Kit> kKits = {
    //            kick         snare         clap    hats          open hats
    {"ticks",    {"",          "",           "",     "ticks_soft", ""}},
    {"air",      {"",          "",           "",     "ticks",      "offbeat"}},
    // Under the flight's figure the grain follows the clap's band: at full level each backbeat
    // lifts the whole frame while the particles sweep across it, and the two together flicker.
    {"figure",   {"four_out",  "",           "back", "ticks",      "",         1.0f, 0.5f}},
    {"fish",     {"four_gaps", "back",       "",     "ticks",      "offbeat"}},
    {"groove",   {"four_fill", "",           "back", "ticks",      "offbeat"}},
    {"drive",    {"four_fill", "back_ghost", "back", "sixteen",    "offbeat"}},
    {"full",     {"four_fill", "back",       "back", "sixteen",    "offbeat"}},
    // The pillars' clap is soft: its 1.25 kHz tail is the band the grain follows, and at full
    // level each backbeat lifts the whole frame in one step.
    {"pulse",    {"four",      "",           "back", "ticks",      "offbeat",  1.0f, 0.4f}},
    // Under the rays the kick sits back in the rolling bass: the rays' mist follows the bass band,
    // and a kick that towers over the bass makes it flash with every beat.
    // Its backbeat is softer still: the grain is doubled there, and the bell and the arpeggio
    // already fill the band it follows, so a full snare on top whitens the frame.
    {"heavy",    {"four",      "back",       "",     "sixteen",    "offbeat",  0.2f, 1.0f, 0.7f}},
    {"climax",   {"four_fill", "back_ghost", "",     "sixteen",    "offbeat"}},
    {"half",     {"half",      "",           "back", "ticks",      ""}},
};

// The sections follow the pictures: a swell from silence and a hit on the title's cut; the
// figure assembling over pure swells with the kick only in the bars between (the flare at its
// centre breathes with the swell); accents on the fish (the kick rests while each fish is
// shown); a breakdown into the dunes; the groove through the dunes and stones, where a bell and
// then a lead thread a melody over new chords; the cross, its hook changed on the third and
// fourth pass; a breakdown over the cubes; heavy bass under the light rays, the second visit
// re-harmonised with a bell above it, kick and bass dropping out for the bar that lifts into the
// climax (under the doubled grain a beat there would strobe); a low hall between them; the
// climax, loudest and fullest;
// a last hit and the tail.
const std::vector<Section> kSections = {
    // from   to     name         chords      drums     bass       arp       lead          counter    pad   bright heavy  light  oct level
    {0.0,   1.0,   "swell",     "home",     "",       "",        "",       "",           "",        0.9f, 0.15f, false, false, 0,  0.0f},
    {1.0,   1.75,  "soft",      "home",     "ticks",  "soft",    "gentle", "",           "",        0.8f, 0.30f, false, false, 0,  0.0f},
    {1.75,  2.0,   "title",     "title",    "air",    "soft",    "gentle", "",           "",        0.8f, 0.40f, false, false, 0,  0.0f},
    {2.0,   2.5,   "assembly",  "fly_d",    "air",    "swell",   "",       "",           "flight",  0.3f, 0.40f, false, false, 1,  0.0f},
    {2.5,   3.0,   "figure",    "fly_1",    "figure", "heavy",   "gentle", "",           "",        0.7f, 0.40f, false, false, 1,  0.0f},
    {3.0,   3.5,   "assembly",  "fly_g",    "air",    "swell",   "",       "",           "flight",  0.3f, 0.45f, false, false, 1,  0.0f},
    {3.5,   4.0,   "figure",    "fly_2",    "figure", "heavy",   "run",    "",           "",        0.7f, 0.45f, false, false, 1,  0.0f},
    {4.0,   6.5,   "fish",      "home",     "fish",   "gaps",    "run",    "",           "",        0.7f, 0.50f, false, false, 0,  0.0f},
    {6.5,   9.5,   "breakdown", "dream",    "",       "soft",    "sparse", "dream",      "",        0.8f, 0.40f, false, false, 0,  -2.0f},
    {9.5,   11.5,  "dunes",     "home",     "groove", "pulse",   "run",    "",           "dunes_a", 0.7f, 0.60f, false, false, 0,  0.0f},
    {11.5,  13.5,  "dunes",     "home_sub", "groove", "pulse",   "run",    "",           "dunes",   0.7f, 0.60f, false, false, 0,  0.0f},
    {13.5,  15.5,  "stones",    "home",     "drive",  "roll",    "climb",  "thread_a",   "",        0.7f, 0.65f, false, false, 0,  0.5f},
    {15.5,  17.5,  "stones",    "rise",     "drive",  "roll",    "climb",  "thread_b",   "",        0.7f, 0.70f, false, false, 0,  0.5f},
    {17.5,  21.5,  "cross",     "lift",     "full",   "roll",    "run",    "cross",      "",        0.7f, 0.75f, false, false, 0,  1.0f},
    {21.5,  24.0,  "cubes",     "dream",    "ticks",  "soft",    "sparse", "dream_b",    "",        0.8f, 0.45f, false, false, 0,  -2.5f},
    {24.0,  26.0,  "pillars",   "home",     "pulse",  "pulse",   "run",    "",           "pillars", 0.8f, 0.60f, false, false, 0,  0.0f},
    {26.0,  28.0,  "rays",      "dark",     "heavy",  "held",    "run",    "",           "rays_low", 1.0f, 0.60f, true,  true,  0,  0.0f, true},
    {28.0,  30.0,  "hall",      "hall",     "half",   "soft",    "gentle", "dream_hall", "",        0.9f, 0.50f, false, true,  0,  -2.0f},
    {30.0,  31.75, "rays",      "dark_sub", "heavy",  "held",    "climb",  "",           "rays",    1.0f, 0.65f, true,  true,  0,  0.0f, true},
    {31.75, 32.0,  "lift",      "title",    "air",    "",        "",       "",           "",        0.9f, 0.70f, true,  true,  1,  1.5f, true},
    {32.0,  34.0,  "climax",    "climax",   "climax", "rolling", "run",    "climax",     "climax",  1.0f, 0.85f, true,  true,  0,  2.5f},
    {34.0, kPieceSeconds / kPatternSeconds,
                  "outro",     "end",      "",       "",        "",       "",           "tail",    0.0f, 0.30f, false, false, 0,  0.0f},
};

// Every flash of the picture gets a hit; the cuts between scenes get the big ones.
const std::vector<Hit> kHits = {
    {1.75, HitKind::Big,   0.7f}, // the title's cut
    {4.0,  HitKind::Big,   0.8f}, // the three fish
    {5.0,  HitKind::Big,   0.8f},
    {6.0,  HitKind::Big,   0.8f},
    {9.5,  HitKind::Big,   1.0f}, // dunes
    {11.5, HitKind::Crash, 0.9f},
    {13.5, HitKind::Crash, 1.0f}, // stones
    {15.5, HitKind::Crash, 0.9f},
    {17.5, HitKind::Crash, 1.0f}, // cross, a flash every pattern
    {18.5, HitKind::Crash, 0.9f},
    {19.5, HitKind::Crash, 0.9f},
    {20.5, HitKind::Crash, 0.9f},
    {21.5, HitKind::Big,   1.0f}, // cubes
    {24.0, HitKind::Big,   1.0f}, // pillars
    {26.0, HitKind::Big,   1.0f}, // rays
    {27.0, HitKind::Crash, 0.9f},
    {28.0, HitKind::Crash, 1.0f}, // hall
    {30.0, HitKind::Big,   1.0f}, // rays again
    {31.0, HitKind::Crash, 0.9f},
    {32.0, HitKind::Big,   1.0f}, // climax
    {33.0, HitKind::Crash, 0.9f},
    {34.0, HitKind::Big,   1.0f}, // the last hit, on the closing picture
};

const std::vector<Build> kBuilds = {
    // riser  roll   hit    light
    {8.5,    9.0,   9.5,   false},
    {21.0,   21.25, 21.5,  false},
    {23.0,   23.5,  24.0,  false},
    {25.5,   25.75, 26.0,  false},
    {29.5,   29.75, 30.0,  true},
    {31.5,   31.75, 32.0,  true},
    {33.5,   33.75, 34.0,  true},
};

// Mix: level, reverb send, delay send, sidechain depth.
const Channel kChannels[kInstCount] = {
    {0.56f, 0.00f, 0.00f, 0.00f}, // kick
    {0.63f, 0.00f, 0.00f, 0.00f}, // heavy kick
    {2.20f, 0.22f, 0.00f, 0.00f}, // snare
    {2.50f, 0.25f, 0.05f, 0.00f}, // clap
    {0.25f, 0.02f, 0.00f, 0.00f}, // closed hat
    {0.18f, 0.05f, 0.00f, 0.00f}, // open hat
    {0.85f, 0.15f, 0.00f, 0.00f}, // crash
    {0.75f, 0.20f, 0.00f, 0.00f}, // boom
    {0.40f, 0.00f, 0.00f, 0.60f}, // bass
    {0.56f, 0.00f, 0.00f, 0.70f}, // heavy bass: out of the kick's way, so the two do not beat
    {0.23f, 0.35f, 0.00f, 0.50f}, // pad (per voice of a chord)
    {0.41f, 0.25f, 0.30f, 0.35f}, // pluck
    {0.26f, 0.30f, 0.25f, 0.20f}, // lead
    {0.20f, 0.30f, 0.00f, 0.00f}, // riser
    {0.42f, 0.10f, 0.00f, 0.00f}, // swell
    {0.16f, 0.45f, 0.35f, 0.10f}, // bell
};
// clang-format on

// ---------------------------------------------------------------------------------------------

[[noreturn]] void bad_score(const std::string &what) {
  std::fprintf(stderr, "make_music: bad score entry: %s\n", what.c_str());
  std::exit(1);
}

const std::string &lookup(const std::map<std::string, std::string> &table, const char *name) {
  auto it = table.find(name);
  if (it == table.end())
    bad_score(std::string("no pattern named '") + name + "'");
  return it->second;
}

// Steps of a pattern with the separators removed.
std::string steps_of(const std::string &text) {
  std::string s;
  for (char c : text)
    if (c != '|' && c != ' ')
      s += c;
  if (s.empty() || s.size() % 16 != 0)
    bad_score("pattern '" + text + "' is not whole bars of 16 steps");
  return s;
}

std::vector<std::string> tokens_of(const std::string &text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text + " ") {
    if (c == ' ' || c == '|') {
      if (!cur.empty())
        out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}

int pitch_class(const std::string &s, size_t &pos) {
  static const int natural[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
  if (pos >= s.size() || s[pos] < 'A' || s[pos] > 'G')
    return -1;
  int pc = natural[s[pos++] - 'A'];
  if (pos < s.size() && (s[pos] == '#' || s[pos] == 'b'))
    pc += s[pos++] == '#' ? 1 : -1;
  return (pc + 12) % 12;
}

// Sixteenth notes: four to a beat, 64 to a pattern.
constexpr double kStepsPerPattern = 64.0;
double step_seconds() {
  return kBeatSeconds / 4.0;
}

// Chord tones over three octaves from the fourth, for the arpeggio.
std::vector<int> arp_tones(const std::vector<int> &chord) {
  std::vector<int> pcs;
  for (int n : chord)
    pcs.push_back((n - chord[0]) % 12);
  std::sort(pcs.begin(), pcs.end());
  pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
  std::vector<int> out;
  for (int oct = 0; oct < 3; ++oct)
    for (int pc : pcs)
      out.push_back(chord[0] + 12 + 12 * oct + pc);
  return out;
}

// The bass's root lies between D2 and C#3 (73 to 139 Hz): nothing of it falls below 70 Hz,
// where a steady note beats inside the picture's 1024-sample analysis window.
int bass_note(const std::vector<int> &chord, char degree) {
  int root = chord[0] - 12;
  if (root < 38)
    root += 12;
  auto has = [&](int iv) {
    return std::find(chord.begin(), chord.end(), chord[0] + iv) != chord.end();
  };
  switch (degree) {
  case '1':
    return root;
  case '3':
    return root + (has(3) ? 3 : 4);
  case '5':
    return root + 7;
  case '7':
    return root + (has(11) ? 11 : 10);
  case '8':
    return root + 12;
  }
  bad_score(std::string("bass degree '") + degree + "'");
}

// How many steps a note starting at step i lasts: itself and the holds after it.
int held_steps(const std::string &s, size_t i, const std::vector<std::string> *toks = nullptr) {
  int n = 1;
  size_t len = toks ? toks->size() : s.size();
  for (size_t j = i + 1; j < len; ++j) {
    bool hold = toks ? (*toks)[j] == "-" : s[j] == '-';
    if (!hold)
      break;
    ++n;
  }
  return n;
}

uint32_t seed_of(Inst inst, long long step, int voice) {
  return uint32_t(int(inst) * 7919 + step * 131 + voice * 17 + 1);
}

// Adds a melody written as note names, one token a step, on one instrument.
void add_line(std::vector<Note> &out, const Section &sec, const char *what, const std::string &text,
              Inst inst, float gain, float pan) {
  const std::vector<std::string> toks = tokens_of(text);
  if (toks.size() % 16 != 0)
    bad_score(std::string(what) + " is not whole bars of 16 steps");
  const double t0 = sec.start * kPatternSeconds;
  const long long steps = std::llround((sec.end - sec.start) * kStepsPerPattern);
  for (long long k = 0; k < steps; ++k) {
    size_t i = size_t(k) % toks.size();
    if (toks[i] == "-" || toks[i] == ".")
      continue;
    int pitch = parse_note(toks[i]);
    if (pitch < 0)
      bad_score("note '" + toks[i] + "' in " + what);
    Note n;
    n.inst = inst;
    n.time = t0 + double(k) * step_seconds();
    n.gate = held_steps("", i, &toks) * step_seconds() - 0.02;
    n.pitch = float(pitch);
    // Under the rays a line stays above the low band the mist follows: a bell's D5 over the
    // bass's B flat beats with its fifth harmonic five times a second.
    if (sec.steady_low)
      n.pitch = float(lift_to(pitch, kSteadyColourFloor));
    n.gain = gain;
    n.bright = sec.bright;
    n.pan = pan;
    out.push_back(n);
  }
}

void add_section(std::vector<Note> &out, const Section &sec) {
  const size_t first_note = out.size();
  const std::string prog_text = lookup(kProgressions, sec.chords);
  std::vector<std::vector<int>> chords;
  for (const std::string &name : tokens_of(prog_text))
    chords.push_back(parse_chord(name));
  const double t0 = sec.start * kPatternSeconds;
  const long long steps = std::llround((sec.end - sec.start) * kStepsPerPattern);
  const long long global0 = std::llround(sec.start * kStepsPerPattern);
  const double st = step_seconds();
  auto chord_at = [&](long long step) -> const std::vector<int> & {
    return chords[size_t(step / 16) % chords.size()];
  };

  struct DrumLine {
    const char *pattern;
    Inst inst;
  };
  Kit kit{"", "", "", "", "", 1.0f};
  if (*sec.drums) {
    auto it = kKits.find(sec.drums);
    if (it == kKits.end())
      bad_score(std::string("no drum kit named '") + sec.drums + "'");
    kit = it->second;
  }
  const DrumLine drums[] = {{kit.kick, sec.heavy ? Inst::HeavyKick : Inst::Kick},
                            {kit.snare, Inst::Snare},
                            {kit.clap, Inst::Clap},
                            {kit.hats, Inst::ClosedHat},
                            {kit.open_hats, Inst::OpenHat}};
  for (const DrumLine &d : drums) {
    if (!*d.pattern)
      continue;
    const std::string s = steps_of(lookup(kDrums, d.pattern));
    for (long long k = 0; k < steps; ++k) {
      char c = s[size_t(k) % s.size()];
      if (c != 'x' && c != 'o')
        continue;
      Note n;
      n.inst = d.inst;
      n.time = t0 + double(k) * st;
      n.gain = (c == 'x' ? 1.0f : 0.55f) * (d.inst == Inst::HeavyKick ? kit.kick_level : 1.0f) *
               (d.inst == Inst::Clap ? kit.clap_level : 1.0f) *
               (d.inst == Inst::Snare ? kit.snare_level : 1.0f);
      n.pan = d.inst == Inst::ClosedHat ? 0.3f : d.inst == Inst::OpenHat ? -0.3f : 0.0f;
      n.bright = d.inst == Inst::Snare && sec.light_snare ? 1.0f : 0.0f;
      // Where the grain is doubled, the backbeat steps back: a loud one would whiten the frame.
      if (sec.light_snare && (d.inst == Inst::Snare || d.inst == Inst::Clap))
        n.gain *= 0.3f;
      n.seed = seed_of(d.inst, global0 + k, 0);
      if (d.inst == Inst::HeavyKick && sec.steady_low) {
        n.bright = 1.0f; // the short kick
        // It pushes nothing down: a bass and pad that dip and climb back on every beat make
        // the mist over the open sky pump with it.
        n.ducks = false;
      }
      if (d.inst == Inst::ClosedHat || d.inst == Inst::OpenHat) {
        // A drummer never strikes twice alike: a little fixed-seed variation keeps hats alive.
        Rng rng = rng_seeded(n.seed ^ 0xA5A5u);
        n.gain *= 0.8f + 0.35f * rng_unit(rng);
      }
      out.push_back(n);
    }
  }

  if (sec.pad > 0.0f) {
    // A chord held over several bars is one long note, not a row of new attacks.
    for (long long bar = 0; bar * 16 < steps;) {
      const std::vector<int> &chord = chord_at(bar * 16);
      long long bars = 1;
      while ((bar + bars) * 16 < steps && chord_at((bar + bars) * 16) == chord)
        ++bars;
      double gate = double(std::min(16 * bars, steps - bar * 16)) * st;
      for (size_t v = 0; v < chord.size(); ++v) {
        Note n;
        n.inst = Inst::Pad;
        n.time = t0 + double(bar * 16) * st;
        n.gate = gate;
        n.pitch = float(chord[v] + 12 * sec.pad_octave);
        if (sec.steady_low) {
          const int interval = (chord[v] - chord[0]) % 12;
          n.pitch =
              float(lift_to(int(n.pitch), interval == 0 || interval == 7 ? kSteadyFrameFloor
                                                                         : kSteadyColourFloor));
          n.steady = n.pitch < float(kSteadyColourFloor);
        }
        // The low voices' reverb rings on over the next chord and beats with it: there the bass
        // carries the low band.
        n.gain = n.steady ? 0.5f * sec.pad : sec.pad;
        // Voices alternate sides, so every register is spread rather than low left, high right.
        // Under the heavy sections they start wider, around the mono kick and bass.
        const float inner = sec.heavy ? 0.6f : 0.45f;
        n.pan = (v % 2 ? 1.0f : -1.0f) * (inner + 0.4f * float(v) / float(chord.size()));
        n.bright = sec.bright;
        n.seed = seed_of(Inst::Pad, global0 + bar * 16, int(v));
        out.push_back(n);
      }
      bar += bars;
    }
  }

  if (*sec.bass) {
    const std::string s = steps_of(lookup(kBassLines, sec.bass));
    const bool swell = std::string(sec.bass) == "swell";
    for (long long k = 0; k < steps; ++k) {
      char c = s[size_t(k) % s.size()];
      if (c == '.' || c == '-')
        continue;
      Note n;
      n.inst = swell ? Inst::Swell : sec.heavy ? Inst::HeavyBass : Inst::Bass;
      n.time = t0 + double(k) * st;
      n.gate = held_steps(s, size_t(k) % s.size()) * st - 0.01;
      n.pitch = float(bass_note(chord_at(k), c));
      if (sec.steady_low) {
        const int root = bass_note(chord_at(k), '1');
        n.pitch += float(lift_to(root, kSteadyBassFloor) - root);
        // It carries the low band nearly alone there, and holds its level while it sounds.
        n.gain = 1.1f;
        n.steady = true;
        // Its tail overlaps the next note's attack, so the low band, and the mist on it, does
        // not dip for a frame where the note changes.
        n.gate += 0.012;
      }
      // The swell sits an octave up from D: well clear of the beating low octave.
      if (swell && n.pitch < 41.0f)
        n.pitch += 12.0f;
      n.bright = sec.bright;
      n.seed = seed_of(n.inst, global0 + k, 0);
      out.push_back(n);
    }
  }

  if (*sec.arp) {
    const std::string s = steps_of(lookup(kArps, sec.arp));
    int count = 0;
    for (long long k = 0; k < steps; ++k) {
      char c = s[size_t(k) % s.size()];
      if (c < '0' || c > '9')
        continue;
      std::vector<int> tones = arp_tones(chord_at(k));
      Note n;
      n.inst = Inst::Pluck;
      n.time = t0 + double(k) * st;
      n.gate = held_steps(s, size_t(k) % s.size()) * st;
      n.pitch = float(tones[size_t(c - '0') % tones.size()] + 12 * sec.pad_octave);
      if (sec.steady_low)
        n.pitch = float(lift_to(int(n.pitch), kSteadyArpFloor));
      n.gain = (k % 4 == 0 ? 1.0f : 0.7f) * (sec.light_snare ? 0.65f : 1.0f);
      // Under the doubled grain the pluck is softer and its filter opens less on each note: its
      // bright attacks fall in the band the grain follows, and every sixteenth would lift the
      // frame; the pad carries that band there instead.
      n.bright = sec.light_snare ? 0.4f * sec.bright : sec.bright;
      n.pan = (count++ % 2) ? 0.55f : -0.55f;
      out.push_back(n);
    }
  }

  if (*sec.lead)
    add_line(out, sec, sec.lead, lookup(kLeads, sec.lead), Inst::Lead, 1.0f, 0.1f);
  if (*sec.counter) {
    // The low bell under the first rays stays soft: it sits in the band the rays' mist follows.
    const float gain = std::string(sec.counter) == "rays_low" ? 0.3f : 1.0f;
    add_line(out, sec, sec.counter, lookup(kCounters, sec.counter), Inst::Bell, gain,
             sec.heavy ? -0.65f : -0.35f);
  }

  const float level = float(std::pow(10.0, sec.level_db / 20.0));
  for (size_t i = first_note; i < out.size(); ++i)
    out[i].gain *= level;
}

// The last hit: the whole band strikes D major once, the chord rolled upwards, and rings out
// into the bell's last phrase over a low breath of the chord and the room; nothing is faded.
void add_last_chord(std::vector<Note> &out) {
  const double t = 34.0 * kPatternSeconds;
  const std::vector<int> chord = parse_chord("Dadd9");
  for (size_t v = 0; v < chord.size(); ++v) {
    Note n;
    n.inst = Inst::Pad;
    n.time = t;
    n.gate = 2.0 * kBeatSeconds;
    n.pitch = float(chord[v]);
    n.gain = 0.9f;
    n.pan = (v % 2 ? 1.0f : -1.0f) * 0.6f;
    n.bright = 0.6f;
    n.seed = seed_of(Inst::Pad, 34 * 64, int(v) + 10);
    out.push_back(n);
    for (int oct = 1; oct <= 2; ++oct) {
      Note p;
      p.inst = Inst::Pluck;
      p.time = t + 0.018 * double(v + 4 * (oct - 1));
      p.gate = 1.5;
      p.pitch = float(chord[v] + 12 * oct);
      p.gain = 1.0f;
      p.pan = (v % 2 ? 1.0f : -1.0f) * 0.5f;
      p.bright = 0.7f;
      out.push_back(p);
    }
  }
  // A low breath of the same chord under the whole of the bell's last phrase, its last two
  // notes included, ending on its own release: stopping earlier leaves them in a void.
  for (size_t v = 0; v < chord.size(); ++v) {
    Note n;
    n.inst = Inst::Pad;
    n.time = t + 4.0 * kBeatSeconds;
    n.gate = 18.0 * kBeatSeconds;
    n.pitch = float(chord[v] - (v == 0 ? 12 : 0));
    n.gain = 0.3f;
    n.pan = (v % 2 ? 1.0f : -1.0f) * 0.7f;
    n.bright = 0.25f;
    n.seed = seed_of(Inst::Pad, 34 * 64 + 16, int(v) + 20);
    out.push_back(n);
  }
  Note b;
  b.inst = Inst::Bass;
  b.time = t;
  b.gate = 1.2;
  b.pitch = 38.0f; // D2
  b.bright = 0.5f;
  b.seed = seed_of(Inst::Bass, 34 * 64, 0);
  out.push_back(b);
}

} // namespace

const std::vector<Section> &sections() {
  return kSections;
}
const std::vector<Hit> &hits() {
  return kHits;
}
const std::vector<Build> &builds() {
  return kBuilds;
}
const Channel &channel(Inst inst) {
  return kChannels[int(inst)];
}

double master_gain(double seconds) {
  double p = seconds / kPatternSeconds;
  if (p < 1.0)
    return p * p * (3.0 - 2.0 * p);
  // The tail has died away by itself by then; this only makes sure the last second is silent
  // whatever the reverb leaves.
  if (p < 35.6)
    return 1.0;
  double x = std::min((p - 35.6) / 0.4, 1.0);
  double c = std::cos(x * kPi / 2.0);
  return c * c;
}

int parse_note(const std::string &name) {
  size_t pos = 0;
  if (pitch_class(name, pos) < 0 || pos >= name.size())
    return -1;
  char *end = nullptr;
  long oct = std::strtol(name.c_str() + pos, &end, 10);
  if (*end != '\0' || end == name.c_str() + pos)
    return -1;
  // Counted from the letter, so that Cb4 lies below C4 and B#3 on C4.
  static const int natural[7] = {9, 11, 0, 2, 4, 5, 7};
  int semis = natural[name[0] - 'A'] + (pos == 2 ? (name[1] == '#' ? 1 : -1) : 0);
  return int(12 * (oct + 1)) + semis;
}

std::vector<int> parse_chord(const std::string &name) {
  static const std::map<std::string, std::vector<int>> qualities = {
      {"", {0, 4, 7}},         {"m", {0, 3, 7}},        {"7", {0, 4, 7, 10}},
      {"m7", {0, 3, 7, 10}},   {"maj7", {0, 4, 7, 11}}, {"m9", {0, 3, 7, 10, 14}},
      {"6", {0, 4, 7, 9}},     {"sus2", {0, 2, 7}},     {"sus4", {0, 5, 7}},
      {"add9", {0, 4, 7, 14}}, {"5", {0, 7, 12}},
  };
  size_t pos = 0;
  int pc = pitch_class(name, pos);
  if (pc < 0)
    bad_score("chord '" + name + "'");
  auto it = qualities.find(name.substr(pos));
  if (it == qualities.end())
    bad_score("chord '" + name + "'");
  std::vector<int> out;
  for (int iv : it->second)
    out.push_back(48 + pc + iv);
  return out;
}

std::vector<Note> arrange() {
  std::vector<Note> out;
  for (const Section &s : kSections)
    add_section(out, s);
  for (const Hit &h : kHits) {
    Note n;
    n.inst = Inst::Crash;
    n.time = h.at * kPatternSeconds;
    n.gain = h.gain;
    n.seed = seed_of(Inst::Crash, std::llround(h.at * kStepsPerPattern), 0);
    out.push_back(n);
    if (h.kind == HitKind::Big) {
      n.inst = Inst::Boom;
      out.push_back(n);
    }
  }
  for (const Build &b : kBuilds) {
    Note n;
    n.inst = Inst::Riser;
    n.time = b.riser_start * kPatternSeconds;
    n.gate = (b.end - b.riser_start) * kPatternSeconds;
    n.seed = seed_of(Inst::Riser, std::llround(b.riser_start * kStepsPerPattern), 0);
    out.push_back(n);
    // The roll doubles its speed twice and swells into the hit; where the doubled grain is on
    // screen it stops at sixteenths, lighter, so the frame does not flicker with it.
    long long roll_steps = std::llround((b.end - b.roll_start) * kStepsPerPattern);
    for (long long k = 0; k < roll_steps; ++k) {
      double x = double(k) / double(roll_steps);
      int every = x < 0.5 ? 2 : 1;
      if (k % every)
        continue;
      for (int half = 0; half < (x >= 0.75 && !b.light ? 2 : 1); ++half) {
        Note s;
        s.inst = Inst::Snare;
        s.time = b.roll_start * kPatternSeconds + (double(k) + 0.5 * half) * step_seconds();
        // The roll stays under the hit it leads to, whatever the backbeat's own level.
        s.gain = float(0.15 + 0.4 * x) * (b.light ? 0.5f : 0.72f);
        s.bright = b.light ? 1.0f : 0.0f;
        s.seed = seed_of(Inst::Snare, std::llround(b.roll_start * kStepsPerPattern) + k, half + 1);
        out.push_back(s);
      }
    }
  }
  add_last_chord(out);
  std::stable_sort(out.begin(), out.end(),
                   [](const Note &a, const Note &b) { return a.time < b.time; });
  return out;
}
