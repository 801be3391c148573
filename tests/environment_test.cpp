// The reflection map in a real 640 x 480 context: the six views, the disc, mirror and overlays.
#include "base/base.h"
#include "base/settings.h"
#include "effects/environment.h"
#include "render/state.h"
#include "shell/setup.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

const int W = 640, H = 480;

// The capture stands at the origin and looks at the viewer on +z, so in the capture's own
// frame (right +x, up +y, forward +z) a world point is (-x, y, z).
const Camera viewer = {0, 0, 100, 60};
const Vec3 object = {0, 0, 0};

// A room of six coloured walls at distance 100 around the origin, each with a white patch
// off its centre. Colours by the capture's direction: forward red, back blue, right green,
// left yellow, up cyan, down magenta.
struct Wall {
  Vec3 normal;  // the capture-frame axis the wall lies across
  unsigned rgb; // its colour
  Vec3 patch;   // capture-frame direction of its patch's centre
  float half;   // the patch's half size on the wall
};
const Wall walls[6] = {
    {{0, 0, 1}, 0xff0000, {0.45f, 0, 1}, 10},   {{0, 0, -1}, 0x0000ff, {0.4f, 0.3f, -1}, 25},
    {{1, 0, 0}, 0x00ff00, {1, 0.5f, 0.4f}, 10}, {{-1, 0, 0}, 0xffff00, {-1, 0, 0.5f}, 10},
    {{0, 1, 0}, 0x00ffff, {0, 1, 0.5f}, 10},    {{0, -1, 0}, 0xff00ff, {0.5f, -1, 0}, 10},
};

int callback_calls = 0, callback_pass = 0;
float callback_time = 0;

void colour(unsigned rgb) {
  glColor3ub(rgb >> 16, (rgb >> 8) & 255, rgb & 255);
}

// A square across the axis n, at distance d, centred on (u, v) of its other two axes.
void square(Vec3 n, float d, float cu, float cv, float half) {
  auto vertex = [&](float u, float v) {
    // Capture frame to world: x is negated.
    if (n.x != 0)
      glVertex3f(-n.x * d, u, v);
    else if (n.y != 0)
      glVertex3f(-u, n.y * d, v);
    else
      glVertex3f(-u, v, n.z * d);
  };
  glBegin(GL_QUADS);
  vertex(cu - half, cv - half);
  vertex(cu + half, cv - half);
  vertex(cu + half, cv + half);
  vertex(cu - half, cv + half);
  glEnd();
}

void room(float time, int pass) {
  callback_calls++;
  callback_pass = pass;
  callback_time = time;
  reset_render_state(&black);
  glDisable(GL_CULL_FACE);
  for (const Wall &w : walls) {
    colour(w.rgb);
    square(w.normal, 100, 0, 0, 100);
    // The patch, a little inside the wall, at the point its direction meets the wall.
    Vec3 p = w.patch;
    float k = 100 / std::fabs(p.x * w.normal.x + p.y * w.normal.y + p.z * w.normal.z);
    float u, v;
    if (w.normal.x != 0)
      u = p.y * k, v = p.z * k;
    else if (w.normal.y != 0)
      u = p.x * k, v = p.z * k;
    else
      u = p.x * k, v = p.y * k;
    colour(0xffffff);
    square(w.normal, 99, u, v, w.half);
  }
}

class Environment : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(W, H));
    check_gl_caps();
    create_render_targets();
    while (reset_calls < 8)
      reset_render_state(&black);
    music_started = 1; // new textures draw no loading frame, as in the show
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
  static std::vector<unsigned char> texels(const Texture *t, int size) {
    std::vector<unsigned char> rgb((size_t)size * size * 3);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return rgb;
  }
  static unsigned at(const std::vector<unsigned char> &t, int size, int x, int y) {
    const unsigned char *p = &t[((size_t)y * size + x) * 3];
    return (unsigned)p[0] << 16 | (unsigned)p[1] << 8 | p[2];
  }
  // The map texel where a capture-frame direction lands, mirrored left to right.
  static void map_texel(Vec3 d, int *x, int *y) {
    float l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    d = {d.x / l, d.y / l, d.z / l};
    float m = std::sqrt(d.x * d.x + d.y * d.y + (d.z + 1) * (d.z + 1));
    *x = (int)((1 - d.x / m) * 128), *y = (int)((1 + d.y / m) * 128);
  }
};

