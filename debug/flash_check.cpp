// The flash rules applied frame by frame, and the flicker figure of the letterbox band.
#include "debug/flash_check.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const double WEIGHT_R = 0.2126, WEIGHT_G = 0.7152, WEIGHT_B = 0.0722;

struct LinearTable {
  float level[256];
  LinearTable() {
    for (int i = 0; i < 256; i++)
      level[i] = (float)srgb_to_linear((unsigned char)i);
  }
};
const LinearTable linear;

int sign_of(double v) {
  return v > 0 ? 1 : v < 0 ? -1 : 0;
}

// One frame step of a measure: the change of its frame mean, left out (0) when fewer than
// FLASH_AREA_SHARE of the pixels changed. A run of steps in one direction, at most one window
// long, makes a transition once it has moved by the measure's step (with the darker of its two
// ends below FLASH_DARK_LIMIT, for the luminance).
void track_step(TransitionTracker *t, FlashMeasure which, int frame, int fps, double mean,
                double changed_share) {
  double step = mean - t->previous_mean;
  const double before = t->previous_mean;
  t->previous_mean = mean;
  if (changed_share < FLASH_AREA_SHARE)
    step = 0;
  const int s = sign_of(step);
  if (s != 0 && t->run_sign != 0 && s != t->run_sign) {
    t->run_steps.clear();
    t->run_means.clear();
    t->run_counted = false;
  }
  if (s != 0)
    t->run_sign = s;
  t->run_steps.push_back(step);
  t->run_means.push_back(before);
  const size_t window = (size_t)std::lround(fps * FLASH_WINDOW_SECONDS);
  if (t->run_steps.size() > window) {
    t->run_steps.erase(t->run_steps.begin());
    t->run_means.erase(t->run_means.begin());
  }
  double moved = 0;
  for (double d : t->run_steps)
    moved += d;
  const double start = t->run_means.front();
  bool transition = false;
  if (!t->run_counted) {
    if (which == FLASH_GENERAL)
      transition =
          std::fabs(moved) >= FLASH_LUMINANCE_STEP && std::min(start, mean) < FLASH_DARK_LIMIT;
    else
      transition = std::fabs(moved) >= FLASH_RED_STEP;
  }
  if (transition) {
    t->run_counted = true;
    t->recent.push_back(frame);
    t->recent_share.push_back(changed_share);
  }
}

void close_range(FlashCheck *check, TransitionTracker *t) {
  if (!t->range_open)
    return;
  check->ranges.push_back(t->range);
  t->range_open = false;
}

// The window ending at this frame: its transitions, both ends included (a transition one
// second after another is within the same second).
void count_window(FlashCheck *check, TransitionTracker *t, FlashMeasure which, int frame) {
  const int first = frame - (int)std::lround(check->fps * FLASH_WINDOW_SECONDS);
  size_t old = 0;
  while (old < t->recent.size() && t->recent[old] < first)
    old++;
  t->recent.erase(t->recent.begin(), t->recent.begin() + old);
  t->recent_share.erase(t->recent_share.begin(), t->recent_share.begin() + old);
  const int count = (int)t->recent.size();
  if (count < FLASH_WARN_FROM)
    return;
  if (t->range_open && t->recent.front() > t->range.last_frame)
    close_range(check, t);
  if (!t->range_open) {
    t->range = {which, t->recent.front(), t->recent.back(), 0, 0, false};
    t->range_open = true;
  }
  FlashRange &r = t->range;
  r.last_frame = std::max(r.last_frame, t->recent.back());
  r.transitions = std::max(r.transitions, count);
  for (double share : t->recent_share)
    r.changed_share = std::max(r.changed_share, share);
  r.fail = r.transitions > FLASH_FAIL_ABOVE;
}

