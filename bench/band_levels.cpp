// Band energies of a music file as the show sees them (offline clock, 30 fps), per scene.
#include "audio/music.h"
#include "platform/sound.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Decodes a music file on the offline clock, stores the two lowest band energies of each frame and
// checks their distribution against fixed targets. main fills one list of frames first; select
// then draws the values of a scene or an effect from it, and percentile and share_above reduce
// them to the printed figures. The exit code is 0 when every target is met, 3 when one is missed,
// 2 for wrong usage and 1 when the music cannot be opened.
const double FPS = 30.0;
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
  // Time is computed from k instead of being added up, so rounding errors do not build up. The end
  // is 270000 ms, which gives 8100 frames, 225 to a pattern.
  for (long k = 0; k * 1000.0 / FPS < end_ms; k++) {
    double ms = k * 1000.0 / FPS;
    sound_offline_set_ms(ms);
    float bins[512], bands[4];
    sound_spectrum(bins);
    sum_bands(bins, bands);
    frames.push_back({ms / MS_PER_PATTERN, bands[0], bands[1]});
  }
  sound_close();

  printf("%s: %zu frames at %.0f fps\n\n", argv[1], frames.size(), FPS);
  printf("%-11s %-11s %26s   %26s %7s\n", "scene", "patterns", "band_energy[0] p10/med/p90",
         "band_energy[1] p10/med/p95", ">8.43");
  for (const Scene &s : scenes) {
    // The end is excluded, so a frame at exactly 9.5 counts for dunes and not also for opening.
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
  // Joins both silhouette intervals into one set, unlike the table above, which has a row for
  // each.
  std::vector<float> rays = select(frames, [](const Frame &fr, float *v) {
    *v = fr.e0;
    return (fr.t >= 26 && fr.t < 28) || (fr.t >= 30 && fr.t < 32);
  });
  std::vector<float> flare = select(frames, [](const Frame &fr, float *v) {
    *v = fr.e0;
    return flare_shows(fr.t);
  });
  // An empty selection would give 0 here and so miss each "at least" target.
  float g50 = percentile(grain, 50), g95 = percentile(grain, 95);
  double over = share_above(grain, GRAIN_CAP);
  float r50 = percentile(rays, 50);
  // The flare needs a low 10th and a high 90th percentile together, so a level that is steadily
  // low or steadily high misses one of the two.
  float f10 = percentile(flare, 10), f90 = percentile(flare, 90);
  printf("\ngrain, band_energy[1] over patterns 1-34 (%zu frames):\n", grain.size());
  printf("  median %.2f (at least 2.0: %s)\n", g50, mark(g50 >= 2.0f));
  printf("  95th percentile %.2f (at least 5.0: %s)\n", g95, mark(g95 >= 5.0f));
  printf("  above the cap 8.43 in %.1f%% of frames (at most 10%%: %s)\n", 100 * over,
         mark(over <= 0.10));
  printf("rays, band_energy[0] in the silhouette scene (%zu frames):\n", rays.size());
  printf("  median %.2f (at least 3.0: %s)\n", r50, mark(r50 >= 3.0f));
  printf("flare, band_energy[0] while the desert flight's flare shows (%zu frames):\n",
         flare.size());
  printf("  10th percentile %.2f (at most 2.5: %s)\n", f10, mark(f10 <= 2.5f));
  printf("  90th percentile %.2f (at least 3.3: %s)\n", f90, mark(f90 >= 3.3f));
  // Tests the unrounded values, as the marks do: a median of 1.996 prints as 2.00 and is still
  // missed.
  bool all =
      g50 >= 2.0f && g95 >= 5.0f && over <= 0.10 && r50 >= 3.0f && f10 <= 2.5f && f90 >= 3.3f;
  return all ? 0 : 3;
}
