// The benchmark: start-up time, then every frame of the show at 30 frames per second of show
// time, drawn as fast as it renders; a table per scene, the frame times as CSV and an SVG chart.
#include "shell/benchmark.h"
#include "audio/music.h"
#include "base/base.h"
#include "base/settings.h"
#include "effects/adaptive.h"
#include "effects/screen.h"
#include "geometry/assets.h"
#include "platform/window.h"
#include "render/state.h"
#include "scenes/timeline.h"
#include "shell/offline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"
#include "shell/window_gl.h"

#include <GL/gl.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const double SHOW_MS = SHOW_PATTERNS * PATTERN_MS;

struct FrameTime {
  double show_ms;
  SceneId scene;
  double ms;
  double cpu_ms; // CPU time of every thread of the process (the renderer's too)
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // Nearest rank: the smallest time that p of the frames do not exceed.
  size_t rank = (size_t)std::max(1.0, std::ceil(p * v.size()));
  return v[std::min(rank, v.size()) - 1];
}

// The median frame is also given in layers: how many textured blended quads over the band
// (the fill limit, measured before the show) the same time would draw.
void print_row(const char *name, const std::vector<FrameTime> &frames, double layer_ms) {
  std::vector<double> ms, cpu;
  for (const FrameTime &f : frames) {
    ms.push_back(f.ms);
    cpu.push_back(f.cpu_ms);
  }
  double median = percentile(ms, 0.5);
  printf("%-12s %6zu %9.2f %9.2f %9.2f %8.1f %9.2f %7.1f\n", name, ms.size(), median,
         percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), 1000.0 / median,
         percentile(cpu, 0.5), median / layer_ms);
}

double cpu_ms() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

std::string chart_path(const std::string &csv) {
  size_t dot = csv.rfind('.'), slash = csv.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return csv.substr(0, dot) + ".svg";
  return csv + ".svg";
}

bool write_csv(const std::string &path, const std::vector<FrameTime> &frames) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f)
    return false;
  fprintf(f, "frame,show_s,demo_time,scene,frame_ms,cpu_ms\n");
  for (size_t i = 0; i < frames.size(); i++)
    fprintf(f, "%zu,%.4f,%.5f,%s,%.3f,%.3f\n", i, frames[i].show_ms / 1000.0,
            frames[i].show_ms / PATTERN_MS, scene_name(frames[i].scene), frames[i].ms,
            frames[i].cpu_ms);
  return fclose(f) == 0;
}

