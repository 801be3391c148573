// The live show's cost steps: the controller on synthetic frame times, and the modes that keep
// the exact picture whatever the controller says.
#include "audio/music.h"
#include "base/base.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "effects/adaptive.h"
#include "effects/flare.h"
#include "geometry/assets.h"
#include "geometry/procedural.h"
#include "scenes/scenes.h"
#include "shell/loading.h"
#include "shell/setup.h"
#include "shell/show.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"

#include <GL/gl.h>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

const double INTERVAL = 1000.0 / 60;

// A renderer whose frame at step s costs cost(frame number, s); the steps the controller took.
std::vector<int> run(const std::function<double(long, int)> &cost, long frames) {
  AdaptiveController c;
  adaptive_reset(&c, INTERVAL);
  std::vector<int> steps;
  for (long n = 0; n < frames; n++) {
    steps.push_back(c.step);
    adaptive_feed(&c, cost(n, c.step));
  }
  return steps;
}

int changes(const std::vector<int> &steps, size_t from = 0) {
  int n = 0;
  for (size_t i = from + 1; i < steps.size(); i++)
    n += steps[i] != steps[i - 1];
  return n;
}

// Each step saves what its pass costs; the costliest frame first.
double stepped(double exact, const std::vector<double> &savings, int step) {
  double ms = exact;
  for (int s = 0; s < step && s < (int)savings.size(); s++)
    ms -= savings[s];
  return ms;
}

TEST(AdaptiveController, FramesThatFitNeverLeaveTheExactPicture) {
  // A renderer that keeps up, with jitter and a lone late frame every two seconds.
  auto steps = run([](long n, int) { return n % 120 == 7 ? 40.0 : 9.0 + (n % 5); }, 20000);
  EXPECT_EQ(changes(steps), 0);
  EXPECT_EQ(steps.back(), 0);
}

TEST(AdaptiveController, LateFramesLowerOnlyAsFarAsNeeded) {
  const std::vector<double> savings = {4, 4, 5, 3, 3, 2, 1, 2, 2, 2, 2, 5, 2, 2, 2, 2, 2};
  // A renderer that no step makes fast enough stops at the last one.
  const struct {
    double exact;
    int settles_at;
  } cases[] = {{18, 1}, {22, 2}, {26, 3}, {40, 8}, {50, 12}, {54, 14}, {80, 17}};
  for (auto &c : cases) {
    auto steps = run([&](long, int s) { return stepped(c.exact, savings, s); }, 3000);
    EXPECT_EQ(steps.back(), c.settles_at) << "exact " << c.exact;
    // One step at a time: never two in one change.
    for (size_t i = 1; i < steps.size(); i++)
      ASSERT_LE(std::abs(steps[i] - steps[i - 1]), 1) << "frame " << i;
    // Settled within a second or two, and no raise tried afterwards that cannot fit.
    EXPECT_EQ(changes(steps, 200), 0) << "exact " << c.exact;
  }
}

TEST(AdaptiveController, RoomRaisesTheStepsAgain) {
  const std::vector<double> savings = {4, 4, 5, 3, 3, 2};
  // A heavy scene for ten seconds, then a light one.
  auto steps = run(
      [&](long n, int s) { return n < 600 ? stepped(26, savings, s) : stepped(12, savings, s); },
      1500);
  EXPECT_EQ(steps[590], 3);
  EXPECT_EQ(steps.back(), 0);
  // Up one step at a time too, each after its second of room.
  for (size_t i = 600; i < steps.size(); i++)
    ASSERT_LE(steps[i - 1] - steps[i], 1);
}

TEST(AdaptiveController, NoOscillationWhereTheStepAboveJustMisses) {
  // The saving is measured, so a step whose frames have some room but not the saving's worth
  // stays; and where the load itself varies (every other raise would fail), the failed raises
  // space themselves out.
  const std::vector<double> savings = {6, 6, 6, 6, 6, 6};
  auto steady = run([&](long, int s) { return stepped(19, savings, s); }, 6000);
  EXPECT_EQ(steady.back(), 1);
  EXPECT_LE(changes(steady), 1);

  // The frames at step 1 vary between 8 and 13 ms, so the room test sometimes passes for
  // frames that then run late at step 0 (19 to 24 ms).
  auto noisy = run(
      [&](long n, int s) {
        double load = (n / 90) % 3 == 0 ? 0 : 5;
        return stepped(14 + load, savings, s) + (n % 3);
      },
      36000);
  // Ten minutes of show: a raise that is undone waits twice as long each time.
  EXPECT_LE(changes(noisy, 600), 30);
}

