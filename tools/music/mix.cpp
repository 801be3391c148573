// Mixing the notes of the piece into one stereo master, ready to encode.
#include "mix.h"

#include "measure.h"
#include "score.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace {

// Below this the side signal is taken out: kick, bass and booms stay in the middle.
constexpr float kMonoBelowHz = 120.0f;

// How far each kick pushes the other instruments down, 0..1, frame by frame. The heavy kick
// counts for `heavy` of a full push: under the doubled grain a pad and arpeggio that drop and
// climb back on every beat make the band the grain follows pump with the kick.
std::vector<float> duck_curve(const std::vector<Note> &notes, size_t frames, float heavy) {
  std::vector<float> duck(frames, 0.0f);
  const double attack = 0.004, tail = 0.11;
  for (const Note &n : notes) {
    if ((n.inst != Inst::Kick && n.inst != Inst::HeavyKick) || !n.ducks)
      continue;
    long long first = std::llround(n.time * kSampleRate);
    long long len = (long long)(0.45 * kSampleRate);
    for (long long i = 0; i < len; ++i) {
      long long at = first + i;
      if (at < 0 || at >= (long long)frames)
        continue;
      double t = double(i) / kSampleRate;
      double v = t < attack ? t / attack : std::exp(-(t - attack) / tail);
      // Fades to exactly zero, so the pump never steps when the window ends.
      v *= std::min(1.0, double(len - i) / (0.05 * kSampleRate));
      if (n.inst == Inst::HeavyKick)
        v *= heavy;
      duck[size_t(at)] = std::max(duck[size_t(at)], float(v));
    }
  }
  return duck;
}

// Dry signal and the two effect sends of a group of instruments.
struct Buses {
  Stereo dry, reverb, delay;
};

void render_instruments(const std::vector<Note> &notes, const std::vector<Inst> &insts,
                        const std::vector<float> &duck_low, const std::vector<float> &duck_high,
                        Buses &out) {
  const size_t frames = duck_low.size();
  Stereo stem = make_stereo(frames);
  for (Inst inst : insts) {
    std::fill(stem.l.begin(), stem.l.end(), 0.0f);
    std::fill(stem.r.begin(), stem.r.end(), 0.0f);
    bool any = false;
    for (const Note &n : notes)
      if (n.inst == inst) {
        play_note(stem, n);
        any = true;
      }
    if (!any)
      continue;
    const Channel &ch = channel(inst);
    // The bass and the boom keep the full push: the kick must not beat with them.
    const bool low = inst == Inst::Bass || inst == Inst::HeavyBass || inst == Inst::Boom;
    const std::vector<float> &duck = low ? duck_low : duck_high;
    for (size_t i = 0; i < frames; ++i) {
      float g = ch.gain * (1.0f - ch.duck * duck[i]);
      float l = stem.l[i] * g, r = stem.r[i] * g;
      out.dry.l[i] += l;
      out.dry.r[i] += r;
      out.reverb.l[i] += ch.reverb * l;
      out.reverb.r[i] += ch.reverb * r;
      out.delay.l[i] += ch.delay * l;
      out.delay.r[i] += ch.delay * r;
    }
  }
}

// Rough cost per second of sound, to share the instruments evenly between threads.
double cost_of(Inst inst) {
  switch (inst) {
  case Inst::Pad:
    return 5.0;
  case Inst::Lead:
  case Inst::Crash:
    return 3.0;
  case Inst::ClosedHat:
  case Inst::OpenHat:
    return 4.0;
  default:
    return 1.5;
  }
}

} // namespace

