// Video export: every frame of the show on the offline clock, piped with the music into ffmpeg;
// ranges of those frames as numbered pictures, and such a folder encoded into the same video.
#include "audio/music.h"
#include "base/base.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "debug/screenshot.h"
#include "platform/process.h"
#include "platform/window.h"
#include "scenes/timeline.h"
#include "shell/offline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"
#include "shell/window_gl.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What a fatal error on the way must undo: the encoder and its unfinished file.
ChildProcess encoder;
std::string partial_path;

void remove_partial_file() {
  if (encoder.pid > 0)
    process_kill(&encoder);
  if (!partial_path.empty())
    unlink(partial_path.c_str());
  partial_path.clear();
}

std::string clock_text(double seconds) {
  int s = (int)std::lround(seconds);
  char buf[32];
  snprintf(buf, sizeof buf, "%d:%02d", s / 60, s % 60);
  return buf;
}

} // namespace

void show_progress(const char *what, int done, int total, double elapsed, bool final) {
  static double last_shown = -1;
  bool tty = isatty(2);
  // On a terminal one line rewritten twice a second; in a log a line every ten seconds.
  if (!final && elapsed - last_shown < (tty ? 0.5 : 10.0))
    return;
  last_shown = elapsed;
  double left = done > 0 ? elapsed * (total - done) / done : 0;
  fprintf(stderr, "%svelk: %s %3d%%  frame %d/%d  %s elapsed  %s left%s", tty ? "\r" : "", what,
          (int)(100.0 * done / total), done, total, clock_text(elapsed).c_str(),
          clock_text(left).c_str(), tty && !final ? "" : "\n");
  fflush(stderr);
}

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ffmpeg_on_path(const char *mode) {
  if (program_on_path("ffmpeg"))
    return true;
  fprintf(stderr,
          "velk: %s needs the ffmpeg program, which is not on PATH "
          "(on Debian: apt-get install ffmpeg, or scripts/install-deps.sh)\n",
          mode);
  return false;
}

// The encoder writes to a new file beside the destination, which only a finished video
// replaces; no file of the user's is touched before that.
bool make_partial_file(const std::string &path, const char *mode) {
  std::vector<char> name(path.begin(), path.end());
  for (char c : std::string(".part-XXXXXX"))
    name.push_back(c);
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "velk: %s: cannot write %s (%s)\n", mode, path.c_str(), strerror(errno));
    return false;
  }
  close(fd);
  partial_path = name.data();
  atexit(remove_partial_file); // a fatal error exits through here
  return true;
}

// H.264 in 4:2:0 halves both sides of the colour planes.
bool even_size(int width, int height, const char *mode) {
  if (width % 2 == 0 && height % 2 == 0)
    return true;
  fprintf(stderr, "velk: %s: the video's width and height must be even, not %dx%d\n", mode, width,
          height);
  return false;
}

// The encoder's command: its picture input as given, then the music, the filter given (or none),
// H.264 and AAC in MP4. The picture stream is cut to its frames by a filter rather than by
// -frames:v, which would end the whole file there and drop the music the muxer still held
// (seconds of it at low frame rates); the music is then always whole.
std::vector<std::string> encoder_command(const std::vector<std::string> &input, const char *filter,
                                         int frames) {
  std::vector<std::string> args = {"ffmpeg", "-hide_banner", "-loglevel",
                                   "error",  "-nostdin",     "-y"};
  args.insert(args.end(), input.begin(), input.end());
  std::string video_filter = "trim=end_frame=" + std::to_string(frames);
  if (filter)
    video_filter += std::string(",") + filter;
  const std::vector<std::string> rest = {"-i",        data_path(SHOW_MUSIC),
                                         "-map",      "0:v",
                                         "-map",      "1:a",
                                         "-vf",       video_filter,
                                         "-c:v",      "libx264",
                                         "-preset",   "veryfast",
                                         "-crf",      "18",
                                         "-pix_fmt",  "yuv420p",
                                         "-c:a",      "aac",
                                         "-b:a",      "192k",
                                         "-movflags", "+faststart",
                                         "-f",        "mp4",
                                         partial_path};
  args.insert(args.end(), rest.begin(), rest.end());
  return args;
}