TEST_F(Environment, SphereMapPoints) {
  const struct {
    Vec3 d;
    float x, y;
  } cases[] = {
      {{0, 0, 1}, 0, 0},
      {{1, 0, 0}, 0.70710678f, 0},
      {{0, -1, 0}, 0, -0.70710678f},
      {{0.6f, 0, -0.8f}, 0.9486833f, 0}, // toward the back: near the rim
  };
  for (auto &c : cases) {
    MapPoint p = sphere_map_point(&c.d);
    EXPECT_NEAR(p.x, c.x, 1e-6f);
    EXPECT_NEAR(p.y, c.y, 1e-6f);
  }
}

TEST_F(Environment, SixViewsAndTheDisc) {
  callback_calls = 0;
  reset_render_state(&black);
  look_at(viewer, object, 0);
  GlStateSnapshot before = take_gl_snapshot();
  float camera[16], projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, camera);
  update_reflection_map(3.5f, room, &viewer, &object, nullptr, 0, nullptr, 0);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  for (int k = 0; k < 16; k++)
    EXPECT_EQ(projection[k], camera[k]) << "the caller's projection, element " << k;
  EXPECT_EQ(callback_calls, 6);
  EXPECT_EQ(callback_pass, -1);
  EXPECT_EQ(callback_time, 3.5f);

  // Each view's centre shows its wall; the forward view has its patch right of centre, the
  // back view, turned over about the x axis, has its patch (up and right) low and right.
  const unsigned centres[6] = {0xff0000, 0x00ffff, 0xff00ff, 0xffff00, 0x00ff00, 0x0000ff};
  for (int k = 0; k < 6; k++)
    EXPECT_EQ(at(texels(rt_cube[k], 128), 128, 64, 64), centres[k]) << "view " << k;
  EXPECT_EQ(at(texels(rt_cube[0], 128), 128, 64 + 26, 64), 0xffffffu);
  std::vector<unsigned char> back = texels(rt_cube[5], 128);
  EXPECT_EQ(at(back, 128, 64 + 26, 64 - 19), 0xffffffu);

  std::vector<unsigned char> map = texels(rt_reflection, 256);
  EXPECT_EQ(at(map, 256, 128, 128), 0xff0000u); // the forward view at the centre
  for (auto c : {std::pair{1, 1}, std::pair{254, 1}, std::pair{1, 254}, std::pair{254, 254}})
    EXPECT_EQ(at(map, 256, c.first, c.second), 0x0000ffu) << "corner " << c.first;
  // The rim, straight up and straight right: the back view's colour.
  EXPECT_EQ(at(map, 256, 128, 252), 0x0000ffu);
  EXPECT_EQ(at(map, 256, 252, 128), 0x0000ffu);
  // The mirror: the capture's right (green) lies left of the centre, its left right of it.
  EXPECT_EQ(at(map, 256, 128 - 77, 128), 0x00ff00u);
  EXPECT_EQ(at(map, 256, 128 + 77, 128), 0xffff00u);
  EXPECT_EQ(at(map, 256, 128, 128 + 77), 0x00ffffu);
  EXPECT_EQ(at(map, 256, 128, 128 - 77), 0xff00ffu);
  // Every wall's patch lands where its direction says.
  for (const Wall &w : walls) {
    int x, y;
    map_texel(w.patch, &x, &y);
    EXPECT_EQ(at(map, 256, x, y), 0xffffffu) << "patch of the wall " << std::hex << w.rgb;
  }
}