// The band in grey levels, grey_factor times smaller on each side, with a box blur three of
// its pixels wide (six pixels of a 640-wide frame).
void blurred_grey(const FlashCheck &check, const unsigned char *rgb,
                  std::vector<unsigned char> *out) {
  const int f = check.grey_factor, gw = check.grey_width, gh = check.grey_height;
  std::vector<float> grey((size_t)gw * gh), pass((size_t)gw * gh);
  for (int y = 0; y < gh; y++)
    for (int x = 0; x < gw; x++) {
      float sum = 0;
      for (int j = 0; j < f; j++) {
        const unsigned char *p =
            rgb + (((size_t)(check.band_y + y * f + j)) * check.width + x * f) * 3;
        for (int i = 0; i < f; i++, p += 3)
          sum += 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
      }
      grey[(size_t)y * gw + x] = sum / (f * f);
    }
  auto at = [](int v, int n) { return std::clamp(v, 0, n - 1); };
  for (int y = 0; y < gh; y++)
    for (int x = 0; x < gw; x++)
      pass[(size_t)y * gw + x] = (grey[(size_t)y * gw + at(x - 1, gw)] + grey[(size_t)y * gw + x] +
                                  grey[(size_t)y * gw + at(x + 1, gw)]) /
                                 3;
  out->resize(grey.size());
  for (int y = 0; y < gh; y++)
    for (int x = 0; x < gw; x++)
      (*out)[(size_t)y * gw + x] = (unsigned char)std::lround(
          (pass[(size_t)at(y - 1, gh) * gw + x] + pass[(size_t)y * gw + x] +
           pass[(size_t)at(y + 1, gh) * gw + x]) /
          3);
}

// Over frames spacing apart: the share of band pixels that moved by more than FLICKER_LEVELS
// in the last step (stored at its end), and the share that went FLICKER_STEPS such steps in
// turn up and down (stored at their middle). Motion moves a pixel once, and a pulse on the beat
// out and back once; a flicker keeps going back and forth.
void measure_flicker(FlashCheck *check, FlickerSeries *series, int n) {
  const int ring = (int)check->greys.size(), k = series->spacing;
  if (k == 0)
    return;
  series->moved.push_back(-1);
  series->share.push_back(-1);
  auto clear = [&](int from, int to) {
    for (int f = from; f <= to; f++)
      if (check->marked[f % ring])
        return false;
    return true;
  };
  auto grey = [&](int f) -> const std::vector<unsigned char> & { return check->greys[f % ring]; };
  if (n < k || !clear(n - k, n))
    return;
  const size_t pixels = grey(n).size();
  if (pixels == 0)
    return;
  size_t moved = 0;
  for (size_t i = 0; i < pixels; i++)
    moved += std::abs(grey(n)[i] - grey(n - k)[i]) > FLICKER_LEVELS;
  series->moved[n] = (float)moved / pixels;
  const int first = n - FLICKER_STEPS * k;
  if (first < 0 || !clear(first, n))
    return;
  size_t turning = 0;
  for (size_t i = 0; i < pixels; i++) {
    int previous = 0, turns = 0;
    for (int f = first; f < n; f += k) {
      const int step = grey(f + k)[i] - grey(f)[i];
      if (std::abs(step) <= FLICKER_LEVELS || (previous != 0 && (step > 0) == (previous > 0)))
        break;
      previous = step;
      turns++;
    }
    turning += turns == FLICKER_STEPS;
  }
  series->share[n - FLICKER_STEPS * k / 2] = (float)turning / pixels;
}

} // namespace

