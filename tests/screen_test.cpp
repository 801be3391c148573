// Screen copies in a real 640 x 480 context: picture quads, the zoom blur, the glow's two paths.
#include "base/settings.h"
#include "effects/screen.h"
#include "render/state.h"
#include "shell/setup.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace {

const int W = 640, H = 480;

class Screen : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(W, H));
    check_gl_caps();
    create_render_targets();
    while (reset_calls < 8)
      reset_render_state(&black);
  }
  void SetUp() override {
    radeon_workaround = 0;
    reset_render_state(&black);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }

  // Writes RGB pixels into the window at (x, y), bypassing every effect state.
  static void put_pixels(int x, int y, int w, int h, const std::vector<unsigned char> &rgb) {
    save_render_state();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, W, 0, H);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, W, H);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glRasterPos2i(x, y);
    glDrawPixels(w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    restore_render_state();
  }
  static void fill_rect(int x, int y, int w, int h, unsigned char r, unsigned char g,
                        unsigned char b) {
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < rgb.size(); i += 3)
      rgb[i] = r, rgb[i + 1] = g, rgb[i + 2] = b;
    put_pixels(x, y, w, h, rgb);
  }
  // Every pixel names its own position: R = x low, G = y low, B = the high bits of both.
  static void fill_coordinates() {
    std::vector<unsigned char> rgb((size_t)W * H * 3);
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        unsigned char *p = &rgb[((size_t)y * W + x) * 3];
        p[0] = x & 255, p[1] = y & 255, p[2] = (unsigned char)((x >> 8) | ((y >> 8) << 4));
      }
    put_pixels(0, 0, W, H, rgb);
  }
  static std::vector<unsigned char> texels(const Texture *t, int w, int h) {
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgb;
  }
  static std::vector<unsigned char> frame() {
    std::vector<unsigned char> rgb((size_t)W * H * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgb;
  }
  // A texture of rows top to bottom, one colour each, nearest filtering.
  static Texture *row_texture(const std::vector<unsigned> &rows, int width) {
    int h = (int)rows.size();
    std::vector<unsigned char> rgba((size_t)width * h * 4);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < width; x++) {
        unsigned char *p = &rgba[((size_t)y * width + x) * 4];
        p[0] = rows[y] >> 16, p[1] = (rows[y] >> 8) & 255, p[2] = rows[y] & 255, p[3] = 255;
      }
    return texture_from_pixels(rgba.data(), width, h, Vec4{1, 1, 1, 1}, RF_NEAREST);
  }
  static unsigned pixel(int x, int y) {
    unsigned char p[3];
    read_pixel(x, y, p);
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  }
};

TEST_F(Screen, GlowSamplePositions) {
  // The worked positions for 640 x 480 and 1024 x 768 of rt_glow[0], and rt_glow[3]'s last.
  const struct {
    int screen_w, screen_h, tex_w, tex_h, i, j, x, y;
  } cases[] = {
      {640, 480, 16, 64, 0, 0, 19, 64},      {640, 480, 16, 64, 1, 1, 59, 69},
      {640, 480, 16, 64, 15, 63, 619, 379},  {1024, 768, 16, 64, 0, 0, 31, 104},
      {1024, 768, 16, 64, 15, 63, 991, 671}, {640, 480, 2, 8, 1, 7, 479, 419},
  };
  for (auto &c : cases) {
    screen_width = c.screen_w, screen_height = c.screen_h;
    int x, y;
    glow_sample(c.tex_w, c.tex_h, c.i, c.j, &x, &y);
    EXPECT_EQ(x, c.x) << c.screen_w << " texel " << c.i << "," << c.j;
    EXPECT_EQ(y, c.y) << c.screen_w << " texel " << c.i << "," << c.j;
  }
  screen_width = W, screen_height = H;
}

