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
  begin_offline_run();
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
  end_offline_run();
  return 0;
}

// The modes the command line can ask for; the live show unless another is named.
enum Mode {
  MODE_SHOW,
  MODE_RENDER,
  MODE_EXPORT,
  MODE_EXPORT_WORKER,
  MODE_EXPORT_FRAMES,
  MODE_FROM_FRAMES,
  MODE_FRAME_COUNT,
  MODE_BENCHMARK,
  MODE_CHECK_FLASHES,
};

// Everything the command line says, read and checked. The display settings go straight into
// `launch`, where the dialog would put them.
struct Options {
  Mode mode = MODE_SHOW;
  bool nosound = false, no_vsync = false, exact = false;
  bool start_given = false;
  double start_pattern = 0;
  std::string data_dir;
  RenderRequest render;
  std::vector<double> render_times;
  std::string export_path, frames_dir, csv_path;
  int first_frame = 0, last_frame = 0;
  int fps = 30, supersample = 1, jobs = 1;
  int worker_first = 0, worker_step = 1;
};

bool bad_option(int *status) {
  *status = 2;
  return false;
}

// Reads the command line into the options. False when the program ends here (help, the version,
// a bad option), with the exit status in *status.
bool read_options(int argc, char **argv, Options *options, int *status) {
  Options &o = *options;
  *status = 0;
  CLI::App app{"VELK: a real-time audiovisual demo. With no options it shows the setup dialog, "
               "loads, and plays the show.",
               "velk"};
  bool no_dialog = false, windowed = false, full = false, version = false;
  std::string size_text, start_text, render_text, fps_text;
  std::string frame_range, supersample_text, jobs_text, worker_text;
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
  app.add_flag("--nosound", o.nosound,
               "Play silently on a timer clock instead of the sound device");
  app.add_flag("--no-vsync", o.no_vsync,
               "Present each frame as soon as it is drawn instead of in step with the "
               "display's refresh (vsync)");
  app.add_flag("--exact", o.exact,
               "Draw every frame of the show exactly, even when the renderer cannot keep up "
               "with the display (the show otherwise lightens its costliest passes while "
               "frames run late)");
  auto *o_start =
      app.add_option("--start", start_text, "Start the show at this pattern, 0 to 36 (7.5 s each)")
          ->type_name("PATTERN");
  app.add_option("--data", o.data_dir, "Read the music and pictures from this folder")
      ->type_name("DIR");
  auto *o_render = app.add_option("--render", render_text,
                                  "Render the frames at these demo times, in patterns from 0 to "
                                  "1000 (those past the music's end are drawn with a warning)")
                       ->type_name("T[,T...]");
  auto *o_out = app.add_option("--out", o.render.out_dir,
                               "With --render: folder for frame_<T>.png; with --export-frames: for "
                               "frame_<NNNNNN>.png")
                    ->type_name("DIR");
  o_render->needs(o_out);
  auto *o_export = app.add_option("--export", o.export_path,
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
  auto *o_jobs = app.add_option("--jobs", jobs_text,
                                "With --export: draw the frames in N worker processes, 1 to 256 "
                                "(default: the number of cores this process may use)")
                     ->type_name("N");
  // A worker of a parallel export: frames FIRST, FIRST + STEP, ... raw to standard output.
  auto *o_worker =
      app.add_option("--export-worker", worker_text)->type_name("FIRST:STEP")->group("");
  auto *o_frames =
      app.add_option("--export-frames", frame_range,
                     "Render frames FIRST to LAST (from 0) of the export as "
                     "frame_<NNNNNN>.png into the --out folder, keeping those already there; a "
                     "range past the end stops there")
          ->type_name("FIRST:LAST")
          ->needs(o_out);
  auto *o_from = app.add_option("--from-frames", o.frames_dir,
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
  app.add_option("--csv", o.csv_path,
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
  o_from->excludes(o_super)->excludes(o_jobs);
  app.add_flag("--version", version, "Print the version and exit");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp &e) {
    *status = app.exit(e);
    return false;
  } catch (const CLI::ParseError &e) {
    app.exit(e);
    *status = 2;
    return false;
  }
  if (version) {
    printf("velk %s\n", VELK_VERSION);
    return false;
  }
  // Options that belong to some of the modes.
  const bool capture = o_export->count() > 0 || o_frames->count() > 0 || o_worker->count() > 0;
  const char *misplaced = nullptr;
  if (o_out->count() > 0 && o_render->count() == 0 && o_frames->count() == 0)
    misplaced = "--out needs --render or --export-frames";
  else if (o_fps->count() > 0 && !capture && !frame_count && !check)
    misplaced = "--fps needs --export, --export-frames, --frame-count or --check-flashes";
  else if (o_super->count() > 0 && !capture)
    misplaced = "--supersample needs --export or --export-frames";
  else if (o_jobs->count() > 0 && o_export->count() == 0)
    misplaced = "--jobs needs --export";
  if (misplaced) {
    fprintf(stderr, "velk: %s\n%s", misplaced, app.help().c_str());
    *status = 2;
    return false;
  }
  // Checked whether or not the mode uses them: a typo is an error wherever it stands.
  if (o_frames->count() > 0 && !read_frame_range(frame_range, &o.first_frame, &o.last_frame))
    return bad_option(status);
  if (app.count("--size") > 0 && !read_size(size_text, &launch.width, &launch.height))
    return bad_option(status);
  double fps = check ? 60 : 30, supersample = 1;
  o.start_given = o_start->count() > 0;
  if (o.start_given &&
      !read_number({"--start", "a pattern", 0, SHOW_PATTERNS, false}, start_text, &o.start_pattern))
    return bad_option(status);
  if (o_fps->count() > 0 &&
      !read_number({"--fps", "a whole number of frames per second", 1, 240, true}, fps_text, &fps))
    return bad_option(status);
  if (o_super->count() > 0 &&
      !read_number({"--supersample", "a whole factor", 1, 8, true}, supersample_text, &supersample))
    return bad_option(status);
  double jobs = online_cores(), worker_first = 0, worker_step = 1;
  if (o_jobs->count() > 0 &&
      !read_number({"--jobs", "a whole number of processes", 1, 256, true}, jobs_text, &jobs))
    return bad_option(status);
  if (o_worker->count() > 0) {
    size_t colon = worker_text.find(':');
    const NumberRule rule = {"--export-worker", "a frame number", 0, 1e9, true};
    if (colon == std::string::npos ||
        !read_number(rule, worker_text.substr(0, colon), &worker_first) ||
        !read_number({"--export-worker", "a step", 1, 1e9, true}, worker_text.substr(colon + 1),
                     &worker_step))
      return bad_option(status);
  }
  if (o_render->count() > 0 &&
      !read_number_list({"--render", "a demo time in patterns", 0, 1000, false}, render_text,
                        &o.render.times, &o.render_times))
    return bad_option(status);
  o.fps = (int)fps;
  o.supersample = (int)supersample;
  o.jobs = (int)jobs;
  o.worker_first = (int)worker_first;
  o.worker_step = (int)worker_step;
  if ((long)launch.width * o.supersample > max_frame_side ||
      (long)launch.height * o.supersample > max_frame_side) {
    fprintf(stderr,
            "velk: --size %dx%d --supersample %d: frames of more than %d pixels a side "
            "cannot be drawn\n",
            launch.width, launch.height, o.supersample, max_frame_side);
    return bad_option(status);
  }
  launch.fullscreen = full;
  launch.show_dialog = !no_dialog;
  // The modes exclude one another (the parser refuses two at once).
  if (frame_count)
    o.mode = MODE_FRAME_COUNT;
  else if (!o.frames_dir.empty())
    o.mode = MODE_FROM_FRAMES;
  else if (!o.export_path.empty())
    o.mode = MODE_EXPORT;
  else if (o_worker->count() > 0)
    o.mode = MODE_EXPORT_WORKER;
  else if (o_frames->count() > 0)
    o.mode = MODE_EXPORT_FRAMES;
  else if (benchmark)
    o.mode = MODE_BENCHMARK;
  else if (check)
    o.mode = MODE_CHECK_FLASHES;
  else if (o_render->count() > 0)
    o.mode = MODE_RENDER;
  return true;
}

// The offline modes: the offline sound output and a hidden window, never the dialog.
int run_offline_mode(const Options &o) {
  launch.show_dialog = false;
  launch.fullscreen = false;
  sound_output_choice = SOUND_OFFLINE;
  if (o.mode == MODE_FRAME_COUNT)
    return print_export_frame_count(o.fps);
  if (o.mode == MODE_FROM_FRAMES)
    return encode_frame_folder(o.frames_dir, o.export_path, o.fps);
  // Each frame is drawn supersample times larger and averaged down to the chosen size.
  launch.width *= o.supersample;
  launch.height *= o.supersample;
  switch (o.mode) {
  case MODE_EXPORT:
    return export_video(o.export_path, o.fps, o.supersample, o.jobs);
  case MODE_EXPORT_WORKER:
    return export_worker(o.worker_first, o.worker_step, o.fps, o.supersample);
  case MODE_EXPORT_FRAMES:
    return export_frame_range(o.render.out_dir, o.first_frame, o.last_frame, o.fps, o.supersample);
  case MODE_BENCHMARK:
    return run_benchmark(o.csv_path);
  case MODE_CHECK_FLASHES:
    return check_flashes(o.fps);
  default:
    return render_frames(o.render, o.render_times);
  }
}

// The live show: the dialog (unless --no-dialog), the pause, the music and the frame loop.
int run_show(const Options &o) {
  if (o.nosound)
    sound_output_choice = SOUND_NULL;
  platform_set_vsync(!o.no_vsync);
  adaptive_live = !o.exact;
  init_demo();
  start_show(true);
  if (o.start_given)
    seek_demo_time((float)o.start_pattern);
  frame_loop();
  stop_music();
  destroy_gl_window();
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  keep_freed_memory();
  std::set_new_handler(out_of_memory);
  install_shell_hooks();
  Options options;
  int status = 0;
  if (!read_options(argc, argv, &options, &status))
    return status;
  offline_mode = options.mode != MODE_SHOW;
  // Without this, an install that lost its data would only say "data/demo3.ogg not found".
  if (!choose_data_dir(options.data_dir, argv[0], show_data_files()))
    fatal_error("No data folder (looked in " + data_folders_tried() +
                "): reinstall VELK, or give the folder with --data DIR");
  return offline_mode ? run_offline_mode(options) : run_show(options);
}
