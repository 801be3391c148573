// JPEG decoding and the texture constructors, in a real GL context.
#include "shell/loading.h"
#include "shell/shell.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class Textures : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ASSERT_TRUE(open_test_context(640, 480)); }
  void SetUp() override { dir = make_temp_dir("tex"); }
  std::string dir;

  // The texels of the bound texture's level 0.
  static std::vector<unsigned char> texels(const Texture *t) {
    std::vector<unsigned char> px((size_t)t->width * t->height * 4);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
};

TEST(LitBox, BoundsTheNonBlackColourWithATexelsMargin) {
  const struct {
    int width, height;
    std::vector<int> lit; // x, y pairs of texels given colour
    bool alpha_only;      // the texels get alpha but no colour
    float box[4];
  } cases[] = {
      {8, 8, {}, false, {0, 0, 1, 1}},                   // all black: the whole square
      {8, 8, {3, 3}, true, {0, 0, 1, 1}},                // alpha alone is not lit
      {8, 8, {0, 0}, false, {0, 0, 2 / 8.0f, 2 / 8.0f}}, // clamped at the low edge
      {8, 8, {7, 7}, false, {6 / 8.0f, 6 / 8.0f, 1, 1}}, // and at the high edge
      {16, 8, {2, 3, 4, 5}, false, {1 / 16.0f, 2 / 8.0f, 6 / 16.0f, 7 / 8.0f}},
  };
  for (auto &c : cases) {
    std::vector<unsigned char> rgba((size_t)c.width * c.height * 4, 0);
    for (size_t i = 0; i + 1 < c.lit.size(); i += 2) {
      unsigned char *p = &rgba[((size_t)c.lit[i + 1] * c.width + c.lit[i]) * 4];
      if (c.alpha_only)
        p[3] = 255;
      else
        p[2] = 1; // the faintest blue counts
    }
    float box[4];
    lit_box(rgba.data(), c.width, c.height, box);
    for (int k = 0; k < 4; k++)
      EXPECT_FLOAT_EQ(box[k], c.box[k]) << c.width << "x" << c.height << ", edge " << k;
  }
}

TEST_F(Textures, PicturesWithoutMipmapsMeasureTheirLitBox) {
  // Black with a white 16 x 16 square; JPEG's ringing may light a few texels around it, so
  // the box is checked to hold the square and stay well inside the picture.
  std::vector<unsigned char> grey(64 * 64, 0);
  for (int y = 24; y < 40; y++)
    for (int x = 16; x < 32; x++)
      grey[(size_t)y * 64 + x] = 255;
  ASSERT_TRUE(write_jpeg(dir + "/b.jpg", 64, 64, 1, grey));
  Texture *plain = texture_from_jpeg(dir + "/b.jpg", nullptr, Vec4{1, 1, 1, 0}, 0);
  EXPECT_LE(plain->lit[0], 15 / 64.0f);
  EXPECT_GT(plain->lit[0], 0.1f);
  EXPECT_LE(plain->lit[1], 23 / 64.0f);
  EXPECT_GE(plain->lit[2], 33 / 64.0f);
  EXPECT_LT(plain->lit[2], 0.7f);
  EXPECT_GE(plain->lit[3], 41 / 64.0f);
  Texture *mipmapped = texture_from_jpeg(dir + "/b.jpg", nullptr, Vec4{1, 1, 1, 0}, RF_MIPMAP);
  EXPECT_EQ(mipmapped->lit[0], 0.0f);
  EXPECT_EQ(mipmapped->lit[2], 1.0f);
  // Generated textures are never measured: render targets among them are overwritten.
  Texture *target = noise_texture(16, 16, 0, 255, Vec4{1, 1, 1, 0}, 0);
  EXPECT_EQ(target->lit[0], 0.0f);
  EXPECT_EQ(target->lit[2], 1.0f);
}