TEST_F(Screen, GlowReadbackEqualsSinglePixelCopies) {
  static const int gw[4] = {16, 8, 4, 2}, gh[4] = {64, 32, 16, 8};
  fill_coordinates();
  sample_glow_by_copies();
  std::vector<unsigned char> copied[4];
  for (int g = 0; g < 4; g++)
    copied[g] = texels(rt_glow[g], gw[g], gh[g]);
  // Wipe the textures so the readback must write every texel itself.
  for (int g = 0; g < 4; g++) {
    std::vector<unsigned char> zero((size_t)gw[g] * gh[g] * 3, 0);
    glBindTexture(GL_TEXTURE_2D, rt_glow[g]->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gw[g], gh[g], GL_RGB, GL_UNSIGNED_BYTE, zero.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  }
  GlStateSnapshot before = take_gl_snapshot();
  sample_glow_by_readback();
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  for (int g = 0; g < 4; g++) {
    std::vector<unsigned char> read = texels(rt_glow[g], gw[g], gh[g]);
    EXPECT_EQ(read, copied[g]) << "rt_glow[" << g << "]";
    // Each texel holds the pixel its formula names, not a neighbour.
    for (int j = 0; j < gh[g]; j++)
      for (int i = 0; i < gw[g]; i++) {
        int x, y;
        glow_sample(gw[g], gh[g], i, j, &x, &y);
        const unsigned char *p = &read[((size_t)j * gw[g] + i) * 3];
        ASSERT_EQ(p[0] | (p[2] & 15) << 8, x) << "rt_glow[" << g << "] " << i << "," << j;
        ASSERT_EQ(p[1] | (p[2] >> 4) << 8, y) << "rt_glow[" << g << "] " << i << "," << j;
      }
  }
  // The first and last samples of the finest texture, as worked out by hand.
  std::vector<unsigned char> t0 = texels(rt_glow[0], 16, 64);
  EXPECT_EQ(t0[0], 19);
  EXPECT_EQ(t0[1], 64);
  const unsigned char *last = &t0[(63 * 16 + 15) * 3];
  EXPECT_EQ(last[0] | (last[2] & 15) << 8, 619);
  EXPECT_EQ(last[1], 379 & 255);
}

TEST_F(Screen, GlowAddsWeightedCopiesInsideTheLetterbox) {
  fill_rect(0, 0, W, H, 40, 40, 40);
  GlStateSnapshot before = take_gl_snapshot();
  draw_glow(0.5f, RF_ADDITIVE);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  // 40 + 40 x 0.5 x (0.25 + 0.5 + 0.75 + 1)
  unsigned char p[3];
  read_pixel(320, 240, p);
  EXPECT_NEAR(p[0], 90, 2);
  read_pixel(320, 20, p); // the lower bar
  EXPECT_EQ(p[0], 40);
  GLint src = 0, dst = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ(src, GL_ONE); // the factors are not part of the saved state
  EXPECT_EQ(dst, GL_ONE);
}

// The glow lands where its light is: a frame bright in the upper left quarter of the band only
// gains there, and the other quarters stay black (a flipped or mirrored copy would light them).
TEST_F(Screen, GlowLandsWhereItsLightIs) {
  fill_rect(0, 0, W, H, 0, 0, 0);
  fill_rect(0, 240, 320, 180, 100, 100, 100);
  draw_glow(0.5f, RF_ADDITIVE);
  // Between texel centres of every glow texture, clear of the quarters' edges.
  EXPECT_NEAR((int)(pixel(160, 380) >> 16), 225, 3); // 100 + 100 x 0.5 x 2.5
  EXPECT_EQ(pixel(480, 380), 0u);
  EXPECT_EQ(pixel(160, 100), 0u);
  EXPECT_EQ(pixel(480, 100), 0u);
}

TEST_F(Screen, GlowPathsDrawTheSameFrame) {
  fill_coordinates();
  draw_glow_by_copies(0.5f, RF_ADDITIVE);
  std::vector<unsigned char> copied = frame();
  fill_coordinates();
  draw_glow(0.5f, RF_ADDITIVE);
  EXPECT_TRUE(frame() == copied);
  fill_coordinates();
  EXPECT_FALSE(frame() == copied); // the glow did change the frame
}

TEST_F(Screen, GlowSwitchedOffTouchesNothing) {
  fill_coordinates();
  std::vector<unsigned char> glow_before = texels(rt_glow[1], 8, 32), frame_before = frame();
  GlStateSnapshot before = take_gl_snapshot();
  radeon_workaround = 1;
  draw_glow(1, RF_ADDITIVE);
  draw_glow_by_copies(1, RF_ADDITIVE);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  EXPECT_TRUE(frame() == frame_before);
  EXPECT_TRUE(texels(rt_glow[1], 8, 32) == glow_before);
}

TEST_F(Screen, ScreenQuadOrientationAndMagnification) {
  // Rows top to bottom: red, green, green, blue.
  Texture *tex = row_texture({0xff0000, 0x00ff00, 0x00ff00, 0x0000ff}, 4);
  const struct {
    float divisor, scale_t;
    unsigned top, bottom;
  } cases[] = {
      {1, 1, 0xff0000, 0x0000ff},  // a picture stored top row first stands upright
      {1, -1, 0x0000ff, 0xff0000}, // flipped
      {2, 1, 0x00ff00, 0x00ff00},  // twofold about the centre: only the middle rows
  };
  for (auto &c : cases) {
    reset_render_state(&black);
    GlStateSnapshot before = take_gl_snapshot();
    draw_screen_quad(tex, 0, 0, c.divisor, 1, c.scale_t, 0, 1, 0);
    EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
    EXPECT_EQ(pixel(320, 418), c.top) << "divisor " << c.divisor << " t scale " << c.scale_t;
    EXPECT_EQ(pixel(320, 61), c.bottom) << "divisor " << c.divisor << " t scale " << c.scale_t;
    EXPECT_EQ(pixel(320, 30), 0u); // the bars stay as they were
  }

  // A screen copy (first row = bottom of the screen) is upright with the t scale -1.
  reset_render_state(&black);
  fill_rect(0, 0, 512, 128, 0, 0, 255);
  fill_rect(0, 128, 512, 128, 255, 0, 0);
  copy_screen(rt_screen_b);
  reset_render_state(&black);
  draw_screen_quad(rt_screen_b, 0, 0, 1, 1, -1, 0, 1, RF_NEAREST);
  EXPECT_EQ(pixel(320, 418), 0xff0000u);
  EXPECT_EQ(pixel(320, 61), 0x0000ffu);
}

TEST_F(Screen, LetterboxImageShowsTheMiddleBand) {
  // Eight rows: red on top, blue at the bottom, green between.
  Texture *tex = row_texture(
      {0xff0000, 0x00ff00, 0x00ff00, 0x00ff00, 0x00ff00, 0x00ff00, 0x00ff00, 0x0000ff}, 4);
  GlStateSnapshot before = take_gl_snapshot();
  draw_letterbox_image(tex, 1, 0);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  EXPECT_EQ(pixel(320, 418), 0x00ff00u);
  EXPECT_EQ(pixel(320, 61), 0x00ff00u);
  // Multiplied onto the texture's own scale: with t halved the band is rows 0.5 to 3.5.
  tex->scale[1] = 0.5f;
  reset_render_state(&black);
  draw_letterbox_image(tex, 0.5f, 0);
  EXPECT_NEAR((int)(pixel(320, 418) >> 16), 128, 1); // red, at half brightness
  EXPECT_NEAR((int)(pixel(320, 61) >> 8), 128, 1);   // green, not the blue bottom row
}

TEST_F(Screen, ZoomBlurStoresFourReducedCopies) {
  // Left half red, right half green in the copy region; white beyond it.
  fill_rect(0, 0, W, H, 255, 255, 255);
  fill_rect(0, 0, 256, 256, 255, 0, 0);
  fill_rect(256, 0, 256, 256, 0, 255, 0);
  GlStateSnapshot before = take_gl_snapshot();
  build_zoom_blur(rt_screen_a, 0, 1.04f, 0, 0);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  EXPECT_EQ(pixel(600, 400), 0u); // the whole window is left cleared
  EXPECT_EQ(pixel(100, 100), 0u);

  std::vector<unsigned char> t = texels(rt_screen_a, 512, 256);
  auto at = [&](int x, int y) {
    const unsigned char *p = &t[((size_t)y * 512 + x) * 3];
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  };
  const struct {
    int x0, y0, w, h;
  } regions[] = {{0, 0, 128, 64}, {448, 0, 64, 32}, {480, 240, 32, 16}, {0, 248, 16, 8}};
  for (auto &r : regions) {
    EXPECT_EQ(at(r.x0 + 1, r.y0 + r.h / 2), 0xff0000u) << "region at " << r.x0 << "," << r.y0;
    EXPECT_EQ(at(r.x0 + r.w - 2, r.y0 + r.h / 2), 0x00ff00u) << "region at " << r.x0 << "," << r.y0;
  }
  // Nothing outside the four regions.
  const int outside[][2] = {{256, 128}, {130, 30}, {10, 70}, {440, 10}, {470, 248}, {20, 250}};
  for (auto &o : outside)
    EXPECT_EQ(at(o[0], o[1]), 0u) << o[0] << "," << o[1];
}

TEST_F(Screen, ZoomBlurSpreadsOutwardWithTotalWeightOne) {
  // A white square of side 40 at the centre of the copy region.
  const int cx = 256, cy = 128;
  auto level1 = [&](int layers) {
    reset_render_state(&black);
    fill_rect(cx - 20, cy - 20, 40, 40, 255, 255, 255);
    build_zoom_blur(rt_screen_a, layers, 1.04f, 0, 0);
    return texels(rt_screen_a, 512, 256);
  };
  // Texel (x, y) of level 1 reduces source pixels 4x..4x+3.
  auto grey = [](const std::vector<unsigned char> &t, int x, int y) {
    return (int)t[((size_t)y * 512 + x) * 3];
  };
  std::vector<unsigned char> sharp = level1(0), blurred = level1(24);
  EXPECT_EQ(grey(sharp, 64, 32), 255);
  EXPECT_NEAR(grey(blurred, 64, 32), 255, 12); // 24 layers of 1/24 each
  // 34 pixels right of the centre: covered by the layers enlarged past 1.7 (about 10 of 24).
  EXPECT_EQ(grey(sharp, 72, 32), 0);
  EXPECT_GT(grey(blurred, 72, 32), 60);
  EXPECT_LT(grey(blurred, 72, 32), 150);
  // Beyond the largest layer (20 x 1.04^23 = 49 pixels) nothing arrives.
  EXPECT_EQ(grey(blurred, 80, 32), 0);
}

// The zoom blur drawn the plain way: every layer over the whole copy region, then the four
// reduced copies sampled from it. build_zoom_blur must store the same texels.
void zoom_blur_everywhere(Texture *target, int layers, float layer_scale, float dx, float dy) {
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glBindTexture(GL_TEXTURE_2D, target->name);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 512, 256, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  glViewport(0, 0, 512, 256);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(-1, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  auto rect = [](float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glEnd();
  };
  for (int k = 0; k < layers; k++) {
    glColor4f(1.0f / layers, 1.0f / layers, 1.0f / layers, 1.0f / layers);
    rect(-1, -1, 1, 1, 0, 0, 1, 1);
    glScalef(layer_scale, layer_scale, 1);
    glTranslatef(-0.1f * dx, -0.1f * dy, 0);
  }
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 512, 256, 0);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_BLEND);
  glColor4f(1, 1, 1, 1);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, 1, 0, 1);
  glMatrixMode(GL_MODELVIEW);
  const float regions[4][4] = {{0, 0, 0.25f, 0.25f},
                               {0.875f, 0, 1, 0.125f},
                               {0.9375f, 0.9375f, 1, 1},
                               {0, 0.96875f, 0.03125f, 1}};
  for (auto &r : regions)
    rect(r[0], r[1], r[2], r[3], 0, 0, 1, 1);
  glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 0, 0, 512, 256, 0);
  glPopAttrib();
}

