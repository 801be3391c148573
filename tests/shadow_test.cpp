// Stencil shadow volumes in a real 640 x 480 context: walls, the stencil count, the darkening.
#include "effects/ground_shadow.h"
#include "effects/shadow.h"
#include "geometry/draw.h"
#include "geometry/mesh.h"
#include "render/state.h"
#include "shell/window_gl.h"
#include "tests/fixtures.h"

#include <GL/gl.h>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <utility>
#include <vector>

namespace {

const int W = 640, H = 480;

// A welded box of half size 1 from its 12 outward triangles; skip_face drops one side (0..5:
// -x, +x, -y, +y, -z, +z) to leave it open. Adjacency is found from the shared edges.
Mesh *make_box(int skip_face, float cx, float cy, float cz) {
  static std::vector<std::vector<float>> keep; // the mesh keeps pointers to its vertices
  std::vector<float> v;
  for (int i = 0; i < 8; i++) {
    v.push_back(cx + ((i & 1) ? 1 : -1));
    v.push_back(cy + ((i & 2) ? 1 : -1));
    v.push_back(cz + ((i & 4) ? 1 : -1));
    v.push_back(1);
  }
  keep.push_back(v);
  // Two counter-clockwise triangles per side, seen from outside.
  const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  std::vector<int> faces;
  for (int s = 0; s < 6; s++) {
    if (s == skip_face)
      continue;
    const int *q = sides[s];
    faces.insert(faces.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
  }
  int nf = (int)faces.size() / 3;
  std::map<std::pair<int, int>, int> edge_face;
  for (int f = 0; f < nf; f++)
    for (int k = 0; k < 3; k++)
      edge_face[{faces[f * 3 + k], faces[f * 3 + (k + 1) % 3]}] = f;
  std::vector<int> neighbours(faces.size(), -1);
  for (int f = 0; f < nf; f++)
    for (int k = 0; k < 3; k++) {
      auto it = edge_face.find({faces[f * 3 + (k + 1) % 3], faces[f * 3 + k]});
      if (it != edge_face.end())
        neighbours[f * 3 + k] = it->second;
    }
  return build_mesh(faces.data(), keep.back().data(), nullptr, neighbours.data(), 8, nf, 0, "box");
}

// The triangles that a call emits, caught with GL feedback in object coordinates (an
// orthographic projection of +-1000 on every axis, no culling).
std::vector<std::vector<Vec3>> feedback_triangles(void (*emit)(void *), void *arg) {
  std::vector<GLfloat> buffer(1 << 16);
  save_render_state();
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, 2000, 2000);
  glDisable(GL_CULL_FACE);
  glFeedbackBuffer((GLsizei)buffer.size(), GL_3D, buffer.data());
  glRenderMode(GL_FEEDBACK);
  emit(arg);
  int n = glRenderMode(GL_RENDER);
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  restore_render_state();
  std::vector<std::vector<Vec3>> out;
  for (int i = 0; i < n;) {
    if ((int)buffer[i] != GL_POLYGON_TOKEN) {
      ADD_FAILURE() << "unexpected feedback token " << buffer[i];
      break;
    }
    int count = (int)buffer[i + 1];
    std::vector<Vec3> poly;
    for (int k = 0; k < count; k++) {
      const GLfloat *p = &buffer[i + 2 + k * 3];
      // Window (0..2000) back to object (-1000..1000); depth 0..1 back to z = 1000..-1000.
      poly.push_back({p[0] - 1000, p[1] - 1000, 1000 - 2000 * p[2]});
    }
    out.push_back(poly);
    i += 2 + count * 3;
  }
  return out;
}

struct Extrusion {
  Mesh *mesh;
  Vec3 light;
};

std::vector<std::vector<Vec3>> silhouette_triangles(Mesh *mesh, Vec3 light) {
  Extrusion e = {mesh, light};
  compute_face_planes(mesh, &light);
  return feedback_triangles(
      [](void *p) {
        auto *e = (Extrusion *)p;
        extrude_silhouette(e->mesh, &e->light, 300);
      },
      &e);
}

// A light grey square of ground, 40 units a side at y = 0, for shadows to fall on.
void draw_grey_ground() {
  glColor4f(0.8f, 0.8f, 0.8f, 1);
  glBegin(GL_QUADS);
  glVertex3f(-20, 0, 20);
  glVertex3f(20, 0, 20);
  glVertex3f(20, 0, -20);
  glVertex3f(-20, 0, -20);
  glEnd();
}

class Shadow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(W, H));
    check_gl_caps();
    while (reset_calls < 8)
      reset_render_state(&black);
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }
  static int stencil_at(int x, int y) {
    GLubyte s = 0;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return s;
  }
};

