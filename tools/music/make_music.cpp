// The music generator: renders the piece, masters it and writes it as Ogg Vorbis, with a report.
#include "measure.h"
#include "mix.h"
#include "ogg_io.h"
#include "score.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr double kTargetLufs = -14.0;
constexpr float kQuality = 0.5f;
constexpr double kMaxPeakDb = -1.0;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Mean band energies of each section, as the picture will see them frame by frame.
void report_sections(const Stereo &s) {
  std::printf("  section      patterns     band0  band1  (mean per 1024 frames)\n");
  for (const Section &sec : sections()) {
    size_t a = size_t(sec.start * kPatternSeconds * kSampleRate);
    size_t b = std::min(s.l.size(), size_t(sec.end * kPatternSeconds * kSampleRate));
    double e0 = 0.0, e1 = 0.0, count = 0.0;
    for (size_t f = a + 1024; f <= b; f += 1024) {
      std::array<float, 4> e = band_energies(s, f);
      e0 += e[0];
      e1 += e[1];
      count += 1.0;
    }
    if (count > 0.0)
      std::printf("  %-11s %5.1f-%5.1f  %6.2f %6.2f\n", sec.name, sec.start, sec.end, e0 / count,
                  e1 / count);
  }
}

// How each section measures as a producer reads it: loudness, width, tone.
void report_mix(const Stereo &s) {
  std::printf("  loudness range %.1f LU\n", loudness_range(s));
  std::printf("  section      patterns     short-term LUFS  width: corr  side   <150Hz"
              "   balance dB:");
  for (const char *b : kBalanceBands)
    std::printf(" %8s", b);
  std::printf("\n  %-11s %29s %12s %6s %8s\n", "", "median  max", "", "dB", "corr");
  for (const Section &sec : sections()) {
    SpanFigures f = measure_span(s, sec.start * kPatternSeconds, sec.end * kPatternSeconds);
    // A stretch shorter than one 3 s window has no short-term loudness of its own.
    if (f.short_term_max > -200.0)
      std::printf("  %-11s %5.2f-%5.2f %7.1f %6.1f", sec.name, sec.start, sec.end,
                  f.short_term_median, f.short_term_max);
    else
      std::printf("  %-11s %5.2f-%5.2f %7s %6s", sec.name, sec.start, sec.end, "-", "-");
    std::printf(" %11.2f %6.1f %8.2f %12s", f.correlation, f.side_db, f.low_correlation, "");
    for (double b : f.balance)
      std::printf(" %8.1f", b);
    std::printf("\n");
  }
}

std::vector<SheetMark> sheet_marks() {
  std::vector<SheetMark> marks;
  for (const Section &sec : sections())
    if (sec.start > 0.0)
      marks.push_back({sec.start * kPatternSeconds, true});
  for (const Hit &h : hits())
    marks.push_back({h.at * kPatternSeconds, false});
  return marks;
}

} // namespace

int main(int argc, char **argv) {
  std::string out_path, sheet_path, measure_path;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quiet") == 0)
      quiet = true;
    else if (std::strcmp(argv[i], "--measure") == 0 && i + 1 < argc)
      measure_path = argv[++i];
    else if (std::strcmp(argv[i], "--sheet") == 0 && i + 1 < argc)
      sheet_path = argv[++i];
    else if (argv[i][0] != '-' && out_path.empty())
      out_path = argv[i];
    else
      out_path.clear(), argc = 0;
  }
  if (!measure_path.empty() && out_path.empty()) {
    // Another rendering of the piece (an older one, say), measured against today's sections.
    Stereo s;
    OggInfo info;
    if (!ogg_read(measure_path, s, info)) {
      std::fprintf(stderr, "make_music: cannot read %s\n", measure_path.c_str());
      return 1;
    }
    std::printf("make_music: %s: %.2f LUFS, true peak %.2f dBFS\n", measure_path.c_str(),
                integrated_loudness(s), to_db(true_peak(s)));
    report_mix(s);
    if (!sheet_path.empty() && !write_sheet(sheet_path, s, sheet_marks(), kPatternSeconds)) {
      std::fprintf(stderr, "make_music: cannot write %s\n", sheet_path.c_str());
      return 1;
    }
    return 0;
  }
  if (out_path.empty()) {
    std::fprintf(stderr, "usage: make_music OUT.ogg [--quiet] [--sheet SHEET.png]\n"
                         "       make_music --measure IN.ogg [--sheet SHEET.png]\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();

  const std::vector<Note> notes = arrange();
  const size_t frames = size_t(std::llround(kPieceSeconds * kSampleRate));
  Stereo mix = mix_notes(notes, frames, 2);
  const double t_render = seconds_since(t0);

  // Judge the file people will hear: the codec changes peaks and loudness a little, so master,
  // encode and decode, and master again with the aims moved by what the codec did.
  const std::string tmp = out_path + ".tmp";
  Stereo decoded;
  OggInfo info;
  MasterReport rep;
  double aim_lufs = kTargetLufs, ceiling_db = kMaxPeakDb - 1.0; // the codec adds up to 1 dB
  double decoded_peak_db = 0.0, decoded_lufs = 0.0;
  for (int attempt = 0; attempt < 4; ++attempt) {
    Stereo out = mix;
    rep = master(out, aim_lufs, float(std::pow(10.0, ceiling_db / 20.0)));
    if (!ogg_write(tmp, out, kQuality) || !ogg_read(tmp, decoded, info)) {
      std::fprintf(stderr, "make_music: cannot write %s\n", tmp.c_str());
      std::remove(tmp.c_str());
      return 1;
    }
    // The true peak, between the samples: meters differ a little in how they interpolate, so
    // keep a margin below the ceiling.
    decoded_peak_db = to_db(true_peak(decoded));
    decoded_lufs = integrated_loudness(decoded);
    const bool peak_ok = decoded_peak_db <= kMaxPeakDb - 0.2;
    const bool loudness_ok = std::fabs(decoded_lufs - kTargetLufs) <= 0.15;
    if (peak_ok && loudness_ok)
      break;
    if (!peak_ok)
      ceiling_db -= decoded_peak_db - (kMaxPeakDb - 0.3);
    aim_lufs += kTargetLufs - decoded_lufs;
  }
  if (std::rename(tmp.c_str(), out_path.c_str()) != 0) {
    std::fprintf(stderr, "make_music: cannot rename %s\n", tmp.c_str());
    return 1;
  }
  if (!sheet_path.empty() && !write_sheet(sheet_path, decoded, sheet_marks(), kPatternSeconds)) {
    std::fprintf(stderr, "make_music: cannot write %s\n", sheet_path.c_str());
    return 1;
  }
  const double t_total = seconds_since(t0);
  if (quiet)
    return 0;

  std::printf("make_music: %s\n", out_path.c_str());
  std::printf("  notes %zu, %.2f s at %d Hz, %d channels\n", notes.size(),
              double(info.frames) / info.rate, info.rate, info.channels);
  std::printf("  mastered: make-up gain %.2f dB, %.2f LUFS, peak %.2f dBFS\n", rep.gain_db,
              rep.loudness, rep.peak_db);
  std::printf("  decoded file: %.2f LUFS, true peak %.2f dBFS\n", decoded_lufs, decoded_peak_db);
  std::printf("  render %.1f s, master, encode and check %.1f s\n", t_render, t_total - t_render);
  report_sections(decoded);
  report_mix(decoded);
  return 0;
}