// Frame time over the show: one line of points, the 60 fps and 25 ms marks, the scenes shaded.
bool write_chart(const std::string &path, const std::vector<FrameTime> &frames, int width,
                 int height) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f)
    return false;
  const double W = 1000, H = 400, left = 50, right = 10, top = 30, bottom = 40;
  const double plot_w = W - left - right, plot_h = H - top - bottom;
  std::vector<double> ms;
  for (const FrameTime &t : frames)
    ms.push_back(t.ms);
  double y_max = std::max(40.0, std::ceil(percentile(ms, 0.999) / 10.0) * 10.0);
  auto X = [&](double show_ms) { return left + plot_w * show_ms / SHOW_MS; };
  auto Y = [&](double v) { return top + plot_h * (1.0 - std::min(v, y_max) / y_max); };
  fprintf(f,
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
          "font-family=\"sans-serif\" font-size=\"11\">\n"
          "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n"
          "<text x=\"%.0f\" y=\"18\" font-size=\"13\">VELK frame time at %dx%d over the show "
          "(ms; 30 frames per second of show time)</text>\n",
          W, H, left, width, height);
  // Scene bands, shaded alternately and named once per visit.
  size_t start = 0;
  int band = 0;
  for (size_t i = 1; i <= frames.size(); i++) {
    if (i < frames.size() && frames[i].scene == frames[start].scene)
      continue;
    double x0 = X(frames[start].show_ms),
           x1 = i < frames.size() ? X(frames[i].show_ms) : X(SHOW_MS);
    fprintf(f,
            "<rect x=\"%.1f\" y=\"%.0f\" width=\"%.1f\" height=\"%.0f\" fill=\"%s\"/>\n"
            "<text x=\"%.1f\" y=\"%.0f\" font-size=\"9\" fill=\"#555\">%s</text>\n",
            x0, top, x1 - x0, plot_h, band++ % 2 ? "#eef2f8" : "#f8f8f8", x0 + 2, top + 10,
            scene_name(frames[start].scene));
    start = i;
  }
  for (double v = 0; v <= y_max; v += 10)
    fprintf(f,
            "<line x1=\"%.0f\" x2=\"%.0f\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#ddd\"/>\n"
            "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%.0f</text>\n",
            left, W - right, Y(v), Y(v), left - 4, Y(v) + 4, v);
  for (int s = 0; s <= 270; s += 30)
    fprintf(f, "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%d s</text>\n", X(s * 1000.0),
            H - bottom + 16, s);
  fprintf(f,
          "<line x1=\"%.0f\" x2=\"%.0f\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#2a2\" "
          "stroke-dasharray=\"4 3\"/><text x=\"%.0f\" y=\"%.1f\" fill=\"#2a2\">60 fps</text>\n",
          left, W - right, Y(1000.0 / 60), Y(1000.0 / 60), W - right - 40, Y(1000.0 / 60) - 3);
  fprintf(f,
          "<line x1=\"%.0f\" x2=\"%.0f\" y1=\"%.1f\" y2=\"%.1f\" stroke=\"#c33\" "
          "stroke-dasharray=\"4 3\"/><text x=\"%.0f\" y=\"%.1f\" fill=\"#c33\">25 ms</text>\n",
          left, W - right, Y(25), Y(25), W - right - 40, Y(25) - 3);
  fprintf(f, "<polyline fill=\"none\" stroke=\"#124\" stroke-width=\"0.8\" points=\"");
  for (const FrameTime &t : frames)
    fprintf(f, "%.1f,%.1f ", X(t.show_ms), Y(t.ms));
  fprintf(f, "\"/>\n<text x=\"%.0f\" y=\"%.0f\" text-anchor=\"middle\">show time</text>\n</svg>\n",
          left + plot_w / 2, H - 6);
  return fclose(f) == 0;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

struct LayerCost {
  double ms, cpu_ms;
};

// The fill limit: one textured, blended quad over the letterbox band, drawn as every full-frame
// layer of the show is drawn. Medians of seven batches of 20, each finished before its clock
// stops, so the figure is the renderer's fill and not the queueing of commands.
LayerCost measure_layer_cost() {
  const int batches = 7, quads = 20;
  std::vector<double> ms, cpu;
  for (int b = 0; b < batches; b++) {
    glFinish();
    auto t = std::chrono::steady_clock::now();
    double c = cpu_ms();
    for (int i = 0; i < quads; i++)
      draw_screen_quad(tex_canvas, 0, 0, 1, 1, 1, 0, 0.5f, RF_ALPHA_BLEND);
    glFinish();
    ms.push_back(ms_since(t) / quads);
    cpu.push_back((cpu_ms() - c) / quads);
  }
  return {percentile(ms, 0.5), percentile(cpu, 0.5)};
}

struct LiveFrame {
  double show_ms;
  SceneId scene;
  double ms; // as drawn, presented and finished
  int step;  // the step it was drawn at
};

std::string live_csv_path(const std::string &csv) {
  size_t dot = csv.rfind('.'), slash = csv.rfind('/');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
    return csv.substr(0, dot) + "-live" + csv.substr(dot);
  return csv + "-live";
}

