// Sprites in a real 640 x 480 context: corners, texture cycling, values, statistics, depth.
#include "base/base.h"
#include "effects/sprites.h"
#include "render/state.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const int W = 640, H = 480;

// Four texels, nearest: (s, t) < 0.5 red, s > 0.5 green, both > 0.5 blue, t > 0.5 white.
Texture *quadrant_texture() {
  const unsigned char rgba[] = {255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 255, 255, 0, 0, 255, 255};
  return texture_from_pixels(rgba, 2, 2, Vec4{1, 1, 1, 1}, RF_NEAREST);
}

Texture *solid_texture(unsigned char r, unsigned char g, unsigned char b) {
  std::vector<unsigned char> rgba(4 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4)
    rgba[i] = r, rgba[i + 1] = g, rgba[i + 2] = b, rgba[i + 3] = 255;
  return texture_from_pixels(rgba.data(), 4, 4, Vec4{1, 1, 1, 1}, 0);
}

class Sprites : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(W, H));
    check_gl_caps();
    while (reset_calls < 8)
      reset_render_state(&black);
    music_started = 1; // the temporary point sets draw no loading frame, as in the show
  }
  // An orthographic view of the letterbox: x, y in -1..1, visible depth z from 1 to 6000.
  void SetUp() override {
    reset_render_state(&black);
    begin_ortho(0);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
  // The window pixel of a point of the orthographic view.
  static unsigned pixel_at(float x, float y) {
    unsigned char p[3];
    read_pixel((int)((x + 1) * 0.5f * W), 60 + (int)((y + 1) * 0.5f * 360), p);
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  }
};

TEST_F(Sprites, PointsCycleThroughTheTexturesAndCount) {
  Texture *tex[3] = {solid_texture(255, 0, 0), solid_texture(0, 255, 0), solid_texture(0, 0, 255)};
  const float xs[5] = {-0.8f, -0.4f, 0, 0.4f, 0.8f};
  std::vector<float> points;
  for (float x : xs)
    points.insert(points.end(), {x, 0, 2, 1});
  PointSet *set = make_point_set(points.data(), nullptr, 5, 0);
  GlStateSnapshot before = take_gl_snapshot();
  draw_point_sprites(set, tex, 3, 0.05f, 1, RF_NO_DEPTH);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  const unsigned expected[5] = {0xff0000, 0x00ff00, 0x0000ff, 0xff0000, 0x00ff00};
  for (int i = 0; i < 5; i++)
    EXPECT_EQ(pixel_at(xs[i], 0), expected[i]) << "point " << i;
  EXPECT_EQ(pixel_at(-0.6f, 0), 0u); // between the squares
  EXPECT_EQ(polygon_count, 2);
  EXPECT_EQ(vertex_count, 5);

  // An empty set draws nothing and counts nothing.
  PointSet *empty = make_point_set(points.data(), nullptr, 0, 0);
  draw_point_sprites(empty, tex, 3, 0.05f, 1, RF_NO_DEPTH);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  EXPECT_EQ(polygon_count, 2);
  EXPECT_EQ(vertex_count, 5);

  Vec3 at = {0, 0.5f, 2};
  draw_sprite(&at, tex[2], 0.05f, 1, 0, RF_NO_DEPTH);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  EXPECT_EQ(pixel_at(0, 0.5f), 0x0000ffu);
  EXPECT_EQ(polygon_count, 4);
  EXPECT_EQ(vertex_count, 9);
}