TEST_F(Shadow, FacePlanesAndLitFlags) {
  Mesh *box = make_box(-1, 0, 0, 0);
  Vec3 light = {1000, 0, 0};
  compute_face_planes(box, &light);
  // The +x side's triangles (faces 2 and 3): an unnormalised outward normal of 2 x 2.
  for (int f : {2, 3}) {
    EXPECT_FLOAT_EQ(box->faces[f].plane[0], 4);
    EXPECT_FLOAT_EQ(box->faces[f].plane[1], 0);
    EXPECT_FLOAT_EQ(box->faces[f].plane[2], 0);
    EXPECT_FLOAT_EQ(box->faces[f].plane[3], -4);
  }
  int lit = 0;
  for (int f = 0; f < box->num_faces; f++)
    lit += box->faces[f].lit;
  EXPECT_EQ(lit, 2);
  EXPECT_EQ(box->faces[2].lit, 1);
  // A light exactly in the +x side's plane leaves it unlit.
  light = {1, 0, 0};
  compute_face_planes(box, &light);
  EXPECT_EQ(box->faces[2].lit, 0);
  EXPECT_EQ(box->faces[3].lit, 0);
}

TEST_F(Shadow, OneWallPerSilhouetteEdgeAndNoneOnOpenEdges) {
  const struct {
    int skip_face;
    Vec3 light;
    int walls;
  } cases[] = {
      {-1, {1000, 0, 0}, 4},       // one lit side: its square outline
      {-1, {1000, 1000, 1000}, 6}, // three lit sides: a hexagon
      {0, {0, 1000, 0}, 3},        // the top's edge over the missing -x side is open
      {3, {0, 1000, 0}, 0},        // an open top: no side faces the light
  };
  for (auto &c : cases) {
    Mesh *box = make_box(c.skip_face, 0, 0, 0);
    auto tris = silhouette_triangles(box, c.light);
    EXPECT_EQ((int)tris.size(), 2 * c.walls) << "skip " << c.skip_face;
    for (auto &t : tris)
      ASSERT_EQ(t.size(), 3u);
  }
}

TEST_F(Shadow, WallsReachTheExtrusionLengthAlongTheLightRays) {
  Mesh *box = make_box(-1, 0, 0, 0);
  Vec3 light = {10, 0, 0};
  auto tris = silhouette_triangles(box, light);
  ASSERT_EQ(tris.size(), 8u);
  // Strip A, A', B, B': the first triangle is (A, A', B). A' lies 300 from A, away from L.
  for (size_t w = 0; w < tris.size(); w += 2) {
    Vec3 a = tris[w][0], far = tris[w][1];
    EXPECT_NEAR(a.x, 1, 0.05f); // the silhouette lies on the +x side
    Vec3 d = {far.x - a.x, far.y - a.y, far.z - a.z};
    float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    EXPECT_NEAR(len, 300, 0.5f);
    Vec3 ray = {a.x - light.x, a.y - light.y, a.z - light.z};
    vec3_normalize(&ray);
    EXPECT_NEAR((d.x * ray.x + d.y * ray.y + d.z * ray.z) / len, 1, 1e-3f);
  }
}

