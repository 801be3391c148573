// The render core in a real context: frame reset, letterbox, texture binding, lights and fog.
#include "base/settings.h"
#include "render/bind.h"
#include "render/lights.h"
#include "render/state.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"
#include "textures/texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

class Render : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(800, 600));
    check_gl_caps();
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
  static GLint get_int(GLenum e) {
    GLint v = 0;
    glGetIntegerv(e, &v);
    return v;
  }
  static GLint tex_param(GLenum e) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, e, &v);
    return v;
  }
  static GLint gen_mode(GLenum coord) {
    GLint v = 0;
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &v);
    return v;
  }
};

TEST_F(Render, LetterboxRows) {
  const int cases[][3] = {{480, 60, 360}, {600, 75, 450}, {768, 96, 576}, {1080, 135, 810}};
  for (auto &c : cases) {
    int y, h;
    letterbox_rect(c[0], &y, &h);
    EXPECT_EQ(y, c[1]);
    EXPECT_EQ(h, c[2]);
  }
}

TEST_F(Render, FirstEightResetsClearTheWholeWindow) {
  reset_calls = 0;
  unsigned char px[3];
  for (int call = 0; call < 10; call++) {
    // Paint everything white, then reset without a colour.
    glViewport(0, 0, 800, 600);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    reset_render_state(nullptr);
    read_pixel(400, 5, px); // in the lower bar
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (call < 8) {
      EXPECT_EQ(px[0] + px[1] + px[2], 0) << "call " << call;
      EXPECT_EQ(vp[1], 75); // ends on the letterbox
      EXPECT_EQ(vp[3], 450);
    } else {
      EXPECT_EQ(px[0] + px[1] + px[2], 3 * 255) << "call " << call;
      EXPECT_EQ(vp[3], 600); // later resets leave the viewport alone
    }
  }
  // A given colour clears the whole window, bars too (glClear ignores the viewport), with depth
  // and stencil: start from white, depth 0 and stencil 5 so that every clear shows.
  glClearColor(1, 1, 1, 1);
  glClearDepth(0);
  glClearStencil(5);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  const Vec4 slate = {0.2f, 0.4f, 0.6f, 1};
  reset_render_state(&slate);
  for (int y : {300, 5}) {
    read_pixel(400, y, px);
    EXPECT_EQ(px[0], 51) << "row " << y;
    EXPECT_EQ(px[1], 102) << "row " << y;
    EXPECT_EQ(px[2], 153) << "row " << y;
  }
  float depth = 0;
  glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  GLubyte stencil = 99;
  glReadPixels(400, 300, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 0);
  EXPECT_EQ(vertex_count, 0);
  EXPECT_EQ(get_int(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
}

TEST_F(Render, FrameTotalsSurviveResetsInMidFrame) {
  begin_frame_statistics();
  vertex_count = 24, polygon_count = 12;
  reset_render_state(&black); // a layer that resets after the scene has drawn
  vertex_count = 8, polygon_count = 4;
  EXPECT_EQ(frame_vertices(), 32);
  EXPECT_EQ(frame_polygons(), 16);
  begin_frame_statistics();
  EXPECT_EQ(frame_vertices(), 0);
}

TEST_F(Render, SaveRestoreKeepsNeitherBlendFunctionNorProjection) {
  reset_render_state(&black);
  save_render_state();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  set_perspective(60, RF_TARGET_VIEWPORT);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 512);
  EXPECT_EQ(vp[3], 256);
  float inside[16];
  glGetFloatv(GL_PROJECTION_MATRIX, inside);
  restore_render_state();
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE);
  float after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  EXPECT_EQ(inside[0], after[0]);
  EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW);
}

