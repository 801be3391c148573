// Tests of the music generator's building blocks and of the piece it writes.
#include "instruments.h"
#include "measure.h"
#include "mix.h"
#include "ogg_io.h"
#include "score.h"
#include "synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>

namespace {

Stereo sine(double hz, double amplitude, double seconds) {
  Stereo s = make_stereo(size_t(seconds * kSampleRate));
  for (size_t i = 0; i < s.l.size(); ++i)
    s.l[i] = s.r[i] = float(amplitude * std::sin(2.0 * kPi * hz * double(i) / kSampleRate));
  return s;
}

double rms(const std::vector<float> &x, size_t a, size_t b) {
  double sum = 0.0;
  b = std::min(b, x.size());
  for (size_t i = a; i < b; ++i)
    sum += double(x[i]) * x[i];
  return b > a ? std::sqrt(sum / double(b - a)) : 0.0;
}

// Power of a signal at one frequency (a single DFT bin with a Hann window).
double power_at(const std::vector<float> &x, double hz) {
  double re = 0.0, im = 0.0;
  const size_t n = x.size();
  for (size_t i = 0; i < n; ++i) {
    double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
    double a = 2.0 * kPi * hz * double(i) / kSampleRate;
    re += w * x[i] * std::cos(a);
    im -= w * x[i] * std::sin(a);
  }
  return re * re + im * im;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Building blocks

TEST(Filter, StaysFiniteAndBoundedAtExtremeSettings) {
  struct Case {
    float cutoff, resonance;
    bool sweep;
  };
  const Case cases[] = {{20.0f, 0.98f, false},
                        {19000.0f, 0.98f, false},
                        {30000.0f, 0.5f, false},
                        {1000.0f, 0.0f, false},
                        {200.0f, 0.98f, true}};
  for (const Case &c : cases) {
    Svf f;
    Rng rng = rng_seeded(3);
    float worst = 0.0f;
    for (int i = 0; i < 2 * kSampleRate; ++i) {
      // Full-scale square bursts and noise; a sweeping cutoff changes coefficients every sample.
      float in = ((i / 300) % 2 ? 1.0f : -1.0f) * 0.7f + 0.3f * rng_bipolar(rng);
      float fc = c.sweep ? 200.0f + 18000.0f * float(0.5 + 0.5 * std::sin(i * 0.01)) : c.cutoff;
      SvfOut o = svf_run(f, svf_coef(fc, c.resonance), in);
      ASSERT_TRUE(std::isfinite(o.low) && std::isfinite(o.band) && std::isfinite(o.high))
          << "cutoff " << c.cutoff << " sample " << i;
      worst = std::max({worst, std::fabs(o.low), std::fabs(o.band), std::fabs(o.high)});
    }
    EXPECT_LT(worst, 200.0f) << "cutoff " << c.cutoff << " resonance " << c.resonance;
  }
}

TEST(Filter, LowPassKeepsLowsAndRemovesHighs) {
  const SvfCoef c = svf_coef(1000.0f, 0.0f);
  auto gain = [&](double hz) {
    Svf f;
    Stereo in = sine(hz, 1.0, 1.0);
    std::vector<float> out(in.l.size());
    for (size_t i = 0; i < out.size(); ++i)
      out[i] = svf_run(f, c, in.l[i]).low;
    return rms(out, out.size() / 2, out.size()) / rms(in.l, in.l.size() / 2, in.l.size());
  };
  EXPECT_NEAR(gain(100.0), 1.0, 0.03);
  EXPECT_NEAR(gain(1000.0), 0.5, 0.05); // damping 2 gives -6 dB at the cutoff
  EXPECT_LT(gain(10000.0), 0.015);      // two poles: about -40 dB a decade above
}

TEST(Oscillator, SawAliasesFarLessThanANaiveOneAndPulseIsCentred) {
  const double f0 = 2960.0; // high enough that a naive saw folds many partials back
  const size_t n = 16384;
  std::vector<float> blep(n), naive(n);
  Osc osc;
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    blep[i] = osc_saw(osc, f0);
    naive[i] = float(2.0 * phase - 1.0);
    phase += f0 / kSampleRate;
    phase -= std::floor(phase);
  }
  // Energy at frequencies between the true partials, relative to the fundamental.
  auto alias_db = [&](const std::vector<float> &x) {
    double alias = 0.0;
    for (double hz = 500.0; hz < 20000.0; hz += 37.0) {
      double k = hz / f0;
      if (std::fabs(k - std::round(k)) * f0 > 150.0)
        alias = std::max(alias, power_at(x, hz));
    }
    return 10.0 * std::log10(alias / power_at(x, f0));
  };
  double b = alias_db(blep), v = alias_db(naive);
  EXPECT_LT(b, -30.0);
  EXPECT_LT(b, v - 10.0) << "naive " << v << " dB";
  // A narrow pulse is centred, so it adds no offset to the mix.
  double sum = 0.0;
  for (int i = 0; i < kSampleRate; ++i)
    sum += osc_pulse(osc, 110.0, 0.25f);
  EXPECT_NEAR(sum / kSampleRate, 0.0, 0.005);
}

TEST(Envelope, ReachesZeroAndNeverJumps) {
  const Adsr envs[] = {
      {0.005f, 0.1f, 0.7f, 0.05f}, {0.6f, 1.2f, 0.85f, 1.4f}, {0.002f, 0.45f, 0.0f, 0.08f}};
  const double gates[] = {0.0, 0.001, 0.3, 2.0};
  for (const Adsr &e : envs) {
    for (double gate : gates) {
      const double end = adsr_length(e, gate);
      float prev = 0.0f, jump = 0.0f;
      for (double t = 0.0; t < end + 0.5; t += 1.0 / kSampleRate) {
        float v = adsr_level(e, t, gate);
        jump = std::max(jump, std::fabs(v - prev));
        prev = v;
        if (t >= end) {
          ASSERT_EQ(v, 0.0f) << "attack " << e.attack << " gate " << gate << " t " << t;
        }
      }
      // The steepest legal step is the attack's ramp.
      EXPECT_LE(jump, 1.0f / (std::max(e.attack, 1e-4f) * kSampleRate) + 1e-4f)
          << "attack " << e.attack << " gate " << gate;
    }
  }
}

TEST(Instruments, EveryVoiceSoundsStartsSoftlyAndEnds) {
  for (int k = 0; k < kInstCount; ++k) {
    Note n;
    n.inst = Inst(k);
    n.time = 0.1;
    n.gate = 0.4;
    n.pitch = 50.0f;
    n.bright = 1.0f;
    n.seed = 77;
    const double len = note_length(n);
    ASSERT_GT(len, 0.0);
    ASSERT_LT(len, 10.0) << inst_name(n.inst);
    Stereo out = make_stereo(size_t((n.time + len + 1.0) * kSampleRate));
    play_note(out, n);
    const size_t first = size_t(std::llround(n.time * kSampleRate));
    const size_t end = first + size_t(std::ceil(len * kSampleRate));
    float peak = 0.0f, after = 0.0f;
    for (size_t i = 0; i < out.l.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out.l[i]) && std::isfinite(out.r[i])) << inst_name(n.inst);
      float a = std::max(std::fabs(out.l[i]), std::fabs(out.r[i]));
      float &slot = i < end ? peak : after;
      slot = std::max(slot, a);
      if (i < first) {
        ASSERT_EQ(a, 0.0f) << inst_name(n.inst) << " sounds before its time";
      }
    }
    EXPECT_GT(peak, 0.05f) << inst_name(n.inst);
    EXPECT_LT(peak, 4.0f) << inst_name(n.inst);
    EXPECT_EQ(after, 0.0f) << inst_name(n.inst) << " goes on after its length";
    // First and last samples of the voice are near silence: no click on entry or exit.
    EXPECT_LT(std::fabs(out.l[first]) + std::fabs(out.r[first]), 0.01f) << inst_name(n.inst);
    EXPECT_LT(std::fabs(out.l[end - 1]) + std::fabs(out.r[end - 1]), 0.01f * peak)
        << inst_name(n.inst);
    // A drum (a voice whose length does not follow the key) has died away by itself before its
    // length, so the closing fade never cuts it short. Held voices end on their envelopes.
    const bool drum = note_length(Note{n.inst, 0.0, 9.0}) == note_length(Note{n.inst, 0.0, 10.0});
    if (drum) {
      float tail = 0.0f;
      for (size_t i = end - size_t(0.02 * kSampleRate); i < end - size_t(0.005 * kSampleRate); ++i)
        tail = std::max({tail, std::fabs(out.l[i]), std::fabs(out.r[i])});
      EXPECT_LT(tail, 0.02f * peak) << inst_name(n.inst) << " is cut off while still sounding";
    }
  }
}