bool start_encoder(const std::vector<std::string> &args, const char *mode) {
  ignore_broken_pipes();
  std::string error;
  if (process_start(args, &encoder, &error))
    return true;
  fprintf(stderr, "velk: %s: cannot start ffmpeg (%s)\n", mode, error.c_str());
  remove_partial_file();
  return false;
}

// Waits for the encoder and moves the finished video into place; the exit status.
int finish_video(const std::string &path, const char *mode, bool pipe_broken, int frames, int fps,
                 double elapsed) {
  int status = process_finish(&encoder);
  if (status != 0 || pipe_broken) {
    if (isatty(2))
      fprintf(stderr, "\n");
    fprintf(stderr, "velk: %s: ffmpeg failed (exit status %d%s); %s not written\n", mode, status,
            pipe_broken ? ", it stopped reading frames" : "", path.c_str());
    remove_partial_file();
    return 1;
  }
  // The temporary file was private; the video gets the mode a new file of the user's gets.
  mode_t mask = umask(0);
  umask(mask);
  chmod(partial_path.c_str(), 0666 & ~mask);
  if (rename(partial_path.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "velk: %s: cannot rename %s to %s (%s)\n", mode, partial_path.c_str(),
            path.c_str(), strerror(errno));
    remove_partial_file();
    return 1;
  }
  partial_path.clear();
  fprintf(stderr, "velk: wrote %s: %d frames at %d fps with the music, in %s\n", path.c_str(),
          frames, fps, clock_text(elapsed).c_str());
  return 0;
}

// The end of an export that drew its frames: the file removed if it was stopped, else the last
// progress line and the finished video; the exit status.
int end_export(const std::string &path, const char *mode, bool interrupted, bool pipe_broken,
               int done, int frames, int fps, std::chrono::steady_clock::time_point start) {
  if (interrupted) {
    if (isatty(2))
      fprintf(stderr, "\n");
    remove_partial_file();
    fprintf(stderr, "velk: --export interrupted at frame %d of %d; %s not written\n", done, frames,
            path.c_str());
    return 130;
  }
  if (!pipe_broken)
    show_progress("export", frames, frames, seconds_since(start), true);
  return finish_video(path, mode, pipe_broken, frames, fps, seconds_since(start));
}

// Draws export frame n and reads it at the capture's size: drawn supersample times larger on
// each side, each block of pixels averaged into one. Rows bottom first.
void capture_frame(int n, int fps, int supersample, std::vector<unsigned char> *big,
                   std::vector<unsigned char> *rgb) {
  draw_offline_frame(n * 1000.0 / fps);
  if (supersample == 1) {
    read_frame_rgb(rgb->data(), screen_width, screen_height);
    return;
  }
  big->resize((size_t)screen_width * screen_height * 3);
  read_frame_rgb(big->data(), screen_width, screen_height);
  average_down(big->data(), screen_width, screen_height, supersample, rgb->data());
}

// A Ctrl+C or a closed window between frames.
bool interrupt_pending() {
  bool interrupted = false;
  PlatformEvent event;
  while (platform_poll_event(&event))
    if (event.kind == PlatformEvent::QUIT)
      interrupted = true;
  return interrupted;
}

std::string frame_file(const std::string &dir, int n) {
  char name[32];
  snprintf(name, sizeof name, "/frame_%06d.png", n);
  return dir + name;
}

// Whether the file is a PNG picture of this size (its header says so).
bool png_has_size(const std::string &path, int width, int height) {
  unsigned char head[24];
  FILE *f = fopen(path.c_str(), "rb");
  if (!f)
    return false;
  bool read = fread(head, 1, sizeof head, f) == sizeof head;
  fclose(f);
  auto be32 = [&](int at) {
    return (long)head[at] << 24 | (long)head[at + 1] << 16 | (long)head[at + 2] << 8 | head[at + 3];
  };
  return read && memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0 && memcmp(head + 12, "IHDR", 4) == 0 &&
         be32(16) == width && be32(20) == height;
}

