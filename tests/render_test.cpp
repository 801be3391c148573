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

// Each test drives the render core on a live 800 x 600 GL context, then reads GL's own state or
// pixels back and compares them with fixed values. The context is opened once for the suite, so GL
// state and globals such as reset_calls and vertex_count carry over from test to test. Tests that
// depend on them therefore start by setting the counter, calling reset_render_state or beginning a
// new frame's statistics. TearDown charges a pending GL error to the test that raised it.
class Render : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    // A failed ASSERT returns from this function, so check_gl_caps runs only when there is a
    // context to query.
    ASSERT_TRUE(open_test_context(800, 600));
    check_gl_caps();
  }
  // GL holds an error flag until it is read, so one raised early in a test is still found here,
  // though not which call raised it.
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
  // Only for states with a single value: GL_VIEWPORT or GL_SCISSOR_BOX would write four ints into
  // v, so the tests read those into arrays.
  static GLint get_int(GLenum e) {
    GLint v = 0;
    glGetIntegerv(e, &v);
    return v;
  }
  // Queries whichever texture is bound at the moment, so bind_texture has to come first.
  static GLint tex_param(GLenum e) {
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, e, &v);
    return v;
  }
  // The mode is stored even while generation is switched off, so a test must check
  // GL_TEXTURE_GEN_S or GL_TEXTURE_GEN_T separately.
  static GLint gen_mode(GLenum coord) {
    GLint v = 0;
    glGetTexGeniv(coord, GL_TEXTURE_GEN_MODE, &v);
    return v;
  }
};

TEST_F(Render, LetterboxRows) {
  // Each row is window height, first row of the band, band height. A bar takes an eighth and the
  // band three quarters: 1080 / 8 = 135 and 1080 x 3 / 4 = 810.
  const int cases[][3] = {{480, 60, 360}, {600, 75, 450}, {768, 96, 576}, {1080, 135, 810}};
  for (auto &c : cases) {
    int y, h;
    letterbox_rect(c[0], &y, &h);
    EXPECT_EQ(y, c[1]);
    EXPECT_EQ(h, c[2]);
  }
}