TEST(Effects, ReverbDecaysAtItsRate) {
  const float t60 = 2.0f;
  Stereo in = make_stereo(size_t(5.0 * kSampleRate));
  in.l[0] = in.r[0] = 1.0f;
  Stereo out = reverb_process(in, t60, 0.0f);
  for (float v : out.l)
    ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(peak_of(out), 1.0f);
  const size_t a = size_t(0.2 * kSampleRate), w = size_t(0.4 * kSampleRate);
  const size_t b = a + size_t(t60 * kSampleRate);
  double drop = 20.0 * std::log10(rms(out.l, a, a + w) / rms(out.l, b, b + w));
  EXPECT_NEAR(drop, 60.0, 6.0);
}

TEST(Effects, PingPongEchoesAlternateSidesAndFade) {
  Stereo in = make_stereo(size_t(2.0 * kSampleRate));
  in.l[0] = in.r[0] = 1.0f;
  const double delay = 0.25;
  Stereo out = ping_pong_process(in, delay, 0.5f, 20000.0f);
  auto around = [&](const std::vector<float> &ch, int echo) {
    size_t at = size_t(echo * delay * kSampleRate);
    float p = 0.0f;
    for (size_t i = at - 50; i < at + 50; ++i)
      p = std::max(p, std::fabs(ch[i]));
    return p;
  };
  // Left, right, left: each half as loud as the one before, and nothing on the other side.
  EXPECT_GT(around(out.l, 1), 0.5f);
  EXPECT_LT(around(out.r, 1), 1e-6f);
  EXPECT_NEAR(around(out.r, 2) / around(out.l, 1), 0.5f, 0.05f);
  EXPECT_LT(around(out.l, 2), 1e-6f);
  EXPECT_NEAR(around(out.l, 3) / around(out.r, 2), 0.5f, 0.05f);
}

