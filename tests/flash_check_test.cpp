// The photosensitivity check on synthetic frame sequences: flashes that fail and changes that pass.
#include "debug/flash_check.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

const int FPS = 60, W = 64, H = 48;
const int BAND_Y = H / 8, BAND_H = H * 3 / 4;

// The sRGB level whose linear value is nearest to v.
unsigned char level_for(double v) {
  static std::vector<double> linear;
  if (linear.empty())
    for (int i = 0; i < 256; i++)
      linear.push_back(srgb_to_linear(i));
  // The first level at or above v, or the one below it when that is nearer.
  int at = (int)(std::lower_bound(linear.begin(), linear.end(), v) - linear.begin());
  if (at == 256 || (at > 0 && v - linear[at - 1] < linear[at] - v))
    at--;
  return (unsigned char)at;
}

struct Rgb {
  unsigned char r, g, b;
};

// Frame n's colour at pixel (x, y), for seconds frames.
using Picture = std::function<Rgb(int n, int x, int y)>;

void run(FlashCheck *check, double seconds, const Picture &picture,
         const std::function<bool(int)> &marked = nullptr) {
  flash_check_start(check, FPS, W, H, BAND_Y, BAND_H);
  std::vector<unsigned char> rgb(W * H * 3);
  const int frames = (int)std::lround(seconds * FPS);
  for (int n = 0; n < frames; n++) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        Rgb c = picture(n, x, y);
        unsigned char *p = &rgb[(y * W + x) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
      }
    flash_check_frame(check, rgb.data(), marked && marked(n));
  }
  flash_check_finish(check);
}

// On for the first half of each period of a square wave at hz.
bool square_on(int n, double hz) {
  return std::fmod(n * hz / FPS, 1.0) < 0.5;
}

Rgb grey(double linear) {
  unsigned char v = level_for(linear);
  return {v, v, v};
}

int most_transitions(const FlashCheck &check, FlashMeasure measure) {
  int most = 0;
  for (const FlashRange &r : check.ranges)
    if (r.measure == measure)
      most = std::max(most, r.transitions);
  return most;
}

struct FlashCase {
  const char *name;
  double seconds;
  Picture picture;
  bool general_fails, red_fails;
};

TEST(FlashCheck, FlashesThatFailAndChangesThatPass) {
  const Rgb black = {0, 0, 0};
  // A red of linear 0.4: its luminance step (0.085) is below 0.1, its red measure (128) is not.
  const Rgb red = {level_for(0.4), 0, 0};
  const FlashCase cases[] = {
      {"3 Hz full-frame black and white", 3,
       [&](int n, int, int) { return square_on(n, 3) ? grey(1) : black; }, true, false},
      {"2.5 Hz full-frame (five transitions a second warn)", 3,
       [&](int n, int, int) { return square_on(n, 2.5) ? grey(1) : black; }, false, false},
      {"3 Hz between grey levels 0.12 apart", 3,
       [&](int n, int, int) { return grey(square_on(n, 3) ? 0.42 : 0.30); }, true, false},
      {"3 Hz between grey levels 0.08 apart", 3,
       [&](int n, int, int) { return grey(square_on(n, 3) ? 0.38 : 0.30); }, false, false},
      {"3 Hz between light greys (darker state above 0.8)", 3,
       [&](int n, int, int) { return grey(square_on(n, 3) ? 1.0 : 0.82); }, false, false},
      {"0.5 Hz fade", 6,
       [&](int n, int, int) { return grey(0.5 - 0.5 * std::cos(2 * M_PI * 0.5 * n / FPS)); }, false,
       false},
      {"5 Hz over 15% of the pixels", 3,
       [&](int n, int x, int) { return x < W * 15 / 100 && square_on(n, 5) ? grey(1) : black; },
       false, false},
      {"5 Hz over 30% of the pixels", 3,
       [&](int n, int x, int) { return x < W * 30 / 100 && square_on(n, 5) ? grey(1) : black; },
       true, false},
      {"5 Hz saturated red", 3, [&](int n, int, int) { return square_on(n, 5) ? red : black; },
       false, true},
      {"one flash", 3, [&](int n, int, int) { return n >= 60 && n < 66 ? grey(1) : black; }, false,
       false},
      {"a slow rise over two seconds", 3,
       [&](int n, int, int) { return grey(std::min(1.0, n / (2.0 * FPS))); }, false, false},
  };
  for (const FlashCase &c : cases) {
    FlashCheck check;
    run(&check, c.seconds, c.picture);
    EXPECT_EQ(flash_range_failed(check, FLASH_GENERAL), c.general_fails)
        << c.name << ": " << most_transitions(check, FLASH_GENERAL) << " transitions";
    EXPECT_EQ(flash_range_failed(check, FLASH_RED), c.red_fails)
        << c.name << ": " << most_transitions(check, FLASH_RED) << " red transitions";
  }
}

