// Objective measurements of rendered audio: loudness, spectrum bands, band envelopes.
#include "measure.h"

#include <algorithm>
#include <cmath>

namespace {

// One biquad section in direct form I, coefficients normalised by a0.
struct Biquad {
  // The defaults pass the signal through unchanged.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

double biquad_run(Biquad &f, double x) {
  double y = f.b0 * x + f.b1 * f.x1 + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2;
  // The older value must move first, or both delays would hold the same sample.
  f.x2 = f.x1;
  f.x1 = x;
  f.y2 = f.y1;
  f.y1 = y;
  return y;
}

// The two K-weighting stages are given as analogue shelf and high-pass prototypes; the
// bilinear transform places them correctly at any sample rate.
Biquad k_weight_shelf(int rate) {
  const double f0 = 1681.974450955533, gain_db = 3.999843853973347, q = 0.7071752369554196;
  // The tangent offsets the frequency warping of the bilinear transform, so the corner lands on f0
  // at the given rate.
  double k = std::tan(kPi * f0 / rate);
  // The shelf leaves low frequencies at gain 1 and lifts the highest by vh, about 1.58 for 4 dB;
  // vb, close to the square root of vh, shapes the slope between.
  double vh = std::pow(10.0, gain_db / 20.0);
  double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / q + k * k;
  Biquad f;
  f.b0 = (vh + vb * k / q + k * k) / a0;
  f.b1 = 2.0 * (k * k - vh) / a0;
  f.b2 = (vh - vb * k / q + k * k) / a0;
  f.a1 = 2.0 * (k * k - 1.0) / a0;
  f.a2 = (1.0 - k / q + k * k) / a0;
  return f;
}

Biquad k_weight_highpass(int rate) {
  const double f0 = 38.13547087602444, q = 0.5003270373238773;
  double k = std::tan(kPi * f0 / rate);
  double a0 = 1.0 + k / q + k * k;
  Biquad f;
  // This numerator is a double zero at 0 Hz, so a constant offset adds nothing to the loudness
  // once the filter has settled.
  f.b0 = 1.0;
  f.b1 = -2.0;
  f.b2 = 1.0;
  f.a1 = 2.0 * (k * k - 1.0) / a0;
  f.a2 = (1.0 - k / q + k * k) / a0;
  return f;
}

} // namespace

double to_db(double amplitude) {
  // The cut-off at 1e-10 is itself -200 dB, so the scale meets its floor without a jump and the
  // logarithm never sees zero.
  return amplitude > 1e-10 ? 20.0 * std::log10(amplitude) : -200.0;
}

double integrated_loudness(const Stereo &s) {
  const size_t n = s.l.size();
  const size_t step = kSampleRate / 10; // 100 ms: blocks of 400 ms overlap by 75 %
  if (n < 4 * step)
    return -200.0;
  // Mean square per 100 ms step of the K-weighted sum of both channels' powers.
  std::vector<double> power(n / step, 0.0);
  const std::vector<float> *ch[2] = {&s.l, &s.r};
  for (const std::vector<float> *c : ch) {
    Biquad a = k_weight_shelf(kSampleRate), b = k_weight_highpass(kSampleRate);
    // Stops at the last whole 100 ms step; a shorter remainder is not measured. Both filters start
    // afresh for each channel.
    for (size_t i = 0; i < power.size() * step; ++i) {
      double y = biquad_run(b, biquad_run(a, (*c)[i]));
      power[i / step] += y * y;
    }
  }
  std::vector<double> blocks;
  // Blocks advance by one step, so one second of sound gives ten steps and seven blocks.
  for (size_t i = 0; i + 4 <= power.size(); ++i)
    blocks.push_back((power[i] + power[i + 1] + power[i + 2] + power[i + 3]) / double(4 * step));
  auto lufs = [](double z) { return z > 0.0 ? -0.691 + 10.0 * std::log10(z) : -200.0; };
  auto gated_mean = [&](double gate) {
    double sum = 0.0;
    size_t count = 0;
    for (double z : blocks)
      if (lufs(z) > gate) {
        sum += z;
        ++count;
      }
    return count ? sum / double(count) : 0.0;
  };
  // Gating takes two passes. If the blocks above -70 average -14 LUFS, the second pass keeps only
  // those above -24, so quiet passages do not pull the result down. For silence the first mean is
  // 0, the relative gate falls to -210 and the -70 limit takes over.
  double relative_gate = lufs(gated_mean(-70.0)) - 10.0;
  return lufs(gated_mean(std::max(relative_gate, -70.0)));
}

double true_peak(const Stereo &s) {
  // The peaks between samples, where a player's reconstruction filter puts them: interpolate
  // three points between each pair of samples with a Hann-windowed sinc of 32 taps.
  constexpr int kOver = 4, kTaps = 32, kHalf = kTaps / 2;
  // Row 0 stays unset and unread: offset 0 is the sample itself, which the loop below compares
  // directly. Starting at 1 also keeps x off zero, where the sinc would divide by zero.
  double h[kOver][kTaps];
  for (int p = 1; p < kOver; ++p)
    for (int k = 0; k < kTaps; ++k) {
      double x = double(k - kHalf + 1) - double(p) / kOver; // taps from i - 15 to i + 16
      double w = 0.5 + 0.5 * std::cos(kPi * x / kHalf);
      h[p][k] = std::sin(kPi * x) / (kPi * x) * w;
    }
  double peak = 0.0;
  for (const std::vector<float> *c : {&s.l, &s.r}) {
    const std::vector<float> &x = *c;
    const long n = long(x.size());
    for (long i = 0; i < n; ++i) {
      peak = std::max(peak, double(std::fabs(x[size_t(i)])));
      for (int p = 1; p < kOver; ++p) {
        double y = 0.0;
        for (int k = 0; k < kTaps; ++k) {
          long j = i + k - kHalf + 1;
          // Samples beyond either end count as silence.
          if (j >= 0 && j < n)
            y += h[p][k] * x[size_t(j)];
        }
        peak = std::max(peak, std::fabs(y));
      }
    }
  }
  return peak;
}

void fft_in_place(std::vector<double> &re, std::vector<double> &im) {
  const size_t n = re.size();
  // Puts the input in bit-reversed order, with j counting in reversed bits: for n = 8, i = 1, 2, 3
  // gives j = 4, 2, 6. Swapping only when i < j moves each pair once; without that test the second
  // visit would undo the first.
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  // Merges transforms of half the length into longer ones, doubling until one spans the whole
  // array.
  for (size_t len = 2; len <= n; len <<= 1) {
    double ang = -2.0 * kPi / double(len);
    for (size_t i = 0; i < n; i += len)
      for (size_t k = 0; k < len / 2; ++k) {
        double wr = std::cos(ang * double(k)), wi = std::sin(ang * double(k));
        size_t a = i + k, b = i + k + len / 2;
        double tr = re[b] * wr - im[b] * wi, ti = re[b] * wi + im[b] * wr;
        // The lower half is written first, while re[a] and im[a] still hold their old values.
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
  }
}

std::array<float, 4> band_energies(const Stereo &s, size_t end_frame) {
  const size_t n = 1024;
  std::vector<double> re(n, 0.0), im(n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    // Carries an extra n so that the unsigned index cannot wrap. With end_frame = 512 the first
    // 512 places stay zero and place 512 reads frame 0.
    size_t f = end_frame + i;
    if (f < n || f - n >= s.l.size())
      continue;
    double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
    re[i] = w * 0.5 * (s.l[f - n] + s.r[f - n]);
  }
  fft_in_place(re, im);
  // A full-scale sine gives 1.0 in its bin: the Hann window's coherent gain is one half.
  const double scale = 4.0 / double(n);
  // Bin limits, upper end excluded. Each band is a sum over its bins and not a mean, so a wider
  // band gathers more from the same noise.
  static const size_t edges[5] = {0, 16, 64, 128, 512};
  std::array<float, 4> bands{};
  for (int b = 0; b < 4; ++b)
    for (size_t k = edges[b]; k < edges[b + 1]; ++k)
      bands[b] += float(std::hypot(re[k], im[k]) * scale);
  return bands;
}

std::vector<float> band_envelope(const Stereo &s, float low_hz, float high_hz, size_t hop) {
  // Whole hops only: a shorter remainder at the end is left out. The hop must not be zero.
  std::vector<float> env(s.l.size() / hop, 0.0f);
  // For an open end the substitute frequency only gives the coefficients a valid input; the loop
  // then skips that filter.
  SvfCoef hp = svf_coef(low_hz > 0 ? low_hz : 10.0f, 0.3f);
  SvfCoef lp = svf_coef(high_hz > 0 ? high_hz : 0.45f * kSampleRate, 0.3f);
  Svf f1, f2, f3, f4;
  for (size_t i = 0; i < env.size() * hop; ++i) {
    float x = 0.5f * (s.l[i] + s.r[i]);
    if (low_hz > 0)
      x = svf_run(f2, hp, svf_run(f1, hp, x).high).high;
    if (high_hz > 0)
      x = svf_run(f4, lp, svf_run(f3, lp, x).low).low;
    // Dividing each square by the hop as it is added leaves the mean square once the hop is
    // complete.
    env[i / hop] += x * x / float(hop);
  }
  return env;
}
