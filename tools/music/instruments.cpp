// The instruments of the piece: drum kit, bass, pad, pluck, lead and effects, one note at a time.
#include "instruments.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Envelopes of the keyboard voices; note_length reads the same ones, so no voice is cut short.
constexpr Adsr kBassEnv{0.003f, 0.35f, 0.75f, 0.04f};
constexpr Adsr kSteadyBassEnv{0.02f, 0.35f, 1.0f, 0.04f};
constexpr Adsr kPadEnv{0.6f, 1.2f, 0.85f, 1.4f};
// A low pad voice that must not overlap the next chord: tones 25-60 Hz apart beat inside the
// picture's analysis window, and seen 60 times a second that beat pumps a few times a second.
constexpr Adsr kSteadyPadEnv{0.6f, 1.2f, 0.85f, 0.2f};
constexpr Adsr kPluckEnv{0.002f, 0.45f, 0.0f, 0.08f};
constexpr Adsr kLeadEnv{0.02f, 0.5f, 0.7f, 0.3f};
constexpr Adsr kBellEnv{0.012f, 1.6f, 0.0f, 0.6f};

// Renders one voice: sample(t) gives (left, right) before panning; a short ramp at both ends
// keeps every voice free of clicks even when its own envelope is abrupt.
template <class F> void render(Stereo &out, const Note &n, double start_ramp_s, F &&sample) {
  // A note may start before the buffer does: the frame number is then negative, and the loop below
  // skips those frames one by one instead of jumping ahead.
  const long long first = std::llround(n.time * kSampleRate);
  const long long frames = (long long)std::ceil(note_length(n) * kSampleRate);
  // At least one frame, so that the division below holds even for a ramp of zero seconds.
  const double ramp_in = std::max(1.0, start_ramp_s * kSampleRate);
  const double ramp_out = 0.004 * kSampleRate;
  float gl, gr;
  pan_gains(n.pan, gl, gr);
  // Unity in the middle: a centred voice keeps its level on both sides.
  gl *= float(std::sqrt(2.0)) * n.gain;
  gr *= float(std::sqrt(2.0)) * n.gain;
  for (long long i = 0; i < frames; ++i) {
    // The voice is sampled before the range checks, because its oscillators, filters and noise
    // advance by one frame per call. A note that begins ahead of the buffer thus enters it in the
    // state it would have reached by then.
    auto [l, r] = sample(double(i) / kSampleRate);
    long long at = first + i;
    if (at < 0)
      continue;
    // Positions only grow from here, so nothing later in the note can land in the buffer.
    if (at >= (long long)out.l.size())
      break;
    // The lowest of the three wins: full level, the rise from the start and the fall to the end.
    // The first and last frames get weight 0, and a frame 2 ms before the last gets 0.5 of the 4
    // ms fall.
    double w = std::min({1.0, double(i) / ramp_in, double(frames - 1 - i) / ramp_out});
    // Voices add to what is already there, so chords and overlapping tails sum; the caller clears
    // the buffer when it wants a fresh one.
    out.l[size_t(at)] += float(w) * gl * l;
    out.r[size_t(at)] += float(w) * gr * r;
  }
}

// Six detuned square waves: the metallic core of hats and cymbals.
struct Metal {
  Osc osc[6];
};

// The ratios are not whole numbers, so the partials clang instead of fusing into one pitch: a base
// of 540 Hz spreads them from 540 to about 1438 Hz. The phases live in m, which must therefore
// last for the whole voice.
float metal(Metal &m, double base) {
  static const double ratios[6] = {1.0, 1.4471, 1.6170, 1.9265, 2.5028, 2.6637};
  float s = 0.0f;
  for (int i = 0; i < 6; ++i)
    s += osc_pulse(m.osc[i], base * ratios[i], 0.5f);
  return s / 6.0f;
}

std::pair<float, float> mono(float v) {
  return {v, v};
}