TEST(Effects, LimiterHoldsTheCeilingAndLeavesQuietSoundAlone) {
  Stereo hot = sine(220.0, 3.0, 1.0);
  for (size_t i = 10000; i < 10010; ++i)
    hot.l[i] = 8.0f; // a spike far above the rest
  limit(hot, 0.89f, 0.004, 0.08);
  EXPECT_LE(peak_of(hot), 0.89f);
  EXPECT_GT(rms(hot.l, 20000, 40000), 0.5); // limited, not silenced

  Stereo quiet = sine(220.0, 0.5, 1.0);
  Stereo ref = quiet;
  limit(quiet, 0.89f, 0.004, 0.08);
  for (size_t i = 0; i < quiet.l.size(); ++i)
    ASSERT_FLOAT_EQ(quiet.l[i], ref.l[i]);
}

TEST(Measure, LoudnessOfReferenceTonesAndGating) {
  // A 1 kHz tone in both channels reads its peak level in LUFS.
  EXPECT_NEAR(integrated_loudness(sine(1000.0, 0.1, 5.0)), -20.0, 0.1);
  EXPECT_NEAR(integrated_loudness(sine(1000.0, 0.5, 5.0)), -6.02, 0.1);
  // Silence is gated out absolutely, a much quieter stretch relatively.
  Stereo gated = make_stereo(size_t(10.0 * kSampleRate));
  Stereo tone = sine(1000.0, 0.1, 10.0), soft = sine(1000.0, 0.01, 10.0);
  for (const Stereo *part : {&tone, &soft}) {
    gated.l.insert(gated.l.end(), part->l.begin(), part->l.end());
    gated.r.insert(gated.r.end(), part->r.begin(), part->r.end());
  }
  // The blocks that straddle the joins pull it a little below the tone's -20.
  EXPECT_NEAR(integrated_loudness(gated), -20.1, 0.1);
  EXPECT_LT(integrated_loudness(make_stereo(kSampleRate * 2)), -100.0);
}