TEST_F(Render, BindTextureRewritesEveryParameter) {
  reset_render_state(&black);
  Texture *plain = noise_texture(16, 16, 0, 255, Vec4{2, 3, 1, 0}, 0);
  Texture *mip = noise_texture(16, 16, 0, 255, Vec4{1, 1, 1, 0}, RF_MIPMAP);
  Texture *sphere = noise_texture(16, 16, 0, 255, Vec4{1, 1, 1, 0}, RF_CLAMP | RF_TEXGEN_SPHERE);

  bind_texture(plain, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
  EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_S), GL_REPEAT);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
  GLint env = 0;
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &env);
  EXPECT_EQ(env, GL_MODULATE);
  float m[16];
  glGetFloatv(GL_TEXTURE_MATRIX, m);
  EXPECT_EQ(m[0], 2.0f);
  EXPECT_EQ(m[5], 3.0f);
  EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW);

  // The caller's clamp lasts for one binding only.
  bind_texture(plain, RF_CLAMP | RF_NEAREST);
  EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_T), (GLint)clamp_mode);
  EXPECT_EQ(tex_param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  bind_texture(plain, 0);
  EXPECT_EQ(tex_param(GL_TEXTURE_WRAP_T), GL_REPEAT);

  // Mipmapped textures keep trilinear minification whatever the caller asks.
  bind_texture(mip, RF_NEAREST);
  EXPECT_EQ(tex_param(GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
  EXPECT_EQ(tex_param(GL_TEXTURE_MAG_FILTER), GL_NEAREST);

  bind_texture(sphere, 0);
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S));
  EXPECT_EQ(gen_mode(GL_S), GL_SPHERE_MAP);
  // The caller's texgen replaces the texture's; eye-linear loses to object-linear X/Y.
  bind_texture(sphere, RF_TEXGEN_XZ);
  EXPECT_EQ(gen_mode(GL_T), GL_OBJECT_LINEAR);
  float plane[4];
  glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(plane[2], 1.0f);
  bind_texture(plain, RF_TEXGEN_EYE | RF_TEXGEN_XY);
  EXPECT_EQ(gen_mode(GL_S), GL_OBJECT_LINEAR);
  glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(plane[1], 1.0f);
  bind_texture(plain, RF_TEXGEN_DIAG);
  glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(plane[0] + plane[1] * 2 + plane[2] * 4, 6.0f); // S from (0, 1, 1, 0)
}

TEST_F(Render, LightLooksAndFog) {
  reset_render_state(&black);
  float v[4];
  set_light_soft(Vec3{0, 1, 0}, Vec4{1, 0.5f, 0.25f, 0.5f});
  glGetMaterialfv(GL_FRONT, GL_AMBIENT, v);
  EXPECT_FLOAT_EQ(v[0], 0.2f);
  EXPECT_FLOAT_EQ(v[1], 0.1f);
  glGetMaterialfv(GL_FRONT, GL_DIFFUSE, v);
  EXPECT_FLOAT_EQ(v[3], 0.5f);
  glGetLightfv(GL_LIGHT0, GL_SPECULAR, v);
  EXPECT_EQ(v[0], 0.0f);
  glGetLightfv(GL_LIGHT0, GL_POSITION, v);
  EXPECT_EQ(v[3], 0.0f); // directional

  set_light_shiny(Vec3{0, 1, 0}, Vec4{1, 1, 1, 1});
  glGetMaterialfv(GL_BACK, GL_SHININESS, v);
  EXPECT_EQ(v[0], 128.0f);
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
  EXPECT_EQ(v[0], 1.0f);
  set_light_matte(Vec3{0, 1, 0}, Vec4{1, 1, 1, 1});
  glGetMaterialfv(GL_FRONT, GL_SPECULAR, v);
  EXPECT_EQ(v[0], 0.0f);
  glGetLightfv(GL_LIGHT0, GL_SPECULAR, v);
  EXPECT_EQ(v[0], 1.0f);

  set_fog(Vec4{0.5f, 0.5f, 0.5f, 1}, 0, 1000);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  EXPECT_EQ(get_int(GL_FOG_MODE), GL_LINEAR);
  float end = 0;
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_EQ(end, 1000.0f);
}

} // namespace