TEST(AdaptiveController, StepsAreNamedAndTheLineSaysWhenOff) {
  EXPECT_STREQ(adaptive_step_name(0), "exact");
  for (int s = 1; s < ADAPTIVE_STEPS; s++)
    EXPECT_STRNE(adaptive_step_name(s), adaptive_step_name(s - 1));
  EXPECT_EQ(format_adaptive_line(2, true), "step 2 of 17: zoom blur from 12 layers");
  EXPECT_EQ(format_adaptive_line(0, false), "step: exact (--exact or offline)");
}

TEST(AdaptiveSteps, EachStepLightensAPass) {
  const int views[ADAPTIVE_STEPS] = {6, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1};
  const int layers[ADAPTIVE_STEPS] = {24, 24, 12, 12, 12, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
  const int glow[ADAPTIVE_STEPS] = {4, 4, 4, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1};
  const int blur_copies[ADAPTIVE_STEPS] = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 2, 2, 2};
  for (int s = 0; s < ADAPTIVE_STEPS; s++) {
    adaptive_step = s;
    // Each later step keeps the ones before it.
    EXPECT_EQ(mipmaps_one_level(), s >= 7) << s;
    EXPECT_EQ(flare_at_half_size(), s >= 8) << s;
    EXPECT_EQ(head_sheen_front_only(), s >= 9) << s;
    EXPECT_EQ(dunes_coarse(), s >= 10) << s;
    EXPECT_EQ(zoom_blur_draw_levels(), blur_copies[s]) << s;
    EXPECT_EQ(shadows_on_ground_only(), s >= 12) << s;
    EXPECT_EQ(grain_dropped(), s >= 13) << s;
    EXPECT_EQ(head_inside_dropped(), s >= 17) << s;
    float scale;
    EXPECT_EQ(reflection_views_per_frame(), views[s]) << s;
    EXPECT_EQ(zoom_blur_layer_count(24, 1.04f, &scale), layers[s]) << s;
    // The fewer layers reach as far as the 24 did.
    EXPECT_NEAR(std::pow(scale, layers[s]), std::pow(1.04f, 24), 1e-4) << s;
    EXPECT_EQ(glow_levels(), glow[s]) << s;
    EXPECT_EQ(zoom_blur_layer_count(0, 1.04f, &scale), 0) << s;
    EXPECT_EQ(zoom_blur_layer_count(1, 1.04f, &scale), 1) << s;
  }
  adaptive_step = 0;
}

