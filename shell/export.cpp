// Video export: every frame of the show on the offline clock, piped with the music into ffmpeg.
#include "audio/music.h"
#include "base/base.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "debug/screenshot.h"
#include "platform/process.h"
#include "platform/window.h"
#include "shell/offline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"
#include "shell/window_gl.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

void show_progress(int done, int total, double elapsed, bool final) {
  static double last_shown = -1;
  bool tty = isatty(2);
  // On a terminal one line rewritten twice a second; in a log a line every ten seconds.
  if (!final && elapsed - last_shown < (tty ? 0.5 : 10.0))
    return;
  last_shown = elapsed;
  double left = done > 0 ? elapsed * (total - done) / done : 0;
  fprintf(stderr, "%svelk: export %3d%%  frame %d/%d  %s elapsed  %s left%s", tty ? "\r" : "",
          (int)(100.0 * done / total), done, total, clock_text(elapsed).c_str(),
          clock_text(left).c_str(), tty && !final ? "" : "\n");
  fflush(stderr);
}

} // namespace

int export_video(const std::string &path, int fps) {
  if (!program_on_path("ffmpeg")) {
    fprintf(stderr, "velk: --export needs the ffmpeg program, which is not on PATH "
                    "(on Debian: apt-get install ffmpeg, or scripts/install-deps.sh)\n");
    return 1;
  }
  // The encoder writes to a new file beside the destination, which only a finished video
  // replaces; no file of the user's is touched before that.
  std::vector<char> name(path.begin(), path.end());
  for (char c : std::string(".part-XXXXXX"))
    name.push_back(c);
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    fprintf(stderr, "velk: --export: cannot write %s (%s)\n", path.c_str(), strerror(errno));
    return 1;
  }
  close(fd);
  partial_path = name.data();
  atexit(remove_partial_file); // a fatal error exits through here

  init_demo();
  start_show(false);
  const int width = screen_width, height = screen_height;
  const long length_ms = sound_length_ms();
  const int frames = (int)std::ceil(length_ms * (double)fps / 1000.0);

  char size[32], rate[16];
  snprintf(size, sizeof size, "%dx%d", width, height);
  snprintf(rate, sizeof rate, "%d", fps);
  const std::vector<std::string> args = {
      "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
      // Raw frames on standard input, GL's bottom row first; the music from its file.
      "-f", "rawvideo", "-pix_fmt", "rgb24", "-video_size", size, "-framerate", rate, "-i",
      "pipe:0", "-i", data_path("demo3.ogg"), "-map", "0:v", "-map", "1:a", "-vf", "vflip", "-c:v",
      "libx264", "-preset", "veryfast", "-crf", "18", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a",
      "192k", "-movflags", "+faststart", "-f", "mp4", partial_path};
  ignore_broken_pipes();
  std::string error;
  if (!process_start(args, &encoder, &error)) {
    fprintf(stderr, "velk: --export: cannot start ffmpeg (%s)\n", error.c_str());
    remove_partial_file();
    return 1;
  }

  std::vector<unsigned char> rgb((size_t)width * height * 3);
  auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  bool interrupted = false, pipe_broken = false;
  int done = 0;
  for (; done < frames; done++) {
    PlatformEvent event;
    while (platform_poll_event(&event))
      if (event.kind == PlatformEvent::QUIT)
        interrupted = true;
    if (interrupted)
      break;
    draw_offline_frame(done * 1000.0 / fps);
    read_frame_rgb(rgb.data(), width, height);
    swap_buffers();
    if (!process_write(&encoder, rgb.data(), rgb.size())) {
      pipe_broken = true;
      break;
    }
    show_progress(done + 1, frames, elapsed(), false);
  }
  if (interrupted) {
    if (isatty(2))
      fprintf(stderr, "\n");
    remove_partial_file();
    fprintf(stderr, "velk: --export interrupted at frame %d of %d; %s not written\n", done, frames,
            path.c_str());
    stop_music();
    destroy_gl_window();
    return 130;
  }
  int status = process_finish(&encoder);
  stop_music();
  destroy_gl_window();
  if (status != 0 || pipe_broken) {
    if (isatty(2))
      fprintf(stderr, "\n");
    fprintf(stderr, "velk: --export: ffmpeg failed (exit status %d%s); %s not written\n", status,
            pipe_broken ? ", it stopped reading frames" : "", path.c_str());
    remove_partial_file();
    return 1;
  }
  show_progress(frames, frames, elapsed(), true);
  // The temporary file was private; the video gets the mode a new file of the user's gets.
  mode_t mask = umask(0);
  umask(mask);
  chmod(partial_path.c_str(), 0666 & ~mask);
  if (rename(partial_path.c_str(), path.c_str()) != 0) {
    fprintf(stderr, "velk: --export: cannot rename %s to %s (%s)\n", partial_path.c_str(),
            path.c_str(), strerror(errno));
    remove_partial_file();
    return 1;
  }
  partial_path.clear();
  fprintf(stderr, "velk: wrote %s: %d frames at %d fps with the music, in %s\n", path.c_str(),
          frames, fps, clock_text(elapsed()).c_str());
  return 0;
}
