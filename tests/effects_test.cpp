// The lens flare's textures and quads, and the beat flash, in a real context.
#include "effects/flare.h"
#include "effects/flash.h"
#include "geometry/assets.h"
#include "render/state.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <vector>

namespace {

class Effects : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(640, 480));
    check_gl_caps();
    while (reset_calls < 8)
      reset_render_state(&black);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
};

TEST_F(Effects, FlareTexturesAtTheirNamedTexels) {
  std::vector<unsigned char> px(512 * 512 * 4);
  auto at = [&](int size, int row, int col) { return &px[((size_t)row * size + col) * 4]; };
  flare_texture_pixels(1, px.data());
  EXPECT_EQ(at(128, 64, 64)[0], 76);
  EXPECT_EQ(at(128, 64, 64)[1], 51);
  EXPECT_EQ(at(128, 64, 64)[2], 25);
  EXPECT_EQ(at(128, 0, 0)[0], 0); // outside the disc
  flare_texture_pixels(2, px.data());
  EXPECT_EQ(at(128, 64, 64)[2], 127);
  flare_texture_pixels(3, px.data());
  EXPECT_EQ(at(128, 64, 64)[0], 255);
  EXPECT_EQ(at(128, 64, 65)[1], 255); // within 1 texel: saturated
  EXPECT_EQ(at(128, 64, 66)[2], 127); // 256 / sqrt(4.0001)
  EXPECT_EQ(at(128, 64, 66)[3], 255);
  flare_texture_pixels(0, px.data());
  EXPECT_EQ(at(512, 256, 256)[0], 255);
  for (int c = 0; c < 3; c++) {
    EXPECT_EQ(at(512, 0, 0)[c], 0);   // beyond radius 256
    EXPECT_EQ(at(512, 256, 0)[c], 0); // radius 256: faded out
  }
  // Off the axes, in each quadrant, where the rays add to the base: row 256 + dy, column
  // 256 + dx. Swapping the two angles, or rows and columns, takes 4 to 12 off these.
  const struct {
    int dy, dx;
    unsigned char rgb[3];
  } rays[] = {{-24, 17, {151, 139, 171}},
              {11, 30, {145, 134, 164}},
              {21, -25, {138, 127, 157}},
              {-32, -37, {89, 81, 101}}};
  for (auto &r : rays)
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(at(512, 256 + r.dy, 256 + r.dx)[c], r.rgb[c], 1)
          << "dy " << r.dy << " dx " << r.dx << " channel " << c;
  // Base colour ratio in the fade-free zone away from the rays' peaks.
  const unsigned char *p = at(512, 256 + 100, 256);
  EXPECT_GE(p[2], p[0]);
  EXPECT_GE(p[0], p[1]);
}

TEST_F(Effects, FlareGhostsScaleWithDistanceButTheGlowDoesNot) {
  EXPECT_FLOAT_EQ(flare_element_colour(0.5f, 0, 1, 1), 0.2f);
  EXPECT_FLOAT_EQ(flare_element_colour(0.5f, 0, 0, 1), 1.0f);
  EXPECT_FLOAT_EQ(flare_element_colour(0.9f, 0.3f, 0, 2), 2.0f);
  EXPECT_EQ(flare_elements[1].position, 2.0f);
  EXPECT_EQ(flare_elements[15].position, -2.0f);

  make_flare_textures();
  reset_render_state(&black);
  begin_ortho(0);
  // Only element 2 (a dim orange disc) at position 2 of a light at (0.5, 0): centred on (1, 0).
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  draw_flare_element(0.5f, 0, 1, 1, 2, 0, 5);
  unsigned char edge[3], centre[3];
  read_pixel(639, 240, edge);
  read_pixel(320, 240, centre);
  EXPECT_NEAR(edge[0], 76, 3); // the disc at full colour (5 x 0.2)
  EXPECT_GT(edge[0], edge[2]);
  EXPECT_EQ(centre[0], 0);
  float proj[16];
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  EXPECT_EQ(proj[0], 1.0f); // the elements draw in device coordinates

  // The whole flare restores the caller's projection and leaves no stack behind.
  set_perspective(60, 0);
  glGetFloatv(GL_PROJECTION_MATRIX, proj);
  draw_lens_flare(0.2f, 0.1f, 1, 1);
  float after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  EXPECT_EQ(proj[0], after[0]);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  unsigned char lit[3];
  int y0 = 60 + (int)((0.1f + 1) * 0.5f * 360), x0 = (int)((0.2f + 1) * 0.5f * 640);
  read_pixel(x0, y0, lit);
  EXPECT_GT(lit[0] + lit[1] + lit[2], 600); // the glow at the light is bright
}

// Off the axes a ghost lies on the line through the light and the centre: at position 2 of a
// light in the upper right it stands further up and right, at -2 in the lower left; the
// mirrored places stay dark.
TEST_F(Effects, FlareGhostsLieOnTheLineThroughTheLight) {
  make_flare_textures();
  const struct {
    float position;
    int x, y; // the ghost's centre in the letterbox band, at NDC (0.5, 0.5) and (-0.5, -0.5)
  } ghosts[] = {{2, 480, 330}, {-2, 160, 150}};
  for (auto &g : ghosts) {
    reset_render_state(&black);
    begin_ortho(0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    draw_flare_element(0.25f, 0.25f, 1, 0.1f, g.position, 0, 5);
    unsigned char at[3], mirrored_y[3], mirrored_x[3];
    read_pixel(g.x, g.y, at);
    read_pixel(g.x, 480 - g.y, mirrored_y);
    read_pixel(640 - g.x, g.y, mirrored_x);
    EXPECT_GT(at[0], 60) << "position " << g.position;
    EXPECT_EQ(mirrored_y[0], 0) << "position " << g.position;
    EXPECT_EQ(mirrored_x[0], 0) << "position " << g.position;
  }
}

TEST_F(Effects, BeatFlashLevels) {
  const struct {
    float time, peak, rate, decay, level;
  } cases[] = {
      {2.0f, 0.666f, 0.5f, 8, 0.666f}, {2.125f, 0.666f, 0.5f, 8, 0.333f},
      {2.25f, 0.666f, 0.5f, 8, 0.0f},  {3.9f, 0.666f, 0.5f, 8, 0.0f},
      {21.5f, 0.5f, 2, 4, 0.5f},       {21.5625f, 0.5f, 2, 4, 0.25f},
      {21.625f, 0.5f, 2, 4, 0.0f},     {21.3f, 0.5f, 2, 4, 0.0f},
      {3.0f, 0.666f, 1, 4, 0.666f},    {17.125f, 0.75f, 1, 4, 0.375f},
  };
  for (auto &c : cases)
    EXPECT_NEAR(beat_flash_level(c.time, c.peak, c.rate, c.decay), c.level, 1e-4f)
        << "time " << c.time;
}

TEST_F(Effects, BeatFlashAddsOverTheLetterboxOnly) {
  reset_render_state(&black);
  GlStateSnapshot before = take_gl_snapshot();
  draw_beat_flash(2.125f, 0.666f, 0.5f, 8);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  unsigned char mid[3], bar[3];
  read_pixel(320, 240, mid);
  read_pixel(320, 10, bar);
  EXPECT_NEAR(mid[0], 0.333 * 255, 2);
  EXPECT_EQ(bar[0], 0);
}

} // namespace
