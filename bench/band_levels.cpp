// Band energies of a music file as the show sees them (offline clock, 30 fps), per scene, and
// the desert flight's flare strength frame by frame at 60 fps.
#include "audio/music.h"
#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const double FPS = 30.0;
const double FLARE_FPS = 60.0; // the flare is judged at the finest rate a viewer's display shows
// A swing of the flare: a run of frames in which its strength keeps rising (or falling), by at
// least this much in all; the flare at this strength is a clearly visible disc.
const float FLARE_SWING = 0.5f;
const float GRAIN_SWING = 0.1f; // the same for the doubled grain after pattern 26
// 16 beats at 128 bpm: 16 * 60000 / 128 = 7500. Another tempo needs another value here.
const double MS_PER_PATTERN = 7500.0;
const float GRAIN_CAP = 8.43f; // (0.075 * E1)^2 reaches the grain's cap of 0.4 here

struct Frame {
  double t; // demo time in patterns
  float e0, e1;
};

// The rows of the show's timeline.
struct Scene {
  const char *name;
  double from, to;
};
// The rows meet without gaps from 0 to 36, the same end that main samples to. A scene that returns
// has a second row and is reported separately there.
const Scene scenes[] = {
    {"opening", 0, 9.5},    {"dunes", 9.5, 13.5}, {"stones", 13.5, 17.5}, {"cross", 17.5, 21.5},
    {"cubes", 21.5, 24},    {"pillars", 24, 26},  {"silhouette", 26, 28}, {"hall", 28, 30},
    {"silhouette", 30, 32}, {"pillars", 32, 34},  {"closing", 34, 36},
};

// Nearest-rank percentile, p in 0..100; 0 for no values.
float percentile(std::vector<float> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  // The rank counts from 1. For 10 values, p = 95 gives ceil(9.5) = 10, the largest value at index
  // 9; the clamp lifts rank 0, from p = 0, to 1 so that the index stays valid.
  size_t rank = (size_t)std::ceil(p / 100.0 * (double)v.size());
  return v[std::clamp(rank, (size_t)1, v.size()) - 1];
}

// A fraction from 0 to 1 that leaves out values equal to the limit; the callers multiply by 100 to
// print it.
double share_above(const std::vector<float> &v, float limit) {
  if (v.empty())
    return 0;
  return (double)std::count_if(v.begin(), v.end(), [&](float x) { return x > limit; }) /
         (double)v.size();
}

// The desert flight draws its flare in the first half of patterns 2 and 3, while the figure's
// centre lies in front of the camera (its clip w, the distance along the view axis, is positive).
bool flare_shows(double t) {
  double d = t;
  // Leaves 2 to 2.5 and 3 to 3.5, each without its end.
  if (d < 2 || d >= 4 || std::fmod(d, 1.0) >= 0.5)
    return false;
  double g = 256 - 48 * d, u = 16 * (6 - d);
  double eye[3] = {g * std::sin(4.1872 * d), 24 * d - 120, g * std::cos(3.4718 * d) + 192};
  double target[3] = {u * std::sin(2.9182 * d), u * std::sin(4.1831 * d),
                      u * std::sin(3.5599 * d) + 192};
  double centre[3] = {0, 0, 192};
  // Dot product of the eye-to-centre and eye-to-target vectors. The view vector is not normalised,
  // so w is scaled by its length, but only the sign is used and that is unaffected.
  double w = 0;
  for (int i = 0; i < 3; i++)
    w += (centre[i] - eye[i]) * (target[i] - eye[i]);
  return w > 0;
}

// pick writes the frame's value through its pointer and returns whether to keep it. It must set
// the value whenever it returns true, as v starts uninitialised.
template <class Pick> std::vector<float> select(const std::vector<Frame> &frames, Pick pick) {
  std::vector<float> out;
  for (const Frame &f : frames) {
    float v;
    if (pick(f, &v))
      out.push_back(v);
  }
  return out;
}

// The flare's strength, as the flight draws it from this frame's bass energy.
float flare_strength(float e0) {
  float level = 0.3f * e0;
  return level * level * level;
}