TEST(Measure, TruePeakFindsThePeaksBetweenSamples) {
  // A quarter of the rate, 45 degrees off: every sample sits at 0.707 of the wave's peak.
  Stereo s = make_stereo(4096);
  for (size_t i = 0; i < s.l.size(); ++i)
    s.l[i] = s.r[i] = float(0.9 * std::sin(kPi / 2.0 * double(i) + kPi / 4.0));
  EXPECT_NEAR(peak_of(s), 0.636f, 0.001f);
  EXPECT_NEAR(true_peak(s), 0.9, 0.015); // the short kernel's ripple errs upward
  EXPECT_NEAR(true_peak(sine(1000.0, 0.5, 0.1)), 0.5, 0.005);
}

TEST(Measure, BandEnergiesOfSinesAndSilence) {
  const double bin = double(kSampleRate) / 1024.0;
  std::array<float, 4> low = band_energies(sine(5.0 * bin, 1.0, 0.1), 2048);
  std::array<float, 4> mid = band_energies(sine(30.0 * bin, 1.0, 0.1), 2048);
  std::array<float, 4> none = band_energies(make_stereo(4096), 2048);
  // A full-scale sine gives 1 in its bin and half in each neighbour.
  EXPECT_NEAR(low[0], 2.0f, 0.02f);
  EXPECT_NEAR(low[1], 0.0f, 0.01f);
  EXPECT_NEAR(mid[1], 2.0f, 0.02f);
  EXPECT_NEAR(mid[0], 0.0f, 0.01f);
  for (float e : none)
    EXPECT_EQ(e, 0.0f);
}

TEST(Measure, ShortTermLoudnessRangeAndWidth) {
  // Ten seconds of a tone at -20 LUFS, then ten at -30: short-term values read each level
  // once their window lies inside it, and the range spans the ten LU between them.
  Stereo two = sine(1000.0, 0.1, 10.0), soft = sine(1000.0, 0.0316, 10.0);
  two.l.insert(two.l.end(), soft.l.begin(), soft.l.end());
  two.r.insert(two.r.end(), soft.r.begin(), soft.r.end());
  const std::vector<double> st = short_term_loudness(two);
  EXPECT_NEAR(st[50], -20.0, 0.1);  // the window ending at 8 s
  EXPECT_NEAR(st[150], -30.0, 0.1); // ending at 18 s
  EXPECT_NEAR(loudness_range(two), 10.0, 0.3);
  // Identical channels are mono; independent noise on each is wide, its lows made mono below.
  SpanFigures mono = measure_span(two, 0.0, 10.0);
  EXPECT_NEAR(mono.correlation, 1.0, 1e-6);
  EXPECT_LT(mono.side_db, -100.0);
  Stereo noise = make_stereo(size_t(4.0 * kSampleRate));
  Rng a = rng_seeded(1), b = rng_seeded(2);
  for (size_t i = 0; i < noise.l.size(); ++i) {
    noise.l[i] = 0.3f * rng_bipolar(a);
    noise.r[i] = 0.3f * rng_bipolar(b);
  }
  SpanFigures wide = measure_span(noise, 0.0, 4.0);
  EXPECT_LT(std::fabs(wide.correlation), 0.05);
  EXPECT_NEAR(wide.side_db, 0.0, 0.2);
  // White noise: each band's share follows its width in hertz.
  EXPECT_NEAR(wide.balance[4], 10.0 * std::log10((22050.0 - 8000.0) / 22050.0), 0.3);
  EXPECT_NEAR(wide.balance[0], 10.0 * std::log10(150.0 / 22050.0), 0.5);
}

