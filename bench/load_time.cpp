// Start-up cost: render targets and font, then every asset, timed in an offscreen context.
#include "base/data_path.h"
#include "base/settings.h"
#include "geometry/assets.h"
#include "platform/window.h"
#include "shell/loading.h"
#include "shell/setup.h"
#include "shell/shell.h"

#include <GL/gl.h>
#include <chrono>
#include <cstdio>
#include <malloc.h>

// Wall-clock milliseconds since t, the measure behind each printed time. main opens an offscreen
// window, then times the render targets, the font and a first loading frame together, ten more
// loading frames as an average, and the loading of all assets. The printed total leaves the ten
// extra frames out.
static double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

int main(int argc, char **argv) {
  offline_mode = true;
  install_shell_hooks();
  // As the program does at start-up.
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  // 1 GiB: free memory at the top of the heap stays with the process until it exceeds this.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  choose_data_dir(argc > 1 ? argv[1] : "", argv[0]);
  screen_width = 640;
  screen_height = 480;
  if (!platform_video_init(true) || !platform_open_window(false, 640, 480, "velk bench")) {
    fprintf(stderr, "no GL context\n");
    return 1;
  }
  auto start = std::chrono::steady_clock::now();
  create_render_targets();
  create_outline_font();
  loading_step();
  double setup = ms_since(start);
  auto frame_start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; i++)
    loading_step();
  // Waits for the queued GL work, so that the time covers the drawing and not just the issuing of
  // commands.
  glFinish();
  double frame = ms_since(frame_start) / 10;
  auto load_start = std::chrono::steady_clock::now();
  // Taken after the frames drawn above, so the difference counts only those during load_assets.
  int frames_before = loading_calls;
  load_assets();
  glFinish();
  double load = ms_since(load_start);
  printf("render targets + font: %.1f ms\n", setup);
  printf("one loading frame: %.1f ms\n", frame);
  printf("load_assets: %.1f ms, %d loading frames\n", load, loading_calls - frames_before);
  printf("total start-up (no fixed pauses): %.1f ms\n", setup + load);
  return 0;
}
