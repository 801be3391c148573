// The default render state every frame starts from, the letterbox viewport and the cameras.
#include "render/state.h"
#include "base/settings.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>
#include <cmath>

// Drawing code counts into vertex_count and polygon_count; reset_render_state folds these into the
// frame totals and zeroes them, so several resets within a frame still add up until
// begin_frame_statistics starts afresh. The camera functions pick a viewport and load new texture,
// projection and modelview matrices, look_at by way of set_perspective. Since a reset also zeroes
// projection_offset, a shift has to be set after the reset and before the camera. The save and
// layer brackets must be closed in reverse order, and frame_state_problems reports stacks that did
// not return to their base.
const Vec4 black = {0, 0, 0, 1};
const Vec4 white = {1, 1, 1, 1};

int vertex_count = 0;
int polygon_count = 0;
int reset_calls = 0;
int frame_vertex_total = 0;
int frame_polygon_total = 0;
float projection_offset[2] = {0, 0};

namespace {
struct ClearLimit {
  int x, y, width, height;
};
ClearLimit clear_limit = {0, 0, 0, 0};
} // namespace

float saturate(float x) {
  // Written so that NaN fails both comparisons' "keep" branch and ends at 0.
  if (x > 1.0f)
    return 1.0f;
  if (x >= 0.0f)
    return x;
  return 0.0f;
}

int clamp_byte(int n) {
  return n < 0 ? 0 : (n > 255 ? 255 : n);
}

// Half a cosine period, turned over: 0.25 gives 1 - (0.707 + 1) * 0.5, about 0.146, and 0.5 gives
// 0.5. Both ends are flat, so motion starts and stops gently.
float ease_cos(float x) {
  if (x < 0)
    return 0;
  if (x > 1)
    return 1;
  return 1.0f - (std::cos((float)M_PI * x) + 1.0f) * 0.5f;
}

// The fraction rises to 1 at one half and falls again: 1.75 leaves 0.75, which gives 2 * 0.25 =
// 0.5.
float triangle_wave(float x) {
  float f = std::fmod(x, 1.0f);
  return f <= 0.5f ? 2.0f * f : 2.0f * (1.0f - f);
}

// std::pow gives NaN for a negative base with a fractional exponent, so the magnitude is raised
// and the sign put back: -4 to the power 0.5 gives -2.
float signed_pow(float x, float p) {
  return x >= 0 ? std::pow(x, p) : -std::pow(-x, p);
}

Vec4 make_vec4(float x, float y, float z) {
  return Vec4{x, y, z, 0};
}

// Both results are truncated to whole pixels. A height of 480 gives a band of 360 rows starting at
// row 60, with 60 rows left above it.
void letterbox_rect(int height_px, int *y, int *height) {
  *height = (int)(height_px * 0.75);
  *y = (int)(height_px * 0.125);
}

void set_letterbox_viewport() {
  int y, h;
  letterbox_rect(screen_height, &y, &h);
  glViewport(0, y, screen_width, h);
}

void reset_render_state(const Vec4 *clear_colour) {
  glFrontFace(GL_CCW);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glDisable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_TEXTURE_GEN_Q);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_1D);
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glDisable(GL_NORMALIZE);
  glDisable(GL_AUTO_NORMAL);
  // The test is on but passes every fragment, so it rejects nothing until other code sets a
  // stricter function.
  glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_ALWAYS, 0);
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_DITHER);
  glDisable(GL_LINE_SMOOTH);
  glDisable(GL_POLYGON_SMOOTH);
  glDisable(GL_POINT_SMOOTH);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LINE_STIPPLE);
  glDisable(GL_COLOR_LOGIC_OP);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glColor4f(1, 1, 1, 1);
  // glClear obeys the depth and colour masks, so both must be open before the clears below,
  // whatever the previous layer left.
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  const float ambient[4] = {0, 0, 0, 1}, diffuse[4] = {0.8f, 0.8f, 0.8f, 1};
  const float specular[4] = {0, 0, 0, 1}, emission[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 0);

  // glClear ignores the viewport, so this blackens the letterbox bars as well. After the eighth
  // call the viewport is left as it is, and begin_ortho or set_perspective has to choose it.
  if (reset_calls < 8) {
    glViewport(0, 0, screen_width, screen_height);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    set_letterbox_viewport();
  }
  reset_calls++;

  // With a null colour nothing is cleared here, but the state, the counters and the projection
  // offset are still reset.
  if (clear_colour) {
    if (clear_limit.width > 0) {
      // The scissor state is pushed so that the matching pop below turns the test off again and
      // brings back the earlier box.
      glPushAttrib(GL_SCISSOR_BIT);
      glEnable(GL_SCISSOR_TEST);
      glScissor(clear_limit.x, clear_limit.y, clear_limit.width, clear_limit.height);
    }
    glClearColor(clear_colour->x, clear_colour->y, clear_colour->z, clear_colour->w);
    glClearDepth(1.0);
    glClearStencil(0);
    // One clear for all three: under a scissor the renderer clears by drawing a quad, and the
    // depth and the stencil share their pixels, so apart they cost two passes.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    if (clear_limit.width > 0)
      glPopAttrib();
  }
  // The counters must be added to the totals before they are zeroed, or the vertices and polygons
  // since the last reset would be lost.
  frame_vertex_total += vertex_count;
  frame_polygon_total += polygon_count;
  polygon_count = 0;
  vertex_count = 0;
  projection_offset[0] = projection_offset[1] = 0;
}

