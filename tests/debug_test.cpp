// Diagnostics: the BMP layout, screenshot names, the depth-of-field blur and the info overlay.
#include "base/settings.h"
#include "debug/depth_of_field.h"
#include "debug/overlay.h"
#include "debug/screenshot.h"
#include "render/state.h"
#include "shell/loading.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

unsigned u32_at(const std::vector<unsigned char> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (unsigned)b[at + 3] << 24;
}

std::vector<unsigned char> read_bytes(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

TEST(Bmp, HeaderAndPixelOrderWithAndWithoutRowPadding) {
  // 4 pixels make 12-byte rows (no padding), 5 pixels 15-byte rows padded to 16.
  for (int width : {4, 5}) {
    const int height = 2;
    std::vector<unsigned char> rgb(width * height * 3);
    for (size_t i = 0; i < rgb.size(); i++)
      rgb[i] = (unsigned char)(i + 1);
    std::vector<unsigned char> bmp = encode_bmp(rgb.data(), width, height);
    const unsigned row = width == 4 ? 12 : 16;
    ASSERT_EQ(bmp.size(), 54u + row * height) << width;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32_at(bmp, 2), 54 + row * height);
    EXPECT_EQ(u32_at(bmp, 6), 0u); // both reserved words
    EXPECT_EQ(u32_at(bmp, 10), 54u);
    EXPECT_EQ(u32_at(bmp, 14), 40u);
    EXPECT_EQ(u32_at(bmp, 18), (unsigned)width);
    EXPECT_EQ(u32_at(bmp, 22), (unsigned)height);
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);  // planes
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24); // bits per pixel
    EXPECT_EQ(u32_at(bmp, 30), 0u);
    EXPECT_EQ(u32_at(bmp, 34), row * height);
    for (size_t at = 38; at < 54; at += 4)
      EXPECT_EQ(u32_at(bmp, at), 0u) << at;
    // Rows in the order given (GL's bottom row first), each pixel blue, green, red.
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        const unsigned char *src = &rgb[(y * width + x) * 3];
        const unsigned char *dst = &bmp[54 + y * row + x * 3];
        EXPECT_EQ(dst[0], src[2]);
        EXPECT_EQ(dst[1], src[1]);
        EXPECT_EQ(dst[2], src[0]);
      }
      for (unsigned pad = width * 3; pad < row; pad++)
        EXPECT_EQ(bmp[54 + y * row + pad], 0);
    }
  }
}

class InTempDir : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(getcwd(old_dir, sizeof old_dir));
    ASSERT_EQ(chdir(make_temp_dir("shots").c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(old_dir), 0); }
  char old_dir[4096];
};

TEST_F(InTempDir, ShotsNeverReplaceAFile) {
  {
    std::ofstream keep("zrq00000.bmp");
    keep << "keep";
  }
  mkdir("zrq00002.bmp", 0755); // a name taken by something else than a file
  std::vector<unsigned char> bytes = {1, 2, 3};
  EXPECT_EQ(write_numbered_shot(bytes), "zrq00001.bmp");
  EXPECT_EQ(write_numbered_shot(bytes), "zrq00003.bmp");
  EXPECT_EQ(read_bytes("zrq00000.bmp"), std::vector<unsigned char>({'k', 'e', 'e', 'p'}));
  EXPECT_EQ(read_bytes("zrq00001.bmp"), bytes);
  EXPECT_EQ(read_bytes("zrq00003.bmp"), bytes);
}

const float focal_depth = 1.0f - std::pow(0.3f, 2.5f);

TEST(DepthOfField, Radius) {
  EXPECT_NEAR(dof_radius(focal_depth), 1.0f, 1e-3);
  EXPECT_FLOAT_EQ(dof_radius(0.0f), 9.0f);
  EXPECT_FLOAT_EQ(dof_radius(0.4f), 9.0f);
  EXPECT_NEAR(dof_radius(1.0f), 5.8f, 1e-5);
  EXPECT_NEAR(dof_area(2.0f), 0.75 * M_PI * 4, 1e-5);
}

struct Picture {
  int width, height;
  std::vector<unsigned char> rgb;
  std::vector<float> depth;
  Picture(int w, int h, unsigned char value, float d)
      : width(w), height(h), rgb(w * h * 3, value), depth(w * h, d) {}
  const unsigned char *at(int x, int y) const { return &rgb[(y * width + x) * 3]; }
};