double srgb_to_linear(unsigned char level) {
  double c = level / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double red_measure(double r, double g, double b) {
  double sum = r + g + b;
  if (sum <= 0 || r / sum < FLASH_RED_RATIO)
    return 0;
  return std::max(0.0, (r - g - b) * 320);
}

void flash_check_start(FlashCheck *check, int fps, int width, int height, int band_y,
                       int band_height) {
  *check = FlashCheck();
  check->fps = fps;
  check->width = width;
  check->height = height;
  check->band_y = band_y;
  check->band_height = band_height;
  check->last_luminance.assign((size_t)width * height, 0);
  check->last_red.assign((size_t)width * height, 0);
  check->grey_factor = std::max(1, (int)std::lround(width / 320.0));
  check->grey_width = width / check->grey_factor;
  check->grey_height = band_height / check->grey_factor;
  // A spacing the frame rate cannot give within a tenth is not measured (0): the bound of
  // frames 1/60 s apart says nothing of frames 1/30 s apart.
  auto spacing = [fps](double seconds) {
    const long frames = std::lround(fps * seconds);
    return frames >= 1 && std::fabs(frames / (fps * seconds) - 1) <= 0.1 ? (int)frames : 0;
  };
  check->near.spacing = spacing(FLICKER_NEAR_SECONDS);
  check->near.bound = FLICKER_NEAR_BOUND;
  check->far.spacing = spacing(FLICKER_FAR_SECONDS);
  check->far.bound = FLICKER_FAR_BOUND;
  check->greys.resize(FLICKER_STEPS * std::max(check->near.spacing, check->far.spacing) + 1);
  check->marked.assign(check->greys.size(), false);
}

void flash_check_frame(FlashCheck *check, const unsigned char *rgb, bool marked) {
  const size_t pixels = (size_t)check->width * check->height;
  double sum_y = 0, sum_red = 0;
  size_t changed_y = 0, changed_red = 0;
  for (size_t i = 0; i < pixels; i++) {
    const unsigned char *p = rgb + i * 3;
    const float r = linear.level[p[0]], g = linear.level[p[1]], b = linear.level[p[2]];
    const float y = (float)(WEIGHT_R * r + WEIGHT_G * g + WEIGHT_B * b);
    const float red = (float)red_measure(r, g, b);
    changed_y += y != check->last_luminance[i];
    changed_red += red != check->last_red[i];
    check->last_luminance[i] = y;
    check->last_red[i] = red;
    sum_y += y;
    sum_red += red;
  }
  const int n = check->frames++;
  const double means[FLASH_MEASURES] = {sum_y / pixels, sum_red / pixels};
  const double shares[FLASH_MEASURES] = {(double)changed_y / pixels, (double)changed_red / pixels};
  for (int m = 0; m < FLASH_MEASURES; m++) {
    TransitionTracker *t = &check->measure[m];
    if (n == 0) {
      t->previous_mean = means[m];
      continue;
    }
    track_step(t, (FlashMeasure)m, n, check->fps, means[m], shares[m]);
    count_window(check, t, (FlashMeasure)m, n);
  }
  const int ring = (int)check->greys.size();
  blurred_grey(*check, rgb, &check->greys[n % ring]);
  check->marked[n % ring] = marked;
  measure_flicker(check, &check->near, n);
  measure_flicker(check, &check->far, n);
}

void flash_check_finish(FlashCheck *check) {
  for (TransitionTracker &t : check->measure)
    close_range(check, &t);
  std::stable_sort(
      check->ranges.begin(), check->ranges.end(),
      [](const FlashRange &a, const FlashRange &b) { return a.first_frame < b.first_frame; });
}

bool flash_range_failed(const FlashCheck &check, FlashMeasure measure) {
  for (const FlashRange &r : check.ranges)
    if (r.measure == measure && r.fail)
      return true;
  return false;
}

bool flash_check_failed(const FlashCheck &check) {
  return flash_range_failed(check, FLASH_GENERAL) || flash_range_failed(check, FLASH_RED) ||
         !flicker_over_bound(check.near, 1).empty() || !flicker_over_bound(check.far, 1).empty();
}

std::vector<FlickerMoment> worst_flicker(const FlickerSeries &series, int count, int gap) {
  std::vector<FlickerMoment> all, picked;
  for (size_t n = 0; n < series.share.size(); n++)
    if (series.share[n] >= 0)
      all.push_back({(int)n, series.share[n]});
  std::stable_sort(all.begin(), all.end(), [](const FlickerMoment &a, const FlickerMoment &b) {
    return a.share > b.share;
  });
  for (const FlickerMoment &m : all) {
    if ((int)picked.size() >= count)
      break;
    bool apart = true;
    for (const FlickerMoment &p : picked)
      apart = apart && std::abs(p.frame - m.frame) >= gap;
    if (apart)
      picked.push_back(m);
  }
  return picked;
}

std::vector<FlickerStretch> flicker_over_bound(const FlickerSeries &series, int gap) {
  std::vector<FlickerStretch> out;
  for (size_t n = 0; n < series.share.size(); n++) {
    const float s = series.share[n];
    if (s <= series.bound)
      continue;
    if (!out.empty() && (int)n - out.back().last_frame <= gap) {
      out.back().last_frame = (int)n;
      if (s > out.back().worst.share)
        out.back().worst = {(int)n, s};
    } else {
      out.push_back({(int)n, (int)n, {(int)n, s}});
    }
  }
  return out;
}