TEST(Measure, SheetIsAPictureOfTheWholePiece) {
  const std::string path = ::testing::TempDir() + "music_sheet_test.png";
  Stereo s = sine(440.0, 0.3, 20.0);
  ASSERT_TRUE(write_sheet(path, s, {{7.5, true}, {10.0, false}}, 7.5));
  FILE *f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char head[24];
  ASSERT_EQ(std::fread(head, 1, sizeof head, f), sizeof head);
  std::fclose(f);
  EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
  const unsigned width =
      unsigned(head[16]) << 24 | unsigned(head[17]) << 16 | unsigned(head[18]) << 8 | head[19];
  EXPECT_EQ(width, 80u); // four columns a second
  EXPECT_FALSE(write_sheet("/nonexistent/dir/sheet.png", s, {}, 7.5));
  std::remove(path.c_str());
}

// ---------------------------------------------------------------------------------------------
// The score

TEST(Score, NotationParses) {
  struct Case {
    const char *name;
    int midi;
  };
  const Case notes[] = {{"A4", 69}, {"D5", 74}, {"Bb4", 70}, {"F#3", 54}, {"Cb4", 59},
                        {"C-1", 0}, {"H2", -1}, {"D", -1},   {"E4x", -1}};
  for (const Case &c : notes)
    EXPECT_EQ(parse_note(c.name), c.midi) << c.name;
  EXPECT_EQ(parse_chord("Dm7"), (std::vector<int>{50, 53, 57, 60}));
  EXPECT_EQ(parse_chord("Bbmaj7"), (std::vector<int>{58, 62, 65, 69}));
  EXPECT_EQ(parse_chord("Asus4"), (std::vector<int>{57, 62, 64}));
}

TEST(Score, SectionsTileThePieceAndNotesFitInIt) {
  const std::vector<Section> &secs = sections();
  ASSERT_FALSE(secs.empty());
  EXPECT_EQ(secs.front().start, 0.0);
  for (size_t i = 1; i < secs.size(); ++i)
    EXPECT_EQ(secs[i].start, secs[i - 1].end) << secs[i].name;
  EXPECT_NEAR(secs.back().end * kPatternSeconds, kPieceSeconds, 1e-9);
  const std::vector<Note> notes = arrange();
  ASSERT_GT(notes.size(), 1000u);
  for (size_t i = 0; i < notes.size(); ++i) {
    ASSERT_GE(notes[i].time, 0.0);
    ASSERT_LT(notes[i].time, kPieceSeconds);
    if (i) {
      ASSERT_LE(notes[i - 1].time, notes[i].time);
    }
  }
}

TEST(Score, TheLowEndStaysClearOfTheFlaresAndTheWindow) {
  // The flight's flare is the cube of the bass band: no kick may ring into the halves in which
  // the figure assembles (nor in the beat before, where its tail would), and no
  // tone below D2 (73 Hz), which would beat inside the 1024-sample analysis window.
  for (const Note &n : arrange()) {
    const double p = n.time / kPatternSeconds;
    const bool kick = n.inst == Inst::Kick || n.inst == Inst::HeavyKick;
    if (kick) {
      EXPECT_FALSE((p > 1.9 && p < 2.5) || (p > 2.9 && p < 3.5)) << "kick at pattern " << p;
    }
    const bool tonal_low = n.inst == Inst::Bass || n.inst == Inst::HeavyBass ||
                           n.inst == Inst::Swell || n.inst == Inst::Pad;
    if (tonal_low) {
      EXPECT_GE(n.pitch, 38.0f) << inst_name(n.inst) << " at pattern " << p;
    }
  }
}

