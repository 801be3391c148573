// The scenes as a viewer sees them: flashes, the transition cube and burst, the closing
// picture, the bars, seeking, and the shadow volumes compiled at start-up.
#include "audio/music.h"
#include "base/base.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "geometry/assets.h"
#include "render/random.h"
#include "render/state.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/loading.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

const int W = 640, H = 480;
const int band_bottom = 60, band_top = 420; // the letterbox rows at 480 lines

struct Frame {
  std::vector<unsigned char> rgb;
  const unsigned char *at(int x, int y) const { return &rgb[((size_t)y * W + x) * 3]; }
  bool operator==(const Frame &) const = default;
};

Frame read_frame() {
  Frame f;
  f.rgb.resize((size_t)W * H * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, f.rgb.data());
  return f;
}

// The frame of demo time t, drawn as the offline modes draw it.
Frame frame_at(float t) {
  sound_offline_set_ms(t * 7500.0);
  demo_srand((unsigned)(t * 7500.0) + 1u);
  draw_frame_at(t);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR) << "t = " << t;
  return read_frame();
}

// Pixel (x, y) of the band given in normalised device coordinates (-1..1).
const unsigned char *at_ndc(const Frame &f, float x, float y) {
  int px = (int)((x + 1) / 2 * (W - 1));
  int py = band_bottom + (int)((y + 1) / 2 * (band_top - band_bottom - 1));
  return f.at(px, py);
}

bool green_dominant(const unsigned char *p) {
  return p[1] > 2 * p[0] + 20;
}

// Every quarter pattern of the dunes, the cubes, the pillars and the closing picture.
std::vector<float> scene_times() {
  std::vector<float> times;
  for (float t = 9.5f; t < 13.5f; t += 0.25f)
    times.push_back(t);
  for (float t = 21.5f; t < 26; t += 0.25f)
    times.push_back(t);
  for (float t = 32; t < 36; t += 0.25f)
    times.push_back(t);
  return times;
}

// Feedback values written by a shadow volume's list under an ortho projection that sees it
// all: 0 when the list holds no walls.
int shadow_list_feedback(const Mesh *mesh) {
  std::vector<float> buffer(1 << 20);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-5000, 5000, -5000, 5000, -5000, 5000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  glCallList(mesh->shadow_list);
  return glRenderMode(GL_RENDER);
}

// The show started as the program starts it, on data whose pictures are flat colours: the
// transition cube green, the closing picture white, the canvas black (it then darkens
// nothing), the desert picture black; everything else the fixture's warm (200, 150, 100).
// The music is silent, so the grain adds nothing and frames are exact.
class Scenes : public ::testing::Test {
protected:
  static inline int tuet_feedback = -1, fisu_feedback = -1;

  static void SetUpTestSuite() {
    if (!embedded_data_built)
      GTEST_SKIP() << "built without the compiled-in models";
    ASSERT_TRUE(open_test_context(W, H));
    check_gl_caps();
    create_outline_font();
    std::string dir = make_fixture_data_dir(1.0);
    ASSERT_TRUE(write_solid_jpeg(dir + "/gold.jpg", 16, 16, 0, 255, 0));
    ASSERT_TRUE(write_solid_jpeg(dir + "/kiss.jpg", 16, 16, 255, 255, 255));
    ASSERT_TRUE(write_solid_jpeg(dir + "/canvas.jpg", 16, 16, 0, 0, 0));
    ASSERT_TRUE(write_solid_jpeg(dir + "/desert1.jpg", 16, 16, 0, 0, 0));
    choose_data_dir(dir, "scenes_test");
    load_assets();
    warm_up_scenes();
    tuet_feedback = shadow_list_feedback(mesh_tuet);
    fisu_feedback = shadow_list_feedback(mesh_fisu);
    while (reset_calls < 8)
      reset_render_state(&black);
    music_started++;
    sound_output_choice = SOUND_OFFLINE;
    start_music(data_path("demo3.ogg").c_str(), 128.0f, false);
  }
  static void TearDownTestSuite() {
    if (embedded_data_built)
      stop_music();
  }
};

TEST_F(Scenes, ShadowVolumesAreCompiledAtStartUp) {
  EXPECT_GT(tuet_feedback, 0);
  EXPECT_GT(fisu_feedback, 0);
}

TEST_F(Scenes, EveryFrameHasBlackBarsAndNoGlError) {
  for (float t : scene_times()) {
    Frame f = frame_at(t);
    int lit = 0;
    for (int x = 0; x < W; x += 7) {
      for (int y : {0, band_bottom - 1, band_top, H - 1})
        lit += f.at(x, y)[0] + f.at(x, y)[1] + f.at(x, y)[2] > 0;
    }
    EXPECT_EQ(lit, 0) << "bars lit at t = " << t;
  }
}