void limit_clears(int x, int y, int width, int height) {
  clear_limit = {x, y, width, height};
}

void begin_frame_statistics() {
  frame_vertex_total = frame_polygon_total = 0;
  vertex_count = polygon_count = 0;
}

// glFlush only submits the commands and returns; unlike glFinish it does not wait for them to
// complete.
void hand_over_drawing() {
  glFlush();
}

int frame_vertices() {
  return frame_vertex_total + vertex_count;
}
int frame_polygons() {
  return frame_polygon_total + polygon_count;
}

static void choose_viewport(RenderFlags flags) {
  if (flags & RF_TARGET_VIEWPORT)
    glViewport(0, 0, 512, 256);
  else
    set_letterbox_viewport();
}

void begin_ortho(RenderFlags flags) {
  choose_viewport(flags);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // The negative near and far values turn the depth axis round: z = 1 is nearest, z = 6000 is
  // farthest, and larger z lies further back.
  glOrtho(-1, 1, -1, 1, -1, -6000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

void set_perspective(float fov, RenderFlags flags) {
  choose_viewport(flags);
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Issued before gluPerspective, the translation acts on the projected result and is multiplied
  // by w, so after the divide the shift is the same at every depth. An offset of 0.1 moves the
  // image by a twentieth of the viewport, which spans 2 units.
  glTranslatef(projection_offset[0], projection_offset[1], 0);
  gluPerspective(fov, 1.6, 1.0, 6000.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// The up vector is fixed at +y, so the camera must not look straight up or down, nor sit on its
// target.
void look_at(Camera camera, Vec3 target, RenderFlags flags) {
  set_perspective(camera.fov, flags);
  gluLookAt(camera.x, camera.y, camera.z, target.x, target.y, target.z, 0, 1, 0);
}

namespace {

// GL_ENABLE_BIT still brings back whether blending is on, but the blend factors, the alpha
// function and the colour mask belong to the colour-buffer group, which is left out.
const GLbitfield render_state_bits = GL_CURRENT_BIT | GL_POINT_BIT | GL_POLYGON_BIT |
                                     GL_POLYGON_STIPPLE_BIT | GL_PIXEL_MODE_BIT | GL_LIGHTING_BIT |
                                     GL_FOG_BIT | GL_DEPTH_BUFFER_BIT | GL_ACCUM_BUFFER_BIT |
                                     GL_STENCIL_BUFFER_BIT | GL_VIEWPORT_BIT | GL_ENABLE_BIT |
                                     GL_HINT_BIT | GL_LIST_BIT | GL_TEXTURE_BIT;

} // namespace

void save_render_state() {
  glPushAttrib(render_state_bits);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

void restore_render_state() {
  // Attributes come first: the texture group includes the active unit, and each unit has its own
  // texture matrix stack, so the pop below reaches the stack that was pushed.
  glPopAttrib();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

// One push of both groups, not a push of the colour-buffer group inside the state bracket: Mesa
// (22.3) pops of an outer group give back only what changed before the inner push, so whatever
// a layer changed after a second push would stay changed.
void open_layer() {
  glPushAttrib(render_state_bits | GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_TEXTURE);
  glPushMatrix();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
}

// Needs the same matrix stacks popped as open_layer pushed. The matrix mode is not among the saved
// groups, so the modelview is selected last by hand.
void close_layer() {
  glPopAttrib();
  glMatrixMode(GL_TEXTURE);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

std::string frame_state_problems() {
  // GL's matrix stacks start at depth 1, as the current matrix counts, while the attribute stacks
  // start empty at 0.
  static const struct {
    GLenum query;
    int base;
    const char *name;
  } stacks[] = {
      {GL_MODELVIEW_STACK_DEPTH, 1, "modelview matrix stack"},
      {GL_PROJECTION_STACK_DEPTH, 1, "projection matrix stack"},
      {GL_TEXTURE_STACK_DEPTH, 1, "texture matrix stack"},
      {GL_ATTRIB_STACK_DEPTH, 0, "attribute stack"},
      {GL_CLIENT_ATTRIB_STACK_DEPTH, 0, "client attribute stack"},
  };
  std::string problems;
  for (const auto &s : stacks) {
    // Starting from the base means that a query which fails and writes nothing reports no problem.
    // A forgotten glPopMatrix reads as "modelview matrix stack at depth 2, not 1".
    GLint depth = s.base;
    glGetIntegerv(s.query, &depth);
    if (depth != s.base)
      problems += std::string(problems.empty() ? "" : "; ") + s.name + " at depth " +
                  std::to_string(depth) + ", not " + std::to_string(s.base);
  }
  GLint unit = GL_TEXTURE0_ARB;
  glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
  if (unit != GL_TEXTURE0_ARB)
    problems += std::string(problems.empty() ? "" : "; ") + "texture unit " +
                std::to_string(unit - GL_TEXTURE0_ARB) + " left active";
  return problems;
}
