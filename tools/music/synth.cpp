// Building blocks of the music synthesiser: noise, oscillators, filters, envelopes, effects.
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// A single-channel delay line whose length is fixed at creation.
struct DelayLine {
  std::vector<float> buf;
  // Slot of the oldest sample, which is read just before the new one replaces it, so the delay
  // equals the buffer length.
  size_t pos = 0;
};

// Feedback delay network reverb with eight damped lines.
struct Reverb {
  DelayLine lines[8];
  // Loss per pass of each line: longer lines lose more, so that all of them die away at the same
  // rate.
  float gain[8] = {};
  float damp_state[8] = {};
  float damp = 0.3f;
  DelayLine pre_l, pre_r;
  DelayLine diffuse_l[3], diffuse_r[3];
};

} // namespace

Rng rng_seeded(uint32_t seed) {
  // One round of a 32-bit mixer, so seeds 1, 2, 3 give unrelated streams; never zero.
  uint32_t x = seed + 0x9E3779B9u;
  x = (x ^ (x >> 16)) * 0x85EBCA6Bu;
  x = (x ^ (x >> 13)) * 0xC2B2AE35u;
  x ^= x >> 16;
  return Rng{x ? x : 1u};
}

// Xorshift step. A zero state would stay zero for good, which is why seeding rules it out.
static uint32_t rng_next(Rng &rng) {
  uint32_t x = rng.s;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  rng.s = x;
  return x;
}

float rng_unit(Rng &rng) {
  // The top 24 bits fit a float exactly, so the result stays below 1; converting all 32 could
  // round up to it.
  return float(rng_next(rng) >> 8) * (1.0f / 16777216.0f);
}

float rng_bipolar(Rng &rng) {
  return rng_unit(rng) * 2.0f - 1.0f;
}

// Rounds off a step at the phase wrap over one sample on either side, to reduce aliasing. With t =
// 0 it returns -1, so the saw gives -1 + 1 = 0, the middle of its jump; at t = dt the correction
// has faded to 0.
float poly_blep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return float(t + t - t * t - 1.0);
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return float(t * t + t + t + 1.0);
  }
  return 0.0f;
}

static double advance(Osc &osc, double dt) {
  double t = osc.phase;
  osc.phase += dt;
  if (osc.phase >= 1.0)
    osc.phase -= std::floor(osc.phase);
  return t;
}

float osc_saw(Osc &osc, double freq) {
  // At most half a cycle per sample, so that the ranges before and after the wrap in poly_blep do
  // not overlap.
  double dt = std::min(freq / kSampleRate, 0.5);
  double t = advance(osc, dt);
  return float(2.0 * t - 1.0) - poly_blep(t, dt);
}

float osc_pulse(Osc &osc, double freq, float width) {
  double dt = std::min(freq / kSampleRate, 0.5);
  double t = advance(osc, dt);
  float v = t < width ? 1.0f : -1.0f;
  // Phase measured from the falling edge: with width 0.25, t = 0.25 gives 0 and t = 0.20 gives
  // 0.95, so the same correction serves both edges.
  double t2 = t + 1.0 - width;
  t2 -= std::floor(t2);
  // Less the mean of the wave, 2 width - 1, so that narrow pulses carry no offset.
  return v + poly_blep(t, dt) - poly_blep(t2, dt) - (2.0f * width - 1.0f);
}

float osc_sine(Osc &osc, double freq) {
  double t = advance(osc, freq / kSampleRate);
  return float(std::sin(2.0 * kPi * t));
}

