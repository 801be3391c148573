// The live show's cost steps, timed: per scene, at a slow moment, the median drawn time of a
// second of frames at each step, and the frames themselves to compare what each step gives up.
#include "audio/music.h"
#include "base/base.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "debug/screenshot.h"
#include "effects/adaptive.h"
#include "scenes/timeline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

static double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: live_steps DATA_DIR [PNG_DIR [SCENE:PATTERN ...]]\n");
    return 2;
  }
  const std::string png_dir = argc > 2 ? argv[2] : "";
  // The slow scenes, each at a moment of its own slowest stretch, unless the moments are given.
  struct Moment {
    std::string scene;
    double pattern;
  };
  std::vector<Moment> moments = {{"dunes", 11.2},   {"stones", 14.6},     {"cross", 18.2},
                                 {"pillars", 24.8}, {"silhouette", 26.9}, {"hall", 28.9}};
  if (argc > 3)
    moments.clear();
  for (int i = 3; i < argc; i++) {
    const std::string arg = argv[i];
    const size_t colon = arg.find(':');
    char *end = nullptr;
    const double pattern = colon == std::string::npos ? 0 : strtod(arg.c_str() + colon + 1, &end);
    if (colon == std::string::npos || colon == 0 || !end || *end || pattern < 0) {
      fprintf(stderr, "live_steps: %s: give a moment as SCENE:PATTERN, such as dunes:11.2\n",
              arg.c_str());
      return 2;
    }
    moments.push_back({arg.substr(0, colon), pattern});
  }
  offline_mode = true;
  install_shell_hooks();
  choose_data_dir(argv[1], argv[0]);
  sound_output_choice = SOUND_OFFLINE;
  launch.show_dialog = false;
  init_demo();
  start_show(false);
  const int frames = 60; // one second at 60 Hz
  adaptive_live = true;
  printf("%-12s", "scene");
  for (int s = 0; s < ADAPTIVE_STEPS; s++)
    printf(" %9s%d", "step ", s);
  printf("   (median drawn ms / CPU ms of all threads, %d frames 1/60 s apart)\n", frames);
  for (auto &m : moments) {
    printf("%-12s", m.scene.c_str());
    for (int s = 0; s < ADAPTIVE_STEPS; s++) {
      std::vector<double> ms, cpu;
      for (int n = -2; n < frames; n++) {
        force_live_step(s);
        double t, c = cpu_ms();
        draw_adapted_frame(m.pattern * PATTERN_MS + n * 1000.0 / 60, &t);
        if (n >= 0) {
          ms.push_back(t);
          cpu.push_back(cpu_ms() - c);
        }
      }
      printf(" %5.1f/%4.1f", median(ms), median(cpu));
      fflush(stdout);
      if (!png_dir.empty()) {
        // Redrawn after the six frames before it, 1/60 s apart, as the live show would have
        // drawn them: the reflection map's kept views are then as old as they would be.
        double t;
        for (int k = 6; k >= 1; k--) {
          force_live_step(s);
          draw_adapted_frame(m.pattern * PATTERN_MS - k * 1000.0 / 60, &t);
        }
        force_live_step(s);
        sound_offline_set_ms(m.pattern * PATTERN_MS);
        draw_adapted_frame(m.pattern * PATTERN_MS, &t);
        capture_frame_png(png_dir + "/" + m.scene + "_step" + std::to_string(s) + ".png",
                          screen_width, screen_height);
      }
    }
    printf("\n");
  }
  stop_music();
  return 0;
}