// Moments (in seconds) at which a swing of at least `swing` completes, within runs of
// consecutive 60 fps frames (runs apart never share a second).
std::vector<double> swings_of(const std::vector<std::vector<float>> &runs, float swing) {
  std::vector<double> out;
  double t0 = 0;
  for (const std::vector<float> &run : runs) {
    size_t from = 0;
    int dir = 0;
    for (size_t k = 1; k <= run.size(); k++) {
      int d = k < run.size() ? (run[k] > run[k - 1] ? 1 : run[k] < run[k - 1] ? -1 : dir) : -dir;
      if (dir != 0 && d != dir) {
        if (std::fabs(run[k - 1] - run[from]) >= swing)
          out.push_back(t0 + (double)(k - 1) / FLARE_FPS);
        from = k - 1;
      }
      dir = d;
    }
    t0 += (double)run.size() / FLARE_FPS + 10; // runs apart never share a second
  }
  return out;
}

size_t most_in_a_second(const std::vector<double> &at) {
  size_t worst = 0;
  for (size_t i = 0; i < at.size(); i++) {
    size_t j = i;
    while (j < at.size() && at[j] < at[i] + 1.0)
      j++;
    worst = std::max(worst, j - i);
  }
  return worst;
}

// The grain's strength from the snare band; doubled after pattern 26, as the overlay draws it.
float grain_strength(float e1, double t) {
  float e = 0.075f * e1;
  float g = std::min(e * e, 0.4f);
  return t > 26 ? 2 * g : g;
}