double midi_to_hz(double note) {
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

SvfCoef svf_coef(float cutoff_hz, float resonance) {
  // The tangent below grows without bound towards half the sample rate, so the cutoff stops short
  // of it.
  float fc = std::clamp(cutoff_hz, 10.0f, 0.45f * kSampleRate);
  float res = std::clamp(resonance, 0.0f, 0.98f);
  SvfCoef c;
  float g = float(std::tan(kPi * fc / kSampleRate));
  // Damping runs from 2 at no resonance to 0.04 at the 0.98 limit; it never reaches 0, where the
  // filter would ring without end.
  c.k = 2.0f - 2.0f * res;
  c.a1 = 1.0f / (1.0f + g * (g + c.k));
  c.a2 = g * c.a1;
  c.a3 = g * c.a2;
  return c;
}

// ic1 and ic2 carry the two integrators between samples, so each voice and channel needs its own
// Svf. The results are low-pass, band-pass and high-pass, in that order.
SvfOut svf_run(Svf &f, const SvfCoef &c, float in) {
  float v3 = in - f.ic2;
  float v1 = c.a1 * f.ic1 + c.a2 * v3;
  float v2 = f.ic2 + c.a2 * f.ic1 + c.a3 * v3;
  f.ic1 = 2.0f * v1 - f.ic1;
  f.ic2 = 2.0f * v2 - f.ic2;
  return {v2, v1, in - c.k * v1 - v2};
}

// Level while the gate is held: linear attack, exponential fall towards the sustain level.
static double held_level(const Adsr &env, double t) {
  double a = std::max(env.attack, 1e-4f);
  if (t < a)
    return t / a;
  double d = std::max(env.decay, 1e-4f);
  // After one decay time exp(-4) leaves about 2 % of the distance to the sustain level.
  return env.sustain + (1.0 - env.sustain) * std::exp(-4.0 * (t - a) / d);
}

float adsr_level(const Adsr &env, double t, double gate) {
  if (t <= 0.0)
    return 0.0f;
  if (t < gate)
    return float(held_level(env, t));
  double r = std::max(env.release, 1e-3f);
  // The release starts from the level reached at the gate, not from the sustain: with an attack of
  // 0.1 s and a gate of 0.05 s it falls from 0.5, without a jump.
  double x = (t - gate) / r;
  if (x >= 1.0)
    return 0.0f;
  // Quadratic tail: reaches exactly zero, so a voice always ends.
  return float(held_level(env, gate) * (1.0 - x) * (1.0 - x));
}

double adsr_length(const Adsr &env, double gate) {
  // Uses the same minimum release as adsr_level, so a voice rendered for this long reaches its
  // zero.
  return std::max(gate, 0.0) + std::max(env.release, 1e-3f);
}

void pan_gains(float pan, float &gl, float &gr) {
  // Equal-power law: the angle runs from 0 to a quarter turn, so the squares of the gains add up
  // to 1 and the centre gives about 0.707 on each side.
  float a = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * float(kPi / 4.0);
  gl = std::cos(a);
  gr = std::sin(a);
}

void mix_into(Stereo &out, const Stereo &in, float gain) {
  // Frames beyond the shorter buffer are left out, and out never grows.
  size_t n = std::min(out.l.size(), in.l.size());
  for (size_t i = 0; i < n; ++i) {
    out.l[i] += gain * in.l[i];
    out.r[i] += gain * in.r[i];
  }
}

Stereo make_stereo(size_t frames) {
  return Stereo{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
}

static DelayLine delay_make(size_t length) {
  // At least one slot, because a tick reads and writes before it checks for the wrap.
  return DelayLine{std::vector<float>(std::max<size_t>(length, 1), 0.0f), 0};
}

static float delay_tick(DelayLine &d, float in) {
  float out = d.buf[d.pos];
  d.buf[d.pos] = in;
  if (++d.pos == d.buf.size())
    d.pos = 0;
  return out;
}

static Reverb reverb_make(float decay_seconds, float damp) {
  // Mutually prime lengths between 25 and 60 ms keep the echoes from lining up.
  static const size_t lengths[8] = {1117, 1307, 1493, 1619, 1823, 1999, 2221, 2459};
  Reverb rv;
  for (int i = 0; i < 8; ++i) {
    rv.lines[i] = delay_make(lengths[i]);
    // A sound passes a line decay_seconds * kSampleRate / length times within the decay time; the
    // product of that many gains is 10^-3, a drop of 60 dB.
    rv.gain[i] =
        float(std::pow(10.0, -3.0 * double(lengths[i]) / (double(decay_seconds) * kSampleRate)));
  }
  rv.damp = std::clamp(damp, 0.0f, 0.95f);
  rv.pre_l = delay_make(size_t(0.021 * kSampleRate));
  rv.pre_r = delay_make(size_t(0.027 * kSampleRate));
  static const size_t diffusers[3] = {149, 211, 347};
  for (int i = 0; i < 3; ++i) {
    rv.diffuse_l[i] = delay_make(diffusers[i]);
    // The right diffusers are 23 samples longer, so the two sides smear differently and the tail
    // sounds wide.
    rv.diffuse_r[i] = delay_make(diffusers[i] + 23);
  }
  return rv;
}

// Schroeder all-pass: smears a click into a short burst without colouring its spectrum.
static float allpass_tick(DelayLine &d, float in, float g) {
  float delayed = d.buf[d.pos];
  float w = in + g * delayed;
  d.buf[d.pos] = w;
  if (++d.pos == d.buf.size())
    d.pos = 0;
  return delayed - g * w;
}

static void reverb_tick(Reverb &rv, float in_l, float in_r, float &out_l, float &out_r) {
  float x[8];
  for (int i = 0; i < 8; ++i) {
    DelayLine &d = rv.lines[i];
    // Read without moving pos: the last loop overwrites this same slot and only then advances,
    // which gives the full line length.
    float o = d.buf[d.pos];
    // One-pole low-pass in the loop, so high frequencies fade faster than low ones.
    rv.damp_state[i] = o + rv.damp * (rv.damp_state[i] - o);
    x[i] = rv.damp_state[i] * rv.gain[i];
  }
  out_l = 0.3f * (x[0] + x[2] - x[4] + x[6]);
  out_r = 0.3f * (x[1] - x[3] + x[5] + x[7]);
  // Hadamard mixing: lossless, so the line gains alone set the decay.
  for (int h = 1; h < 8; h *= 2)
    for (int i = 0; i < 8; i += 2 * h)
      for (int j = i; j < i + h; ++j) {
        float a = x[j], b = x[j + h];
        x[j] = a + b;
        x[j + h] = a - b;
      }
  // Diffused input: the loops start dense instead of as a train of separate echoes.
  float pl = delay_tick(rv.pre_l, in_l);
  float pr = delay_tick(rv.pre_r, in_r);
  for (int i = 0; i < 3; ++i) {
    pl = allpass_tick(rv.diffuse_l[i], pl, 0.6f);
    pr = allpass_tick(rv.diffuse_r[i], pr, 0.6f);
  }
  // 1 / sqrt(8): the three rounds of sums and differences multiply the energy by 8, and this takes
  // it back out. A larger factor could make the loop grow.
  const float norm = 0.35355339f;
  for (int i = 0; i < 8; ++i) {
    float in = (i & 1) ? pr : pl;
    DelayLine &d = rv.lines[i];
    d.buf[d.pos] = x[i] * norm + ((i & 2) ? -in : in);
    if (++d.pos == d.buf.size())
      d.pos = 0;
  }
}

Stereo reverb_process(const Stereo &in, float decay_seconds, float damp) {
  Reverb rv = reverb_make(decay_seconds, damp);
  // Holds the wet signal only, as long as the input; a tail that should ring out needs silence at
  // the end of the input.
  Stereo out = make_stereo(in.l.size());
  for (size_t i = 0; i < in.l.size(); ++i)
    reverb_tick(rv, in.l[i], in.r[i], out.l[i], out.r[i]);
  return out;
}

Stereo ping_pong_process(const Stereo &in, double seconds, float feedback, float damp_hz) {
  size_t len = size_t(std::llround(seconds * kSampleRate));
  DelayLine dl = delay_make(len), dr = delay_make(len);
  float a = float(std::exp(-2.0 * kPi * damp_hz / kSampleRate));
  float sl = 0.0f, sr = 0.0f;
  Stereo out = make_stereo(in.l.size());
  float fb_l = 0.0f, fb_r = 0.0f;
  for (size_t i = 0; i < in.l.size(); ++i) {
    // The left echo feeds the right line and back, so repeats bounce across.
    float ol = delay_tick(dl, 0.5f * (in.l[i] + in.r[i]) + fb_r);
    // fb_l is still from the previous sample here. An impulse leaves on the left after len samples
    // and, scaled by the feedback, on the right after 2 * len + 1.
    float orr = delay_tick(dr, fb_l);
    // The filter sits inside the loop, so each repeat is duller than the one before.
    sl = ol + a * (sl - ol);
    sr = orr + a * (sr - orr);
    fb_l = feedback * sl;
    fb_r = feedback * sr;
    out.l[i] = sl;
    out.r[i] = sr;
  }
  return out;
}

void compress(Stereo &io, float threshold_db, float ratio, float attack_s, float release_s) {
  double att = std::exp(-1.0 / (attack_s * kSampleRate));
  double rel = std::exp(-1.0 / (release_s * kSampleRate));
  double env_db = -120.0;
  const double knee = 6.0;
  for (size_t i = 0; i < io.l.size(); ++i) {
    // One level for both channels gives them the same gain, so the stereo image does not shift.
    double x = std::max(std::fabs(io.l[i]), std::fabs(io.r[i]));
    double x_db = 20.0 * std::log10(std::max(x, 1e-6));
    double c = x_db > env_db ? att : rel;
    env_db = x_db + c * (env_db - x_db);
    // With a threshold of -18 dB, a ratio of 4 and a level of -6 dB, over is 12 and the reduction
    // 9 dB. The quadratic branch meets the straight one at over = 3, where both give 2.25 dB.
    double over = env_db - threshold_db;
    double red = 0.0;
    if (over > knee / 2)
      red = over * (1.0 - 1.0 / ratio);
    else if (over > -knee / 2)
      red = (1.0 - 1.0 / ratio) * (over + knee / 2) * (over + knee / 2) / (2.0 * knee);
    float g = float(std::pow(10.0, -red / 20.0));
    io.l[i] *= g;
    io.r[i] *= g;
  }
}

void limit(Stereo &io, float ceiling, double lookahead_s, double release_s) {
  const size_t n = io.l.size();
  if (n == 0)
    return;
  const size_t la = std::max<size_t>(1, size_t(lookahead_s * kSampleRate));
  std::vector<float> need(n);
  for (size_t i = 0; i < n; ++i) {
    float p = std::max(std::fabs(io.l[i]), std::fabs(io.r[i]));
    // Largest gain that keeps this sample under the ceiling: a peak of 1.8 against 0.9 needs 0.5.
    need[i] = p > ceiling ? ceiling / p : 1.0f;
  }
  // h[i] = min of need over [i, i + la): every gain that touches sample i already allows for it.
  std::vector<float> h(n);
  std::deque<size_t> q;
  for (size_t i = n; i-- > 0;) {
    // Going backwards, a later sample whose need is no smaller can never be the minimum again.
    // What remains has its smallest need at the front, and each index enters and leaves once at
    // most.
    while (!q.empty() && need[q.back()] >= need[i])
      q.pop_back();
    q.push_back(i);
    // The index just pushed lies inside the window, so the queue cannot run empty here.
    while (q.front() >= i + la)
      q.pop_front();
    h[i] = need[q.front()];
  }
  // Slow release, then a box average over la samples: each averaged term is at most need[i].
  const double rel = 1.0 - std::exp(-1.0 / (release_s * kSampleRate));
  // Starting the release and the whole average at h[0] gives a loud opening its reduced gain from
  // the first sample.
  double r = h[0];
  double sum = double(h[0]) * double(la);
  std::vector<double> ring(la, double(h[0]));
  size_t rp = 0;
  for (size_t i = 0; i < n; ++i) {
    // Falls to h at once but rises only gradually towards 1; the average then turns the sudden
    // drop into a ramp over la samples, complete when the peak arrives.
    r = std::min(double(h[i]), r + (1.0 - r) * rel);
    sum += r - ring[rp];
    ring[rp] = r;
    rp = (rp + 1) % la;
    // The running sum gathers rounding errors, so the gain is held to need[i] once more.
    float g = float(std::min(sum / double(la), double(need[i])));
    io.l[i] = std::clamp(io.l[i] * g, -ceiling, ceiling);
    io.r[i] = std::clamp(io.r[i] * g, -ceiling, ceiling);
  }
}

float peak_of(const Stereo &s) {
  float p = 0.0f;
  for (size_t i = 0; i < s.l.size(); ++i)
    p = std::max({p, std::fabs(s.l[i]), std::fabs(s.r[i])});
  return p;
}
