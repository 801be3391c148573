// The photosensitivity check of a sequence of frames: general and red flashes over a sliding
// second, and the flicker figure of the letterbox band. No GL: frames come in one by one.
#pragma once
#include <vector>

// The rules, as the check applies them to the frame's mean over all its pixels (bars included).
constexpr double FLASH_LUMINANCE_STEP = 0.1; // a transition: the mean relative luminance moves this
constexpr double FLASH_DARK_LIMIT = 0.8;     // ... and the darker state is below this
constexpr double FLASH_RED_STEP = 20;        // a red transition, on the (R - G - B) x 320 measure
constexpr double FLASH_RED_RATIO = 0.8;      // saturated red: R / (R + G + B) at least this
constexpr double FLASH_AREA_SHARE = 0.25;  // a frame step counts when this share of pixels changed
constexpr double FLASH_WINDOW_SECONDS = 1; // transitions are counted in any window this long
constexpr int FLASH_FAIL_ABOVE = 6;        // more transitions than this in a window fail
constexpr int FLASH_WARN_FROM = 4;         // this many or more warn

// The flicker figure: the share of band pixels whose blurred grey level moves by more than
// FLICKER_LEVELS over a short spacing, back over the next and out again over the one after
// (motion moves a pixel once, a pulse on the beat moves it out and back once), outside the
// moments the caller marks (cuts, camera jumps, beat flashes). Above its bound a moment fails.
constexpr int FLICKER_LEVELS = 30;
constexpr int FLICKER_STEPS = 3; // up, down and up again (or the other way): a flicker
constexpr double FLICKER_NEAR_SECONDS = 1.0 / 60; // frames next to each other at 60 fps
constexpr double FLICKER_FAR_SECONDS = 1.0 / 8;   // where the eye sees a flicker, not motion
// Absolute bounds, not measured from any show: a twentieth of the band flickering, whether from
// frame to frame at 60 fps or at eight steps a second.
constexpr double FLICKER_NEAR_BOUND = 0.05;
constexpr double FLICKER_FAR_BOUND = 0.05;

enum FlashMeasure { FLASH_GENERAL, FLASH_RED, FLASH_MEASURES };

// A stretch in which some one-second window held FLASH_WARN_FROM transitions or more.
struct FlashRange {
  FlashMeasure measure;
  int first_frame, last_frame; // the first and last transition in it
  int transitions;             // the most in any one window
  double changed_share;        // the largest share of pixels changed at one of its transitions
  bool fail;                   // more than FLASH_FAIL_ABOVE in some window
};

// The transitions of one measure: the running change and the transitions of the last second.
struct TransitionTracker {
  double previous_mean = 0;
  std::vector<double> run_steps, run_means; // this direction's steps, the mean before each
  int run_sign = 0;
  bool run_counted = false;
  std::vector<int> recent;          // frames of the transitions within the last window
  std::vector<double> recent_share; // their changed shares
  bool range_open = false;
  FlashRange range = {};
};

// A flicker figure at one frame spacing.
struct FlickerSeries {
  int spacing = 1;  // in frames; 0 when the frame rate cannot give it
  double bound = 1; // share of the band
  // Per frame, -1 where not measured: the share of band pixels that moved by more than
  // FLICKER_LEVELS since spacing frames before, and the share that flickers (FLICKER_STEPS
  // such moves in turn up and down, around this frame), which the bound applies to
  std::vector<float> moved, share;
};

struct FlickerMoment {
  int frame;
  float share;
};

struct FlashCheck {
  int fps = 60, width = 0, height = 0;
  int band_y = 0, band_height = 0; // the rows of the letterbox band
  int frames = 0;                  // fed so far
  TransitionTracker measure[FLASH_MEASURES];
  std::vector<FlashRange> ranges; // closed ranges, in order of their end
  // Per pixel of the last frame: relative luminance and red measure.
  std::vector<float> last_luminance, last_red;
  // The blurred grey band of the last frames, a ring, with the caller's marks.
  int grey_width = 0, grey_height = 0, grey_factor = 1;
  std::vector<std::vector<unsigned char>> greys;
  std::vector<bool> marked;
  FlickerSeries near, far;
};

// Feeding frames
void flash_check_start(FlashCheck *check, int fps, int width, int height, int band_y,
                       int band_height);
// One frame, RGB bytes in sRGB, rows in either order as long as the band's rows match; marked:
// a cut or a beat flash is on it, so the flicker figure does not measure across it
void flash_check_frame(FlashCheck *check, const unsigned char *rgb, bool marked);
void flash_check_finish(FlashCheck *check); // closes the ranges still open

// Results
bool flash_check_failed(const FlashCheck &check); // a flash range fails, or a flicker bound
bool flash_range_failed(const FlashCheck &check, FlashMeasure measure);
// The count worst moments of a flicker series, each at least gap frames from the others
std::vector<FlickerMoment> worst_flicker(const FlickerSeries &series, int count, int gap);
// Stretches of frames above the series' bound, each as its worst moment and its first and last
// frame (moments closer than gap frames are one stretch)
struct FlickerStretch {
  int first_frame, last_frame;
  FlickerMoment worst;
};
std::vector<FlickerStretch> flicker_over_bound(const FlickerSeries &series, int gap);

// The pieces, for the tests
double srgb_to_linear(unsigned char level);
double red_measure(double r, double g, double b); // linear channels; 0 unless saturated red