TEST_F(Sprites, CornerLayoutRotationAndBrightness) {
  Texture *tex = quadrant_texture();
  // Corners of a square of half size 0.1 at (x, 0): lower left, lower right, upper right, upper
  // left on the screen.
  auto corners = [&](float x) {
    return std::vector<unsigned>{pixel_at(x - 0.05f, -0.05f), pixel_at(x + 0.05f, -0.05f),
                                 pixel_at(x + 0.05f, 0.05f), pixel_at(x - 0.05f, 0.05f)};
  };
  // Values: no turn; a quarter turn; a quarter turn that also scales the colour by 0.25.
  const float points[] = {-0.5f, 0, 2, 1, 0, 0, 2, 1, 0.5f, 0, 2, 1};
  const float values[] = {0, 0.25f, 0.25f};
  Texture *one[1] = {tex};
  PointSet *turned = make_point_set(points, values, 2, PS_ROTATION);
  draw_point_sprites(turned, one, 1, 0.1f, 1, RF_NO_DEPTH);
  PointSet *both = make_point_set(points + 8, values + 2, 1, PS_ROTATION | PS_BRIGHTNESS);
  draw_point_sprites(both, one, 1, 0.1f, 1, RF_NO_DEPTH);

  EXPECT_EQ(corners(-0.5f), (std::vector<unsigned>{0xff0000, 0x00ff00, 0x0000ff, 0xffffff}));
  // A quarter turn about the texture's centre: each corner shows the next quadrant.
  EXPECT_EQ(corners(0), (std::vector<unsigned>{0x00ff00, 0x0000ff, 0xffffff, 0xff0000}));
  unsigned dim = corners(0.5f)[0];
  EXPECT_EQ(dim >> 16, 0u);
  EXPECT_NEAR((int)(dim >> 8 & 255), 64, 1); // green at a quarter

  // draw_sprite: one turn is a full circle; brightness scales the colour.
  reset_render_state(&black);
  begin_ortho(0);
  Vec3 at = {0, 0, 2};
  draw_sprite(&at, tex, 0.1f, 0.5f, 1.25f, RF_NO_DEPTH);
  std::vector<unsigned> c = corners(0);
  EXPECT_EQ(c[0], 0x008000u);
  EXPECT_EQ(c[3], 0x800000u);
}

TEST_F(Sprites, AtlasDrawsWhatOneTexturePerSpriteDraws) {
  // Three smooth 16 x 16 pictures, each black and transparent at its rim, overlapping and
  // turned, blended in order: the atlas must give the same picture within rounding.
  auto blob = [](int r, int g, int b) {
    std::vector<unsigned char> rgba(16 * 16 * 4);
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        float d = std::hypot(x - 7.5f, y - 7.5f) / 7.5f;
        float k = d >= 1 ? 0 : (1 - d) * (0.5f + 0.5f * std::sin(x * 0.9f + y * 0.4f));
        unsigned char *p = &rgba[(y * 16 + x) * 4];
        p[0] = (unsigned char)(r * k), p[1] = (unsigned char)(g * k), p[2] = (unsigned char)(b * k);
        p[3] = (unsigned char)(255 * k);
      }
    return texture_from_pixels(rgba.data(), 16, 16, Vec4{1, 1, 1, 1}, RF_CLAMP);
  };
  Texture *tex[3] = {blob(255, 80, 0), blob(40, 255, 90), blob(90, 120, 255)};
  Texture *atlas = texture_atlas(tex, 3, RF_CLAMP);
  std::vector<float> points, values;
  for (int i = 0; i < 12; i++) {
    points.insert(points.end(), {-0.6f + 0.11f * i, 0.1f * std::sin((float)i), 2, 1});
    values.push_back(0.13f * i);
  }
  PointSet *set = make_point_set(points.data(), values.data(), 12, PS_ROTATION);
  auto band = [] {
    std::vector<unsigned char> rgb(W * 360 * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 60, W, 360, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  };
  draw_point_sprites(set, tex, 3, 0.12f, 0.9f, RF_ALPHA_BLEND | RF_NO_DEPTH);
  std::vector<unsigned char> one_by_one = band();
  reset_render_state(&black);
  begin_ortho(0);
  GlStateSnapshot before = take_gl_snapshot();
  draw_point_sprites(set, tex, 3, 0.12f, 0.9f, RF_ALPHA_BLEND | RF_NO_DEPTH, atlas);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  std::vector<unsigned char> at_once = band();
  int lit = 0, apart = 0, largest = 0;
  for (size_t i = 0; i < at_once.size(); i++) {
    int d = std::abs(at_once[i] - one_by_one[i]);
    lit += one_by_one[i] > 20;
    apart += d > 2;
    largest = std::max(largest, d);
  }
  EXPECT_GT(lit, 5000); // the sprites are there to compare
  EXPECT_LE(apart, (int)at_once.size() / 1000) << "largest difference " << largest;
  EXPECT_LE(largest, 8);
}

TEST_F(Sprites, BasisComesFromTheModelviewRows) {
  Texture *tex = quadrant_texture();
  // A uniform scale of 2: the offsets grow in the caller's coordinates, then the modelview
  // scales them again, so the square is 4 x 0.05 on each side of its centre.
  glScalef(2, 2, 2);
  Vec3 at = {0, 0, 1};
  draw_sprite(&at, tex, 0.05f, 1, 0, RF_NO_DEPTH);
  EXPECT_NE(pixel_at(0.19f, 0.1f), 0u);
  EXPECT_EQ(pixel_at(0.21f, 0.1f), 0u);
  EXPECT_NE(pixel_at(-0.19f, -0.1f), 0u);
  EXPECT_EQ(pixel_at(0, 0.21f), 0u);

  // A camera rolled a quarter turn about its view axis: the squares roll with it and stay
  // upright on the screen.
  reset_render_state(&black);
  begin_ortho(0);
  glRotatef(90, 0, 0, 1);
  draw_sprite(&at, tex, 0.1f, 1, 0, RF_NO_DEPTH);
  EXPECT_EQ(pixel_at(-0.05f, -0.05f), 0xff0000u);
  EXPECT_EQ(pixel_at(0.05f, 0.05f), 0x0000ffu);
}

