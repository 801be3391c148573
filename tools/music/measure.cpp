// Objective measurements of rendered audio: loudness, spectrum bands, band envelopes, and the
// producer's figures and sheet.
#include "measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <png.h>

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

// Sum of both channels' K-weighted powers per 100 ms step (not yet divided by the step).
std::vector<double> k_weighted_steps(const Stereo &s) {
  const size_t step = kSampleRate / 10;
  std::vector<double> power(s.l.size() / step, 0.0);
  const std::vector<float> *ch[2] = {&s.l, &s.r};
  for (const std::vector<float> *c : ch) {
    Biquad a = k_weight_shelf(kSampleRate), b = k_weight_highpass(kSampleRate);
    for (size_t i = 0; i < power.size() * step; ++i) {
      double y = biquad_run(b, biquad_run(a, (*c)[i]));
      power[i / step] += y * y;
    }
  }
  return power;
}

double lufs_of(double mean_square) {
  return mean_square > 0.0 ? -0.691 + 10.0 * std::log10(mean_square) : -200.0;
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
  const std::vector<double> power = k_weighted_steps(s);
  std::vector<double> blocks;
  for (size_t i = 0; i + 4 <= power.size(); ++i)
    blocks.push_back((power[i] + power[i + 1] + power[i + 2] + power[i + 3]) / double(4 * step));
  auto lufs = lufs_of;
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

// ---------------------------------------------------------------------------------------------
// A producer's figures

const char *const kBalanceBands[5] = {"<150", "150-600", "600-2.5k", "2.5k-8k", ">8k"};

std::vector<double> short_term_loudness(const Stereo &s) {
  const std::vector<double> power = k_weighted_steps(s);
  const double step = kSampleRate / 10;
  std::vector<double> out;
  double sum = 0.0;
  for (size_t i = 0; i < power.size(); ++i) {
    sum += power[i];
    if (i >= 30)
      sum -= power[i - 30];
    if (i + 1 >= 30)
      out.push_back(lufs_of(std::max(sum, 0.0) / (30.0 * step)));
  }
  return out;
}

double loudness_range(const Stereo &s) {
  // Short-term values gated at -70 LUFS and 20 LU under their own mean; the spread between the
  // 10th and the 95th percentile.
  std::vector<double> st = short_term_loudness(s), kept;
  double sum = 0.0;
  size_t count = 0;
  for (double v : st)
    if (v > -70.0) {
      sum += std::pow(10.0, (v + 0.691) / 10.0);
      ++count;
    }
  if (count == 0)
    return 0.0;
  const double gate = lufs_of(sum / double(count)) - 20.0;
  for (double v : st)
    if (v > -70.0 && v > gate)
      kept.push_back(v);
  std::sort(kept.begin(), kept.end());
  auto pct = [&](double p) { return kept[size_t(p / 100.0 * double(kept.size() - 1) + 0.5)]; };
  return pct(95.0) - pct(10.0);
}

SpanFigures measure_span(const Stereo &s, double from_s, double to_s) {
  SpanFigures f;
  const size_t a = size_t(std::max(0.0, from_s) * kSampleRate);
  const size_t b = std::min(s.l.size(), size_t(to_s * kSampleRate));
  if (b <= a + kSampleRate)
    return f;
  // Short-term loudness of the 3 s windows that lie wholly inside the stretch.
  const std::vector<double> st = short_term_loudness(s);
  std::vector<double> inside;
  for (size_t i = 0; i < st.size(); ++i) {
    double end = double(i + 30) / 10.0; // window i covers steps i .. i + 29
    if (end - 3.0 >= from_s - 1e-9 && end <= to_s + 1e-9 && st[i] > -70.0)
      inside.push_back(st[i]);
  }
  if (!inside.empty()) {
    std::sort(inside.begin(), inside.end());
    f.short_term_median = inside[inside.size() / 2];
    f.short_term_max = inside.back();
  }
  // Width from mid and side, in full and below 150 Hz (two low-pass poles each).
  SvfCoef lp = svf_coef(150.0f, 0.0f);
  Svf l1, l2, r1, r2;
  double ll = 0, rr = 0, lr = 0, lll = 0, lrr = 0, llr = 0, mid = 0, side = 0;
  for (size_t i = a; i < b; ++i) {
    double l = s.l[i], r = s.r[i];
    ll += l * l;
    rr += r * r;
    lr += l * r;
    mid += 0.25 * (l + r) * (l + r);
    side += 0.25 * (l - r) * (l - r);
    double lo_l = svf_run(l2, lp, svf_run(l1, lp, float(l)).low).low;
    double lo_r = svf_run(r2, lp, svf_run(r1, lp, float(r)).low).low;
    lll += lo_l * lo_l;
    lrr += lo_r * lo_r;
    llr += lo_l * lo_r;
  }
  f.correlation = ll > 0 && rr > 0 ? lr / std::sqrt(ll * rr) : 1.0;
  f.low_correlation = lll > 0 && lrr > 0 ? llr / std::sqrt(lll * lrr) : 1.0;
  f.side_db = mid > 0 && side > 0 ? 10.0 * std::log10(side / mid) : -200.0;
  // Spectral balance: the mono signal's power per band in 4096-sample Hann blocks.
  const size_t n = 4096;
  static const double edges[6] = {0.0, 150.0, 600.0, 2500.0, 8000.0, 22050.0};
  std::array<double, 5> power{};
  std::vector<double> re(n), im(n);
  for (size_t at = a; at + n <= b; at += n) {
    for (size_t i = 0; i < n; ++i) {
      double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
      re[i] = w * 0.5 * (s.l[at + i] + s.r[at + i]);
      im[i] = 0.0;
    }
    fft_in_place(re, im);
    for (size_t k = 1; k < n / 2; ++k) {
      double hz = double(k) * kSampleRate / double(n);
      int band = 0;
      while (band < 4 && hz >= edges[band + 1])
        ++band;
      power[size_t(band)] += re[k] * re[k] + im[k] * im[k];
    }
  }
  double total = 0.0;
  for (double p : power)
    total += p;
  for (size_t k = 0; k < 5; ++k)
    f.balance[k] = total > 0 && power[k] > 0 ? 10.0 * std::log10(power[k] / total) : -200.0;
  return f;
}

namespace {

struct Rgb {
  unsigned char r, g, b;
};

// A dark-to-bright map (black, violet, orange, pale yellow) for the spectrogram's levels.
Rgb heat(double x) {
  x = std::clamp(x, 0.0, 1.0);
  static const double stops[5][3] = {
      {0, 0, 4}, {80, 18, 123}, {190, 55, 82}, {250, 150, 30}, {252, 250, 190}};
  double p = x * 4.0;
  int i = std::min(int(p), 3);
  double u = p - i;
  auto mix = [&](int c) {
    return (unsigned char)(stops[i][c] + u * (stops[i + 1][c] - stops[i][c]));
  };
  return {mix(0), mix(1), mix(2)};
}

// Digits 0-9 in a 3x5 font, one row of three bits per entry, top row first.
const unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

struct Canvas {
  int w, h;
  std::vector<Rgb> px;
  void set(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < w && y < h)
      px[size_t(y) * size_t(w) + size_t(x)] = c;
  }
  // A number at (x, y), each font pixel drawn as a 2x2 block.
  void number(int x, int y, const std::string &text, Rgb c) {
    for (char ch : text) {
      if (ch >= '0' && ch <= '9')
        for (int row = 0; row < 5; ++row)
          for (int col = 0; col < 3; ++col)
            if (kDigits[ch - '0'][row] & (4 >> col))
              for (int d = 0; d < 4; ++d)
                set(x + 2 * col + d % 2, y + 2 * row + d / 2, c);
      if (ch == '.')
        for (int d = 0; d < 4; ++d)
          set(x + d % 2, y + 8 + d / 2, c);
      x += ch == '.' ? 4 : 8;
    }
  }
};

bool save_png(const std::string &path, const Canvas &c) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f)
    return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(c.w), png_uint_32(c.h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < c.h; ++y)
    png_write_row(png, (png_const_bytep)&c.px[size_t(y) * size_t(c.w)]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

} // namespace