TEST_F(Render, FirstEightResetsClearTheWholeWindow) {
  // Rewound so that call 0 below really is a first reset, whatever earlier tests have done.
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
    // With no colour given, calls 0 to 7 clear to black even outside the letterbox. From call 8 on
    // the white paint survives, 3 x 255 = 765, and the viewport stays at the full 600 rows set
    // above.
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
  // The loop has used up the eight unconditional clears, so this one can only come from the colour
  // argument.
  reset_render_state(&slate);
  // Row 300 lies in the band and row 5 in the lower bar. The expected bytes are the colour times
  // 255: 0.2 gives 51, 0.4 gives 102, 0.6 gives 153.
  for (int y : {300, 5}) {
    read_pixel(400, y, px);
    EXPECT_EQ(px[0], 51) << "row " << y;
    EXPECT_EQ(px[1], 102) << "row " << y;
    EXPECT_EQ(px[2], 153) << "row " << y;
  }
  float depth = 0;
  glReadPixels(400, 300, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
  EXPECT_EQ(depth, 1.0f);
  // 99 is neither the painted 5 nor the cleared 0, so a read that writes nothing cannot pass.
  GLubyte stencil = 99;
  glReadPixels(400, 300, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
  EXPECT_EQ(stencil, 0);
  EXPECT_EQ(vertex_count, 0);
  EXPECT_EQ(get_int(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
  EXPECT_EQ(get_int(GL_DEPTH_FUNC), GL_LEQUAL);
}

// A limited clear (what the environment's capture views use) clears its rectangle only, in
// colour, depth and stencil, and leaves the scissor as it was; lifting it clears the window again.
TEST_F(Render, LimitedClearsCoverTheirRectangleOnly) {
  // Starts past the first eight resets, which clear the whole window by themselves, so that only
  // the coloured clear is measured.
  reset_calls = 8;
  const Vec4 slate = {0.2f, 0.4f, 0.6f, 1};
  auto paint_white = [] {
    glClearColor(1, 1, 1, 1);
    glClearDepth(0);
    glClearStencil(5);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  };
  // True when colour, depth and stencil all hold the cleared values, false when all still hold the
  // painted ones. Any mixture fails the inner check, so EXPECT_FALSE below means untouched in
  // every buffer, not just partly cleared.
  auto cleared = [](int x, int y) {
    unsigned char px[3];
    read_pixel(x, y, px);
    float depth = 0;
    glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    GLubyte stencil = 99;
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &stencil);
    bool all = px[0] == 51 && px[1] == 102 && px[2] == 153 && depth == 1.0f && stencil == 0;
    bool none = px[0] == 255 && px[1] == 255 && px[2] == 255 && depth == 0.0f && stencil == 5;
    EXPECT_TRUE(all || none) << "at " << x << ", " << y;
    return all;
  };
  // Sets the box without enabling the scissor test, so paint_white still fills the window. These
  // values must be found again after the reset.
  glScissor(10, 20, 30, 40);
  paint_white();
  limit_clears(0, 0, 128, 128);
  reset_render_state(&slate);
  // A 128-wide rectangle from 0 covers pixels 0 to 127, so 127 must be cleared and 128 must not,
  // on either axis.
  EXPECT_TRUE(cleared(0, 0));
  EXPECT_TRUE(cleared(127, 127));
  EXPECT_FALSE(cleared(128, 0));
  EXPECT_FALSE(cleared(0, 128));
  EXPECT_FALSE(cleared(400, 300));
  EXPECT_EQ(get_int(GL_SCISSOR_TEST), GL_FALSE);
  GLint box[4];
  glGetIntegerv(GL_SCISSOR_BOX, box);
  EXPECT_EQ(box[0], 10);
  EXPECT_EQ(box[3], 40);

  // A zero size means no limit, rather than an empty rectangle that clears nothing.
  limit_clears(0, 0, 0, 0);
  paint_white();
  reset_render_state(&slate);
  EXPECT_TRUE(cleared(400, 300));
  EXPECT_TRUE(cleared(799, 599));
}

TEST_F(Render, FrameTotalsSurviveResetsInMidFrame) {
  begin_frame_statistics();
  vertex_count = 24, polygon_count = 12;
  reset_render_state(&black); // a layer that resets after the scene has drawn
  // These are plain assignments that overwrite the counters, so the totals below can be right only
  // if the reset put the first counts aside: 24 + 8 = 32 and 12 + 4 = 16.
  vertex_count = 8, polygon_count = 4;
  EXPECT_EQ(frame_vertices(), 32);
  EXPECT_EQ(frame_polygons(), 16);
  // A new frame drops both the amounts put aside and the 8 and 4 still in the live counters.
  begin_frame_statistics();
  EXPECT_EQ(frame_vertices(), 0);
}

TEST_F(Render, SaveRestoreKeepsNeitherBlendFunctionNorProjection) {
  reset_render_state(&black);
  save_render_state();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  // The flag selects a 512 x 256 viewport in place of the window's.
  set_perspective(60, RF_TARGET_VIEWPORT);
  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[2], 512);
  EXPECT_EQ(vp[3], 256);
  float inside[16];
  glGetFloatv(GL_PROJECTION_MATRIX, inside);
  restore_render_state();
  // The enable comes back but the GL_ONE factors set inside stay, so code that turns blending on
  // after a restore must set its own function.
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE);
  float after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  EXPECT_EQ(inside[0], after[0]);
  // Left in projection mode, the next matrix push or load would act on the wrong stack.
  EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW);
}