TEST_F(Sprites, DepthFlags) {
  Texture *tex = solid_texture(255, 255, 255);
  const struct {
    RenderFlags flags;
    bool hidden_behind; // a sprite behind an occluder is hidden
    bool writes_depth;  // a sprite in the open writes its depth
    GLint blend_src;    // the factors left behind
  } cases[] = {
      {0, true, true, GL_ONE},
      {RF_NO_DEPTH_WRITE, true, false, GL_ONE},
      {RF_NO_DEPTH, false, false, GL_ONE},
      {RF_NO_DEPTH_WRITE | RF_ALPHA_BLEND, true, false, GL_SRC_ALPHA},
  };
  for (auto &c : cases) {
    reset_render_state(&black);
    begin_ortho(0);
    glBlendFunc(GL_ONE, GL_ZERO);
    // An invisible occluder over the left half at depth z = 3.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDisable(GL_CULL_FACE);
    glBegin(GL_POLYGON);
    glVertex3f(-1, -1, 3);
    glVertex3f(0, -1, 3);
    glVertex3f(0, 1, 3);
    glVertex3f(-1, 1, 3);
    glEnd();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    Vec3 behind = {-0.5f, 0, 4}, open = {0.5f, 0, 4};
    draw_sprite(&behind, tex, 0.1f, 1, 0, c.flags);
    draw_sprite(&open, tex, 0.1f, 1, 0, c.flags);
    EXPECT_EQ(pixel_at(-0.5f, 0) == 0, c.hidden_behind) << "flags " << c.flags;
    EXPECT_NE(pixel_at(0.5f, 0), 0u) << "flags " << c.flags;
    GLfloat depth = 0;
    glReadPixels(480, 240, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_EQ(depth < 1, c.writes_depth) << "flags " << c.flags;
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC, &src);
    EXPECT_EQ(src, c.blend_src) << "flags " << c.flags;
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); // enabled inside, restored on the way out
  }
}

TEST_F(Sprites, FacingVerticesBecomeWeightedGlints) {
  Texture *tex = solid_texture(255, 255, 255);
  Texture *one[1] = {tex};
  // Five vertices along x; their normals against the direction (1, 0, 0): exactly along it,
  // exactly at the threshold, halfway past it, along it, across it.
  const float xs[5] = {-0.8f, -0.4f, 0, 0.4f, 0.8f};
  std::vector<float> vertices, normals;
  const float dots[5] = {1, 0.95f, 0.975f, 1, 0};
  for (int i = 0; i < 5; i++) {
    vertices.insert(vertices.end(), {xs[i], 0, 2, 1});
    float d = dots[i];
    normals.insert(normals.end(), {d, std::sqrt(1 - d * d), 0, 0});
  }
  Mesh mesh = {};
  mesh.num_vertices = 5;
  mesh.vertices = vertices.data();
  mesh.normals = normals.data();

  const struct {
    int max_points, stride;
    int greys[5];
  } cases[] = {
      {10, 1, {255, 0, 128, 255, 0}},
      {10, 2, {255, 0, 128, 0, 0}}, // vertices 0, 2, 4 only
      {2, 1, {255, 0, 128, 0, 0}},  // the first two that qualify
  };
  for (auto &c : cases) {
    reset_render_state(&black);
    begin_ortho(0);
    Vec3 direction = {5, 0, 0};
    draw_facing_sprites(&mesh, one, 1, &direction, c.max_points, 0.95f, c.stride, 0.05f, 1,
                        RF_NO_DEPTH | RF_ADDITIVE);
    EXPECT_EQ(direction.x, 5); // the caller's vector is left as it was
    int taken = 0;
    for (int i = 0; i < 5; i++) {
      EXPECT_NEAR((int)(pixel_at(xs[i], 0) >> 16), c.greys[i], 2)
          << "vertex " << i << ", stride " << c.stride << ", max " << c.max_points;
      taken += c.greys[i] > 0;
    }
    EXPECT_EQ(vertex_count, taken);
    EXPECT_EQ(polygon_count, taken / 2);
  }
}

} // namespace