Stereo mix_notes(const std::vector<Note> &notes, size_t frames, int threads) {
  threads = std::max(1, threads);
  const std::vector<float> duck_low = duck_curve(notes, frames, 1.0f);
  const std::vector<float> duck_high = duck_curve(notes, frames, 0.4f);
  // A fixed assignment of instruments to threads keeps the sums, and so the bytes, identical.
  std::vector<double> work(kInstCount, 0.0);
  for (const Note &n : notes)
    work[size_t(n.inst)] += note_length(n) * cost_of(n.inst);
  std::vector<int> order(kInstCount);
  for (int i = 0; i < kInstCount; ++i)
    order[size_t(i)] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return work[size_t(a)] > work[size_t(b)]; });
  std::vector<std::vector<Inst>> share{size_t(threads)};
  std::vector<double> load(size_t(threads), 0.0);
  for (int i : order) {
    size_t t = size_t(std::min_element(load.begin(), load.end()) - load.begin());
    share[t].push_back(Inst(i));
    load[t] += work[size_t(i)];
  }
  std::vector<Buses> buses{size_t(threads)};
  for (Buses &b : buses)
    b = Buses{make_stereo(frames), make_stereo(frames), make_stereo(frames)};
  std::vector<std::thread> pool;
  for (int t = 1; t < threads; ++t)
    pool.emplace_back(render_instruments, std::cref(notes), std::cref(share[size_t(t)]),
                      std::cref(duck_low), std::cref(duck_high), std::ref(buses[size_t(t)]));
  render_instruments(notes, share[0], duck_low, duck_high, buses[0]);
  for (std::thread &th : pool)
    th.join();
  for (size_t t = 1; t < buses.size(); ++t) {
    mix_into(buses[0].dry, buses[t].dry, 1.0f);
    mix_into(buses[0].reverb, buses[t].reverb, 1.0f);
    mix_into(buses[0].delay, buses[t].delay, 1.0f);
  }
  Buses &b = buses[0];
  // Dotted eighths bounce across the field; the echoes also reach the room.
  Stereo echoes = ping_pong_process(b.delay, 0.75 * kBeatSeconds, 0.42f, 3500.0f);
  mix_into(b.reverb, echoes, 0.25f);
  Stereo room = reverb_process(b.reverb, 2.6f, 0.35f);
  mix_into(b.dry, echoes, 1.0f);
  mix_into(b.dry, room, 1.0f);
  return std::move(b.dry);
}

MasterReport master(Stereo &mix, double target_lufs, float ceiling) {
  // An 8 Hz high-pass takes out any offset the voices leave behind; the encoder drops the top
  // octave anyway, and removing it here keeps the measured loudness and peaks those of the file
  // people will hear.
  const SvfCoef top = svf_coef(15500.0f, 0.3f);
  const double dc = std::exp(-2.0 * kPi * 8.0 / kSampleRate);
  // The tone is the instruments' own: no master EQ. Only the low end is made mono, so the
  // reverb's and the wide voices' lows do not smear the kick and bass.
  const SvfCoef mono_c = svf_coef(kMonoBelowHz, 0.3f);
  Svf fl1, fl2, fr1, fr2, s1, s2;
  double xl = 0.0, xr = 0.0, yl = 0.0, yr = 0.0;
  for (size_t i = 0; i < mix.l.size(); ++i) {
    yl = double(mix.l[i]) - xl + dc * yl;
    yr = double(mix.r[i]) - xr + dc * yr;
    xl = mix.l[i];
    xr = mix.r[i];
    float mid = 0.5f * float(yl + yr);
    float side = svf_run(s2, mono_c, svf_run(s1, mono_c, 0.5f * float(yl - yr)).high).high;
    float l = mid + side, r = mid - side;
    mix.l[i] = svf_run(fl2, top, svf_run(fl1, top, l).low).low;
    mix.r[i] = svf_run(fr2, top, svf_run(fr1, top, r).low).low;
  }
  // Bring the mix near its final level first, so that the bus compressor's threshold means the
  // same thing whatever the instruments' levels add up to: it only rounds off the loudest hits.
  const float pre = float(std::pow(10.0, (target_lufs - integrated_loudness(mix)) / 20.0));
  for (size_t i = 0; i < mix.l.size(); ++i) {
    float g = pre * float(master_gain(double(i) / kSampleRate));
    mix.l[i] *= g;
    mix.r[i] *= g;
  }
  compress(mix, -6.0f, 2.0f, 0.015f, 0.2f);
  // The limiter takes some loudness away, so level, limit and measure until on target.
  Stereo out;
  MasterReport rep;
  double gain_db = target_lufs - integrated_loudness(mix);
  for (int pass = 0; pass < 4; ++pass) {
    out = mix;
    float g = float(std::pow(10.0, gain_db / 20.0));
    for (size_t i = 0; i < out.l.size(); ++i) {
      out.l[i] *= g;
      out.r[i] *= g;
    }
    limit(out, ceiling, 0.004, 0.08);
    rep.loudness = integrated_loudness(out);
    rep.gain_db = gain_db;
    if (std::fabs(rep.loudness - target_lufs) < 0.05)
      break;
    gain_db += target_lufs - rep.loudness;
  }
  rep.peak_db = to_db(peak_of(out));
  mix = std::move(out);
  return rep;
}