void play_kick(Stereo &out, const Note &n, bool heavy) {
  Osc body;
  Rng rng = rng_seeded(n.seed);
  Svf click_f;
  SvfCoef click_c = svf_coef(3500.0f, 0.2f);
  // The heavy kick is driven less than it could be: more would spray harmonics into the band the
  // doubled grain follows.
  const float drive = heavy ? 1.9f : 1.6f;
  const bool tight = heavy && n.bright >= 0.5f;
  const float norm = 1.0f / std::tanh(drive);
  // Two poles under the body keep the sub from swallowing the mix's power below 70 Hz.
  Svf low_cut;
  const SvfCoef low_cut_c = svf_coef(60.0f, 0.29f);
  render(out, n, 0.0004, [&](double t) {
    // The body settles on the key's D (73 Hz), where it reads as pitch rather than pressure; the
    // heavy one a little lower and shorter, so it thumps without a long sub tail.
    // The short one (bright 1, under the rays) falls within a hundredth of a second and dies within
    // a tenth: a slower fall, or a long 70 Hz tail, beats with the bass's partials inside the
    // picture's analysis window.
    double f = heavy ? 70.0 + 130.0 * std::exp(-t / (tight ? 0.008 : 0.040))
                     : 73.0 + 110.0 * std::exp(-t / 0.030);
    double hold = heavy ? (tight ? 0.03 : 0.06) : 0.05;
    double amp = t < hold ? 1.0 : std::exp(-(t - hold) / (heavy ? (tight ? 0.07 : 0.18) : 0.16));
    float b = std::tanh(drive * float(amp) * osc_sine(body, f)) * norm;
    float click = svf_run(click_f, click_c, rng_bipolar(rng)).high * float(std::exp(-t / 0.0025));
    return mono(svf_run(low_cut, low_cut_c, 0.85f * b + 0.5f * click).high);
  });
}

void play_snare(Stereo &out, const Note &n) {
  Osc tone, tone2;
  Rng rng = rng_seeded(n.seed);
  Svf bp, hp, soft, cut1, cut2;
  // bright 0 is the groove's snare, its crack in the body of the band (1.5 kHz); bright 1 is the
  // heavy sections' lighter one, whose crack sits above the band the doubled grain follows
  // (4.8 kHz, narrower): there each backbeat would otherwise lift the whole frame at once.
  const float b = std::clamp(n.bright, 0.0f, 1.0f);
  SvfCoef bp_c = svf_coef(1500.0f + 3300.0f * b, 0.35f + 0.4f * b), hp_c = svf_coef(4500.0f, 0.1f);
  SvfCoef soft_c = svf_coef(3000.0f + 5000.0f * b, 0.0f), cut_c = svf_coef(3400.0f, 0.1f);
  // The light one has almost no body: under the rays its 185 Hz thump would flash the mist,
  // which follows the bass band, on every backbeat.
  const float body_level = 0.6f - 0.5f * b, decay = 0.12f - 0.04f * b;
  render(out, n, 0.0005, [&](double t) {
    double f = 185.0 + 90.0 * std::exp(-t / 0.012);
    float body =
        (0.7f * osc_sine(tone, f) + 0.3f * osc_sine(tone2, f * 1.62)) * float(std::exp(-t / 0.055));
    float x = rng_bipolar(rng);
    float noise = (1.3f * svf_run(soft, soft_c, svf_run(bp, bp_c, x).band).low +
                   (0.3f + 0.3f * b) * svf_run(hp, hp_c, x).high) *
                  float(std::exp(-t / decay));
    // Four poles under the light one's crack keep its skirt out of that band too.
    const float cut = svf_run(cut2, cut_c, svf_run(cut1, cut_c, noise).high).high;
    return mono(body_level * body + (1.0f - b) * noise + b * cut);
  });
}

void play_clap(Stereo &out, const Note &n) {
  // Separate noise for each side under one common envelope: the slaps land together but sound
  // wide.
  Rng rng_l = rng_seeded(n.seed), rng_r = rng_seeded(n.seed + 7);
  Svf fl, fr, sl, sr;
  SvfCoef c = svf_coef(1250.0f, 0.45f), soft = svf_coef(3200.0f, 0.0f);
  render(out, n, 0.0005, [&](double t) {
    // Three quick slaps and a diffuse tail, as several hands never land together.
    double env = 0.0;
    // Each slap has faded to about 0.09 when the next begins 11 or 12 ms later, so they stay
    // audible as separate hits. The tail enters at 34 ms, by the same spacing.
    for (double at : {0.0, 0.011, 0.023})
      if (t >= at)
        env += std::exp(-(t - at) / 0.0045);
    if (t >= 0.034)
      env += 0.9 * std::exp(-(t - 0.034) / 0.16);
    float e = float(std::min(env, 1.2));
    float l = svf_run(sl, soft, svf_run(fl, c, rng_bipolar(rng_l)).band).low;
    float r = svf_run(sr, soft, svf_run(fr, c, rng_bipolar(rng_r)).band).low;
    return std::pair<float, float>{1.6f * e * l, 1.6f * e * r};
  });
}