bool write_sheet(const std::string &path, const Stereo &s, const std::vector<SheetMark> &marks,
                 double seconds_per_pattern) {
  // Four columns a second; frequencies from 40 Hz to 16 kHz on a log scale; the short-term
  // loudness from -40 to -6 LUFS in the strip below, with the -14 LUFS target line.
  const double seconds = double(s.l.size()) / kSampleRate;
  const int cols = int(seconds * 4.0), spec_h = 256, loud_h = 96, ruler_h = 16, top = 10;
  Canvas c{cols, top + spec_h + 4 + loud_h + ruler_h, {}};
  c.px.assign(size_t(c.w) * size_t(c.h), Rgb{16, 16, 20});
  const size_t n = 4096;
  std::vector<double> re(n), im(n);
  const double lo = std::log(40.0), hi = std::log(16000.0);
  for (int x = 0; x < cols; ++x) {
    long centre = long((double(x) + 0.5) / 4.0 * kSampleRate);
    for (size_t i = 0; i < n; ++i) {
      long j = centre - long(n / 2) + long(i);
      double w = 0.5 - 0.5 * std::cos(2.0 * kPi * double(i) / double(n));
      re[i] = j >= 0 && j < long(s.l.size()) ? w * 0.5 * (s.l[size_t(j)] + s.r[size_t(j)]) : 0.0;
      im[i] = 0.0;
    }
    fft_in_place(re, im);
    for (int y = 0; y < spec_h; ++y) {
      // Each row takes the strongest bin between its edges (at least one bin).
      double f0 = std::exp(lo + (hi - lo) * double(spec_h - 1 - y) / spec_h);
      double f1 = std::exp(lo + (hi - lo) * double(spec_h - y) / spec_h);
      size_t k0 = size_t(f0 * n / kSampleRate), k1 = std::max(k0 + 1, size_t(f1 * n / kSampleRate));
      double p = 0.0;
      for (size_t k = k0; k < k1 && k < n / 2; ++k)
        p = std::max(p, re[k] * re[k] + im[k] * im[k]);
      double db = 10.0 * std::log10(p * 16.0 / double(n * n) + 1e-20); // 0 dB: full-scale sine
      c.set(x, top + y, heat((db + 100.0) / 90.0));
    }
  }
  const int loud_top = top + spec_h + 4;
  auto loud_y = [&](double lufs) {
    return loud_top + int((1.0 - std::clamp((lufs + 40.0) / 34.0, 0.0, 1.0)) * (loud_h - 1));
  };
  for (int x = 0; x < cols; ++x) {
    c.set(x, loud_y(-14.0), Rgb{70, 110, 70});
    c.set(x, loud_y(-24.0), Rgb{50, 50, 60});
  }
  const std::vector<double> st = short_term_loudness(s);
  for (int x = 0; x < cols; ++x) {
    // The window that ends at this column's time.
    long i = long(double(x) / 4.0 * 10.0) - 30;
    if (i < 0 || size_t(i) >= st.size())
      continue;
    int y = loud_y(st[size_t(i)]);
    for (int yy = y; yy < loud_top + loud_h; ++yy)
      c.set(x, yy, yy == y ? Rgb{250, 250, 250} : Rgb{60, 80, 120});
  }
  // Pattern ruler, section boundaries through both panels, hits as ticks above the spectrogram.
  const int ruler_top = loud_top + loud_h + 2;
  for (int p = 0; p * seconds_per_pattern < seconds; ++p) {
    int x = int(p * seconds_per_pattern * 4.0);
    for (int y = 0; y < (p % 2 ? 3 : 5); ++y)
      c.set(x, ruler_top + y, Rgb{200, 200, 200});
    if (p % 2 == 0)
      c.number(x + 2, ruler_top + 3, std::to_string(p), Rgb{200, 200, 200});
  }
  for (const SheetMark &m : marks) {
    int x = int(m.seconds * 4.0);
    if (m.boundary) {
      for (int y = top; y < loud_top + loud_h; ++y)
        if (y % 4 < 2)
          c.set(x, y, Rgb{255, 255, 255});
    } else {
      for (int y = 0; y < top - 2; ++y)
        for (int dx = -1; dx <= 1; ++dx)
          c.set(x + dx, y, Rgb{255, 210, 60});
    }
  }
  return save_png(path, c);
}
