// Program entry: the command line, the mode it asks for, the live frame loop and shutdown.
#include "audio/music.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "debug/screenshot.h"
#include "geometry/assets.h"
#include "platform/window.h"
#include "scenes/timeline.h"
#include "shell/keys.h"
#include "shell/offline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"
#include "shell/window_gl.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/stat.h>

namespace {

// The software GL allocates and frees large vertex buffers on every draw; keeping freed memory
// in the process spares it a page fault per touched page (the loading screen runs 2x faster).
void keep_freed_memory() {
  mallopt(M_MMAP_THRESHOLD, 512 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// A size the memory cannot hold ends with a message (and the display mode restored) rather than
// an abort; a failure while saying so is left to abort.
void out_of_memory() {
  std::set_new_handler(nullptr);
  fatal_error("Not enough memory for " + std::to_string(screen_width) + "x" +
              std::to_string(screen_height) + " frames");
}

struct RenderRequest {
  std::vector<std::string> times; // as given, for the file names
  std::string out_dir;
};

// The largest side a frame may have before any context can say what it draws: the copies and
// the PNG of a 16384x16384 frame already take gigabytes.
constexpr int max_frame_side = 16384;

// Prints a bad option value's message in the form every such error takes; the exit status.
int option_error(const char *option, const std::string &message) {
  fprintf(stderr, "velk: %s: %s\nRun with --help for more information.\n", option, message.c_str());
  return 2;
}

// How one number of the command line is read: what it stands for and the values it may take.
struct NumberRule {
  const char *option;
  const char *what; // "a pattern", "a width in pixels", ...
  double min, max;
  bool whole;
};

// Every number of the command line goes through here. Only plain decimals are taken (no
// spaces, hex, NaN or infinities, nothing after the number): a time also names a file.
bool read_number(const NumberRule &rule, const std::string &text, double *value) {
  const char *s = text.c_str();
  char *end = nullptr;
  bool plain = !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos;
  double v = plain ? strtod(s, &end) : NAN;
  bool ok = plain && end != s && *end == '\0' && std::isfinite(v) && v >= rule.min &&
            v <= rule.max && (!rule.whole || v == std::floor(v));
  if (!ok) {
    char range[64];
    snprintf(range, sizeof range, " from %g to %g", rule.min, rule.max);
    option_error(rule.option, "'" + text + "' is not " + rule.what + range);
    return false;
  }
  *value = v;
  return true;
}

// A comma-separated list of numbers, none of its items empty.
bool read_number_list(const NumberRule &rule, const std::string &text,
                      std::vector<std::string> *items, std::vector<double> *values) {
  size_t start = 0;
  for (int n = 1;; n++) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    if (item.empty()) {
      option_error(rule.option, "item " + std::to_string(n) + " of '" + text + "' is empty");
      return false;
    }
    double v;
    if (!read_number(rule, item, &v))
      return false;
    items->push_back(item);
    values->push_back(v);
    if (comma == std::string::npos)
      return true;
    start = comma + 1;
  }
}

// WxH, each side a whole number of pixels within the sizes the show can draw.
bool read_size(const std::string &text, int *w, int *h) {
  size_t x = text.find('x');
  if (x == std::string::npos || text.find('x', x + 1) != std::string::npos) {
    option_error("--size", "'" + text + "' is not WxH, a width and a height in pixels");
    return false;
  }
  // Below 640x480 the render-target copies would read outside the frame.
  double width, height;
  if (!read_number({"--size", "a width in pixels", 640, max_frame_side, true}, text.substr(0, x),
                   &width) ||
      !read_number({"--size", "a height in pixels", 480, max_frame_side, true}, text.substr(x + 1),
                   &height))
    return false;
  *w = (int)width;
  *h = (int)height;
  return true;
}

// FIRST:LAST, two frame numbers from 0 with FIRST <= LAST.
bool read_frame_range(const std::string &text, int *first, int *last) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) {
    option_error("--export-frames", "'" + text + "' is not FIRST:LAST, frame numbers from 0");
    return false;
  }
  const NumberRule frame = {"--export-frames", "a frame number", 0, 1e9, true};
  double a, b;
  if (!read_number(frame, text.substr(0, colon), &a) ||
      !read_number(frame, text.substr(colon + 1), &b))
    return false;
  if (a > b) {
    option_error("--export-frames", "'" + text + "' ends before it starts");
    return false;
  }
  *first = (int)a;
  *last = (int)b;
  return true;
}

// The files a data folder must hold to be taken without --data: every picture and the music.
std::vector<std::string> show_data_files() {
  std::vector<std::string> files = {SHOW_MUSIC};
  for (const PictureEntry &e : picture_table) {
    files.push_back(e.file);
    if (e.alpha_file)
      files.push_back(e.alpha_file);
  }
  return files;
}

void frame_loop() {
  while (!quit_requested) {
    PlatformEvent event;
    if (platform_poll_event(&event)) {
      window_proc(event);
      continue;
    }
    draw_live_frame();
    swap_buffers();
  }
}