TEST(FlashCheck, RangesSayWhereHowManyAndHowMuchChanged) {
  // Black, then a 5 Hz flash from second 2 to second 4, then black again.
  FlashCheck check;
  run(&check, 6, [](int n, int, int) {
    return n >= 2 * FPS && n < 4 * FPS && square_on(n, 5) ? grey(1) : Rgb{0, 0, 0};
  });
  ASSERT_EQ(check.ranges.size(), 1u);
  const FlashRange &r = check.ranges[0];
  EXPECT_EQ(r.measure, FLASH_GENERAL);
  EXPECT_TRUE(r.fail);
  EXPECT_EQ(r.first_frame, 2 * FPS);
  EXPECT_EQ(r.last_frame, 4 * FPS - 6); // the last white half-period ends there
  EXPECT_EQ(r.transitions, 11);         // a transition every 0.1 s, both ends of the second counted
  EXPECT_DOUBLE_EQ(r.changed_share, 1.0);

  // The same flash a warning's worth slower: five transitions a second (2.5 Hz).
  run(&check, 6, [](int n, int, int) {
    return n >= 2 * FPS && n < 4 * FPS && square_on(n, 2.5) ? grey(1) : Rgb{0, 0, 0};
  });
  ASSERT_EQ(check.ranges.size(), 1u);
  EXPECT_FALSE(check.ranges[0].fail);
  EXPECT_EQ(check.ranges[0].transitions, 6);

  // Two flashes within a second: four transitions, the least that warns; one flash alone is
  // no range at all.
  run(&check, 3, [](int n, int, int) {
    return (n >= 60 && n < 66) || (n >= 90 && n < 96) ? grey(1) : Rgb{0, 0, 0};
  });
  ASSERT_EQ(check.ranges.size(), 1u);
  EXPECT_FALSE(check.ranges[0].fail);
  EXPECT_EQ(check.ranges[0].transitions, 4);
  EXPECT_EQ(check.ranges[0].first_frame, 60);
  EXPECT_EQ(check.ranges[0].last_frame, 96);
  run(&check, 3, [](int n, int, int) { return n >= 60 && n < 66 ? grey(1) : Rgb{0, 0, 0}; });
  EXPECT_TRUE(check.ranges.empty());
}

TEST(FlashCheck, RedMeasureCountsOnlySaturatedRed) {
  EXPECT_DOUBLE_EQ(red_measure(1, 0, 0), 320);
  EXPECT_NEAR(red_measure(0.8, 0.1, 0.1), 0.6 * 320, 1e-9);
  EXPECT_EQ(red_measure(0.7, 0.2, 0.1), 0); // R / (R + G + B) = 0.7
  EXPECT_EQ(red_measure(0, 0, 0), 0);
  EXPECT_NEAR(srgb_to_linear(255), 1, 1e-12);
  EXPECT_NEAR(srgb_to_linear(10), 10 / 255.0 / 12.92, 1e-12);
  EXPECT_NEAR(srgb_to_linear(128), 0.2158605, 1e-6);
}