TEST_F(Environment, OverlaysBlendOverTheMirroredMap) {
  reset_render_state(&black);
  look_at(viewer, object, 0);
  update_reflection_map(0, room, &viewer, &object, nullptr, 0, nullptr, 0);
  std::vector<unsigned char> plain = texels(rt_reflection, 256);

  std::vector<unsigned char> rgba(4 * 4 * 4, 255);
  Texture *white_tex = texture_from_pixels(rgba.data(), 4, 4, Vec4{1, 1, 1, 1}, 0);
  // Grey 64 over its left half, black over its right half.
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 3; c++)
        rgba[(y * 4 + x) * 4 + c] = x < 2 ? 64 : 0;
  Texture *half_tex = texture_from_pixels(rgba.data(), 4, 4, Vec4{1, 1, 1, 1}, RF_NEAREST);

  // Rebuilding from the same views with a white multiply changes nothing.
  build_reflection_map(white_tex, RF_MULTIPLY, nullptr, 0);
  EXPECT_TRUE(texels(rt_reflection, 256) == plain);

  // An additive overlay over the disc; its left half lands on the right of the map.
  reset_render_state(&black);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  update_reflection_map(0, room, &viewer, &object, white_tex, RF_MULTIPLY, half_tex, RF_ADDITIVE);
  std::vector<unsigned char> added = texels(rt_reflection, 256);
  const int points[][2] = {{128 + 40, 128}, {128 + 77, 60}, {128 - 40, 128}, {128 - 77, 60}};
  for (int k = 0; k < 4; k++) {
    int x = points[k][0], y = points[k][1];
    size_t i = ((size_t)y * 256 + x) * 3;
    int expected = std::min(255, plain[i + 2] + (x > 128 ? 64 : 0));
    EXPECT_EQ(added[i + 2], expected) << "texel " << x << "," << y;
  }
  GLint src = 0;
  glGetIntegerv(GL_BLEND_SRC, &src);
  EXPECT_EQ(src, GL_SRC_ALPHA); // the overlays' factors do not stay
}

TEST_F(Environment, ViewsDrawnApartMatchViewsDrawnInTheCorner) {
  reset_render_state(&black);
  look_at(viewer, object, 0);
  capture_environment(2, room, &viewer, &object);
  std::vector<unsigned char> apart[6];
  for (int k = 0; k < 6; k++)
    apart[k] = texels(rt_cube[k], 128);
  // A window too narrow for two views side by side: each is drawn and copied in the corner.
  const int width = screen_width;
  screen_width = 200;
  reset_render_state(&black);
  look_at(viewer, object, 0);
  capture_environment(2, room, &viewer, &object);
  screen_width = width;
  for (int k = 0; k < 6; k++)
    EXPECT_TRUE(texels(rt_cube[k], 128) == apart[k]) << "view " << k;
}

TEST(CaptureLayout, SixSquaresSideBySideWhereTheyFit) {
  const struct {
    int width, height;
    int origins[6][2];
  } cases[] = {
      {640, 480, {{0, 0}, {128, 0}, {256, 0}, {384, 0}, {512, 0}, {0, 128}}},
      {800, 200, {{0, 0}, {128, 0}, {256, 0}, {384, 0}, {512, 0}, {640, 0}}}, // one row
      {256, 384, {{0, 0}, {128, 0}, {0, 128}, {128, 128}, {0, 256}, {128, 256}}},
      {256, 383, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, // three rows do not fit
      {100, 900, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, // not one column
  };
  for (auto &c : cases)
    for (int k = 0; k < 6; k++) {
      int x = -1, y = -1;
      capture_view_origin(k, c.width, c.height, &x, &y);
      EXPECT_EQ(x, c.origins[k][0]) << c.width << "x" << c.height << " view " << k;
      EXPECT_EQ(y, c.origins[k][1]) << c.width << "x" << c.height << " view " << k;
    }
}

} // namespace