// The layer bracket gives back what the state bracket does not: blending and the projection.
TEST_F(Render, LayerBracketGivesBackBlendingAndProjection) {
  reset_render_state(&black);
  set_perspective(60, 0);
  // Differs from the factors set inside the bracket, so a restored function can be told from a
  // leaked one.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  float before[16], after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, before);
  open_layer();
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE);
  begin_ortho(0);
  close_layer();
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(get_int(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(get_int(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  for (int k = 0; k < 16; k++)
    EXPECT_EQ(before[k], after[k]) << k;
  EXPECT_EQ(get_int(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_EQ(frame_state_problems(), "");
}

// The end-of-frame check names each stack a frame left off its base, and a second unit left on.
TEST_F(Render, FrameCheckNamesWhatWasLeftUnbalanced) {
  reset_render_state(&black);
  ASSERT_EQ(frame_state_problems(), "");
  // leave unbalances one thing and mend undoes exactly that. GL matrix stacks have a base depth of
  // 1, so one extra push reads as 2; attribute stacks have a base of 0, so one push reads as 1.
  struct Case {
    void (*leave)();
    void (*mend)();
    const char *named;
  } cases[] = {
      {[] { glMatrixMode(GL_PROJECTION), glPushMatrix(), glMatrixMode(GL_MODELVIEW); },
       [] { glMatrixMode(GL_PROJECTION), glPopMatrix(), glMatrixMode(GL_MODELVIEW); },
       "projection matrix stack at depth 2"},
      {[] { glPushMatrix(); }, [] { glPopMatrix(); }, "modelview matrix stack at depth 2"},
      {[] { glMatrixMode(GL_TEXTURE), glPushMatrix(), glMatrixMode(GL_MODELVIEW); },
       [] { glMatrixMode(GL_TEXTURE), glPopMatrix(), glMatrixMode(GL_MODELVIEW); },
       "texture matrix stack at depth 2"},
      {save_render_state, restore_render_state, "attribute stack at depth 1"},
      {[] { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }, [] { glPopClientAttrib(); },
       "client attribute stack at depth 1"},
      {[] { select_texture_unit(1); }, [] { select_texture_unit(0); },
       "texture unit 1 left active"},
  };
  for (const Case &c : cases) {
    c.leave();
    std::string problems = frame_state_problems();
    EXPECT_NE(problems.find(c.named), std::string::npos) << c.named << " in: " << problems;
    c.mend();
    // Checked after each mend too, so that one case's leftovers cannot satisfy or spoil the next.
    EXPECT_EQ(frame_state_problems(), "") << c.named;
  }
}

TEST_F(Render, BindTextureRewritesEveryParameter) {
  reset_render_state(&black);
  // The first two numbers are the texture's repeats in S and T; bind_texture puts them on the
  // texture matrix's diagonal, read below as elements 0 and 5.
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
  // GL keeps wrap and filter in the texture object, so the clamp just set would persist if this
  // bind did not write them again.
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
  // The XZ flag takes T from object z, so the T plane's third coefficient is 1.
  EXPECT_EQ(plane[2], 1.0f);
  bind_texture(plain, RF_TEXGEN_EYE | RF_TEXGEN_XY);
  EXPECT_EQ(gen_mode(GL_S), GL_OBJECT_LINEAR);
  glGetTexGenfv(GL_T, GL_OBJECT_PLANE, plane);
  EXPECT_EQ(plane[1], 1.0f);
  bind_texture(plain, RF_TEXGEN_DIAG);
  glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  // The weights 1, 2 and 4 fold three coefficients into one number: with coefficients of 0 or 1,
  // only y and z together give 2 + 4 = 6.
  EXPECT_EQ(plane[0] + plane[1] * 2 + plane[2] * 4, 6.0f); // S from (0, 1, 1, 0)
}

TEST_F(Render, TexgenFlagsSetTheirModesAndPlanes) {
  reset_render_state(&black);
  Texture *plain = noise_texture(16, 16, 0, 255, Vec4{1, 1, 1, 0}, 0);
  const Vec4 X = {1, 0, 0, 0}, Y = {0, 1, 0, 0}, Z = {0, 0, 1, 0};
  // Planes that add two coordinates, used by DIAG alone: the point (1, 2, 3) gets S = 2 + 3 = 5
  // and T = 1 + 3 = 4. The XZ and YZ flags instead take S from one axis and T from the other.
  const Vec4 XZ = {1, 0, 1, 0}, YZ = {0, 1, 1, 0};
  struct Case {
    const char *name;
    RenderFlags flag;
    GLint mode;
    Vec4 s, t; // object planes, for the object-linear modes
  } cases[] = {
      {"YZ", RF_TEXGEN_YZ, GL_OBJECT_LINEAR, Y, Z},
      {"XZ", RF_TEXGEN_XZ, GL_OBJECT_LINEAR, X, Z},
      {"XY", RF_TEXGEN_XY, GL_OBJECT_LINEAR, X, Y},
      {"DIAG", RF_TEXGEN_DIAG, GL_OBJECT_LINEAR, YZ, XZ},
      {"EYE", RF_TEXGEN_EYE, GL_EYE_LINEAR, {}, {}},
      {"SPHERE", RF_TEXGEN_SPHERE, GL_SPHERE_MAP, {}, {}},
  };
  for (const Case &c : cases) {
    // Bound after another mode, so that a plane left over from before cannot pass.
    bind_texture(plain, c.flag == RF_TEXGEN_XY ? RF_TEXGEN_DIAG : RF_TEXGEN_XY);
    bind_texture(plain, c.flag);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_GEN_S) && glIsEnabled(GL_TEXTURE_GEN_T)) << c.name;
    EXPECT_EQ(gen_mode(GL_S), c.mode) << c.name;
    EXPECT_EQ(gen_mode(GL_T), c.mode) << c.name;
    // Eye-linear and sphere mapping do not use the object planes, so there is nothing to compare.
    if (c.mode != GL_OBJECT_LINEAR)
      continue;
    float s[4], t[4];
    glGetTexGenfv(GL_S, GL_OBJECT_PLANE, s);
    glGetTexGenfv(GL_T, GL_OBJECT_PLANE, t);
    const float want_s[4] = {c.s.x, c.s.y, c.s.z, c.s.w}, want_t[4] = {c.t.x, c.t.y, c.t.z, c.t.w};
    for (int k = 0; k < 4; k++) {
      EXPECT_EQ(s[k], want_s[k]) << c.name << " S plane " << k;
      EXPECT_EQ(t[k], want_t[k]) << c.name << " T plane " << k;
    }
  }
}

TEST_F(Render, LightPresetsAndFog) {
  // Every channel of the colour differs, so a swapped or dropped one shows.
  const Vec4 c = {1, 0.5f, 0.25f, 0.5f}, black4 = {0, 0, 0, 1}, soft = {0.2f, 0.1f, 0.05f, 1};
  // A row lists what GL should report after the preset is set with colour c. The soft ambient is a
  // fifth of c's red, green and blue with alpha 1: 0.5 x 0.2 = 0.1.
  struct Case {
    const char *name;
    void (*set)(Vec3, Vec4);
    Vec4 light_diffuse, light_specular, light_ambient;
    Vec4 material_ambient, material_diffuse, material_specular;
    float shininess;
  } cases[] = {
      {"shiny", set_light_shiny, c, c, black4, black4, c, c, 128},
      {"matte", set_light_matte, c, c, black4, black4, c, black4, 0},
      {"soft", set_light_soft, c, black4, soft, soft, c, black4, 64},
  };
  auto expect_colour = [](const float *got, Vec4 want, const char *name, const char *what) {
    const float w[4] = {want.x, want.y, want.z, want.w};
    for (int k = 0; k < 4; k++)
      EXPECT_FLOAT_EQ(got[k], w[k]) << name << " " << what << " " << k;
  };
  for (const Case &k : cases) {
    reset_render_state(&black);
    k.set(Vec3{0, 1, 0}, c);
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING) && glIsEnabled(GL_LIGHT0)) << k.name;
    float v[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, v);
    // GL returns the position as transformed by the modelview matrix when it was set, so only w is
    // compared; 0 marks a direction.
    EXPECT_EQ(v[3], 0.0f) << k.name; // directional
    glGetLightfv(GL_LIGHT0, GL_DIFFUSE, v);
    expect_colour(v, k.light_diffuse, k.name, "light diffuse");
    glGetLightfv(GL_LIGHT0, GL_SPECULAR, v);
    expect_colour(v, k.light_specular, k.name, "light specular");
    glGetLightfv(GL_LIGHT0, GL_AMBIENT, v);
    expect_colour(v, k.light_ambient, k.name, "light ambient");
    // glGetMaterialfv accepts one face at a time, so front and back are queried separately.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
      glGetMaterialfv(face, GL_AMBIENT, v);
      expect_colour(v, k.material_ambient, k.name, "material ambient");
      glGetMaterialfv(face, GL_DIFFUSE, v);
      expect_colour(v, k.material_diffuse, k.name, "material diffuse");
      glGetMaterialfv(face, GL_SPECULAR, v);
      expect_colour(v, k.material_specular, k.name, "material specular");
      glGetMaterialfv(face, GL_EMISSION, v);
      expect_colour(v, black4, k.name, "material emission");
      glGetMaterialfv(face, GL_SHININESS, v);
      EXPECT_EQ(v[0], k.shininess) << k.name;
    }
  }

  set_fog(Vec4{0.5f, 0.5f, 0.5f, 1}, 0, 1000);
  EXPECT_TRUE(glIsEnabled(GL_FOG));
  // Linear fog from 0 to 1000 leaves (1000 - d) / 1000 of a fragment's own colour at distance d,
  // so 0.75 of it at 250.
  EXPECT_EQ(get_int(GL_FOG_MODE), GL_LINEAR);
  float end = 0;
  glGetFloatv(GL_FOG_END, &end);
  EXPECT_EQ(end, 1000.0f);
}

} // namespace