// The show as the live show plays it: each frame at the music position the wall clock has
// reached since the first (a frame drawn faster than the display's interval waits for it, as a
// presented one would), drawn at the step the controller chose from the frames before.
// False when interrupted.
bool run_live_path(double interval_ms, std::vector<LiveFrame> *frames) {
  adaptive_live = true;
  reset_live_steps(interval_ms);
  const bool tty = isatty(2);
  const auto start = std::chrono::steady_clock::now();
  double show_ms = 0;
  while (show_ms < SHOW_MS) {
    PlatformEvent event;
    while (platform_poll_event(&event))
      if (event.kind == PlatformEvent::QUIT) {
        adaptive_live = false;
        return false;
      }
    float local;
    RenderFlags mode;
    SceneId scene = timeline_select((float)(show_ms / PATTERN_MS), &local, &mode);
    int step = live_step();
    double ms;
    draw_adapted_frame(show_ms, &ms);
    frames->push_back({show_ms, scene, ms, step});
    show_ms += std::max(ms, interval_ms);
    if (tty || show_ms >= SHOW_MS)
      show_progress("benchmark, live path", (int)(std::min(show_ms, SHOW_MS) / 100),
                    (int)(SHOW_MS / 100), ms_since(start) / 1000.0, show_ms >= SHOW_MS);
  }
  adaptive_live = false;
  return true;
}

// Per scene: how many frames were drawn within the interval, and the show time at each step.
void print_live_row(const char *name, const std::vector<LiveFrame> &frames, double interval_ms) {
  std::vector<double> ms;
  int within = 0;
  double at_step[ADAPTIVE_STEPS] = {};
  for (size_t i = 0; i < frames.size(); i++) {
    ms.push_back(frames[i].ms);
    within += frames[i].ms <= interval_ms;
    at_step[frames[i].step] += std::max(frames[i].ms, interval_ms) / 1000.0;
  }
  std::string steps;
  for (int s = 0; s < ADAPTIVE_STEPS; s++)
    if (at_step[s] > 0) {
      char buf[32];
      snprintf(buf, sizeof buf, "%s%d: %.1f s", steps.empty() ? "" : ", ", s, at_step[s]);
      steps += buf;
    }
  printf("%-12s %6zu %9.2f %9.2f %8.1f%%  %s\n", name, ms.size(), percentile(ms, 0.5),
         percentile(ms, 0.95), 100.0 * within / ms.size(), steps.c_str());
}

bool write_live_csv(const std::string &path, const std::vector<LiveFrame> &frames) {
  FILE *f = fopen(path.c_str(), "w");
  if (!f)
    return false;
  fprintf(f, "frame,show_s,demo_time,scene,frame_ms,step\n");
  for (size_t i = 0; i < frames.size(); i++)
    fprintf(f, "%zu,%.4f,%.5f,%s,%.3f,%d\n", i, frames[i].show_ms / 1000.0,
            frames[i].show_ms / PATTERN_MS, scene_name(frames[i].scene), frames[i].ms,
            frames[i].step);
  return fclose(f) == 0;
}

} // namespace