TEST(Score, RendersToTheSameSamplesEveryTime) {
  // Ten seconds of the full groove, every instrument busy, rendered on two threads twice.
  std::vector<Note> notes;
  for (const Note &n : arrange())
    if (n.time >= 140.0 && n.time < 150.0) {
      notes.push_back(n);
      notes.back().time -= 140.0;
    }
  const size_t frames = size_t(10.0 * kSampleRate);
  Stereo a = mix_notes(notes, frames, 2), b = mix_notes(notes, frames, 2);
  EXPECT_GT(peak_of(a), 0.1f);
  EXPECT_TRUE(a.l == b.l && a.r == b.r);
}

// ---------------------------------------------------------------------------------------------
// The written piece

class Piece : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    loaded = ogg_read(VELK_MUSIC_FILE, audio, info);
    if (loaded) {
      low = band_envelope(audio, 0.0f, 250.0f, kHop);
      high = band_envelope(audio, 5000.0f, 0.0f, kHop);
    }
  }
  void SetUp() override { ASSERT_TRUE(loaded) << "cannot decode " << VELK_MUSIC_FILE; }

  static constexpr size_t kHop = 88; // 2 ms

  // Start of the loudest event within +-0.1 s of t: the first moment the envelope passes half
  // of its maximum there (whatever plays before it must stay below that half).
  static double loudest_onset(const std::vector<float> &env, double t) {
    const size_t a = size_t((t - 0.1) * kSampleRate / kHop);
    const size_t b = std::min(size_t((t + 0.1) * kSampleRate / kHop), env.size());
    const float top = *std::max_element(env.begin() + long(a), env.begin() + long(b));
    size_t j = a;
    while (env[j] < 0.5f * top)
      ++j;
    return double(j * kHop) / kSampleRate;
  }

  static double mean_of(const std::vector<float> &env, double from, double to) {
    size_t a = size_t(from * kSampleRate / kHop), b = size_t(to * kSampleRate / kHop);
    return std::accumulate(env.begin() + long(a), env.begin() + long(b), 0.0) / double(b - a);
  }

  static inline Stereo audio;
  static inline OggInfo info;
  static inline bool loaded = false;
  static inline std::vector<float> low, high; // band energies every 2 ms
};

TEST_F(Piece, IsStereoVorbisAt44100OfTheRightLength) {
  EXPECT_EQ(info.rate, 44100);
  EXPECT_EQ(info.channels, 2);
  double seconds = double(audio.l.size()) / kSampleRate;
  EXPECT_EQ(info.frames, (long long)audio.l.size());
  EXPECT_GE(seconds, 270.0);
  EXPECT_LE(seconds, 275.0);
}

TEST_F(Piece, PeakLoudnessAndOffsetAreInRange) {
  EXPECT_LE(to_db(true_peak(audio)), -1.0);
  // An offset would waste headroom and click wherever the show seeks.
  for (const std::vector<float> *ch : {&audio.l, &audio.r})
    EXPECT_LT(std::fabs(std::accumulate(ch->begin(), ch->end(), 0.0) / double(ch->size())), 1e-3);
  double lufs = integrated_loudness(audio);
  EXPECT_GE(lufs, -17.0);
  EXPECT_LE(lufs, -11.0);
}

TEST_F(Piece, StartsFromSilenceAndHasFadedByTheEndOfTheShow) {
  double body = rms(audio.l, size_t(100.0 * kSampleRate), size_t(200.0 * kSampleRate));
  EXPECT_LT(rms(audio.l, 0, kSampleRate / 10), body * 0.001);
  EXPECT_LT(rms(audio.l, size_t(269.5 * kSampleRate), size_t(270.0 * kSampleRate)), body * 0.01);
}