TEST_F(Textures, PadsToPowersOfTwoAndScales) {
  ASSERT_TRUE(write_solid_jpeg(dir + "/a.jpg", 320, 200, 10, 200, 30));
  int before = loading_calls;
  Texture *t = texture_from_jpeg(dir + "/a.jpg", nullptr, Vec4{2, -1, 3, 0}, 0);
  EXPECT_EQ(loading_calls, before + 1);
  EXPECT_EQ(t->width, 512);
  EXPECT_EQ(t->height, 256);
  EXPECT_FLOAT_EQ(t->scale[0], 0.625f * 2);
  EXPECT_FLOAT_EQ(t->scale[1], 0.78125f * -1);
  EXPECT_FLOAT_EQ(t->scale[2], 3); // r is not corrected
  auto px = texels(t);
  auto at = [&](int row, int col) { return &px[((size_t)row * 512 + col) * 4]; };
  EXPECT_NEAR(at(0, 0)[1], 200, 4);
  EXPECT_EQ(at(0, 0)[3], 255);
  EXPECT_NEAR(at(199, 319)[0], 10, 4);
  for (auto rc : {std::pair{0, 320}, std::pair{200, 0}, std::pair{255, 511}})
    for (int c = 0; c < 4; c++)
      EXPECT_EQ(at(rc.first, rc.second)[c], 255);
}

TEST_F(Textures, QuadrantsKeepTheirPlaces) {
  // A 32 x 16 picture: red, green (top) over blue, yellow (bottom). A flipped, mirrored or
  // transposed decode moves a colour to another quadrant.
  const int w = 32, h = 16;
  const unsigned char colours[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {250, 250, 10}};
  std::vector<unsigned char> px((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++)
        px[((size_t)y * w + x) * 3 + c] = colours[(y >= h / 2) * 2 + (x >= w / 2)][c];
  ASSERT_TRUE(write_jpeg(dir + "/q.jpg", w, h, 3, px));
  Texture *t = texture_from_jpeg(dir + "/q.jpg", nullptr, Vec4{1, 1, 1, 0}, 0);
  ASSERT_EQ(t->width, 32);
  ASSERT_EQ(t->height, 16);
  auto tex = texels(t);
  // The first stored row is the picture's top row.
  const int centres[4][2] = {{8, 4}, {24, 4}, {8, 12}, {24, 12}}; // x, y of each quadrant
  for (int q = 0; q < 4; q++) {
    const unsigned char *texel = &tex[((size_t)centres[q][1] * w + centres[q][0]) * 4];
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(texel[c], colours[q][c], 24) << "quadrant " << q << " channel " << c;
  }
}

TEST_F(Textures, AlphaPictureGivesAlphaFromItsRed) {
  std::vector<unsigned char> alpha(16 * 16 * 3, 0);
  for (int i = 0; i < 16 * 8; i++)
    alpha[i * 3] = 255; // top half opaque
  ASSERT_TRUE(write_jpeg(dir + "/a.jpg", 16, 16, 3, alpha));
  ASSERT_TRUE(write_solid_jpeg(dir + "/c.jpg", 16, 16, 100, 100, 100));
  Texture *t =
      texture_from_jpeg(dir + "/c.jpg", (dir + "/a.jpg").c_str(), Vec4{1, 1, 1, 0}, RF_MIPMAP);
  auto px = texels(t);
  EXPECT_GT(px[(2 * 16 + 5) * 4 + 3], 240);
  EXPECT_LT(px[(13 * 16 + 5) * 4 + 3], 15);
  EXPECT_FLOAT_EQ(t->scale[0], 1.0f);
  GLint level1 = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &level1);
  EXPECT_EQ(level1, 8); // the mipmap chain exists
}