Picture blurred(const Picture &in) {
  Picture out(in.width, in.height, 0, 0);
  dof_blur_reference(in.rgb.data(), in.depth.data(), in.width, in.height, out.rgb.data());
  return out;
}

TEST(DepthOfField, InFocusKeepsItsShareOfBrightness) {
  // A radius of 1 keeps the pixel alone and divides it by 0.75 pi: about 42 %.
  Picture out = blurred(Picture(9, 7, 200, focal_depth));
  for (int y = 0; y < 7; y++)
    for (int x = 0; x < 9; x++)
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(out.at(x, y)[c], 200 / 2.3562, 1.0) << x << "," << y;
}

TEST(DepthOfField, WhiteAtTheFarPlaneSaturates) {
  // Radius 5.8: the weights sum to about 1.3 times the area divided by. Pixels less than a
  // radius from an edge miss the discs of the sources that would lie past it.
  Picture out = blurred(Picture(30, 24, 255, 1.0f));
  for (int y = 6; y < 24 - 6; y++)
    for (int x = 6; x < 30 - 6; x++)
      ASSERT_EQ(out.at(x, y)[1], 255) << x << "," << y;
  EXPECT_LT(out.at(3, 12)[1], 255);
}

TEST(DepthOfField, EdgePixelsReceiveTheSpill) {
  // One grey pixel next to the left edge, at the full radius: the offsets past the edge pile
  // onto column 0, which ends far brighter than column 2 at the same distance on the other side.
  Picture in(40, 40, 0, 0.0f);
  unsigned char *p = &in.rgb[(20 * 40 + 1) * 3];
  p[0] = p[1] = p[2] = 255;
  Picture out = blurred(in);
  EXPECT_GE(out.at(2, 20)[0], 1);
  EXPECT_GE(out.at(0, 20)[0], 8 * out.at(2, 20)[0]);
  EXPECT_GT(out.at(0, 12)[0], 0);  // the disc's whole height reaches the edge column
  EXPECT_EQ(out.at(15, 20)[0], 0); // and no farther than its radius
  EXPECT_EQ(out.at(1, 31)[0], 0);
}

TEST(DepthOfField, FastEqualsReferenceOnEdgeCases) {
  std::mt19937 rng(7);
  const int sizes[][2] = {{1, 1}, {1, 17}, {19, 1}, {2, 3}, {37, 23}, {64, 48}};
  const float depths[] = {0.0f, 0.3f, 0.5f, 0.9f, focal_depth, 0.99f, 1.0f};
  for (auto &s : sizes) {
    Picture in(s[0], s[1], 0, 0);
    for (auto &v : in.rgb)
      v = (unsigned char)(rng() % 4 == 0 ? 0 : rng());
    for (auto &d : in.depth)
      d = rng() % 2 ? depths[rng() % 7] : (float)(rng() % 100000) / 100000.0f;
    Picture fast(s[0], s[1], 0, 0);
    dof_blur(in.rgb.data(), in.depth.data(), s[0], s[1], fast.rgb.data());
    EXPECT_EQ(fast.rgb, blurred(in).rgb) << s[0] << "x" << s[1];
  }
}

class Diagnostics : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(640, 480));
    check_gl_caps();
    create_outline_font();
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
};

// Shapes at every depth from the near plane to the far one, in graded colours.
void draw_depth_scene() {
  reset_calls = 8;
  reset_render_state(&black);
  set_perspective(60, 0);
  // A floor from just past the near plane to the far one, under a row of spheres.
  glBegin(GL_QUADS);
  glColor3ub(250, 120, 30);
  glVertex3f(-3000, -1, -1.01f);
  glVertex3f(3000, -1, -1.01f);
  glColor3ub(40, 200, 255);
  glVertex3f(3000, -1, -5990);
  glVertex3f(-3000, -1, -5990);
  glEnd();
  GLUquadric *q = gluNewQuadric();
  for (int i = 0; i < 40; i++) {
    glLoadIdentity();
    glTranslatef((float)(i % 8) * 1.5f - 5.0f, (float)(i / 8) - 2.0f, -1.2f - i * i * 3.0f);
    glColor3ub((unsigned char)(i * 6), (unsigned char)(255 - i * 5), (unsigned char)(i * 37));
    gluSphere(q, 0.6 + i * 0.8, 24, 12);
  }
  gluDeleteQuadric(q);
}