TEST_F(Piece, KicksKeep128BeatsPerMinute) {
  // Through the long groove from the dunes to the cross (71.25 s to 161.25 s): the rises of the
  // low band, and the beat length and phase whose comb of instants collects most of them.
  const double t0 = 71.25, t1 = 161.25;
  std::vector<float> rise(low.size(), 0.0f);
  for (size_t i = 8; i < low.size(); ++i) {
    auto level = [&](size_t j) { return std::log10(1e-9 + low[j] + low[j - 1] + low[j - 2]); };
    rise[i] = float(std::max(0.0, level(i) - level(i - 3)));
  }
  auto at = [&](double t) { return rise[size_t(t * kSampleRate / kHop)]; };
  double best_bpm = 0.0, best_phase = 0.0, best = -1.0;
  for (double bpm = 100.0; bpm <= 160.0; bpm += 0.05) {
    const double period = 60.0 / bpm;
    for (double phase = 0.0; phase < period; phase += 0.002) {
      double sum = 0.0;
      for (double t = t0 + phase; t < t1; t += period)
        sum += at(t);
      if (sum > best) {
        best = sum;
        best_bpm = bpm;
        best_phase = phase;
      }
    }
  }
  EXPECT_NEAR(best_bpm, 128.0, 0.1);
  // The kicks fall on the beats the picture counts from 0 (allowing the envelope's own lag).
  const double period = 60.0 / best_bpm;
  double off = std::fmod(best_phase + period / 2, period) - period / 2;
  EXPECT_GT(off, -0.005);
  EXPECT_LT(off, 0.015);
}

TEST_F(Piece, AccentsLandOnTheFlashes) {
  // Pattern times of the picture's white flashes and transition bursts, and the fish inserts.
  const double flashes[] = {4,    5,    6,    9.5, 11.5, 13.5, 15.5, 17.5, 18.5,
                            19.5, 20.5, 21.5, 24,  26,   27,   28,   30,   31};
  for (double p : flashes) {
    const double t = p * 7.5;
    // The loudest high-band event around the flash starts on it.
    EXPECT_LT(std::fabs(loudest_onset(high, t) - t), 0.020) << "pattern " << p;
    // The accent stands out: the high band rings far louder than half a pattern before.
    EXPECT_GT(mean_of(high, t + 0.1, t + 0.6), 4.0 * mean_of(high, t - 3.65, t - 3.15))
        << "pattern " << p;
  }
}

TEST_F(Piece, LowBandCarriesTheHeavySections) {
  auto mean_low = [&](double p0, double p1) {
    double sum = 0.0, count = 0.0;
    for (size_t f = size_t(p0 * 7.5 * kSampleRate) + 1024; f < size_t(p1 * 7.5 * kSampleRate);
         f += 1024) {
      sum += band_energies(audio, f)[0];
      count += 1.0;
    }
    return sum / count;
  };
  const double rays = std::min(mean_low(26, 28), mean_low(30, 32));
  // The kick comes in under the figure's moving bars (the bars between its assembling halves).
  EXPECT_GT(std::min(mean_low(2.5, 3), mean_low(3.5, 4)), mean_low(1, 1.75));
  EXPECT_GT(rays, 1.3 * mean_low(28, 30));
}

TEST_F(Piece, UnderTheRaysTheLowBandHoldsStillFromFrameToFrame) {
  // The rays' mist follows the low band every frame. Partials that beat inside the analysis
  // window make it step up, down and up again 1/60 s apart, a strobe over the open sky; the
  // beat's own rise and fall is slower. (The music before the rays were voiced for this had 93
  // such runs of a fifth of the level.)
  int strobes = 0, runs = 0;
  for (double p0 : {26.0, 30.0}) {
    std::vector<float> e;
    for (long k = long(p0 * 450) + 6; k < long((p0 + 2) * 450) - 6; ++k)
      e.push_back(band_energies(audio, size_t(std::llround(k / 60.0 * kSampleRate)))[0]);
    for (size_t i = 3; i < e.size(); ++i, ++runs) {
      const float s1 = e[i - 2] - e[i - 3], s2 = e[i - 1] - e[i - 2], s3 = e[i] - e[i - 1];
      const float level = 0.25f * (e[i - 3] + e[i - 2] + e[i - 1] + e[i]);
      const bool turns = (s1 > 0) != (s2 > 0) && (s2 > 0) != (s3 > 0);
      strobes += turns && std::min({std::fabs(s1), std::fabs(s2), std::fabs(s3)}) > 0.2f * level;
    }
  }
  EXPECT_GT(runs, 1700);
  EXPECT_LE(strobes, 5);
}