TEST_F(Textures, GreyAndCmykDecodeToRgb) {
  std::vector<unsigned char> grey(8 * 8, 90);
  ASSERT_TRUE(write_jpeg(dir + "/g.jpg", 8, 8, 1, grey));
  JpegImage g = load_jpeg(dir + "/g.jpg");
  EXPECT_EQ(g.width, 8);
  for (int c = 0; c < 3; c++)
    EXPECT_NEAR(g.rgb[(7 * 8 + 7) * 3 + c], 90, 3);
  delete[] g.rgb;

  // Pure cyan ink: red gone, green and blue full. Adobe files store ink inverted.
  for (bool adobe : {true, false}) {
    std::vector<unsigned char> cmyk(8 * 8 * 4);
    for (int i = 0; i < 64; i++) {
      unsigned char ink[4] = {255, 0, 0, 0};
      for (int c = 0; c < 4; c++)
        cmyk[i * 4 + c] = adobe ? 255 - ink[c] : ink[c];
    }
    ASSERT_TRUE(write_jpeg(dir + "/k.jpg", 8, 8, 4, cmyk, adobe));
    JpegImage k = load_jpeg(dir + "/k.jpg");
    EXPECT_LT(k.rgb[0], 10) << "adobe " << adobe;
    EXPECT_GT(k.rgb[1], 245);
    EXPECT_GT(k.rgb[2], 245);
    delete[] k.rgb;
  }
}

TEST_F(Textures, NoiseIsGreyBelowHighAndOpaque) {
  Texture *t = noise_texture(64, 32, 0, 255, Vec4{1, 1, 1, 0}, RF_CLAMP);
  EXPECT_EQ(t->flags, RF_CLAMP);
  auto px = texels(t);
  int seen_max = 0;
  for (size_t i = 0; i < px.size(); i += 4) {
    EXPECT_EQ(px[i], px[i + 1]);
    EXPECT_EQ(px[i], px[i + 2]);
    EXPECT_EQ(px[i + 3], 255);
    seen_max = std::max<int>(seen_max, px[i]);
  }
  EXPECT_LE(seen_max, 254);
  EXPECT_GT(seen_max, 200);
}

TEST_F(Textures, AtlasCentresEachPictureAndCarriesItsEdgesOut) {
  // Two 2 x 2 pictures with four different texels each.
  const unsigned char a[16] = {10, 0, 0, 1, 20, 0, 0, 2, 30, 0, 0, 3, 40, 0, 0, 4};
  const unsigned char b[16] = {0, 50, 0, 5, 0, 60, 0, 6, 0, 70, 0, 7, 0, 80, 0, 8};
  Texture *pictures[2] = {texture_from_pixels(a, 2, 2, Vec4{1, 1, 1, 0}, 0),
                          texture_from_pixels(b, 2, 2, Vec4{1, 1, 1, 0}, 0)};
  int before = loading_calls;
  Texture *atlas = texture_atlas(pictures, 2, RF_CLAMP);
  EXPECT_EQ(loading_calls, before + 1);
  ASSERT_EQ(atlas->width, 8);
  ASSERT_EQ(atlas->height, 8);
  EXPECT_EQ(atlas->flags, RF_CLAMP);
  auto px = texels(atlas);
  auto at = [&](int x, int y) {
    return std::vector<int>(&px[(y * 8 + x) * 4], &px[(y * 8 + x) * 4 + 4]);
  };
  // Picture 0 in the cell at (0, 0), picture 1 in the one at (4, 0), each one texel in from the
  // cell's corner; the texel (x, y) of a picture is the nearest one to the cell's texel.
  const int cell_x[2] = {0, 4};
  const unsigned char *picture[2] = {a, b};
  for (int i = 0; i < 2; i++)
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) {
        int px_ = std::clamp(x - 1, 0, 1), py = std::clamp(y - 1, 0, 1);
        const unsigned char *want = &picture[i][(py * 2 + px_) * 4];
        EXPECT_EQ(at(cell_x[i] + x, y), std::vector<int>(want, want + 4))
            << "picture " << i << " cell texel " << x << "," << y;
      }
  // The cells of the bottom row hold nothing.
  for (int y = 4; y < 8; y++)
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(at(x, y), (std::vector<int>{0, 0, 0, 0})) << x << "," << y;
}