TEST_F(Diagnostics, FastEqualsReferenceOnARenderedFrame) {
  draw_depth_scene();
  Picture frame(640, 480, 0, 0);
  read_frame_rgb(frame.rgb.data(), 640, 480);
  read_frame_depth(frame.depth.data(), 640, 480);
  float nearest = 1, farthest = 0;
  for (float d : frame.depth) {
    nearest = std::min(nearest, d);
    farthest = std::max(farthest, d);
  }
  ASSERT_LT(nearest, 0.43f); // full radius
  ASSERT_EQ(farthest, 1.0f); // the cleared far plane
  Picture fast(640, 480, 0, 0);
  dof_blur(frame.rgb.data(), frame.depth.data(), 640, 480, fast.rgb.data());
  EXPECT_EQ(fast.rgb, blurred(frame).rgb);
}

TEST_F(Diagnostics, DepthOfFieldShotUsesTheDepthKeptBeforeTheTransitionLayer) {
  char old_dir[4096];
  ASSERT_TRUE(getcwd(old_dir, sizeof old_dir));
  ASSERT_EQ(chdir(make_temp_dir("dof").c_str()), 0);
  request_screenshot(SHOT_DEPTH_OF_FIELD);
  draw_depth_scene();
  Picture scene(640, 480, 0, 0);
  read_frame_rgb(scene.rgb.data(), 640, 480);
  read_frame_depth(scene.depth.data(), 640, 480);
  keep_scene_depth();
  // What the transition layer does next: the depth is cleared for its cube.
  glClear(GL_DEPTH_BUFFER_BIT);
  take_requested_screenshots();
  std::vector<unsigned char> shot = read_bytes("zrq00000.bmp");
  EXPECT_EQ(chdir(old_dir), 0);
  ASSERT_EQ(shot.size(), 54u + 640 * 480 * 3);
  Picture expected(640, 480, 0, 0);
  dof_blur(scene.rgb.data(), scene.depth.data(), 640, 480, expected.rgb.data());
  EXPECT_EQ(encode_bmp(expected.rgb.data(), 640, 480), shot);
  EXPECT_EQ(take_screenshot_requests(), SHOT_NONE);
}

// Blocks averaged with rounding, rows kept in order; a factor of 1 copies.
TEST(Capture, AverageDown) {
  const unsigned char rgb[2 * 4 * 3] = {
      0, 10, 255, 1, 11, 255, 100, 0, 0, 100, 0, 0, // bottom row
      0, 10, 255, 2, 12, 254, 200, 0, 1, 100, 0, 0, // top row
  };
  unsigned char out[2 * 3];
  average_down(rgb, 4, 2, 2, out);
  const unsigned char want[2 * 3] = {1, 11, 255, 125, 0, 0};
  EXPECT_EQ(std::vector<unsigned char>(out, out + 6), std::vector<unsigned char>(want, want + 6));
  unsigned char same[2 * 4 * 3];
  average_down(rgb, 4, 2, 1, same);
  EXPECT_EQ(std::vector<unsigned char>(same, same + 24), std::vector<unsigned char>(rgb, rgb + 24));
}