void play_hat(Stereo &out, const Note &n, bool open) {
  Metal m;
  Rng rng = rng_seeded(n.seed);
  Svf hp1, hp2, nf;
  SvfCoef hp_c = svf_coef(7200.0f, 0.25f), n_c = svf_coef(9000.0f, 0.1f);
  // The decay is all that separates the two hats. It is tied to note_length: 0.18 s is over six
  // time constants of the closed hat, 0.9 s over five of the open one. A longer decay needs a
  // longer note there, or the closing ramp will be heard.
  const double tau = open ? 0.16 : 0.028;
  render(out, n, 0.0003, [&](double t) {
    float x = 0.7f * metal(m, 540.0) + 0.5f * svf_run(nf, n_c, rng_bipolar(rng)).high;
    // Two passes in series double the steepness of the cut. They share coefficients, but each
    // needs its own filter state.
    float y = svf_run(hp2, hp_c, svf_run(hp1, hp_c, x).high).high;
    return mono(1.4f * y * float(std::exp(-t / tau)));
  });
}

void play_crash(Stereo &out, const Note &n) {
  Metal ml, mr;
  Rng rl = rng_seeded(n.seed), rr = rng_seeded(n.seed ^ 0x5A5A5A5Au);
  Svf hl, hr, bl, br;
  SvfCoef hp_c = svf_coef(3200.0f, 0.15f), bp_c = svf_coef(6500.0f, 0.3f);
  render(out, n, 0.0004, [&](double t) {
    // A burst of 60 ms on top of a tail of 0.9 s: the level starts at 1.35, and after 0.3 s almost
    // only the tail is left.
    float env = float(0.75 * std::exp(-t / 0.9) + 0.6 * std::exp(-t / 0.06));
    // The sides differ in both noise seed and metal base, 410 against 437 Hz, which gives the
    // crash its width.
    float xl = 0.6f * metal(ml, 410.0) + rng_bipolar(rl);
    float xr = 0.6f * metal(mr, 437.0) + rng_bipolar(rr);
    float l = svf_run(hl, hp_c, xl).high + 0.6f * svf_run(bl, bp_c, xl).band;
    float r = svf_run(hr, hp_c, xr).high + 0.6f * svf_run(br, bp_c, xr).band;
    return std::pair<float, float>{env * l, env * r};
  });
}

void play_boom(Stereo &out, const Note &n) {
  Osc body;
  Rng rng = rng_seeded(n.seed);
  Svf lp;
  SvfCoef lp_c = svf_coef(180.0f, 0.2f);
  Svf low_cut;
  const SvfCoef low_cut_c = svf_coef(60.0f, 0.29f);
  render(out, n, 0.001, [&](double t) {
    // Settles on D (73 Hz), a low drum rather than a sub that would beat in the analysis window.
    double f = 73.0 + 80.0 * std::exp(-t / 0.12);
    float b = std::tanh(2.0f * osc_sine(body, f)) * float(std::exp(-t / 0.8));
    float rumble = svf_run(lp, lp_c, rng_bipolar(rng)).low * float(std::exp(-t / 0.35));
    return mono(svf_run(low_cut, low_cut_c, 0.8f * b + 0.8f * rumble).high);
  });
}

void play_bass(Stereo &out, const Note &n, bool heavy) {
  Osc a, b, sub;
  Rng rng = rng_seeded(n.seed);
  a.phase = rng_unit(rng);
  b.phase = rng_unit(rng);
  Svf f1;
  const double hz = midi_to_hz(n.pitch);
  const Adsr &env = n.steady ? kSteadyBassEnv : kBassEnv;
  const float res = heavy ? 0.35f : 0.45f;
  // A sine at the fundamental rounds the bottom; a sub octave under it would fall below 70 Hz,
  // where it beats inside the picture's short analysis window and the flares flicker.
  const float sub_level = 0.45f;
  SvfCoef c;
  long long i = 0;
  render(out, n, 0.002, [&](double t) {
    if (i++ % 16 == 0) {
      // The heavy bass stays open enough to fill the low band with harmonics, not just a sub.
      // The heavy bass's sweep stays under the snare band, so the grain follows the snare, not it.
      double sweep = n.steady ? 0.0 : (heavy ? 700.0 : 1700.0) * n.bright * std::exp(-t / 0.09);
      c = svf_coef(float((heavy ? 420.0 : 240.0) + sweep), res);
    }
    const double apart = n.steady ? 0.0 : 0.003;
    float x = 0.5f * (osc_saw(a, hz * (1 + apart)) + osc_saw(b, hz * (1 - apart)));
    float y = svf_run(f1, c, x).low + sub_level * osc_sine(sub, hz);
    return mono(std::tanh((heavy ? 1.6f : 1.4f) * y) * adsr_level(env, t, n.gate));
  });
}