int run_benchmark(const std::string &csv_path) {
  // A file that cannot be written is better said now than after the whole show.
  if (!csv_path.empty()) {
    FILE *f = fopen(csv_path.c_str(), "w");
    if (!f || fclose(f) != 0) {
      fprintf(stderr, "velk: --csv: cannot write %s\n", csv_path.c_str());
      return 1;
    }
  }
  auto start = std::chrono::steady_clock::now();
  begin_offline_run();
  glFinish();
  double startup = ms_since(start);
  printf("VELK benchmark at %dx%d, GL renderer %s\n", screen_width, screen_height,
         (const char *)glGetString(GL_RENDERER));
  printf("start-up (window, font, every asset, warm-up; no pauses): %.0f ms\n", startup);
  LayerCost layer = measure_layer_cost();
  int band_y, band_h;
  letterbox_rect(screen_height, &band_y, &band_h);
  printf("fill limit: one textured blended quad over the %dx%d band: %.3f ms (cpu %.3f ms)\n",
         screen_width, band_h, layer.ms, layer.cpu_ms);
  fflush(stdout);

  std::vector<FrameTime> frames;
  const int count = benchmark_frame_count();
  const bool tty = isatty(2);
  const auto start_frames = std::chrono::steady_clock::now();
  for (int n = 0; n < count; n++) {
    PlatformEvent event;
    while (platform_poll_event(&event))
      if (event.kind == PlatformEvent::QUIT) {
        fprintf(stderr, "%svelk: --benchmark interrupted at frame %d of %d\n", tty ? "\n" : "", n,
                count);
        end_offline_run();
        return 130;
      }
    const BenchmarkFrame plan = benchmark_frame(n);
    auto t = std::chrono::steady_clock::now();
    double cpu = cpu_ms();
    draw_offline_frame(plan.show_ms);
    swap_buffers();
    glFinish(); // the software renderer may still be drawing the frame
    frames.push_back({plan.show_ms, plan.scene, ms_since(t), cpu_ms() - cpu});
    // Outside the frame's clock. In a log the table says enough: one line when done.
    if (tty || n + 1 == count)
      show_progress("benchmark", n + 1, count, ms_since(start_frames) / 1000.0, n + 1 == count);
  }

  printf("\n%-12s %6s %9s %9s %9s %8s %9s %7s\n", "scene", "frames", "median", "95th %", "worst",
         "fps", "cpu", "layers");
  std::vector<SceneId> order;
  for (const FrameTime &f : frames)
    if (std::find(order.begin(), order.end(), f.scene) == order.end())
      order.push_back(f.scene);
  for (SceneId id : order) {
    std::vector<FrameTime> of_scene;
    for (const FrameTime &f : frames)
      if (f.scene == id)
        of_scene.push_back(f);
    print_row(scene_name(id), of_scene, layer.ms);
  }
  print_row("whole show", frames, layer.ms);
  printf("(frame times in ms; fps = 1000 / median; cpu = median CPU time of all the process's "
         "threads per frame, in ms; layers = the median frame in fill-limit quads)\n");

  // The live path, against a 60 Hz display's interval.
  const double interval = 1000.0 / 60;
  std::vector<LiveFrame> live;
  if (!run_live_path(interval, &live)) {
    fprintf(stderr, "%svelk: --benchmark interrupted in the live path\n", tty ? "\n" : "");
    end_offline_run();
    return 130;
  }
  end_offline_run();
  printf("\nlive path: the show at the pace it draws, the cost steps on, against a %.1f ms "
         "interval\n",
         interval);
  printf("%-12s %6s %9s %9s %9s  %s\n", "scene", "frames", "median", "95th %", "within",
         "steps (show time at each)");
  for (SceneId id : order) {
    std::vector<LiveFrame> of_scene;
    for (const LiveFrame &f : live)
      if (f.scene == id)
        of_scene.push_back(f);
    if (!of_scene.empty())
      print_live_row(scene_name(id), of_scene, interval);
  }
  print_live_row("whole show", live, interval);
  printf("(frame times in ms, drawn, presented and finished; within = frames drawn within the "
         "interval; steps:");
  for (int s = 0; s < ADAPTIVE_STEPS; s++)
    printf(" %d %s%s", s, adaptive_step_name(s), s + 1 < ADAPTIVE_STEPS ? ";" : ")\n");

  int status = 0;
  if (!csv_path.empty() && !write_live_csv(live_csv_path(csv_path), live)) {
    fprintf(stderr, "velk: --csv: cannot write %s\n", live_csv_path(csv_path).c_str());
    status = 1;
  }
  if (!csv_path.empty()) {
    std::string svg = chart_path(csv_path);
    if (!write_csv(csv_path, frames)) {
      fprintf(stderr, "velk: --csv: cannot write %s\n", csv_path.c_str());
      status = 1;
    } else if (!write_chart(svg, frames, screen_width, screen_height)) {
      fprintf(stderr, "velk: --csv: cannot write %s\n", svg.c_str());
      status = 1;
    } else {
      printf("frame times: %s, chart: %s, live path: %s\n", csv_path.c_str(), svg.c_str(),
             live_csv_path(csv_path).c_str());
    }
  }
  return status;
}