TEST_F(Screen, ZoomBlurMatchesLayersDrawnEverywhere) {
  // Pseudo-random pixels, a third of the channels dark: any pixel read in place of its
  // neighbour shows.
  std::vector<unsigned char> picture((size_t)512 * 256 * 3);
  unsigned seed = 12345;
  for (unsigned char &v : picture) {
    seed = seed * 1103515245u + 12345u;
    v = (seed >> 16) % 3 == 0 ? 0 : (unsigned char)(seed >> 20);
  }
  const struct {
    int layers;
    float scale, dx, dy;
  } cases[] = {
      {0, 1.04f, 0, 0}, {1, 1.04f, 0, 0}, {24, 1.04f, 0, 0}, {24, 1.04f, 3, -2}, {7, 1.2f, -1, 4}};
  for (auto &c : cases) {
    reset_render_state(&black);
    put_pixels(0, 0, 512, 256, picture);
    zoom_blur_everywhere(rt_screen_a, c.layers, c.scale, c.dx, c.dy);
    std::vector<unsigned char> expected = texels(rt_screen_a, 512, 256);
    reset_render_state(&black);
    put_pixels(0, 0, 512, 256, picture);
    build_zoom_blur(rt_screen_a, c.layers, c.scale, c.dx, c.dy);
    std::vector<unsigned char> got = texels(rt_screen_a, 512, 256);
    // The layers' coordinates are worked out along another path, so a rare texel may round
    // the other way; and where a shifted layer's edge runs through the region, a pixel centre
    // right on it may fall to the other side, a whole layer's share.
    const int tolerance = (c.dx != 0 || c.dy != 0) ? 1 + 255 / c.layers : 1;
    int worst = 0;
    long apart = 0;
    for (size_t i = 0; i < got.size(); i++) {
      int d = std::abs(got[i] - expected[i]);
      worst = std::max(worst, d);
      apart += d > 0;
    }
    EXPECT_LE(worst, tolerance) << c.layers << " layers";
    EXPECT_LE(apart, (long)got.size() / 1000) << c.layers << " layers";
  }
}