// The music's length, read on the offline output without opening a window.
long music_length_ms() {
  start_music(data_path(SHOW_MUSIC).c_str(), SHOW_TEMPO, false);
  long ms = sound_length_ms();
  stop_music();
  return ms;
}

// Creates the folder and any missing folders above it (jobs write to chunks/N beside others).
bool make_folder(const std::string &dir, const char *option) {
  for (size_t at = dir.find('/', 1); at != std::string::npos; at = dir.find('/', at + 1))
    mkdir(dir.substr(0, at).c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  struct stat st;
  if (stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return true;
  fprintf(stderr, "velk: %s: cannot create the folder %s\n", option, dir.c_str());
  return false;
}

// The workers of a parallel export; ended (killed and waited for) on any way out.
std::vector<ChildProcess> workers;

void stop_workers() {
  for (ChildProcess &worker : workers)
    if (worker.pid > 0)
      process_kill(&worker);
  workers.clear();
}

// The folder the data was read from, for the workers' command lines.
std::string data_folder() {
  std::string music = data_path(SHOW_MUSIC);
  return music.substr(0, music.size() - strlen(SHOW_MUSIC) - 1);
}

// The same export with the frames drawn by jobs worker processes of this program, worker w
// drawing frames w, w + jobs, w + 2 jobs, ... and writing them raw to its standard output. This
// process reads them in the video's order and feeds the encoder: the stream ffmpeg gets is the
// one a single process gives it, byte for byte.
int export_video_parallel(const std::string &path, int fps, int supersample, int jobs) {
  const char *mode = "--export";
  if (!ffmpeg_on_path(mode))
    return 1;
  const int width = launch.width / supersample, height = launch.height / supersample;
  if (!even_size(width, height, mode))
    return 2;
  const int frames = export_frame_count(music_length_ms(), fps);
  // No more workers than frames (a very short music), and always one.
  jobs = std::max(1, std::min(jobs, frames));
  if (!make_partial_file(path, mode))
    return 1;
  atexit(stop_workers);
  // Ctrl+C and SIGTERM reach this process only (each child has its process group): they are
  // read between frames like the window's close, and end the workers here.
  platform_video_init(true);
  // The software renderer starts a drawing thread per core in every process; shared out, the
  // workers do not compete for the cores with more threads than there are.
  if (!getenv("LP_NUM_THREADS")) {
    std::string threads = std::to_string(std::max(1, online_cores() / jobs));
    setenv("LP_NUM_THREADS", threads.c_str(), 1);
  }
  char size[32], rate[16];
  snprintf(size, sizeof size, "%dx%d", width, height);
  snprintf(rate, sizeof rate, "%d", fps);
  const std::string exe = self_executable();
  for (int w = 0; w < jobs; w++) {
    std::vector<std::string> args = {exe,
                                     "--export-worker",
                                     std::to_string(w) + ":" + std::to_string(jobs),
                                     "--size",
                                     size,
                                     "--fps",
                                     rate,
                                     "--supersample",
                                     std::to_string(supersample),
                                     "--data",
                                     data_folder()};
    if (launch.no_glow)
      args.push_back("--no-glow");
    ChildProcess worker;
    std::string error;
    if (!process_start(args, &worker, &error, true)) {
      fprintf(stderr, "velk: %s: cannot start a worker (%s)\n", mode, error.c_str());
      stop_workers();
      remove_partial_file();
      return 1;
    }
    workers.push_back(worker);
  }
  if (!start_encoder(encoder_command({"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                                      "-framerate", rate, "-i", "pipe:0"},
                                     "vflip", frames),
                     mode)) {
    stop_workers();
    return 1;
  }
  std::vector<unsigned char> rgb((size_t)width * height * 3);
  auto start = std::chrono::steady_clock::now();
  bool interrupted = false, pipe_broken = false;
  int done = 0, lost_worker = -1;
  for (; done < frames; done++) {
    if ((interrupted = interrupt_pending()))
      break;
    ChildProcess &worker = workers[done % jobs];
    if (!process_read(&worker, rgb.data(), rgb.size())) {
      lost_worker = done % jobs;
      break;
    }
    if (!process_write(&encoder, rgb.data(), rgb.size())) {
      pipe_broken = true;
      break;
    }
    show_progress("export", done + 1, frames, seconds_since(start), false);
  }
  if (lost_worker >= 0) {
    int status = process_finish(&workers[lost_worker]);
    stop_workers();
    if (isatty(2))
      fprintf(stderr, "\n");
    fprintf(stderr,
            "velk: %s: the worker drawing frames %d, %d, %d, ... stopped before frame %d "
            "(exit status %d); %s not written\n",
            mode, lost_worker, lost_worker + jobs, lost_worker + 2 * jobs, done, status,
            path.c_str());
    remove_partial_file();
    return 1;
  }
  stop_workers();
  return end_export(path, mode, interrupted, pipe_broken, done, frames, fps, start);
}

} // namespace

int online_cores() {
  cpu_set_t set;
  // The cores this process may run on: taskset and container limits count, not the machine's.
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return std::max(1, CPU_COUNT(&set));
  return std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
}

std::string self_executable() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "velk";
  buf[n] = '\0';
  return buf;
}

int export_frame_count(long length_ms, int fps) {
  return (int)std::ceil(length_ms * (double)fps / 1000.0);
}

int print_export_frame_count(int fps) {
  printf("%d\n", export_frame_count(music_length_ms(), fps));
  return 0;
}

int export_worker(int first, int step, int fps, int supersample) {
  begin_offline_run();
  const int frames = export_frame_count(sound_length_ms(), fps);
  const int width = screen_width / supersample, height = screen_height / supersample;
  std::vector<unsigned char> rgb((size_t)width * height * 3), big;
  ignore_broken_pipes();
  for (int n = first; n < frames; n += step) {
    if (interrupt_pending())
      break;
    capture_frame(n, fps, supersample, &big, &rgb);
    swap_buffers();
    // The parent reads the frames in the video's order, so a full pipe paces this worker.
    if (!write_fully(1, rgb.data(), rgb.size()))
      break;
  }
  end_offline_run();
  return 0;
}

int export_video(const std::string &path, int fps, int supersample, int jobs) {
  if (jobs > 1)
    return export_video_parallel(path, fps, supersample, jobs);
  const char *mode = "--export";
  if (!ffmpeg_on_path(mode))
    return 1;
  const int width = launch.width / supersample, height = launch.height / supersample;
  if (!even_size(width, height, mode))
    return 2;
  if (!make_partial_file(path, mode))
    return 1;

  begin_offline_run();
  const int frames = export_frame_count(sound_length_ms(), fps);

  char size[32], rate[16];
  snprintf(size, sizeof size, "%dx%d", width, height);
  snprintf(rate, sizeof rate, "%d", fps);
  // Raw frames on standard input, GL's bottom row first.
  if (!start_encoder(encoder_command({"-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size,
                                      "-framerate", rate, "-i", "pipe:0"},
                                     "vflip", frames),
                     mode))
    return 1;

  std::vector<unsigned char> rgb((size_t)width * height * 3), big;
  auto start = std::chrono::steady_clock::now();
  bool interrupted = false, pipe_broken = false;
  int done = 0;
  for (; done < frames; done++) {
    if ((interrupted = interrupt_pending()))
      break;
    capture_frame(done, fps, supersample, &big, &rgb);
    swap_buffers();
    if (!process_write(&encoder, rgb.data(), rgb.size())) {
      pipe_broken = true;
      break;
    }
    show_progress("export", done + 1, frames, seconds_since(start), false);
  }
  end_offline_run();
  return end_export(path, mode, interrupted, pipe_broken, done, frames, fps, start);
}

int export_frame_range(const std::string &dir, int first, int last, int fps, int supersample) {
  const char *mode = "--export-frames";
  const int frames = export_frame_count(music_length_ms(), fps);
  if (first >= frames) {
    fprintf(stderr, "velk: %s %d:%d: the export has frames 0 to %d at %d fps\n", mode, first, last,
            frames - 1, fps);
    return 2;
  }
  if (!make_folder(dir, "--out"))
    return 1;
  const int width = launch.width / supersample, height = launch.height / supersample;
  // A range past the end stops at the last frame, so that ranges can be cut without knowing it.
  if (last >= frames)
    last = frames - 1;
  // A frame file that exists is whole (see below): a stopped capture goes on where it stopped.
  // Frames of another size, left by an earlier capture, are drawn again.
  std::vector<int> todo;
  for (int n = first; n <= last; n++)
    if (!png_has_size(frame_file(dir, n), width, height))
      todo.push_back(n);
  const int total = (int)todo.size(), present = last - first + 1 - total;
  if (present > 0)
    fprintf(stderr, "velk: %s: %d of frames %d to %d already in %s, kept\n", mode, present, first,
            last, dir.c_str());
  if (todo.empty())
    return 0;
  begin_offline_run();
  std::vector<unsigned char> rgb((size_t)width * height * 3), flipped(rgb.size()), big;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < total; i++) {
    const int n = todo[i];
    if (interrupt_pending()) {
      if (isatty(2))
        fprintf(stderr, "\n");
      fprintf(stderr, "velk: %s interrupted at frame %d; the frames drawn are in %s\n", mode, n,
              dir.c_str());
      end_offline_run();
      return 130;
    }
    capture_frame(n, fps, supersample, &big, &rgb);
    swap_buffers();
    // Written under another name and renamed: a frame file that exists is a whole picture, even
    // when the job was stopped halfway.
    flip_rows(rgb.data(), width, height, flipped.data());
    const std::string path = frame_file(dir, n), part = path + ".part";
    if (!write_png(part, flipped.data(), width, height) ||
        rename(part.c_str(), path.c_str()) != 0) {
      unlink(part.c_str());
      fatal_error(path + ": cannot be written");
    }
    show_progress("frames", i + 1, total, seconds_since(start), i + 1 == total);
  }
  end_offline_run();
  return 0;
}