TEST(Overlay, Lines) {
  InfoFacts f = {};
  f.time = 12.5f;
  f.fps = 62.5;
  f.gl_major = 4;
  f.gl_minor = 5;
  f.red_bits = f.green_bits = f.blue_bits = 8;
  f.depth_bits = 24;
  f.stencil_bits = 8;
  f.pixel_depth_bits = 24;
  f.debug_yaw = -3;
  f.vertices = 1234;
  f.polygons = 567;
  std::string lines[3];
  format_info_lines(f, lines);
  EXPECT_EQ(lines[0], "t:12.50 bpp:24 abits: 0 zbits: 24 fps: 62.50");
  EXPECT_EQ(lines[1], "xpos: 0.00  ypos: 0.00  zpos: 0.00  xrot: 0.00  yrot:-3.00");
  EXPECT_EQ(lines[2], "ogl vers:4.5  stencilbits:8/24  VC:1234 PC:567");
  // Two overlay frames at one music position divide by zero; a seek back gives a negative rate.
  f.fps = 1000.0 / 0.0;
  format_info_lines(f, lines);
  EXPECT_NE(lines[0].find("fps:   inf"), std::string::npos) << lines[0];
  f.fps = 1000.0 / -40;
  format_info_lines(f, lines);
  EXPECT_NE(lines[0].find("fps: -25.00"), std::string::npos) << lines[0];

  EXPECT_EQ(format_paused_line(1.646667f), "paused  t:1.64667");

  int major = -1, minor = -1;
  parse_gl_version("4.5 (Compatibility Profile) Mesa 22.3.6", &major, &minor);
  EXPECT_EQ(major * 10 + minor, 45);
  parse_gl_version("OpenGL ES", &major, &minor);
  EXPECT_EQ(major * 10 + minor, 0);
}

// The three lines in their places: the clock's in the middle, the position's lowest, the GL
// version's on top, each from 0.4 of the width.
TEST_F(Diagnostics, OverlayLinesInTheirPlaces) {
  static std::vector<std::pair<std::string, Vec3>> drawn;
  drawn.clear();
  void (*kept)(const char *) = overlay_draw_text;
  overlay_draw_text = [](const char *text) {
    float m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    drawn.push_back({std::string(text).substr(0, 4), Vec3{m[12], m[13], m[0]}});
  };
  draw_info_overlay(3.0f, 1020);
  overlay_draw_text = kept;
  const struct {
    const char *start;
    float y;
  } lines[] = {{"t: 3", 0.05f}, {"xpos", 0.025f}, {"ogl ", 0.075f}};
  ASSERT_EQ(drawn.size(), 3u);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(drawn[i].first, lines[i].start);
    EXPECT_FLOAT_EQ(drawn[i].second.y, lines[i].y) << lines[i].start;
    EXPECT_FLOAT_EQ(drawn[i].second.x, 0.4f) << lines[i].start;
    EXPECT_FLOAT_EQ(drawn[i].second.z, 0.025f) << lines[i].start; // the glyphs' size
  }
}

TEST_F(Diagnostics, OverlayInvertsWhatLiesBeneath) {
  for (int background : {0, 255}) {
    reset_calls = 8;
    glViewport(0, 0, 640, 480);
    glClearColor(background / 255.0f, background / 255.0f, background / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    last_overlay_ms = 1000;
    draw_info_overlay(3.0f, 1020);
    EXPECT_EQ(last_overlay_ms, 1020);
    std::vector<unsigned char> rgb(640 * 480 * 3);
    read_frame_rgb(rgb.data(), 640, 480);
    // The three lines stand in the lowest tenth of the window, letterbox bar included, from
    // about a fifth of its width on; above them nothing changes.
    int inverted_low = 0, inverted_high = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++)
        if (rgb[(y * 640 + x) * 3] == 255 - background)
          (y < 60 ? inverted_low : inverted_high)++;
    EXPECT_GT(inverted_low, 1000) << background;
    EXPECT_EQ(inverted_high, 0) << background;
    int leftmost = 640;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 640; x++)
        if (rgb[(y * 640 + x) * 3] == 255 - background)
          leftmost = std::min(leftmost, x);
    EXPECT_GT(leftmost, 64);
    EXPECT_LT(leftmost, 256);
  }
}

// Paused, a fourth line stands just above the three, still low in the window.
TEST_F(Diagnostics, OverlaySaysWhenPaused) {
  int lit_rows[2] = {0, 0};
  for (bool paused : {false, true}) {
    reset_calls = 8;
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_info_overlay(3.0f, 1020, paused);
    std::vector<unsigned char> rgb(640 * 480 * 3);
    read_frame_rgb(rgb.data(), 640, 480);
    for (int y = 0; y < 480; y++) {
      bool lit = false;
      for (int x = 0; x < 640 && !lit; x++)
        lit = rgb[(y * 640 + x) * 3] == 255;
      if (lit) {
        EXPECT_LT(y, 72) << paused;
        lit_rows[paused] = y;
      }
    }
  }
  EXPECT_GT(lit_rows[1], lit_rows[0] + 6) << "the paused line stands above the others";
}

} // namespace