void play_pad(Stereo &out, const Note &n) {
  Osc o[3];
  Rng rng = rng_seeded(n.seed);
  for (Osc &x : o)
    x.phase = rng_unit(rng);
  Svf fl, fr;
  SvfCoef c;
  const double hz = midi_to_hz(n.pitch);
  const double cents = std::pow(2.0, (n.steady ? 0.0 : 9.0) / 1200.0);
  const Adsr &env = n.steady ? kSteadyPadEnv : kPadEnv;
  long long i = 0;
  render(out, n, 0.01, [&](double t) {
    if (i++ % 32 == 0) {
      // Two slow sweeps on the absolute clock, so consecutive chords share the same movement.
      double at = n.time + t;
      double lfo =
          0.5 + 0.3 * std::sin(2.0 * kPi * at / 15.0) + 0.2 * std::sin(2.0 * kPi * at / 6.1);
      c = svf_coef(float(400.0 + 4200.0 * n.bright * lfo), 0.3f);
    }
    float s0 = osc_saw(o[0], hz / cents), s1 = osc_saw(o[1], hz), s2 = osc_saw(o[2], hz * cents);
    float e = adsr_level(env, t, n.gate);
    float l = svf_run(fl, c, 0.7f * s0 + 0.4f * s1).low;
    float r = svf_run(fr, c, 0.7f * s2 + 0.4f * s1).low;
    return std::pair<float, float>{e * l, e * r};
  });
}

void play_pluck(Stereo &out, const Note &n) {
  Osc p, s;
  Svf f;
  const double hz = midi_to_hz(n.pitch);
  const Adsr &env = kPluckEnv;
  SvfCoef c;
  long long i = 0;
  render(out, n, 0.002, [&](double t) {
    // Refreshed twice as often as in the bass, because this cutoff falls with a time constant of
    // only 60 ms and coarser steps would be easier to hear.
    if (i++ % 8 == 0)
      c = svf_coef(float(350.0 + 6500.0 * n.bright * std::exp(-t / 0.06)), 0.35f);
    float x = 0.6f * osc_pulse(p, hz, 0.3f) + 0.4f * osc_saw(s, hz * 1.004);
    return mono(svf_run(f, c, x).low * adsr_level(env, t, n.gate));
  });
}

void play_lead(Stereo &out, const Note &n) {
  Osc a, b, c2, c3;
  Svf fl, fr;
  const double hz = midi_to_hz(n.pitch);
  const Adsr &env = kLeadEnv;
  // The brightest sections (the climax) open the filter further, for presence near 3 kHz.
  const double open = 900.0 + 2400.0 * n.bright + 8000.0 * std::max(0.0, double(n.bright) - 0.75);
  SvfCoef c;
  long long i = 0;
  render(out, n, 0.005, [&](double t) {
    if (i++ % 16 == 0)
      c = svf_coef(float(open + 1500.0 * std::exp(-t / 0.15)), 0.25f);
    // Vibrato eases in, as a player's would.
    double vib = 1.0 + 0.004 * std::sin(2.0 * kPi * 5.3 * t) * std::min(1.0, t / 0.4);
    // Each side has its own saw and its own octave below, detuned against the other side's, so
    // their beating widens the voice instead of sitting in the middle.
    float xl = 0.45f * osc_saw(a, hz * vib * 1.0035) + 0.3f * osc_pulse(c2, hz * vib * 0.501, 0.5f);
    float xr = 0.45f * osc_saw(b, hz * vib / 1.0035) + 0.3f * osc_pulse(c3, hz * vib * 0.499, 0.5f);
    float e = adsr_level(env, t, n.gate);
    return std::pair<float, float>{e * svf_run(fl, c, xl).low, e * svf_run(fr, c, xr).low};
  });
}

void play_riser(Stereo &out, const Note &n) {
  Rng rl = rng_seeded(n.seed), rr = rng_seeded(n.seed + 99);
  Osc o;
  Svf fl, fr, fs;
  SvfCoef c, cs;
  // The same floor as in note_length, so the sweep reaches its top just as the sound ends, and a
  // gate of zero cannot divide by zero.
  const double len = std::max(n.gate, 0.1);
  long long i = 0;
  render(out, n, 0.01, [&](double t) {
    double x = std::min(t / len, 1.0);
    if (i++ % 16 == 0) {
      // Exponential sweeps rise by equal musical steps: the noise band goes from 250 to 7000 Hz
      // and passes about 1323 Hz halfway. The saw below climbs three octaves, 110 to 880 Hz.
      c = svf_coef(float(250.0 * std::pow(28.0, x)), 0.6f);
      cs = svf_coef(float(400.0 * std::pow(10.0, x)), 0.4f);
    }
    float saw = svf_run(fs, cs, osc_saw(o, 110.0 * std::pow(8.0, x))).low;
    float a = float(x * x);
    return std::pair<float, float>{a * (svf_run(fl, c, rng_bipolar(rl)).band + 0.25f * saw),
                                   a * (svf_run(fr, c, rng_bipolar(rr)).band + 0.25f * saw)};
  });
}