int render_frames(const RenderRequest &request, const std::vector<double> &times) {
  mkdir(request.out_dir.c_str(), 0755);
  struct stat st;
  if (stat(request.out_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "velk: --out: cannot create the folder %s\n", request.out_dir.c_str());
    return 1;
  }
  init_demo();
  start_show(false);
  // Drawn all the same (the black after the show, or a scene of the timeline where the music is
  // short), but such a frame is not one that the show plays.
  const double end_pattern = sound_length_ms() / PATTERN_MS;
  for (size_t i = 0; i < times.size(); i++)
    if (times[i] > end_pattern)
      fprintf(stderr,
              "velk: --render %s: past the end of the music at pattern %.2f, which the "
              "show never reaches\n",
              request.times[i].c_str(), end_pattern);
  for (size_t i = 0; i < times.size(); i++) {
    draw_offline_frame(times[i] * PATTERN_MS);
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
  std::set_new_handler(out_of_memory);
  install_shell_hooks();
  CLI::App app{"VELK: a real-time audiovisual demo. With no options it shows the setup dialog, "
               "loads, and plays the show.",
               "velk"};
  bool no_dialog = false, windowed = false, full = false, nosound = false, version = false;
  bool no_vsync = false, exact = false;
  std::string size_text, data_dir, start_text, render_text, fps_text;
  RenderRequest render;
  std::string export_path, csv_path;
  std::string frame_range, frames_dir, supersample_text;
  bool benchmark = false, frame_count = false, check = false;
  app.add_flag("--no-dialog", no_dialog, "Skip the setup dialog; take its values from the options");
  auto *o_windowed =
      app.add_flag("--windowed", windowed, "With --no-dialog: run in a window (default)");
  app.add_flag("--fullscreen", full, "With --no-dialog: switch the display to the chosen size")
      ->excludes(o_windowed);
  app.add_option(
         "--size", size_text,
         "With --no-dialog, --render, --export, --export-frames, --benchmark or --check-flashes: "
         "resolution WxH, "
         "from "
         "640x480 to 16384x16384 (default 640x480), and with --supersample within 16384 a side "
         "once multiplied")
      ->type_name("WxH");
  app.add_flag("--loop", launch.loop, "With --no-dialog: loop the music (the show starts over)");
  app.add_flag("--no-glow", launch.no_glow, "With --no-dialog: switch the glow effect off");
  app.add_flag("--nosound", nosound, "Play silently on a timer clock instead of the sound device");
  app.add_flag("--no-vsync", no_vsync,
               "Present each frame as soon as it is drawn instead of in step with the "
               "display's refresh (vsync)");
  app.add_flag("--exact", exact,
               "Draw every frame of the show exactly, even when the renderer cannot keep up "
               "with the display (the show otherwise lightens its costliest passes while "
               "frames run late)");
  auto *o_start =
      app.add_option("--start", start_text, "Start the show at this pattern, 0 to 36 (7.5 s each)")
          ->type_name("PATTERN");
  app.add_option("--data", data_dir, "Read the music and pictures from this folder")
      ->type_name("DIR");
  auto *o_render = app.add_option("--render", render_text,
                                  "Render the frames at these demo times, in patterns from 0 to "
                                  "1000 (those past the music's end are drawn with a warning)")
                       ->type_name("T[,T...]");
  auto *o_out = app.add_option("--out", render.out_dir,
                               "With --render: folder for frame_<T>.png; with --export-frames: for "
                               "frame_<NNNNNN>.png")
                    ->type_name("DIR");
  o_render->needs(o_out);
  auto *o_export = app.add_option("--export", export_path,
                                  "Encode the whole show with its music into this MP4 file "
                                  "(needs ffmpeg)")
                       ->type_name("FILE.mp4");
  auto *o_fps =
      app.add_option(
             "--fps", fps_text,
             "With --export, --export-frames, --frame-count or --check-flashes: frames per second, "
             "1 to 240 (default 30; 60 with --check-flashes)")
          ->type_name("N");
  auto *o_super = app.add_option("--supersample", supersample_text,
                                 "With --export or --export-frames: draw each frame N times "
                                 "wider and higher and average it down, 1 to 8 (default 1)")
                      ->type_name("N");
  auto *o_frames =
      app.add_option("--export-frames", frame_range,
                     "Render frames FIRST to LAST (from 0) of the export as "
                     "frame_<NNNNNN>.png into the --out folder; a range past the end stops there")
          ->type_name("FIRST:LAST")
          ->needs(o_out);
  auto *o_from = app.add_option("--from-frames", frames_dir,
                                "With --export: encode the frames of this folder (every one of "
                                "--export-frames) with the music, instead of drawing them")
                     ->type_name("DIR")
                     ->needs(o_export);
  auto *o_count = app.add_flag("--frame-count", frame_count,
                               "Print how many frames the export has at --fps, and exit");
  auto *o_bench = app.add_flag("--benchmark", benchmark,
                               "Time start-up and every frame of the show per scene (30 frames "
                               "per second of show time, as fast as they render)");
  auto *o_check = app.add_flag(
      "--check-flashes", check,
      "Render every frame of the show at --fps (default 60) and --size, and check it for "
      "photosensitive flashes by the general-flash and red-flash rules of ITU-R BT.1702, Ofcom "
      "and WCAG 2.3.1 (more than six transitions in any one second fail, four or more warn) "
      "and for flicker; print each range that warns or fails, and exit 1 on a failure. Every "
      "release of the show is checked this way at 60 fps");
  app.add_option("--csv", csv_path,
                 "With --benchmark: per-frame times to this CSV file and "
                 "a chart beside it (.svg)")
      ->type_name("FILE")
      ->needs(o_bench);
  o_export->excludes(o_render)->excludes(o_bench)->excludes(o_frames)->excludes(o_count);
  o_bench->excludes(o_render)->excludes(o_frames)->excludes(o_count);
  o_frames->excludes(o_render)->excludes(o_count);
  o_count->excludes(o_render);
  o_check->excludes(o_export)->excludes(o_render)->excludes(o_bench)->excludes(o_frames)->excludes(
      o_count);
  o_from->excludes(o_super);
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
  // Options that belong to some of the modes.
  const bool capture = o_export->count() > 0 || o_frames->count() > 0;
  const char *misplaced = nullptr;
  if (o_out->count() > 0 && o_render->count() == 0 && o_frames->count() == 0)
    misplaced = "--out needs --render or --export-frames";
  else if (o_fps->count() > 0 && !capture && !frame_count && !check)
    misplaced = "--fps needs --export, --export-frames, --frame-count or --check-flashes";
  else if (o_super->count() > 0 && !capture)
    misplaced = "--supersample needs --export or --export-frames";
  if (misplaced) {
    fprintf(stderr, "velk: %s\n%s", misplaced, app.help().c_str());
    return 2;
  }
  // Checked whether or not the mode uses them: a typo is an error wherever it stands.
  int first_frame = 0, last_frame = 0;
  if (o_frames->count() > 0 && !read_frame_range(frame_range, &first_frame, &last_frame))
    return 2;
  if (app.count("--size") > 0 && !read_size(size_text, &launch.width, &launch.height))
    return 2;
  double start_pattern = 0, fps = check ? 60 : 30, supersample = 1;
  if (o_start->count() > 0 &&
      !read_number({"--start", "a pattern", 0, 36, false}, start_text, &start_pattern))
    return 2;
  if (o_fps->count() > 0 &&
      !read_number({"--fps", "a whole number of frames per second", 1, 240, true}, fps_text, &fps))
    return 2;
  if (o_super->count() > 0 &&
      !read_number({"--supersample", "a whole factor", 1, 8, true}, supersample_text, &supersample))
    return 2;
  std::vector<double> render_times;
  if (o_render->count() > 0 &&
      !read_number_list({"--render", "a demo time in patterns", 0, 1000, false}, render_text,
                        &render.times, &render_times))
    return 2;
  const int export_fps = (int)fps, factor = (int)supersample;
  if ((long)launch.width * factor > max_frame_side ||
      (long)launch.height * factor > max_frame_side) {
    fprintf(stderr,
            "velk: --size %dx%d --supersample %d: frames of more than %d pixels a side "
            "cannot be drawn\n",
            launch.width, launch.height, factor, max_frame_side);
    return 2;
  }
  launch.fullscreen = full;
  launch.show_dialog = !no_dialog;
  offline_mode =
      o_render->count() > 0 || !export_path.empty() || benchmark || capture || frame_count || check;
  // Without this, an install that lost its data would only say "data/demo3.ogg not found".
  if (!choose_data_dir(data_dir, argv[0], show_data_files()))
    fatal_error("No data folder (looked in " + data_folders_tried() +
                "): reinstall VELK, or give the folder with --data DIR");

  if (offline_mode) {
    launch.show_dialog = false;
    launch.fullscreen = false;
    sound_output_choice = SOUND_OFFLINE;
    if (frame_count)
      return print_export_frame_count(export_fps);
    if (!frames_dir.empty())
      return encode_frame_folder(frames_dir, export_path, export_fps);
    // Each frame is drawn supersample times larger and averaged down to the chosen size.
    launch.width *= factor;
    launch.height *= factor;
    if (!export_path.empty())
      return export_video(export_path, export_fps, factor);
    if (o_frames->count() > 0)
      return export_frame_range(render.out_dir, first_frame, last_frame, export_fps, factor);
    if (benchmark)
      return run_benchmark(csv_path);
    if (check)
      return check_flashes(export_fps);
    return render_frames(render, render_times);
  }

  if (nosound)
    sound_output_choice = SOUND_NULL;
  platform_set_vsync(!no_vsync);
  adaptive_live = !exact;
  init_demo();
  start_show(true);
  if (o_start->count() > 0)
    seek_demo_time(start_pattern);
  frame_loop();
  stop_music();
  destroy_gl_window();
  return 0;
}