TEST_F(Shadow, BothTrianglesOfAWallFaceTheSameWay) {
  // The walls are counted up through their back faces and down through their front faces, so a
  // wall whose two triangles wind apart would count half of itself the wrong way.
  Mesh *box = make_box(-1, 0, 0, 0);
  auto tris = silhouette_triangles(box, Vec3{10, 3, 2});
  ASSERT_FALSE(tris.empty());
  auto normal = [](const std::vector<Vec3> &t) {
    Vec3 u = {t[1].x - t[0].x, t[1].y - t[0].y, t[1].z - t[0].z};
    Vec3 v = {t[2].x - t[0].x, t[2].y - t[0].y, t[2].z - t[0].z};
    return Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  };
  for (size_t w = 0; w + 1 < tris.size(); w += 2) {
    Vec3 n1 = normal(tris[w]), n2 = normal(tris[w + 1]);
    EXPECT_GT(n1.x * n2.x + n1.y * n2.y + n1.z * n2.z, 0) << "wall " << w / 2;
  }
}

TEST_F(Shadow, DarkensMarkedPixelsOnceAndKeepsTheStencil) {
  const Vec4 clear = {0.8f, 0.6f, 0.4f, 1};
  reset_render_state(&clear);
  // Stencil 1 on the left third, 2 in the middle, 0 on the right.
  glEnable(GL_STENCIL_TEST);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  begin_ortho(0);
  glDisable(GL_DEPTH_TEST);
  for (int s = 1; s <= 2; s++) {
    glStencilFunc(GL_ALWAYS, s, ~0u);
    float x0 = s == 1 ? -1.0f : -0.33f, x1 = s == 1 ? -0.33f : 0.33f;
    glBegin(GL_POLYGON);
    glVertex3f(x0, -1, 1.001f);
    glVertex3f(x1, -1, 1.001f);
    glVertex3f(x1, 1, 1.001f);
    glVertex3f(x0, 1, 1.001f);
    glEnd();
  }
  reset_render_state(nullptr);
  set_perspective(60, 0);
  float projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  GlStateSnapshot before = take_gl_snapshot();
  darken_shadows(0.5f);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  float after[16];
  glGetFloatv(GL_PROJECTION_MATRIX, after);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(projection[i], after[i]);

  const struct { int x, stencil, r; } cases[] = {{100, 1, 102}, {320, 2, 102}, {540, 0, 204}};
  for (auto &c : cases) {
    unsigned char p[3];
    read_pixel(c.x, 240, p);
    EXPECT_NEAR(p[0], c.r, 1) << "x " << c.x;
    EXPECT_NEAR(p[1], c.r * 3 / 4, 1) << "x " << c.x;
    EXPECT_EQ(stencil_at(c.x, 240), c.stencil) << "x " << c.x;
  }
}

