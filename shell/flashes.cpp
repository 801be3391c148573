// The flash check: every frame of the show on the export's clock, read back and fed to the
// photosensitivity analysis; its report on standard output.
#include "audio/music.h"
#include "base/settings.h"
#include "debug/flash_check.h"
#include "debug/screenshot.h"
#include "platform/window.h"
#include "render/state.h"
#include "scenes/timeline.h"
#include "shell/offline.h"
#include "shell/setup.h"
#include "shell/shell.h"
#include "shell/show.h"
#include "shell/window_gl.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The cast keeps the division from dropping the fraction: frame 90 at 60 fps is 1.50 s, and its
// pattern is 1500 / PATTERN_MS.
std::string when(int frame, int fps) {
  const double s = (double)frame / fps;
  char buf[64];
  snprintf(buf, sizeof buf, "pattern %.3f (%.2f s)", s * 1000 / PATTERN_MS, s);
  return buf;
}

// Both ends are the times at which their frames begin, so frames 60 to 90 at 60 fps read as
// 1.00-1.50 s.
std::string span(int first, int last, int fps) {
  const double a = (double)first / fps, b = (double)last / fps;
  char buf[96];
  snprintf(buf, sizeof buf, "patterns %.2f-%.2f (%.2f-%.2f s)", a * 1000 / PATTERN_MS,
           b * 1000 / PATTERN_MS, a, b);
  return buf;
}

// The limits are printed from the named constants, but the two frame spacings come from the check
// itself, so flash_check_start must have run on it first.
void print_rules(int fps, int width, int height, int frames, const FlashCheck &check) {
  printf("velk: flash check of the show at %d fps, %dx%d, %d frames\n", fps, width, height, frames);
  printf("Rules: the general-flash and red-flash rules of ITU-R BT.1702, Ofcom's guidance and "
         "WCAG 2.3.1, on the whole frame (bars included).\n");
  printf("  A transition: the frame's mean relative luminance (sRGB to linear, "
         "0.2126 R + 0.7152 G + 0.0722 B) moves by %g or more, accumulated while its direction "
         "holds, within %g s, with the darker state below %g; a frame step counts only when at "
         "least %g%% of the pixels changed.\n",
         FLASH_LUMINANCE_STEP, FLASH_WINDOW_SECONDS, FLASH_DARK_LIMIT, FLASH_AREA_SHARE * 100);
  printf("  Red: the same on the mean of (R - G - B) x 320 over saturated red pixels "
         "(R / (R + G + B) >= %g), a transition from a move of %g.\n",
         FLASH_RED_RATIO, FLASH_RED_STEP);
  printf("  A flash is a pair of opposing transitions: more than %d transitions in any %g s "
         "(both ends included) fail, %d or more warn.\n",
         FLASH_FAIL_ABOVE, FLASH_WINDOW_SECONDS, FLASH_WARN_FROM);
  printf("Flicker: the share of the band's pixels whose grey level, after a 6-pixel blur, moves "
         "by more than %d up, down and up again (or down, up, down) over %d steps of 1/60 s "
         "(above %g%% fails) or of 1/8 s (above %g%%), leaving out cuts, camera jumps and beat "
         "flashes; here steps of %d and %d frames (0: the frame rate cannot give it).\n",
         FLICKER_LEVELS, FLICKER_STEPS, FLICKER_NEAR_BOUND * 100, FLICKER_FAR_BOUND * 100,
         check.near.spacing, check.far.spacing);
  // Standard output to a file or pipe is held in a buffer; flushing puts the rules out before the
  // long run over the frames.
  fflush(stdout);
}

// The flicker figure of one spacing: its ten worst moments and every stretch over its bound.
int print_flicker(const FlickerSeries &series, double seconds, int fps) {
  // A spacing of 0 means this frame rate cannot give the step. It returns 0 stretches, so an
  // unmeasured figure never fails the show.
  if (series.spacing == 0) {
    printf("Flicker between frames %.3f s apart: not measured at %d fps\n", seconds, fps);
    return 0;
  }
  // The time shown is the real one in whole frames, not the nominal one passed in: a spacing of 4
  // frames at 30 fps prints 0.133 s.
  printf("Flicker between frames %.3f s apart, worst moments:\n", (double)series.spacing / fps);
  for (const FlickerMoment &m : worst_flicker(series, 10, fps / 2))
    printf("  %s  %5.1f%% of the band flickers (%.1f%% moved)%s\n", when(m.frame, fps).c_str(),
           m.share * 100, series.moved[m.frame] * 100,
           m.share > series.bound ? "  over the bound" : "");
  const std::vector<FlickerStretch> over = flicker_over_bound(series, fps / 4);
  for (const FlickerStretch &s : over)
    printf("FAIL  flicker %.3f s  %s: up to %.1f%% of the band at %s (bound %g%%)\n",
           (double)series.spacing / fps, span(s.first_frame, s.last_frame, fps).c_str(),
           s.worst.share * 100, when(s.worst.frame, fps).c_str(), series.bound * 100);
  // The verdict counts stretches over the bound; the worst moments listed above are for
  // information and add nothing to it.
  return (int)over.size();
}

} // namespace