// A pure sine, no harmonics and nothing below its note: the band energy it gives the picture
// rises and falls with its envelope alone, smooth from frame to frame.
void play_swell(Stereo &out, const Note &n) {
  Osc o;
  const double hz = midi_to_hz(n.pitch);
  const double len = std::max(n.gate, 0.2);
  render(out, n, 0.01, [&](double t) {
    // In over the first 35 %, a long crest, out over the last 30 %: one breath per note.
    double x = t / len, a;
    if (x < 0.35)
      a = 0.5 - 0.5 * std::cos(kPi * x / 0.35);
    else if (x < 0.7)
      a = 1.0;
    else
      a = 0.5 + 0.5 * std::cos(kPi * std::min((x - 0.7) / 0.3, 1.0));
    return mono(float(a) * osc_sine(o, hz));
  });
}

void play_bell(Stereo &out, const Note &n) {
  Osc mod;
  const double hz = midi_to_hz(n.pitch);
  const Adsr &env = kBellEnv;
  render(out, n, 0.012, [&](double t) {
    // Phase modulation whose depth dies faster than the note: a soft strike that settles into
    // a near sine, with a faint octave above it.
    double depth = 1.1 * std::exp(-t / 0.3) + 0.12;
    double m = depth * osc_sine(mod, hz * 2.0);
    double ph = 2.0 * kPi * hz * t;
    float v = float(0.85 * std::sin(ph + m) + 0.15 * std::sin(2.0 * ph));
    return mono(v * adsr_level(env, t, n.gate));
  });
}

} // namespace

double note_length(const Note &n) {
  switch (n.inst) {
  // The drums' own decays have fallen below 1 % of their peak by these lengths.
  case Inst::Kick:
    return 0.85;
  case Inst::HeavyKick:
    return 1.45;
  case Inst::Snare:
    return 0.55;
  case Inst::Clap:
    return 0.85;
  case Inst::ClosedHat:
    return 0.18;
  case Inst::OpenHat:
    return 0.9;
  case Inst::Crash:
    return 4.5;
  case Inst::Boom:
    return 4.0;
  case Inst::Bass:
  case Inst::HeavyBass:
    return adsr_length(n.steady ? kSteadyBassEnv : kBassEnv, n.gate);
  case Inst::Pad:
    return adsr_length(n.steady ? kSteadyPadEnv : kPadEnv, n.gate);
  case Inst::Pluck:
    return adsr_length(kPluckEnv, n.gate);
  case Inst::Lead:
    return adsr_length(kLeadEnv, n.gate);
  case Inst::Riser:
    return std::max(n.gate, 0.1);
  case Inst::Swell:
    return std::max(n.gate, 0.2);
  case Inst::Bell:
    return adsr_length(kBellEnv, n.gate);
  }
  return 0.0;
}

void play_note(Stereo &out, const Note &n) {
  switch (n.inst) {
  case Inst::Kick:
    return play_kick(out, n, false);
  case Inst::HeavyKick:
    return play_kick(out, n, true);
  case Inst::Snare:
    return play_snare(out, n);
  case Inst::Clap:
    return play_clap(out, n);
  case Inst::ClosedHat:
    return play_hat(out, n, false);
  case Inst::OpenHat:
    return play_hat(out, n, true);
  case Inst::Crash:
    return play_crash(out, n);
  case Inst::Boom:
    return play_boom(out, n);
  case Inst::Bass:
    return play_bass(out, n, false);
  case Inst::HeavyBass:
    return play_bass(out, n, true);
  case Inst::Pad:
    return play_pad(out, n);
  case Inst::Pluck:
    return play_pluck(out, n);
  case Inst::Lead:
    return play_lead(out, n);
  case Inst::Riser:
    return play_riser(out, n);
  case Inst::Swell:
    return play_swell(out, n);
  case Inst::Bell:
    return play_bell(out, n);
  }
}

const char *inst_name(Inst inst) {
  static const char *names[kInstCount] = {
      "kick", "heavy kick", "snare", "clap",  "closed hat", "open hat", "crash", "boom",
      "bass", "heavy bass", "pad",   "pluck", "lead",       "riser",    "swell", "bell"};
  return names[int(inst)];
}