const char *mark(bool ok) {
  return ok ? "ok" : "MISSED";
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: band_levels MUSIC.ogg\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    fprintf(stderr, "band_levels: cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<unsigned char> bytes;
  unsigned char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0)
    bytes.insert(bytes.end(), buf, buf + n);
  fclose(f);
  if (sound_init(SOUND_OFFLINE) != SOUND_OK ||
      sound_open_stream(bytes.data(), bytes.size(), false) != SOUND_OK) {
    fprintf(stderr, "band_levels: %s is not an Ogg Vorbis stream\n", argv[1]);
    return 1;
  }
  // Every frame of the show on the offline clock, as --render and --export see them.
  std::vector<Frame> frames;
  const double end_ms = 36 * MS_PER_PATTERN;
  // The flare at 60 fps, each stretch in which it shows as one run of frames.
  std::vector<std::vector<float>> flare_runs;
  bool in_run = false;
  for (long k = 0; k * 1000.0 / FLARE_FPS < 4 * MS_PER_PATTERN; k++) {
    double ms = k * 1000.0 / FLARE_FPS;
    if (!flare_shows(ms / MS_PER_PATTERN)) {
      in_run = false;
      continue;
    }
    sound_offline_set_ms(ms);
    float bins[512], bands[4];
    sound_spectrum(bins);
    sum_bands(bins, bands);
    if (!in_run)
      flare_runs.emplace_back();
    in_run = true;
    flare_runs.back().push_back(flare_strength(bands[0]));
  }
  for (long k = 0; k * 1000.0 / FPS < end_ms; k++) {
    double ms = k * 1000.0 / FPS;
    sound_offline_set_ms(ms);
    float bins[512], bands[4];
    sound_spectrum(bins);
    sum_bands(bins, bands);
    frames.push_back({ms / MS_PER_PATTERN, bands[0], bands[1]});
  }
  // The doubled grain at 60 fps, from pattern 26 to the end of the climax.
  std::vector<std::vector<float>> grain_runs(1);
  for (long k = (long)(26 * MS_PER_PATTERN * FLARE_FPS / 1000);
       k * 1000.0 / FLARE_FPS < 34 * MS_PER_PATTERN; k++) {
    double ms = k * 1000.0 / FLARE_FPS;
    sound_offline_set_ms(ms);
    float bins[512], bands[4];
    sound_spectrum(bins);
    sum_bands(bins, bands);
    grain_runs[0].push_back(grain_strength(bands[1], ms / MS_PER_PATTERN));
  }
  sound_close();

  printf("%s: %zu frames at %.0f fps\n\n", argv[1], frames.size(), FPS);
  printf("%-11s %-11s %26s   %26s %7s\n", "scene", "patterns", "band_energy[0] p10/med/p90",
         "band_energy[1] p10/med/p95", ">8.43");
  for (const Scene &s : scenes) {
    auto in = [&](const Frame &fr) { return fr.t >= s.from && fr.t < s.to; };
    std::vector<float> e0 = select(frames, [&](const Frame &fr, float *v) {
      *v = fr.e0;
      return in(fr);
    });
    std::vector<float> e1 = select(frames, [&](const Frame &fr, float *v) {
      *v = fr.e1;
      return in(fr);
    });
    printf("%-11s %5.1f-%-5.1f %8.2f %8.2f %8.2f   %8.2f %8.2f %8.2f %6.1f%%\n", s.name, s.from,
           s.to, percentile(e0, 10), percentile(e0, 50), percentile(e0, 90), percentile(e1, 10),
           percentile(e1, 50), percentile(e1, 95), 100 * share_above(e1, GRAIN_CAP));
  }

  // The figures the grain, the flare and the rays were made for.
  std::vector<float> grain = select(frames, [](const Frame &fr, float *v) {
    *v = fr.e1;
    return fr.t >= 1 && fr.t < 34;
  });
  std::vector<float> rays = select(frames, [](const Frame &fr, float *v) {
    *v = fr.e0;
    return (fr.t >= 26 && fr.t < 28) || (fr.t >= 30 && fr.t < 32);
  });
  float g50 = percentile(grain, 50), g95 = percentile(grain, 95);
  double over = share_above(grain, GRAIN_CAP);
  float r50 = percentile(rays, 50);
  std::vector<float> strength, step;
  for (const std::vector<float> &run : flare_runs) {
    strength.insert(strength.end(), run.begin(), run.end());
    for (size_t k = 1; k < run.size(); k++)
      step.push_back(std::fabs(run[k] - run[k - 1]));
  }
  std::vector<double> swings = swings_of(flare_runs, FLARE_SWING);
  double flare_seconds = (double)strength.size() / FLARE_FPS;
  double swing_rate = flare_seconds > 0 ? (double)swings.size() / flare_seconds : 0;
  size_t worst = most_in_a_second(swings);
  float s50 = percentile(strength, 50), step95 = percentile(step, 95);
  printf("\ngrain, band_energy[1] over patterns 1-34 (%zu frames):\n", grain.size());
  printf("  median %.2f (at least 2.0: %s)\n", g50, mark(g50 >= 2.0f));
  printf("  95th percentile %.2f (at least 5.0: %s)\n", g95, mark(g95 >= 5.0f));
  printf("  above the cap 8.43 in %.1f%% of frames (at most 10%%: %s)\n", 100 * over,
         mark(over <= 0.10));
  printf("rays, band_energy[0] in the silhouette scene (%zu frames):\n", rays.size());
  printf("  median %.2f (at least 3.0: %s)\n", r50, mark(r50 >= 3.0f));
  // The flare must read as part of the picture and breathe with the music: visible most of the
  // time, changing little from one frame to the next, and swinging up or down no more often than
  // a slow breath, well under the four transitions a second at which a flash analysis warns.
  printf("flare, (0.3 band_energy[0])^3 while the desert flight's flare shows (%zu frames at "
         "%.0f fps, %.1f s):\n",
         strength.size(), FLARE_FPS, flare_seconds);
  printf("  median strength %.2f (at least 0.5: %s)\n", s50, mark(s50 >= 0.5f));
  printf("  95th percentile of the change between frames %.3f (at most 0.15: %s)\n", step95,
         mark(step95 <= 0.15f));
  printf("  swings of %.1f or more: %.2f a second (at most 1.0: %s), at most %zu in any one second "
         "(at most 2: %s)\n",
         FLARE_SWING, swing_rate, mark(swing_rate <= 1.0), worst, mark(worst <= 2));
  // The doubled grain after 26: how often its strength swings by a tenth (a noise layer that
  // changes the frame's mean by several hundredths). Shown for comparison, not judged here: the
  // frame's own flash analysis decides, since the picture under the grain sets what a swing does.
  std::vector<double> grain_swings = swings_of(grain_runs, GRAIN_SWING);
  double grain_rate = (double)grain_swings.size() / (8 * MS_PER_PATTERN / 1000);
  size_t grain_worst = most_in_a_second(grain_swings);
  printf("doubled grain, 2 min((0.075 band_energy[1])^2, 0.4) over patterns 26-34 at %.0f fps:\n",
         FLARE_FPS);
  printf("  swings of %.1f or more: %.2f a second, at most %zu in any one second\n", GRAIN_SWING,
         grain_rate, grain_worst);
  bool all = g50 >= 2.0f && g95 >= 5.0f && over <= 0.10 && r50 >= 3.0f && s50 >= 0.5f &&
             step95 <= 0.15f && swing_rate <= 1.0 && worst <= 2;
  return all ? 0 : 3;
}