TEST_F(Shadow, BoxShadowOnTheGround) {
  const Vec4 clear = {0, 0, 0, 1};
  Mesh *box = make_box(-1, 0, 3, 0);
  Vec3 light = {0, 1000, 0};
  Camera camera = {0, 10, 20, 60};

  // Drawing a list that was never built marks nothing.
  reset_render_state(&clear);
  look_at(camera, Vec3{0, 0, 0}, 0);
  draw_shadow_volume(box, &light, 300, RF_SHADOW_DRAW);
  Vec4 centre = project_to_screen(Vec3{0, 0, 0.5f});
  int sx = (int)((centre.x + 1) * 0.5f * W), sy = 60 + (int)((centre.y + 1) * 0.5f * 360);
  EXPECT_EQ(stencil_at(sx, sy), 0);

  // Build and draw in one call, over a grey ground, then darken.
  reset_render_state(&clear);
  look_at(camera, Vec3{0, 0, 0}, 0);
  draw_grey_ground();
  GlStateSnapshot before = take_gl_snapshot();
  draw_shadow_volume(box, &light, 300, RF_SHADOW_BUILD | RF_SHADOW_DRAW);
  EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
  GLfloat colour[4];
  glGetFloatv(GL_CURRENT_COLOR, colour);
  EXPECT_EQ(colour[0], 0.8f); // the colour comes back with the rest of the saved set
  darken_shadows(0.5f);

  Vec4 lit = project_to_screen(Vec3{4, 0, 0.5f});
  int lx = (int)((lit.x + 1) * 0.5f * W), ly = 60 + (int)((lit.y + 1) * 0.5f * 360);
  unsigned char shadowed[3], bright[3];
  read_pixel(sx, sy, shadowed);
  read_pixel(lx, ly, bright);
  EXPECT_EQ(stencil_at(sx, sy), 1); // inside one volume, seen from outside
  EXPECT_EQ(stencil_at(lx, ly), 0);
  EXPECT_NEAR(bright[0], 204, 1);
  EXPECT_NEAR(shadowed[0], 102, 1);
}

// The live show's lighter shadow: the caster flattened onto the ground from the light.
TEST_F(Shadow, FlattenedCasterIsItsLitSideOnTheGround) {
  Mesh *box = make_box(-1, 0, 3, 0); // y from 2 to 4
  const Vec3 above = {0, 10, 0};
  std::vector<Vec3> points = flatten_onto_ground(box, &above, 0);
  // Straight from above only the top sees the light: its two triangles, widened by the light's
  // nearness (a corner at height 4 lands at 1 + 1 * 4 / 6).
  ASSERT_EQ(points.size(), 6u);
  for (const Vec3 &p : points) {
    EXPECT_FLOAT_EQ(p.y, 0);
    EXPECT_NEAR(std::fabs(p.x), 1 + 4.0f / 6, 1e-5f);
    EXPECT_NEAR(std::fabs(p.z), 1 + 4.0f / 6, 1e-5f);
  }
}

TEST_F(Shadow, FlattenedCasterMarksTheGroundAsTheWallsDo) {
  // A low light to the side throws the box's shadow beside it, where the camera sees ground.
  const Vec4 clear = {0, 0, 0, 1};
  Mesh *box = make_box(-1, 0, 3, 0);
  const Vec3 light = {100, 60, 0};
  const Camera camera = {-4, 18, 10, 60};
  auto stencil_after = [&](bool walls) {
    reset_render_state(&clear);
    look_at(camera, Vec3{-4, 0, 0}, 0);
    draw_grey_ground();
    // The box in the depth, black: its own pixels are left out below (the scenes clear the
    // shadow there by drawing the caster over it).
    glColor4f(0, 0, 0, 1);
    draw_mesh(box, 0);
    GlStateSnapshot before = take_gl_snapshot();
    if (walls)
      draw_shadow_volume(box, &light, 300, RF_SHADOW_BUILD | RF_SHADOW_DRAW);
    else
      draw_ground_shadow(box, &light, 0);
    EXPECT_EQ(gl_snapshot_differences(before, take_gl_snapshot()), "");
    std::vector<GLubyte> s(W * H);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, s.data());
    std::vector<GLubyte> rgb(W * H * 3);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    for (int i = 0; i < W * H; i++)
      if (rgb[i * 3] == 0)
        s[i] = 255; // not ground
    return s;
  };
  std::vector<GLubyte> walls = stencil_after(true), flat = stencil_after(false);
  int marked = 0, differ = 0;
  for (int i = 0; i < W * H; i++) {
    if (walls[i] == 255)
      continue;
    marked += walls[i] != 0;
    differ += (walls[i] != 0) != (flat[i] != 0);
  }
  EXPECT_GT(marked, 2000);
  // Only along the outline, where the two ways round a pixel's centre differently.
  EXPECT_LT(differ, marked / 50) << differ << " of " << marked << " marked";
}

} // namespace