// The GL part: the fixture's show, drawn by the offline path with the controller at its
// lowest step, and by the live path at that step.
class ExactModes : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!embedded_data_built)
      GTEST_SKIP() << "built without the compiled-in models";
    ASSERT_TRUE(open_test_context(640, 480));
    check_gl_caps();
    create_render_targets();
    create_outline_font();
    choose_data_dir(make_fixture_data_dir(1.0), "adaptive_test");
    sound_output_choice = SOUND_OFFLINE;
    start_show(false);
  }
  static void TearDownTestSuite() {
    if (embedded_data_built)
      stop_music();
  }
  static std::vector<unsigned char> frame() {
    std::vector<unsigned char> rgb(640 * 480 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
};

TEST_F(ExactModes, OfflineFramesIgnoreTheControllersStep) {
  // Dunes (the flare, the mipmapped ridges), stones (the reflection map, the shadows), cross
  // (the glow), pillars (the shadows), silhouette (the zoom blur), the hall. (The fixture's
  // music is silent, so the silhouette has no rays to lighten there, below, and the grain
  // adds nothing.)
  const struct {
    double t;
    bool lightened;
  } cases[] = {{11.2, true}, {13.7, true}, {18.5, true}, {24.8, true}, {27.5, false}, {28.6, true}};
  adaptive_live = true;
  for (auto [t, lightened] : cases) {
    force_live_step(0);
    draw_offline_frame(t * PATTERN_MS);
    std::vector<unsigned char> exact = frame();
    force_live_step(ADAPTIVE_STEPS - 1);
    draw_offline_frame(t * PATTERN_MS);
    EXPECT_TRUE(frame() == exact) << "pattern " << t;
    EXPECT_EQ(adaptive_step, 0);
    // The live path at that step draws another picture, so the comparison above can fail
    // (after a frame 1/60 s before, whose views the reflection map partly keeps).
    double ms;
    draw_adapted_frame(t * PATTERN_MS - 1000.0 / 60, &ms);
    draw_adapted_frame(t * PATTERN_MS, &ms);
    if (lightened) {
      EXPECT_FALSE(frame() == exact) << "pattern " << t;
    }
  }
  adaptive_live = false;
}

TEST_F(ExactModes, TheZoomBlurStepChangesTheRays) {
  // The rays need bass; drawn by the scene itself at the exact and at the lightest step.
  current_time = 27.5f;
  auto rays_at = [&](int step) {
    adaptive_step = step;
    band_energy[0] = 8;
    band_energy[1] = 0;
    scene_silhouette_rays(1.5f);
    adaptive_step = 0;
    band_energy[0] = 0;
    return frame();
  };
  std::vector<unsigned char> exact = rays_at(0);
  EXPECT_TRUE(rays_at(0) == exact);
  EXPECT_FALSE(rays_at(5) == exact);
}

TEST_F(ExactModes, TheHalfSizeFlareIsTheFlareSoftened) {
  auto band_mean = [](const std::vector<unsigned char> &rgb, int y0, int y1, int x1) {
    double sum = 0;
    for (int y = y0; y < y1; y++)
      for (int x = 0; x < x1; x++)
        for (int c = 0; c < 3; c++)
          sum += rgb[(y * 640 + x) * 3 + c];
    return sum / ((y1 - y0) * x1 * 3);
  };
  reset_render_state(&black);
  draw_lens_flare(0.3f, 0.2f, 1, 1);
  std::vector<unsigned char> exact = frame();

  // Drawn first into the band's lower-left quarter (the band is rows 60 to 419), which the
  // scene must then find cleared.
  reset_render_state(&black);
  begin_half_size_flare(0.3f, 0.2f, 1, 1);
  EXPECT_EQ(band_mean(frame(), 60, 240, 320), 0);
  add_half_size_flare();
  std::vector<unsigned char> half = frame();

  double diff = 0;
  for (size_t i = 0; i < half.size(); i++)
    diff += std::abs(half[i] - exact[i]);
  diff /= half.size();
  EXPECT_GT(band_mean(exact, 60, 420, 640), 20);
  EXPECT_LT(diff, 2.0) << diff; // softer rays, the same glow and ghosts in the same places
  // Nothing is left for a frame that draws no flare.
  reset_render_state(&black);
  add_half_size_flare();
  EXPECT_EQ(band_mean(frame(), 0, 480, 640), 0);
}

TEST_F(ExactModes, TheCoarseDunesKeepEveryCellAboveTheGround) {
  for (int i = 0; i < 14; i++) {
    const Mesh *fine = dune[i], *coarse = coarse_dune(dune[i]);
    ASSERT_NE(coarse, nullptr) << i;
    EXPECT_EQ(coarse_dune(dune[i]), coarse) << "built once";
    EXPECT_LE(coarse->num_faces, fine->num_faces / 2) << i;
    // Each cell of two columns that reaches above the foot (height -1) is there, as two faces.
    int standing = 0;
    for (int f = 0; f < fine->num_faces; f += 4) {
      bool above = false;
      for (int g = f; g < f + 4; g++)
        for (int k : {0, 1, 2})
          above |= vertex_position(fine->vertices, fine->faces[g].v[k]).y > -1;
      standing += above;
    }
    EXPECT_EQ(coarse->num_faces, 2 * standing) << i;
  }
  EXPECT_EQ(coarse_dune(mesh_plane), nullptr);
}

} // namespace