TEST_F(Screen, ZoomBlurAddsItsLevelsWithTheirWeights) {
  fill_rect(0, 0, 512, 256, 64, 64, 64);
  build_zoom_blur(rt_screen_a, 0, 1.04f, 0, 0);
  for (RenderFlags flags : {RF_ADDITIVE, RF_MULTIPLY}) {
    reset_render_state(&black);
    GlStateSnapshot before = take_gl_snapshot();
    draw_zoom_blur(rt_screen_a, 0.5f, flags);
    EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
    // 64 x 0.5 x (0.75 + 1 + 1.25 + 1.75), added whatever the flags say
    unsigned char p[3];
    read_pixel(320, 240, p);
    EXPECT_NEAR(p[0], 152, 2) << "flags " << flags;
    read_pixel(320, 20, p);
    EXPECT_EQ(p[0], 0); // the caller's letterbox viewport
  }
}

TEST_F(Screen, ZoomBlurWeighsEachLevelOnItsOwn) {
  // Each reduced copy a grey of its own; the weights clamp at 1 as a colour would.
  const int greys[4] = {40, 20, 60, 30};
  const struct {
    int x0, y0, w, h;
  } regions[] = {{0, 0, 128, 64}, {448, 0, 64, 32}, {480, 240, 32, 16}, {0, 248, 16, 8}};
  std::vector<unsigned char> t((size_t)512 * 256 * 3, 0);
  for (int level = 0; level < 4; level++)
    for (int y = regions[level].y0; y < regions[level].y0 + regions[level].h; y++)
      for (int x = regions[level].x0; x < regions[level].x0 + regions[level].w; x++)
        for (int i = 0; i < 3; i++)
          t[((size_t)y * 512 + x) * 3 + i] = (unsigned char)greys[level];
  glBindTexture(GL_TEXTURE_2D, rt_screen_a->name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 512, 256, 0, GL_RGB, GL_UNSIGNED_BYTE, t.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const float weights[4] = {0.75f, 1, 1.25f, 1.75f};
  for (float brightness : {0.25f, 0.5f, 0.7f, 1.0f}) {
    reset_render_state(&black);
    draw_zoom_blur(rt_screen_a, brightness, RF_ADDITIVE);
    float expected = 0;
    for (int level = 0; level < 4; level++)
      expected += std::min(weights[level] * brightness, 1.0f) * greys[level];
    unsigned char p[3];
    read_pixel(320, 240, p);
    EXPECT_NEAR(p[0], expected, 2) << "brightness " << brightness;
    EXPECT_EQ(p[0], p[2]);
  }
}

} // namespace