// Returns 0 when the show passes, 1 when a flash range or a flicker stretch fails, and 130 when
// stopped before the last frame.
int check_flashes(int fps) {
  begin_offline_run();
  // The count rounds up and is the export's own, so frame numbers match an export at the same
  // rate: 10,010 ms at 60 fps gives 601 frames.
  const int frames = export_frame_count(sound_length_ms(), fps);
  const int width = screen_width, height = screen_height;
  int band_y, band_height;
  letterbox_rect(height, &band_y, &band_height);
  // Kept off the stack and out of the show's memory: a frame and the analysis' few frames.
  static FlashCheck check;
  flash_check_start(&check, fps, width, height, band_y, band_height);
  print_rules(fps, width, height, frames, check);

  // One buffer serves the whole run, three bytes a pixel; the cast makes the product a size_t
  // before it can overflow an int.
  std::vector<unsigned char> rgb((size_t)width * height * 3);
  // Times are worked out as n * frame_ms rather than summed, so rounding errors do not build up
  // over the show.
  const double frame_ms = 1000.0 / fps;
  const bool tty = isatty(2);
  auto start = std::chrono::steady_clock::now();
  for (int n = 0; n < frames; n++) {
    PlatformEvent event;
    bool interrupted = false;
    // Empties the whole queue, so a quit behind other events is still seen; those other events are
    // dropped and cannot alter the frames measured.
    while (platform_poll_event(&event))
      interrupted = interrupted || event.kind == PlatformEvent::QUIT;
    if (interrupted) {
      if (tty)
        fprintf(stderr, "\n");
      fprintf(stderr, "velk: --check-flashes interrupted at frame %d of %d; nothing checked\n", n,
              frames);
      end_offline_run();
      // 130 is the shell's status for a program ended by Ctrl+C (128 + 2). Leaving here skips the
      // results, so part of a show never gets a verdict.
      return 130;
    }
    draw_offline_frame(n * frame_ms);
    // Read before the swap, because GL leaves the back buffer's contents undefined after it.
    read_frame_rgb(rgb.data(), width, height);
    swap_buffers();
    // Both values are in patterns, the timeline's unit: where this frame begins and how long it
    // lasts.
    flash_check_frame(
        &check, rgb.data(),
        timeline_marks((float)(n * frame_ms / PATTERN_MS), (float)(frame_ms / PATTERN_MS)));
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // On a terminal show_progress limits its own rate; elsewhere only the last frame reports,
    // leaving a single line in a log.
    if (tty || n + 1 == frames)
      show_progress("flash check", n + 1, frames, elapsed, n + 1 == frames);
  }
  end_offline_run();
  // The ranges and flicker series are read only after this call, once every frame has been fed in.
  flash_check_finish(&check);

  int fails = 0, warnings = 0;
  for (const FlashRange &r : check.ranges) {
    printf("%s  %-7s  %s: %d transitions in one second, up to %.0f%% of the pixels changed\n",
           r.fail ? "FAIL" : "warn", r.measure == FLASH_RED ? "red" : "general",
           span(r.first_frame, r.last_frame, fps).c_str(), r.transitions, r.changed_share * 100);
    (r.fail ? fails : warnings)++;
  }
  if (check.ranges.empty())
    printf("No flashes: no second holds %d transitions.\n", FLASH_WARN_FROM);
  // Stretches at both spacings count alike, and they can fail a show that has no flash range at
  // all.
  const int flicker = print_flicker(check.near, FLICKER_NEAR_SECONDS, fps) +
                      print_flicker(check.far, FLICKER_FAR_SECONDS, fps);
  if (fails + flicker > 0)
    printf("velk: the show FAILS the flash check: %d flash range(s) fail, %d warn; %d flicker "
           "stretch(es) over the bound\n",
           fails, warnings, flicker);
  else
    printf("velk: the show passes the flash check (%d warning range(s))\n", warnings);
  // Warnings leave the status alone: three warning ranges and no failure return 0, while one
  // flicker stretch returns 1.
  return fails + flicker > 0 ? 1 : 0;
}