TEST_F(Scenes, DunesFlashEverySecondPatternAndFadeWithinAQuarter) {
  // The flash is added last, over the border; without it the fixture's border keeps blue
  // at 100 or below.
  const struct {
    float t;
    bool flashed;
  } cases[] = {{9.5f, true}, {9.75f, false}, {10.5f, false}, {11.5f, true}, {11.75f, false}};
  for (auto &c : cases) {
    Frame f = frame_at(c.t);
    int darkest = 255, bluest = 0;
    for (int y = band_bottom; y < band_top; y += 5)
      for (int x = 0; x < W; x += 5) {
        const unsigned char *p = f.at(x, y);
        darkest = std::min({darkest, (int)p[0], (int)p[1], (int)p[2]});
        bluest = std::max(bluest, (int)p[2]);
      }
    if (c.flashed)
      EXPECT_GE(darkest, 169) << "t = " << c.t; // 0.666 of full white everywhere
    else
      EXPECT_LE(bluest, 105) << "t = " << c.t;
  }
}

TEST_F(Scenes, TransitionCubeCrossesTheCentreRightToLeftAtTwentyFour) {
  // A tenth of a pattern off the cut the cube's centre is near the picture's edge.
  Frame before = frame_at(23.9f), cut = frame_at(24), after = frame_at(24.1f);
  EXPECT_TRUE(green_dominant(at_ndc(cut, 0, 0)));
  EXPECT_TRUE(green_dominant(at_ndc(before, 0.9f, 0)));
  EXPECT_FALSE(green_dominant(at_ndc(before, -0.9f, 0)));
  EXPECT_TRUE(green_dominant(at_ndc(after, -0.9f, 0)));
  EXPECT_FALSE(green_dominant(at_ndc(after, 0.9f, 0)));
  // A quarter pattern later the cube is out of view.
  Frame gone = frame_at(24.25f);
  int green = 0;
  for (int y = band_bottom; y < band_top; y += 4)
    for (int x = 0; x < W; x += 4)
      green += green_dominant(gone.at(x, y));
  EXPECT_EQ(green, 0);
}

TEST_F(Scenes, FlareAndFlashBurstAtTwentyOneAndAHalf) {
  // The cubes are still out of view over the black desert, so only the burst lights it.
  Frame burst = frame_at(21.5f), later = frame_at(21.75f);
  int darkest_red = 255, dark_later = 0, samples = 0;
  for (int y = band_bottom; y < band_top; y += 6)
    for (int x = 0; x < W; x += 6, samples++) {
      darkest_red = std::min(darkest_red, (int)burst.at(x, y)[0]);
      dark_later += later.at(x, y)[0] < 20;
    }
  EXPECT_GE(darkest_red, 95); // the flash: half of white, times the border's 200 / 255
  EXPECT_GE(at_ndc(burst, 0, 0.2f)[0], 190); // the flare's core
  EXPECT_GT(dark_later, samples / 2);
}

TEST_F(Scenes, ClosingPictureRisesOutOfBlack) {
  const struct {
    float t;
    int red; // the white picture times the brightness, times the border's 200
  } cases[] = {{34, 0}, {34.25f, 100}, {35, 200}, {35.75f, 100}};
  for (auto &c : cases) {
    Frame f = frame_at(c.t);
    EXPECT_NEAR(at_ndc(f, 0, 0)[0], c.red, 6) << "t = " << c.t;
    EXPECT_NEAR(at_ndc(f, 0.7f, -0.6f)[0], c.red, 6) << "t = " << c.t;
  }
}

TEST_F(Scenes, ShadowBuildModeDrawsNothing) {
  const Vec4 grey = {0.5f, 0.5f, 0.5f, 1};
  reset_render_state(&grey);
  Frame before = read_frame();
  scene_pillars(0, RF_SHADOW_BUILD);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
  EXPECT_TRUE(read_frame() == before);
  std::vector<unsigned char> stencil((size_t)W * H);
  glReadPixels(0, 0, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
  EXPECT_EQ(std::count(stencil.begin(), stencil.end(), 0), (long)stencil.size());
}

TEST_F(Scenes, SeekingShowsTheFrameThatPlayingReaches) {
  const float targets[] = {10.3f, 22.7f, 25.25f, 33.1f, 35.2f};
  std::vector<Frame> played;
  for (float t : targets) {
    for (int i = 8; i > 0; i--)
      frame_at(t - i / 32.0f);
    played.push_back(frame_at(t));
  }
  // Seek to each from another scene, in another order.
  for (int k = 4; k >= 0; k--) {
    frame_at(targets[(k + 2) % 5]);
    EXPECT_TRUE(frame_at(targets[k]) == played[k]) << "t = " << targets[k];
  }
}

} // namespace
