// The whole show drawn ten times over on the offline clock with looping music: no GL error in
// any frame, and resident memory after the second pass stays where it ends.
#include "audio/music.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"

#include <GL/gl.h>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

namespace {

long resident_bytes() {
  long pages = 0, resident = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (!f || fscanf(f, "%ld %ld", &pages, &resident) != 2)
    resident = -1;
  if (f)
    fclose(f);
  return resident * sysconf(_SC_PAGESIZE);
}

// Frames per second of show time; VELK_SOAK_FPS overrides (30 is every frame a viewer sees).
int soak_fps() {
  const char *text = getenv("VELK_SOAK_FPS");
  int fps = text ? atoi(text) : 0;
  return fps > 0 ? fps : 2;
}

TEST(Soak, TenPassesWithoutGlErrorsOrGrowingMemory) {
  // As the program does: freed memory stays in the process, so growth is growth.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  install_shell_hooks();
  offline_mode = true;
  sound_output_choice = SOUND_OFFLINE;
  launch.show_dialog = false;
  launch.loop = true;
  choose_data_dir(VELK_DATA, nullptr);
  init_demo();
  start_show(false);

  const int fps = soak_fps();
  const int frames = 270 * fps; // 36 patterns of 7.5 s
  std::vector<long> resident;
  for (int pass = 0; pass < 10; pass++) {
    // The looping stream starts over: each pass is the show from its start. A GL error ends
    // the run with the program's own message and status 1.
    for (int i = 0; i < frames; i++) {
      draw_offline_frame(i * 1000.0 / fps);
      swap_buffers();
    }
    glFinish();
    resident.push_back(resident_bytes());
    printf("pass %d: %d frames, resident %.2f MB\n", pass + 1, frames, resident.back() / 1048576.0);
    fflush(stdout);
  }
  // After the second pass everything the show makes once has been made.
  EXPECT_LE(std::labs(resident[9] - resident[1]), 2L << 20)
      << "after pass 2: " << resident[1] << " bytes, at the end: " << resident[9];
  stop_music();
}

} // namespace
