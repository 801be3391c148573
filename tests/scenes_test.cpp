// The scenes as a viewer sees them: flashes, the transition cube and burst, the closing
// picture, the bars, the live reflections, the silhouette's rays, seeking, and the shadow
// volumes compiled at start-up.
#include "audio/music.h"
#include "base/base.h"
#include "base/data_path.h"
#include "base/settings.h"
#include "geometry/assets.h"
#include "render/bind.h"
#include "render/random.h"
#include "render/state.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"
#include "scenes/timeline.h"
#include "shell/loading.h"
#include "shell/setup.h"
#include "shell/show.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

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

// The frame of demo time t, drawn by the offline modes' own path (a GL error ends the run there).
Frame frame_at(float t) {
  draw_offline_frame(t * 7500.0);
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

// Green well above red and blue, also under a scene's white flash.
bool greenish(const unsigned char *p) {
  return p[1] > p[0] + 40 && p[1] > p[2] + 40;
}

// Every quarter pattern of the show, and the last moments before each cut.
std::vector<float> scene_times() {
  std::vector<float> times;
  for (int q = 0; q < 36 * 4; q++)
    times.push_back(q * 0.25f);
  for (const ExpectedCut &cut : expected_cuts)
    times.push_back(cut.at - 0.01f);
  return times;
}

bool all_black(const Frame &f) {
  for (unsigned char c : f.rgb)
    if (c)
      return false;
  return true;
}

// Sum of the three channels of a pixel.
int brightness(const unsigned char *p) {
  return p[0] + p[1] + p[2];
}

// The texels of a texture's GL image.
std::vector<unsigned char> texels(const Texture *t) {
  std::vector<unsigned char> rgb((size_t)t->width * t->height * 3);
  bind_texture(t, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
  return rgb;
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
// A 16 x 16 picture of one grey level, standing in for the overlay's pictures.
Texture *flat_texture(unsigned char v) {
  std::vector<unsigned char> rgba(16 * 16 * 4, v);
  return texture_from_pixels(rgba.data(), 16, 16, Vec4{1, 1, 1, 1}, 0);
}

class Scenes : public ::testing::Test {
protected:
  static inline int tuet_feedback = -1, fisu_feedback = -1;
  static inline int kivet_feedback = -1, nero_feedback = -1;

  static void SetUpTestSuite() {
    if (!embedded_data_built)
      GTEST_SKIP() << "built without the compiled-in models";
    ASSERT_TRUE(open_test_context(W, H));
    check_gl_caps();
    create_render_targets();
    create_outline_font();
    std::string dir = make_fixture_data_dir(1.0);
    ASSERT_TRUE(write_solid_jpeg(dir + "/gold.jpg", 16, 16, 0, 255, 0));
    ASSERT_TRUE(write_solid_jpeg(dir + "/kiss.jpg", 16, 16, 255, 255, 255));
    ASSERT_TRUE(write_solid_jpeg(dir + "/canvas.jpg", 16, 16, 0, 0, 0));
    ASSERT_TRUE(write_solid_jpeg(dir + "/desert1.jpg", 16, 16, 0, 0, 0));
    // The reflection map shows its surroundings untinted, and no glints cover the mirror.
    ASSERT_TRUE(write_solid_jpeg(dir + "/enevi.jpg", 16, 16, 255, 255, 255));
    ASSERT_TRUE(write_solid_jpeg(dir + "/enevi2.jpg", 16, 16, 0, 0, 0));
    ASSERT_TRUE(write_solid_jpeg(dir + "/flare1.jpg", 16, 16, 0, 0, 0));
    choose_data_dir(dir, "scenes_test");
    sound_output_choice = SOUND_OFFLINE;
    start_show(false);
    tuet_feedback = shadow_list_feedback(mesh_tuet);
    fisu_feedback = shadow_list_feedback(mesh_fisu);
    kivet_feedback = shadow_list_feedback(mesh_kivet);
    nero_feedback = shadow_list_feedback(mesh_nero);
  }
  static void TearDownTestSuite() {
    if (embedded_data_built)
      stop_music();
  }
};

TEST_F(Scenes, ShadowVolumesAreCompiledAtStartUp) {
  EXPECT_GT(tuet_feedback, 0);
  EXPECT_GT(fisu_feedback, 0);
  EXPECT_GT(kivet_feedback, 0);
  EXPECT_GT(nero_feedback, 0);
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

// The other scenes' white flashes on their own beats: a flash adds 0.666 of white or more over
// the whole band; between the beats each scene has dark pixels.
TEST_F(Scenes, EachSceneFlashesOnItsBeats) {
  const struct {
    float t;
    bool flashed;
  } cases[] = {
      {13.5f, true}, {14.5f, false}, {15.5f, true},  {16.5f, false}, // stones, every second
      {17.5f, true}, {18, false},    {18.5f, true},                  // cross, every pattern
      {27, true},    {27.5f, false},                                 // silhouette
      {28, true},    {29, false},    {29.5f, false},                 // hall, every second
      {31, true},    {31.5f, false},                                 // silhouette resumed
  };
  for (auto &c : cases) {
    Frame f = frame_at(c.t);
    int darkest = 255;
    for (int y = band_bottom; y < band_top; y += 5)
      for (int x = 0; x < W; x += 5) {
        const unsigned char *p = f.at(x, y);
        darkest = std::min({darkest, (int)p[0], (int)p[1], (int)p[2]});
      }
    if (c.flashed)
      EXPECT_GE(darkest, 169) << "t = " << c.t;
    else
      EXPECT_LE(darkest, 100) << "t = " << c.t;
  }
}

TEST_F(Scenes, ShowStartsOnABlackFrame) {
  EXPECT_TRUE(all_black(frame_at(0)));
}

TEST_F(Scenes, TransitionCubeCrossesTheCentreAtEachCut) {
  const struct {
    float cut;
    float enters; // the side it comes from, in screen x
  } cuts[] = {{13.5f, 0.9f}, {17.5f, -0.9f}, {24, 0.9f}};
  for (auto &c : cuts) {
    // A tenth of a pattern off the cut the cube's centre is near the picture's edge.
    Frame before = frame_at(c.cut - 0.1f), cut = frame_at(c.cut), after = frame_at(c.cut + 0.1f);
    EXPECT_TRUE(greenish(at_ndc(cut, 0, 0))) << c.cut; // the stones and cross flash here
    EXPECT_TRUE(green_dominant(at_ndc(before, c.enters, 0))) << c.cut;
    EXPECT_FALSE(green_dominant(at_ndc(before, -c.enters, 0))) << c.cut;
    EXPECT_TRUE(green_dominant(at_ndc(after, -c.enters, 0))) << c.cut;
    EXPECT_FALSE(green_dominant(at_ndc(after, c.enters, 0))) << c.cut;
    // A quarter pattern later the cube is out of view.
    Frame gone = frame_at(c.cut + 0.25f);
    int green = 0;
    for (int y = band_bottom; y < band_top; y += 4)
      for (int x = 0; x < W; x += 4)
        green += green_dominant(gone.at(x, y));
    EXPECT_EQ(green, 0) << c.cut;
  }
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

TEST_F(Scenes, FlashAtTwentySix) {
  Frame flash = frame_at(26), later = frame_at(26.25f);
  int darkest = 255, dark_later = 0, samples = 0;
  for (int y = band_bottom; y < band_top; y += 6)
    for (int x = 0; x < W; x += 6, samples++) {
      darkest = std::min(
          {darkest, (int)flash.at(x, y)[0], (int)flash.at(x, y)[1], (int)flash.at(x, y)[2]});
      dark_later += later.at(x, y)[2] < 150;
    }
  EXPECT_GE(darkest, 190); // at least the silhouette's own 0.75 of white, everywhere
  EXPECT_GT(dark_later, samples / 2);
  // The bars stay black.
  EXPECT_EQ(brightness(flash.at(W / 2, band_bottom - 1)), 0);
  EXPECT_EQ(brightness(flash.at(W / 2, band_top)), 0);
}

// The mirrored meshes reflect what stands around them in the same frame. The mirror's pixels
// are those that a blue tint of the map turns blue; with the sky and ground (or the hall's
// sheen) turned blue, the same pixels lose their red.
TEST_F(Scenes, MirrorsReflectTheirSurroundingsOfTheFrame) {
  std::vector<unsigned char> blue_rgba(16 * 16 * 4);
  for (size_t i = 0; i < blue_rgba.size(); i += 4) {
    blue_rgba[i + 2] = 255;
    blue_rgba[i + 3] = 255;
  }
  Texture *blue = texture_from_pixels(blue_rgba.data(), 16, 16, Vec4{1, 1, 1, 1}, 0);
  auto frame_with_blue = [&](float t, std::vector<Texture **> swapped) {
    std::vector<Texture *> kept;
    for (Texture **s : swapped) {
      kept.push_back(*s);
      *s = blue;
    }
    Frame f = frame_at(t);
    for (size_t i = 0; i < kept.size(); i++)
      *swapped[i] = kept[i];
    return f;
  };
  const struct {
    float t;
    std::vector<Texture **> surroundings;
  } cases[] = {
      {13.8f, {&tex_taevas, &tex_salty, &tex_hiekka2}}, // the head among the stones
      {28.6f, {&tex_sumu}},                             // the busts in the hall
  };
  for (auto &c : cases) {
    Frame plain = frame_at(c.t);
    std::vector<unsigned char> plain_map = texels(rt_reflection);
    Frame tinted = frame_with_blue(c.t, {&tex_enevi});
    Frame changed = frame_with_blue(c.t, c.surroundings);
    EXPECT_TRUE(texels(rt_reflection) != plain_map) << "t = " << c.t;

    long mirror = 0, red_drop = 0;
    for (int y = band_bottom; y < band_top; y += 2)
      for (int x = 0; x < W; x += 2) {
        if (plain.at(x, y)[0] - tinted.at(x, y)[0] < 30)
          continue;
        mirror++;
        red_drop += plain.at(x, y)[0] - changed.at(x, y)[0];
      }
    EXPECT_GT(mirror, (long)W * (band_top - band_bottom) / 4 / 50) << "t = " << c.t;
    EXPECT_GT(red_drop, 50 * mirror) << "t = " << c.t; // blue has no red
    // Drawn again with its own surroundings, the mirror is as before: nothing was kept.
    EXPECT_TRUE(frame_at(c.t) == plain) << "t = " << c.t;
  }
}

// The rays are the mist behind the silhouette, brightened by the bass: with no bass there is
// nothing to smear and add, and more bass gives brighter rays around the head.
TEST_F(Scenes, SilhouetteRaysFollowTheBass) {
  const float L = 1.5f; // no flash, no cut, a camera that sees sky around the head
  current_time = 26 + L;
  auto draw_with_bass = [&](float bass) {
    band_energy[0] = bass;
    band_energy[1] = 0; // no grain
    demo_srand(1);
    scene_silhouette_rays(L);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    return read_frame();
  };
  Frame none = draw_with_bass(0);
  std::vector<unsigned char> rays = texels(rt_screen_a);
  EXPECT_EQ(std::count(rays.begin(), rays.end(), 0), (long)rays.size()); // nothing to add
  Frame some = draw_with_bass(8), more = draw_with_bass(16);
  long none_sum = 0, some_sum = 0, more_sum = 0;
  for (int y = band_bottom; y < band_top; y += 3)
    for (int x = 0; x < W; x += 3) {
      none_sum += brightness(none.at(x, y));
      some_sum += brightness(some.at(x, y));
      more_sum += brightness(more.at(x, y));
    }
  EXPECT_GT(some_sum, none_sum + none_sum / 20);
  EXPECT_GT(more_sum, some_sum + none_sum / 20);
  band_energy[0] = 0;
}

// The grain follows the second band alone, grows with its square up to a cap, and doubles after
// 26. Over a grey frame, with a flat noise picture and a white border, every pixel of the band
// gains the grain's level times the noise.
TEST_F(Scenes, GrainFollowsTheSecondBand) {
  Texture *noise = tex_noise, *border = tex_border;
  tex_noise = flat_texture(100);
  tex_border = flat_texture(255);
  const struct {
    float t;
    float bands[4];
    int gain;
  } rows[] = {
      {20, {20, 0, 20, 20}, 0}, // the other bands add nothing
      {20, {0, 4, 0, 0}, 9},    // (0.075 x 4)^2 of the noise's 100
      {27, {0, 4, 0, 0}, 18},   // doubled after 26
      {25.5f, {0, 4, 0, 0}, 9}, // not yet
      {20, {0, 20, 0, 0}, 40},  // capped at 0.4
      {27, {20, 0, 0, 0}, 0},   // the bass alone, after 26 too
      {27, {0, 20, 0, 0}, 80},
  };
  const Vec4 grey = {0.25f, 0.25f, 0.25f, 1};
  for (auto &r : rows) {
    for (int b = 0; b < 4; b++)
      band_energy[b] = r.bands[b];
    current_time = r.t;
    reset_render_state(&grey);
    demo_srand(1);
    draw_frame_overlay(0, 0, 0, 1);
    Frame f = read_frame();
    for (auto xy : {std::pair{W / 2, H / 2}, std::pair{20, band_bottom + 10}})
      EXPECT_NEAR(f.at(xy.first, xy.second)[1], 64 + r.gain, 2)
          << "t = " << r.t << ", bands " << r.bands[0] << " " << r.bands[1] << " " << r.bands[2];
  }
  for (float &e : band_energy)
    e = 0;
  tex_noise = noise;
  tex_border = border;
}

// Canvas and border darken the picture together: grey times (1 - strength x canvas) times the
// border, for every strength, in the band's middle and near its edge.
TEST_F(Scenes, CanvasAndBorderMultiplyThePicture) {
  Texture *canvas = tex_canvas, *border = tex_border;
  tex_canvas = flat_texture(128);
  tex_border = flat_texture(192);
  const Vec4 grey = {0.8f, 0.8f, 0.8f, 1};
  current_time = 20;
  for (float a : {0.0f, 0.5f, 1.0f}) {
    reset_render_state(&grey);
    draw_frame_overlay(a, 0.4f, 0.2f, 0.5f);
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
    Frame f = read_frame();
    const float expected = 204 * (1 - a * 128 / 255.0f) * 192 / 255.0f;
    for (auto xy : {std::pair{W / 2, H / 2}, std::pair{W - 5, band_bottom + 3}})
      EXPECT_NEAR(f.at(xy.first, xy.second)[0], expected, 2) << "strength " << a;
  }
  tex_canvas = canvas;
  tex_border = border;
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
  const float targets[] = {3.3f,   5.3f,  10.3f, 14.7f, 19.2f, 22.7f,
                           25.25f, 27.1f, 29.4f, 31.6f, 33.1f, 35.2f};
  const int n = sizeof targets / sizeof targets[0];
  std::vector<Frame> played;
  for (float t : targets) {
    for (int i = 8; i > 0; i--)
      frame_at(t - i / 32.0f);
    played.push_back(frame_at(t));
  }
  // Seek to each from another scene, in another order.
  for (int k = n - 1; k >= 0; k--) {
    frame_at(targets[(k + 2) % n]);
    EXPECT_TRUE(frame_at(targets[k]) == played[k]) << "t = " << targets[k];
  }
}

} // namespace