TEST_F(Textures, FailuresEndThroughFatalErrorNamingTheFile) {
  ASSERT_TRUE(write_solid_jpeg(dir + "/c.jpg", 16, 16, 1, 2, 3));
  ASSERT_TRUE(write_solid_jpeg(dir + "/small.jpg", 8, 16, 1, 2, 3));
  ASSERT_TRUE(write_solid_jpeg(dir + "/tiny.jpg", 1, 16, 1, 2, 3));
  std::vector<unsigned char> corrupt = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
  corrupt.resize(300, 0x42);
  ASSERT_TRUE(write_file(dir + "/bad.jpg", corrupt));
  // Cut in half: libjpeg only warns and pads the rest with grey, but the picture is damaged.
  std::vector<unsigned char> noisy(64 * 64 * 3);
  for (size_t i = 0; i < noisy.size(); i++)
    noisy[i] = (unsigned char)(i * 7919 >> 3);
  ASSERT_TRUE(write_jpeg(dir + "/whole.jpg", 64, 64, 3, noisy));
  FILE *f = fopen((dir + "/whole.jpg").c_str(), "rb");
  std::vector<unsigned char> half(100000);
  half.resize(fread(half.data(), 1, half.size(), f) / 2);
  fclose(f);
  ASSERT_TRUE(write_file(dir + "/half.jpg", half));
  std::string c = dir + "/c.jpg";
  EXPECT_EXIT(load_jpeg(dir + "/half.jpg"), ::testing::ExitedWithCode(1),
              "half.jpg: Premature end of JPEG file");
  EXPECT_EXIT(load_jpeg(dir + "/missing.jpg"), ::testing::ExitedWithCode(1),
              "missing.jpg not found");
  EXPECT_EXIT(load_jpeg(dir + "/bad.jpg"), ::testing::ExitedWithCode(1), "bad.jpg: ");
  EXPECT_EXIT(load_jpeg(dir + "/tiny.jpg"), ::testing::ExitedWithCode(1), "tiny.jpg: picture size");
  // The alpha picture is read first and must match the colour picture.
  EXPECT_EXIT(texture_from_jpeg(c, (dir + "/nope.jpg").c_str(), Vec4{1, 1, 1, 0}, 0),
              ::testing::ExitedWithCode(1), "nope.jpg not found");
  EXPECT_EXIT(texture_from_jpeg(c, (dir + "/small.jpg").c_str(), Vec4{1, 1, 1, 0}, 0),
              ::testing::ExitedWithCode(1), "small.jpg: alpha picture is 8x16");
}

TEST_F(Textures, OutlineFontAdvancesAndLoadingFrame) {
  create_outline_font();
  EXPECT_GT(glyph_advance['W'], glyph_advance['i']);
  EXPECT_GT(glyph_advance['A'], 0.5f);
  EXPECT_LT(glyph_advance['A'], 1.0f);
  for (int code = 32; code < 127; code++)
    EXPECT_GT(glyph_advance[code], 0.0f) << code;
  EXPECT_EQ(glyph_advance[255], 0.0f);
  EXPECT_EQ(text_width(""), 0.0f);

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glViewport(0, 0, 640, 480);
  loading_step();
  // "Loading..." sits in the lower left: some pixels lit there, none in the top right.
  std::vector<unsigned char> px(640 * 480 * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, 640, 480, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  int lit_text = 0, lit_elsewhere = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      bool lit = px[(y * 640 + x) * 3] > 40;
      if (y < 120 && x > 50 && x < 450)
        lit_text += lit;
      else if (y > 240)
        lit_elsewhere += lit;
    }
  EXPECT_GT(lit_text, 500);
  EXPECT_EQ(lit_elsewhere, 0);
  EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

} // namespace