TEST_F(Piece, UnderTheRaysTheLowBandKeepsItsLevelWhereTheBassChangesNote) {
  // The held bass changes note every half bar, often on the camera's jump: a gap between the
  // notes dips the low band, and with it the mist over the open sky, for a frame or two.
  float deepest = 1.0f;
  for (auto [p0, p1] : {std::pair{26.0, 28.0}, std::pair{30.0, 31.75}}) {
    std::vector<float> e;
    for (long k = long(p0 * 450) + 6; k < long(p1 * 450); ++k)
      e.push_back(band_energies(audio, size_t(std::llround(k / 60.0 * kSampleRate)))[0]);
    for (size_t i = 2; i + 2 < e.size(); ++i)
      deepest = std::min(deepest, e[i] / std::min(e[i - 2], e[i + 2]));
  }
  // With a 10 ms gap the deepest was 0.44 of the frames around it; overlapped, about 0.66.
  EXPECT_GT(deepest, 0.55f);
}

TEST_F(Piece, UnderTheRaysTheLowBandDoesNotPumpWithTheBeat) {
  // The mist's steps 1/8 s apart are what the eye reads as flicker over the open sky: a kick
  // that ducks the bass makes the low band climb, fall and climb again within four such steps.
  // Bar-long swells and the bass's note changes are slower and may move it as far as they like.
  int pumps = 0, runs = 0;
  // Both visits of the rays, up to the bar that lifts into the climax.
  for (auto [p0, p1] : {std::pair{26.0, 28.0}, std::pair{30.0, 31.75}}) {
    std::vector<float> e;
    for (long k = long(p0 * 450) + 6; k < long(p1 * 450); ++k)
      e.push_back(band_energies(audio, size_t(std::llround(k / 60.0 * kSampleRate)))[0]);
    for (size_t i = 24; i < e.size(); ++i, ++runs) {
      const float s1 = e[i - 16] - e[i - 24], s2 = e[i - 8] - e[i - 16], s3 = e[i] - e[i - 8];
      const float level = 0.25f * (e[i - 24] + e[i - 16] + e[i - 8] + e[i]);
      const bool turns = (s1 > 0) != (s2 > 0) && (s2 > 0) != (s3 > 0);
      pumps += turns && std::min({std::fabs(s1), std::fabs(s2), std::fabs(s3)}) > 0.1f * level;
    }
  }
  EXPECT_GT(runs, 1600);
  EXPECT_LE(pumps, runs / 100) << pumps << " of " << runs;
}

TEST_F(Piece, HasAnArcAWideTopAndAMonoBottom) {
  auto figures = [&](double p0, double p1) {
    return measure_span(audio, p0 * kPatternSeconds, p1 * kPatternSeconds);
  };
  auto loud = [&](double p0, double p1) { return figures(p0, p1).short_term_median; };
  // Breakdowns well under the grooves around them; the climax the loudest stretch of all.
  EXPECT_LT(loud(6.5, 9.5), std::min(loud(4, 6.5), loud(9.5, 11.5)) - 3.0);
  EXPECT_LT(loud(21.5, 24), std::min(loud(17.5, 21.5), loud(24, 26)) - 3.0);
  EXPECT_LT(loud(28, 30), std::min(loud(26, 28), loud(30, 32)) - 3.0);
  const double climax = loud(32, 34);
  for (const Section &sec : sections())
    if (sec.start < 32.0) {
      EXPECT_GT(climax, loud(sec.start, sec.end) + 0.5) << sec.name << " at " << sec.start;
    }
  // The heavy sections are wide above and mono below.
  for (double p : {26.0, 30.0, 32.0}) {
    SpanFigures f = figures(p, p + 2);
    EXPECT_LT(f.correlation, 0.9) << "pattern " << p;
    EXPECT_GT(f.low_correlation, 0.98) << "pattern " << p;
  }
}
