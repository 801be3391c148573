// Smoothness of the music clock: how far each frame's clock step strays from the wall clock's.
#include "platform/sound.h"
#include "tests/fixtures.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

static double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  size_t i = (size_t)std::min<double>(v.size() - 1, std::floor(p * (v.size() - 1) + 0.5));
  return v[i];
}

// Samples the clock at 60 frames per second for the given time; prints the step errors.
static double measure(const char *name, SoundOutput output, double seconds) {
  std::vector<unsigned char> ogg = make_sine_ogg(seconds + 5, 220, 0.3);
  if (sound_init(output) != SOUND_OK || sound_open_stream(ogg.data(), ogg.size(), false)) {
    printf("%-8s unavailable\n", name);
    sound_close();
    return -1;
  }
  sound_play();
  using clock = std::chrono::steady_clock;
  auto start = clock::now();
  auto frame = std::chrono::microseconds(16667);
  double last_wall = 0, last_demo = sound_time_ms_exact();
  std::vector<double> errors;
  for (int i = 1; i < (int)(seconds * 60); i++) {
    std::this_thread::sleep_until(start + i * frame);
    double wall = std::chrono::duration<double, std::milli>(clock::now() - start).count();
    double demo = sound_time_ms_exact();
    if (i > 30) // skip the first half second while the device fills its buffers
      errors.push_back(std::fabs((demo - last_demo) - (wall - last_wall)));
    last_wall = wall;
    last_demo = demo;
  }
  sound_close();
  double p99 = percentile(errors, 0.99);
  printf("%-8s frames %zu  median %.3f ms  p99 %.3f ms  max %.3f ms  %s\n", name, errors.size(),
         percentile(errors, 0.5), p99, percentile(errors, 1.0), p99 <= 2.0 ? "ok" : "OVER 2 ms");
  return p99;
}

int main(int argc, char **argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 20.0;
  printf("clock step error |demo step - wall step| at 60 fps over %.0f s on each of two outputs "
         "(%.0f s in all)\n",
         seconds, 2 * seconds);
  double device = measure("device", SOUND_DEVICE, seconds);
  double null_out = measure("null", SOUND_NULL, seconds);
  return (device > 2.0 || null_out > 2.0) ? 1 : 0;
}