// A dim block over half the band that comes and goes every other frame flickers (too faint
// for a flash); the same block
// moving one pixel a frame, or flickering only on the frames marked as cuts, does not.
TEST(FlashCheck, FlickerFigureAndItsBounds) {
  auto half_block = [](int n, int x, int y) {
    bool in = y >= BAND_Y && y < BAND_Y + BAND_H && x < W / 2;
    return in && n % 2 ? Rgb{90, 90, 90} : Rgb{40, 40, 40}; // 50 levels, no flash
  };
  FlashCheck check;
  run(&check, 2, half_block);
  EXPECT_GT(check.near.spacing, 0);
  EXPECT_EQ(check.far.spacing, 8); // 1/8 s at 60 fps, rounded
  std::vector<FlickerMoment> worst = worst_flicker(check.near, 10, FPS / 2);
  ASSERT_FALSE(worst.empty());
  EXPECT_GT(worst[0].share, 0.4);
  EXPECT_LT(worst[0].share, 0.6);
  EXPECT_FALSE(flicker_over_bound(check.near, 1).empty());
  EXPECT_TRUE(flash_check_failed(check));
  EXPECT_FALSE(flash_range_failed(check, FLASH_GENERAL)) << "the flicker fails, not a flash";
  // Frames an even number apart agree: at 1/8 s (8 frames) nothing moves.
  EXPECT_TRUE(flicker_over_bound(check.far, 1).empty());

  run(&check, 2, half_block, [](int n) { return n % 2 == 1; });
  EXPECT_TRUE(worst_flicker(check.near, 10, FPS / 2).empty()) << "every step touches a mark";
  EXPECT_FALSE(flash_check_failed(check));

  run(&check, 2, [](int n, int x, int) {
    return x < 10 + n / 4 ? Rgb{220, 220, 220} : Rgb{0, 0, 0};
  });
  EXPECT_TRUE(flicker_over_bound(check.near, 1).empty());
  EXPECT_TRUE(flicker_over_bound(check.far, 1).empty());
  EXPECT_FALSE(flash_check_failed(check));

  // A block that comes on over half the band and stays moves those pixels once: a change,
  // not a flicker.
  run(&check, 2, [&](int n, int x, int y) { return half_block(n < 31 ? 0 : 1, x, y); });
  EXPECT_GT(check.near.moved[31], 0.4);
  EXPECT_GT(check.far.moved[38], 0.4);
  for (const FlickerSeries *series : {&check.near, &check.far})
    EXPECT_EQ(worst_flicker(*series, 1, 1)[0].share, 0);

  // A pulse, out and back once (a beat), is no flicker either; out, back and out again is.
  for (int frames : {1, 2}) {
    run(&check, 2, [&](int n, int x, int y) {
      const bool on = (n >= 30 && n < 31) || (frames == 2 && n >= 32 && n < 33);
      return half_block(on ? 1 : 0, x, y);
    });
    EXPECT_EQ(flicker_over_bound(check.near, 1).empty(), frames == 1) << frames << " pulses";
  }
}

// The bound, a twentieth of the band: a stripe flickering over 2 of the band's 64 columns
// (3 %) passes, over 4 of them (6 %) fails, at either spacing.
TEST(FlashCheck, FlickerBoundIsATwentiethOfTheBand) {
  for (int columns : {2, 4})
    for (int period : {1, 8}) {
      FlashCheck check;
      run(&check, 2, [&](int n, int x, int y) {
        bool in = y >= BAND_Y && y < BAND_Y + BAND_H && x < columns;
        return in && (n / period) % 2 ? Rgb{90, 90, 90} : Rgb{40, 40, 40};
      });
      const FlickerSeries &series = period == 1 ? check.near : check.far;
      EXPECT_NEAR(worst_flicker(series, 1, 1)[0].share, columns / 64.0, 1e-6);
      EXPECT_EQ(flicker_over_bound(series, 1).empty(), columns == 2)
          << columns << " columns every " << period << " frames";
    }
}

// The worst moments stand apart: ten of them from one stretch would say nothing more.
TEST(FlashCheck, WorstMomentsAreApart) {
  FlickerSeries s;
  s.bound = 0.5;
  s.share = {0.1f, 0.9f, 0.8f, -1, 0.7f, 0.2f, 0.6f};
  std::vector<FlickerMoment> worst = worst_flicker(s, 3, 2);
  ASSERT_EQ(worst.size(), 3u);
  EXPECT_EQ(worst[0].frame, 1);
  EXPECT_EQ(worst[1].frame, 4) << "2 is within 2 frames of 1";
  EXPECT_EQ(worst[2].frame, 6);
  std::vector<FlickerStretch> over = flicker_over_bound(s, 2);
  ASSERT_EQ(over.size(), 1u);
  EXPECT_EQ(over[0].first_frame, 1);
  EXPECT_EQ(over[0].last_frame, 6);
  EXPECT_EQ(over[0].worst.frame, 1);
}

} // namespace