int encode_frame_folder(const std::string &dir, const std::string &path, int fps) {
  const char *mode = "--from-frames";
  if (!ffmpeg_on_path(mode))
    return 1;
  const int frames = export_frame_count(music_length_ms(), fps);
  // A missing frame would shorten the video and put the music out of step: every frame must be
  // there before anything is encoded.
  int missing = 0, first_missing = -1;
  for (int n = 0; n < frames; n++) {
    struct stat st;
    if (stat(frame_file(dir, n).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      if (missing++ == 0)
        first_missing = n;
    }
  }
  if (missing > 0) {
    fprintf(stderr,
            "velk: %s: %d of the %d frames at %d fps are missing from %s (the first is %s); "
            "%s not written\n",
            mode, missing, frames, fps, dir.c_str(), frame_file(dir, first_missing).c_str(),
            path.c_str());
    return 1;
  }
  if (!make_partial_file(path, mode))
    return 1;
  // The folder's name is the user's: ffmpeg reads % in a picture pattern as its own.
  std::string pattern;
  for (char c : dir)
    pattern += c == '%' ? std::string("%%") : std::string(1, c);
  pattern += "/frame_%06d.png";
  char rate[16];
  snprintf(rate, sizeof rate, "%d", fps);
  auto start = std::chrono::steady_clock::now();
  if (!start_encoder(encoder_command({"-framerate", rate, "-start_number", "0", "-i", pattern},
                                     nullptr, frames),
                     mode))
    return 1;
  return finish_video(path, mode, false, frames, fps, seconds_since(start));
}
