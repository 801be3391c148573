// Program entry: the command line, start-up in its fixed order, the frame loop and shutdown.
#include "audio/music.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "debug/overlay.h"
#include "debug/screenshot.h"
#include "geometry/assets.h"
#include "platform/window.h"
#include "render/state.h"
#include "scenes/timeline.h"
#include "shell/keys.h"
#include "shell/offline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/window_gl.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/stat.h>

namespace {

// The software GL allocates and frees large vertex buffers on every draw; keeping freed memory
// in the process spares it a page fault per touched page (the loading screen runs 2x faster).
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

struct RenderRequest {
  std::vector<std::string> times; // as given, for the file names
  std::string out_dir;
};

bool parse_size(const std::string &text, int *w, int *h) {
  char extra;
  return sscanf(text.c_str(), "%dx%d%c", w, h, &extra) == 2;
}

} // namespace

// Loading, warm-up and the black frames that bring reset_calls to 8 before the first picture.
void start_show(bool pause) {
  load_assets();
  warm_up_scenes();
  reset_render_state(&black);
  while (reset_calls < 8)
    reset_render_state(&black);
  swap_buffers();
  if (pause)
    platform_sleep_ms(2000);
  music_started++;
  start_music(data_path("demo3.ogg").c_str(), 128.0f, loop_music);
}

namespace {

void frame_loop() {
  while (!quit_requested) {
    PlatformEvent event;
    if (platform_poll_event(&event)) {
      window_proc(event);
      continue;
    }
    run_timeline();
    if (show_info) {
      int ms = music_ms();
      draw_info_overlay(demo_time(), ms);
    }
    take_requested_screenshots();
    swap_buffers();
    check_gl_error();
  }
}

int render_frames(const RenderRequest &request) {
  std::vector<double> times;
  for (const std::string &text : request.times) {
    char *end = nullptr;
    double t = strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || t < 0 || t > 1000) {
      fprintf(stderr, "velk: --render: '%s' is not a demo time in patterns\n", text.c_str());
      return 2;
    }
    times.push_back(t);
  }
  mkdir(request.out_dir.c_str(), 0755);
  struct stat st;
  if (stat(request.out_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "velk: --out: cannot create the folder %s\n", request.out_dir.c_str());
    return 1;
  }
  init_demo();
  start_show(false);
  for (size_t i = 0; i < times.size(); i++) {
    draw_offline_frame(times[i] * 7500.0);
    std::string path = request.out_dir + "/frame_" + request.times[i] + ".png";
    if (!capture_frame_png(path, screen_width, screen_height))
      fatal_error(path + ": cannot be written");
    swap_buffers();
  }
  stop_music();
  destroy_gl_window();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  keep_freed_memory();
  install_shell_hooks();
  CLI::App app{"VELK: a real-time audiovisual demo. With no options it shows the setup dialog, "
               "loads, and plays the show.",
               "velk"};
  bool no_dialog = false, windowed = false, full = false, nosound = false, version = false;
  std::string size_text, data_dir;
  float start_pattern = 0;
  RenderRequest render;
  std::string export_path, csv_path;
  int export_fps = 30;
  bool benchmark = false;
  app.add_flag("--no-dialog", no_dialog, "Skip the setup dialog; take its values from the options");
  auto *o_windowed =
      app.add_flag("--windowed", windowed, "With --no-dialog: run in a window (default)");
  app.add_flag("--fullscreen", full, "With --no-dialog: switch the display to the chosen size")
      ->excludes(o_windowed);
  app.add_option(
      "--size", size_text,
      "With --no-dialog, --render, --export or --benchmark: resolution WxH, at least 640x480 "
      "(default 640x480)");
  app.add_flag("--loop", launch.loop, "With --no-dialog: loop the music (the show starts over)");
  app.add_flag("--no-glow", launch.no_glow, "With --no-dialog: switch the glow effect off");
  app.add_flag("--nosound", nosound, "Play silently on a timer clock instead of the sound device");
  auto *o_start =
      app.add_option("--start", start_pattern, "Start the show at this pattern (7.5 s each)")
          ->check(CLI::Range(0.0f, 36.0f));
  app.add_option("--data", data_dir, "Read the music and pictures from this folder");
  auto *o_render = app.add_option("--render", render.times,
                                  "Render the frames at these demo times (patterns), T[,T...]")
                       ->delimiter(',');
  auto *o_out = app.add_option("--out", render.out_dir, "With --render: folder for frame_<T>.png");
  o_render->needs(o_out);
  o_out->needs(o_render);
  auto *o_export = app.add_option("--export", export_path,
                                  "Encode the whole show with its music into this MP4 file "
                                  "(needs ffmpeg)");
  app.add_option("--fps", export_fps, "With --export: frames per second (default 30)")
      ->check(CLI::Range(1, 240))
      ->needs(o_export);
  auto *o_bench = app.add_flag("--benchmark", benchmark,
                               "Time start-up and every frame of the show per scene (30 frames "
                               "per second of show time, as fast as they render)");
  app.add_option("--csv", csv_path,
                 "With --benchmark: per-frame times to this CSV file and "
                 "a chart beside it (.svg)")
      ->needs(o_bench);
  o_export->excludes(o_render)->excludes(o_bench);
  o_bench->excludes(o_render);
  app.add_flag("--version", version, "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    return app.exit(e);
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    return 2;
  }
  if (version) {
    printf("velk %s\n", VELK_VERSION);
    return 0;
  }
  if (!size_text.empty()) {
    int w = 0, h = 0;
    if (!parse_size(size_text, &w, &h) || w < 640 || h < 480 || w > 16384 || h > 16384) {
      fprintf(stderr, "velk: --size %s: give WxH of at least 640x480\n%s", size_text.c_str(),
              app.help().c_str());
      return 2;
    }
    launch.width = w;
    launch.height = h;
  }
  launch.fullscreen = full;
  launch.show_dialog = !no_dialog;
  offline_mode = !render.times.empty() || !export_path.empty() || benchmark;
  // Without this, an install that lost its data would only say "data/demo3.ogg not found".
  if (!choose_data_dir(data_dir, argv[0]))
    fatal_error("No data folder (looked in " + data_folders_tried() +
                "): reinstall VELK, or give the folder with --data DIR");

  if (offline_mode) {
    launch.show_dialog = false;
    launch.fullscreen = false;
    sound_output_choice = SOUND_OFFLINE;
    if (!export_path.empty())
      return export_video(export_path, export_fps);
    if (benchmark)
      return run_benchmark(csv_path);
    return render_frames(render);
  }

  if (nosound)
    sound_output_choice = SOUND_NULL;
  init_demo();
  start_show(true);
  if (o_start->count() > 0)
    seek_demo_time(start_pattern);
  frame_loop();
  stop_music();
  destroy_gl_window();
  return 0;
}
