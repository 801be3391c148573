// Mesh building, drawing, procedural meshes, point clouds and the asset sequence, in a GL context.
#include "base/data_path.h"
#include "geometry/assets.h"
#include "geometry/draw.h"
#include "geometry/embedded_models.h"
#include "geometry/points.h"
#include "geometry/procedural.h"
#include "render/random.h"
#include "shell/loading.h"
#include "tests/fixtures.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

// What the GL emits for one vertex in feedback mode (GL_3D_COLOR_TEXTURE, RGBA).
struct Emitted {
  float x, y, z;
  float colour[4];
  float tex[4];
};

// A "roof": triangle 0 in the plane z = 0, triangle 1 tilted, sharing the edge 1-2 with it and
// much larger; vertex 4 repeats vertex 0's position and makes the zero-area triangle 2.
const float kRoof[5 * 4] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 2, -2, 0, 0, 0, 0, 0};
const int kRoofFaces[3 * 3] = {0, 1, 2, 1, 3, 2, 0, 4, 1};
const int kRoofNeighbours[3 * 3] = {-1, 1, -1, -1, -1, 0, -1, -1, -1};

Vec3 unit(Vec3 v) {
  float l = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return {v.x / l, v.y / l, v.z / l};
}

Vec3 cross_of(const float *p, const int *tri) {
  Vec3 a = vertex_position(p, tri[0]), b = vertex_position(p, tri[1]),
       c = vertex_position(p, tri[2]);
  Vec3 u = {b.x - a.x, b.y - a.y, b.z - a.z}, w = {c.x - a.x, c.y - a.y, c.z - a.z};
  return {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
}

void expect_vec(const float *got, Vec3 want, const char *what) {
  EXPECT_NEAR(got[0], want.x, 1e-5f) << what;
  EXPECT_NEAR(got[1], want.y, 1e-5f) << what;
  EXPECT_NEAR(got[2], want.z, 1e-5f) << what;
}

class Geometry : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(open_test_context(640, 480));
    create_outline_font();
  }
  void SetUp() override {
    reset_render_state(&black);
    glViewport(0, 0, 640, 480);
    for (GLenum m : {GL_PROJECTION, GL_TEXTURE, GL_MODELVIEW}) {
      glMatrixMode(m);
      glLoadIdentity();
    }
  }
  void TearDown() override { EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR); }

  // Every polygon drawn by draw, as the GL emits it, with culling off.
  static std::vector<std::vector<Emitted>> feedback(const std::function<void()> &draw) {
    std::vector<float> buffer(1 << 16);
    glFeedbackBuffer((GLsizei)buffer.size(), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    int n = glRenderMode(GL_RENDER);
    std::vector<std::vector<Emitted>> polygons;
    for (int i = 0; i < n;) {
      EXPECT_EQ(buffer[i], (float)GL_POLYGON_TOKEN);
      int corners = (int)buffer[i + 1];
      i += 2;
      std::vector<Emitted> polygon(corners);
      for (Emitted &e : polygon) {
        std::copy(&buffer[i], &buffer[i + 11], &e.x);
        i += 11;
      }
      polygons.push_back(polygon);
    }
    return polygons;
  }

  // Shrinks the picture through the projection, which leaves normals (and lighting) alone.
  static void shrink_view() {
    glMatrixMode(GL_PROJECTION);
    glScalef(0.2f, 0.2f, 0.2f);
    glMatrixMode(GL_MODELVIEW);
  }

  // Three directional lights along x, y and z coloured red, green and blue: a lit vertex's
  // colour is its normal's positive components.
  static void light_by_normal() {
    glEnable(GL_LIGHTING);
    const float none[4] = {0, 0, 0, 1}, full[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, full);
    for (int i = 0; i < 3; i++) {
      float x = i == 0, y = i == 1, z = i == 2;
      float position[4] = {x, y, z, 0}, colour[4] = {x, y, z, 1};
      glEnable(GL_LIGHT0 + i);
      glLightfv(GL_LIGHT0 + i, GL_POSITION, position);
      glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, colour);
      glLightfv(GL_LIGHT0 + i, GL_AMBIENT, none);
      glLightfv(GL_LIGHT0 + i, GL_SPECULAR, none);
    }
  }
};

TEST_F(Geometry, VectorHelpers) {
  EXPECT_FLOAT_EQ(vec3_dot({1, 2, 3}, {4, -5, 6}), 12);
  Vec3 v = {3, 0, -4};
  vec3_normalize(&v);
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.z, -0.8f);
  Vec3 n = face_normal({0, 0, 0}, {2, 0, 0}, {0, 5, 0});
  EXPECT_FLOAT_EQ(n.z, 1); // counter-clockwise seen from +z
  n = face_normal({0, 0, 0}, {0, 5, 0}, {2, 0, 0});
  EXPECT_FLOAT_EQ(n.z, -1);
}

TEST_F(Geometry, SmoothNormalsAreUnweightedSumsWithoutZeroAreaFaces) {
  Mesh *m = build_mesh(kRoofFaces, kRoof, nullptr, kRoofNeighbours, 5, 3, 0, "roof");
  EXPECT_EQ(m->num_vertices, 5);
  EXPECT_EQ(m->num_faces, 3);
  EXPECT_EQ(m->vertices, kRoof); // used in place
  Vec3 n0 = unit(cross_of(kRoof, kRoofFaces)), n1 = unit(cross_of(kRoof, kRoofFaces + 3));
  Vec3 shared = unit({n0.x + n1.x, n0.y + n1.y, n0.z + n1.z});
  // Vertex 0 is also a corner of the zero-area triangle, which adds nothing.
  expect_vec(m->normals + 0, n0, "vertex 0");
  expect_vec(m->normals + 4, shared, "vertex 1");
  expect_vec(m->normals + 8, shared, "vertex 2");
  expect_vec(m->normals + 12, n1, "vertex 3");
  for (int i = 0; i < 20; i++)
    EXPECT_TRUE(std::isfinite(m->normals[i])) << i;
  EXPECT_NE(m->list, 0u);
  EXPECT_NE(m->shadow_list, 0u);
  EXPECT_NE(m->list, m->shadow_list);
  EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY)); // the compile path restores the client state
}

TEST_F(Geometry, AdjacencyFollowsTheNeighbourArray) {
  Mesh *linked = build_mesh(kRoofFaces, kRoof, nullptr, kRoofNeighbours, 5, 3, 0, "roof");
  Mesh *loose = build_mesh(kRoofFaces, kRoof, nullptr, nullptr, 5, 3, 0, "roof");
  for (int f = 0; f < 3; f++)
    for (int k = 0; k < 3; k++) {
      EXPECT_EQ(linked->faces[f].v[k], kRoofFaces[f * 3 + k]);
      int e = kRoofNeighbours[f * 3 + k];
      EXPECT_EQ(linked->faces[f].neighbour[k], e < 0 ? nullptr : &linked->faces[e]);
      EXPECT_EQ(loose->faces[f].neighbour[k], nullptr);
    }
}

TEST_F(Geometry, Stride8BuildsTheSameMesh) {
  float wide[5 * 8];
  for (int i = 0; i < 5; i++)
    for (int c = 0; c < 8; c++)
      wide[i * 8 + c] = c < 3 ? kRoof[i * 4 + c] : 99.0f; // junk the builder must not read
  glDisable(GL_CULL_FACE);
  shrink_view();
  for (RenderFlags extra : {0u, RF_FLAT}) {
    Mesh *a = build_mesh(kRoofFaces, kRoof, nullptr, nullptr, 5, 3, extra, "four");
    Mesh *b = build_mesh(kRoofFaces, wide, nullptr, nullptr, 5, 3, extra | RF_STRIDE8, "eight");
    EXPECT_NE(b->vertices, wide);
    for (int i = 0; i < 20; i++) {
      EXPECT_EQ(b->vertices[i], i % 4 == 3 ? 0.0f : kRoof[i]) << i;
      EXPECT_EQ(b->normals[i], a->normals[i]) << i;
    }
    auto pa = feedback([&] { glCallList(a->list); });
    auto pb = feedback([&] { glCallList(b->list); });
    ASSERT_GE(pa.size(), 2u);
    ASSERT_EQ(pb.size(), pa.size());
    for (size_t p = 0; p < pa.size(); p++) {
      ASSERT_EQ(pb[p].size(), pa[p].size());
      for (size_t k = 0; k < pa[p].size(); k++) {
        EXPECT_EQ(pa[p][k].x, pb[p][k].x);
        EXPECT_EQ(pa[p][k].y, pb[p][k].y);
        EXPECT_EQ(pa[p][k].z, pb[p][k].z);
      }
    }
  }
}

TEST_F(Geometry, ListsCarryFlatOrSmoothNormals) {
  // Leave out the zero-area triangle: its face normal is not a number.
  struct Case {
    RenderFlags flags;
    bool flat;
  } cases[] = {{0, false}, {RF_SEAM_FIX, false}, {RF_FLAT, true}, {RF_FLAT | RF_SEAM_FIX, true}};
  light_by_normal();
  glDisable(GL_CULL_FACE);
  shrink_view();
  for (const Case &c : cases) {
    Mesh *m = build_mesh(kRoofFaces, kRoof, nullptr, nullptr, 5, 2, c.flags, "roof");
    auto polygons = feedback([&] { glCallList(m->list); });
    ASSERT_EQ(polygons.size(), 2u);
    for (int f = 0; f < 2; f++)
      for (int k = 0; k < 3; k++) {
        int v = kRoofFaces[f * 3 + k];
        Vec3 want = c.flat ? unit(cross_of(kRoof, kRoofFaces + f * 3))
                           : Vec3{m->normals[v * 4], m->normals[v * 4 + 1], m->normals[v * 4 + 2]};
        for (int axis = 0; axis < 3; axis++)
          EXPECT_NEAR(polygons[f][k].colour[axis], (&want.x)[axis], 2e-3f)
              << "flags " << c.flags << " face " << f << " corner " << k;
      }
  }
}

TEST_F(Geometry, SeamFixMovesSmallCoordinatesPastTheWrap) {
  struct Case {
    float in[6], out[6];
  } cases[] = {
      // u wraps (0.95 to 0.05), v does not
      {{0.95f, 0.5f, 0.05f, 0.1f, 0.9f, 0.6f}, {0.95f, 0.5f, 1.05f, 0.1f, 0.9f, 0.6f}},
      // nothing differs by more than 0.8
      {{0.5f, 0.5f, 0.1f, 0.1f, 0.6f, 0.6f}, {0.5f, 0.5f, 0.1f, 0.1f, 0.6f, 0.6f}},
      // v wraps, u does not: only v below 0.2 moves
      {{0.1f, 0.95f, 0.15f, 0.1f, 0.3f, 0.05f}, {0.1f, 0.95f, 0.15f, 1.1f, 0.3f, 1.05f}},
      // both wrap, independently
      {{0.9f, 0.0f, 0.05f, 0.9f, 0.19f, 0.5f}, {0.9f, 1.0f, 1.05f, 0.9f, 1.19f, 0.5f}},
  };
  for (const Case &c : cases) {
    float uv[6];
    std::copy(c.in, c.in + 6, uv);
    fix_seam(uv);
    for (int i = 0; i < 6; i++)
      EXPECT_FLOAT_EQ(uv[i], c.out[i]) << i;
  }

  // Through the list: the stored coordinates stay, the emitted ones are fixed.
  const float tri[12] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0};
  float uv4[12] = {0.95f, 0.5f, 0, 0, 0.05f, 0.1f, 0, 0, 0.9f, 0.6f, 0, 0};
  const int face[3] = {0, 1, 2};
  glDisable(GL_CULL_FACE);
  shrink_view();
  Mesh *fixed = build_mesh(face, tri, uv4, nullptr, 3, 1, RF_SEAM_FIX, "seam");
  Mesh *plain = build_mesh(face, tri, uv4, nullptr, 3, 1, RF_FLAT, "seam");
  EXPECT_EQ(fixed->texcoords, uv4);
  EXPECT_FLOAT_EQ(uv4[4], 0.05f);
  auto pf = feedback([&] { glCallList(fixed->list); });
  auto pp = feedback([&] { glCallList(plain->list); });
  ASSERT_EQ(pf.size(), 1u);
  ASSERT_EQ(pp.size(), 1u);
  const float want_s[3] = {0.95f, 1.05f, 0.9f}, want_t[3] = {0.5f, 0.1f, 0.6f};
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(pf[0][k].tex[0], want_s[k], 1e-6f);
    EXPECT_NEAR(pf[0][k].tex[1], want_t[k], 1e-6f);
    EXPECT_NEAR(pp[0][k].tex[0], uv4[k * 4], 1e-6f);
  }
}

TEST_F(Geometry, MeshesWithoutCoordinatesEmitNone) {
  // Both compile paths: the current texture coordinate must show through unchanged.
  glDisable(GL_CULL_FACE);
  shrink_view();
  for (RenderFlags flags : {0u, RF_FLAT, RF_SEAM_FIX}) {
    Mesh *m = build_mesh(kRoofFaces, kRoof, nullptr, nullptr, 5, 2, flags, "bare");
    glTexCoord2f(7, 8);
    auto polygons = feedback([&] { glCallList(m->list); });
    ASSERT_EQ(polygons.size(), 2u);
    for (const auto &p : polygons)
      for (const Emitted &e : p) {
        EXPECT_EQ(e.tex[0], 7) << flags;
        EXPECT_EQ(e.tex[1], 8) << flags;
      }
  }
}

TEST_F(Geometry, CubeSpansItsHalfSizeAndFacesOut) {
  for (float a : {1.0f, 2.0f}) {
    Mesh *m = build_cube(a, RF_FLAT);
    EXPECT_EQ(m->num_vertices, 24);
    EXPECT_EQ(m->num_faces, 12);
    EXPECT_EQ(m->flags, RF_FLAT);
    int per_axis_side[3][2] = {};
    for (int f = 0; f < 12; f++) {
      const int *v = m->faces[f].v;
      float centre[3] = {};
      for (int k = 0; k < 3; k++)
        for (int c = 0; c < 3; c++)
          centre[c] += m->vertices[v[k] * 4 + c] / 3;
      Vec3 n = unit(cross_of(m->vertices, v));
      int axis = std::fabs(n.x) > 0.5f ? 0 : std::fabs(n.y) > 0.5f ? 1 : 2;
      EXPECT_NEAR(std::fabs(centre[axis]), a, 1e-6f);
      EXPECT_GT((&n.x)[axis] * centre[axis], 0) << "face " << f << " points inward";
      per_axis_side[axis][centre[axis] > 0]++;
    }
    for (auto &axis : per_axis_side)
      EXPECT_TRUE(axis[0] == 2 && axis[1] == 2); // all six sides, two triangles each
    for (int i = 0; i < 24; i++)
      for (int c = 0; c < 3; c++)
        EXPECT_EQ(std::fabs(m->vertices[i * 4 + c]), a);
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 24; i++) {
      EXPECT_EQ(m->texcoords[i * 4], uv[i % 4][0]);
      EXPECT_EQ(m->texcoords[i * 4 + 1], uv[i % 4][1]);
    }
  }
}

TEST_F(Geometry, PlaneGridLayout) {
  Mesh *m = build_plane(2, 1, Vec4{1, 7, 1, 0}, 0);
  ASSERT_EQ(m->num_vertices, 6);
  ASSERT_EQ(m->num_faces, 4);
  const float xs[3] = {-1.5f, -0.5f, 0.5f}, zs[2] = {-0.5f, 0.5f};
  for (int i = 0; i < 2; i++)
    for (int j = 0; j < 3; j++) {
      const float *p = m->vertices + (i * 3 + j) * 4;
      EXPECT_EQ(p[0], xs[j]);
      EXPECT_EQ(p[1], 0);
      EXPECT_EQ(p[2], zs[i]);
      EXPECT_EQ(m->texcoords[(i * 3 + j) * 4], j);
      EXPECT_EQ(m->texcoords[(i * 3 + j) * 4 + 1], i);
    }
  for (int f = 0; f < 4; f++) {
    // Both triangles of a cell hold its corners (j, i) and (j + 1, i + 1): the diagonal.
    int cell = f / 2, d = cell;
    const int *v = m->faces[f].v;
    EXPECT_TRUE(std::count(v, v + 3, d) && std::count(v, v + 3, d + 4)) << f;
    EXPECT_GT(cross_of(m->vertices, v).y, 0) << f;
  }
  for (int i = 0; i < 6; i++)
    expect_vec(m->normals + i * 4, {0, 1, 0}, "plane normal");
  // The vertex-array list carries the coordinates: s = x + 1.5 and t = z + 0.5 at each corner.
  glDisable(GL_CULL_FACE);
  shrink_view();
  glRotatef(90, 1, 0, 0); // z now runs down the screen
  auto polygons = feedback([&] { glCallList(m->list); });
  ASSERT_EQ(polygons.size(), 4u);
  for (const auto &p : polygons)
    for (const Emitted &e : p) {
      float x = (e.x / 320 - 1) / 0.2f, z = -(e.y / 240 - 1) / 0.2f;
      EXPECT_NEAR(e.tex[0], x + 1.5f, 1e-3f);
      EXPECT_NEAR(e.tex[1], z + 0.5f, 1e-3f);
    }
  // The load-time grid spans -6600..6200.
  Mesh *big = build_plane(32, 32, Vec4{400, 1, 400, 0}, 0);
  EXPECT_EQ(big->vertices[0], -6600);
  EXPECT_EQ(big->vertices[(33 * 33 - 1) * 4], 6200);
  EXPECT_EQ(big->vertices[(33 * 33 - 1) * 4 + 2], 6200);
}

TEST_F(Geometry, DomePoleAndZeroAreaTriangles) {
  Mesh *m = build_dome(4, 1, RF_CULL_FRONT);
  ASSERT_EQ(m->num_vertices, 10);
  ASSERT_EQ(m->num_faces, 8);
  for (int j = 0; j < 5; j++) {
    EXPECT_NEAR(m->vertices[j * 4 + 1], 1, 1e-6f);
    EXPECT_NEAR(std::fabs(m->vertices[j * 4]) + std::fabs(m->vertices[j * 4 + 2]), 0, 1e-6f);
    EXPECT_NEAR(m->vertices[(5 + j) * 4 + 1], 0, 1e-6f); // the equator
    EXPECT_FLOAT_EQ(m->texcoords[(5 + j) * 4], j / 4.0f);
  }
  int zero_area = 0;
  for (int f = 0; f < 8; f++) {
    Vec3 c = cross_of(m->vertices, m->faces[f].v);
    float area2 = vec3_dot(c, c);
    zero_area += area2 < 1e-12f;
    if (area2 >= 1e-12f) {
      // Outward: the normal points away from the centre, towards the face.
      const float *p = m->vertices + m->faces[f].v[0] * 4;
      EXPECT_GT(c.x * p[0] + c.y * p[1] + c.z * p[2], 0) << f;
    }
  }
  EXPECT_EQ(zero_area, 4);
  for (int i = 0; i < 40; i++)
    EXPECT_TRUE(std::isfinite(m->normals[i])) << i;
  Mesh *sky = build_dome(32, 32, RF_CULL_FRONT);
  EXPECT_EQ(sky->num_vertices, 33 * 33);
  EXPECT_EQ(sky->num_faces, 2 * 32 * 32);
}

TEST_F(Geometry, DunesAreFlatAtTheirEndsAndSides) {
  Mesh *small = build_dune(2, 4.5f, 8, 0, 0.529f, 0.273f, 0.389f, 1.429f, 0);
  EXPECT_EQ(small->num_vertices, 102);
  EXPECT_EQ(small->num_faces, 128);
  build_dunes();
  std::vector<Mesh *> all(dune, dune + 14);
  all.insert(all.end(), dune_extra, dune_extra + 4);
  all.push_back(small);
  const float x0s[19] = {8,  0,   8,   24,  -8, -16, -10, 20, 38, -24,
                         55, -34, -40, -42, 16, -16, 0,   0,  8};
  for (size_t n = 0; n < all.size(); n++) {
    const Mesh *m = all[n];
    int rows = m->num_vertices / 34, count = rows - 1;
    ASSERT_EQ(m->num_faces, 64 * count);
    float highest = -1;
    for (int half = 0; half < 2; half++)
      for (int i = 0; i <= count; i++)
        for (int k = 0; k <= 16; k++) {
          const float *p = m->vertices + (half * 17 * rows + 17 * i + k) * 4;
          bool end = i == 0 || i == count, outer = (half == 0 && k == 0) || (half && k == 16);
          if (end || outer) {
            EXPECT_EQ(p[1], -1) << "dune " << n << " row " << i << " column " << k;
          }
          if (outer) {
            EXPECT_EQ(p[0], x0s[n] + (half ? 16 : -16)) << "dune " << n;
          }
          if (k == 16 - 16 * half) { // both halves meet at the crest
            EXPECT_EQ(p[0], m->vertices[((1 - half) * 17 * rows + 17 * i + 16 * half) * 4]);
          }
          highest = std::max(highest, p[1]);
          EXPECT_FLOAT_EQ(m->texcoords[(half * 17 * rows + 17 * i + k) * 4], 0.4f * p[0]);
        }
    EXPECT_GT(highest, 1) << "dune " << n << " has no ridge";
    EXPECT_LE(highest, 2 * 5.25f - 1.2f + 1e-4f);
    for (int f = 0; f < m->num_faces; f++)
      EXPECT_GE(cross_of(m->vertices, m->faces[f].v).y, 0) << "dune " << n << " face " << f;
  }
}

// One sample of a picture that is otherwise rejected: how many points it makes.
int accepted_a(unsigned char byte) {
  std::vector<unsigned char> picture(128 * 128, 0);
  picture[10 * 128 + 20] = byte;
  std::vector<float> points(4 * 4096), values(4096);
  return cloud_from_picture_a(picture.data(), points.data(), values.data());
}

int accepted_b(unsigned char byte) {
  std::vector<unsigned char> picture(64 * 64, 255);
  picture[10 * 64 + 21] = byte;
  std::vector<float> points(4 * 4096), values(4096);
  return cloud_from_picture_b(picture.data(), points.data(), values.data());
}

TEST_F(Geometry, CloudThresholds) {
  EXPECT_EQ(accepted_a(39), 1);
  EXPECT_EQ(accepted_a(38), 0);
  EXPECT_EQ(accepted_b(216), 1);
  EXPECT_EQ(accepted_b(217), 0);
  // A reads every second row and column only.
  std::vector<unsigned char> odd(128 * 128, 0);
  odd[11 * 128 + 20] = odd[10 * 128 + 21] = 255;
  std::vector<float> points(4 * 4096), values(4096);
  EXPECT_EQ(cloud_from_picture_a(odd.data(), points.data(), values.data()), 0);
}

TEST_F(Geometry, CloudPointsAndTheirRandomValues) {
  std::vector<unsigned char> a(128 * 128, 0), b(64 * 64, 255);
  a[64 * 128 + 64] = 255; // the centre sample, straight ahead
  a[0] = 255;             // the first sample, up and to the left (x = y = 64)
  b[32 * 64 + 32] = 0;    // black at B's centre
  std::vector<float> points(4 * 16), values(16);
  demo_srand(1);
  int first = demo_rand(), second = demo_rand(), third = demo_rand();
  demo_srand(1);
  ASSERT_EQ(cloud_from_picture_a(a.data(), points.data(), values.data()), 2);
  ASSERT_EQ(cloud_from_picture_b(b.data(), points.data() + 8, values.data() + 2), 1);
  // One draw per accepted sample, in visiting order, A before B.
  EXPECT_EQ(values[0], first / 32768.0f);
  EXPECT_EQ(values[1], second / 32768.0f);
  EXPECT_EQ(values[2], third / 32768.0f);
  float k = 2 / ((255 / 256.0f - 0.15f) / 0.85f); // about 2.009
  EXPECT_NEAR(points[0], k * 102.4f / std::sqrt(3.0f), 1e-3f);
  EXPECT_NEAR(points[1], k * 85.333333f / std::sqrt(3.0f), 1e-3f);
  EXPECT_NEAR(points[2], k * 64 / std::sqrt(3.0f), 1e-3f);
  EXPECT_NEAR(points[4], 0, 1e-6f);
  EXPECT_NEAR(points[5], 0, 1e-6f);
  EXPECT_NEAR(points[6], 2.009f * 64, 0.05f);
  EXPECT_NEAR(points[10], 64, 1e-4f); // distance 1 for full black
}

TEST_F(Geometry, CloudSetsCopyTheFirstAcceptedSamples) {
  // Light rows from the top: the first 200 accepted samples are the top rows' samples.
  std::vector<unsigned char> a(128 * 128, 255), b(64 * 64, 255);
  for (int j = 0; j < 64; j++)
    b[40 * 64 + j] = 0; // one black stroke: 64 points
  int before = loading_calls;
  std::vector<float> points(4 * 65536), values(65536);
  make_clouds(a.data(), b.data(), points.data(), values.data());
  EXPECT_EQ(loading_calls, before + 6);
  EXPECT_EQ(cloud_a->count, 4096);
  EXPECT_EQ(cloud_a_copy->count, 4096);
  EXPECT_EQ(cloud_a200->count, 200);
  EXPECT_EQ(cloud_a300->count, 300);
  EXPECT_EQ(cloud_b->count, 64);
  EXPECT_EQ(cloud_b_copy->count, 64);
  for (PointSet *s : {cloud_a, cloud_a_copy, cloud_a200, cloud_a300}) {
    EXPECT_EQ(s->value_flags, PS_ROTATION);
    ASSERT_NE(s->values, nullptr);
    for (int i = 0; i < s->count; i++) {
      ASSERT_EQ(s->positions[i * 4 + 3], 1.0f);
      ASSERT_EQ(s->positions[i * 4 + 1], cloud_a->positions[i * 4 + 1]);
      ASSERT_EQ(s->values[i], cloud_a->values[i]);
    }
  }
  EXPECT_NE(cloud_a->positions, cloud_a_copy->positions); // copies, not shared
  EXPECT_GT(cloud_a200->positions[199 * 4 + 1], 0);       // still above the middle
  EXPECT_EQ(cloud_b->values, nullptr);
  EXPECT_EQ(cloud_b->value_flags, 0);

  // A picture with fewer light samples than 200 gives short sets, not reads past the cloud.
  std::fill(a.begin(), a.end(), 0);
  for (int j = 0; j < 128; j += 2)
    a[j] = 255;
  make_clouds(a.data(), b.data(), points.data(), values.data());
  EXPECT_EQ(cloud_a->count, 64);
  EXPECT_EQ(cloud_a200->count, 64);
  EXPECT_EQ(cloud_a300->count, 64);
}

TEST_F(Geometry, PointSetCopiesItsInput) {
  float points[8] = {1, 2, 3, 9, 4, 5, 6, 9}, values[2] = {0.25f, 0.5f};
  PointSet *s = make_point_set(points, values, 2, PS_BRIGHTNESS);
  points[0] = values[0] = -1;
  EXPECT_EQ(s->positions[0], 1);
  EXPECT_EQ(s->positions[3], 1.0f);
  EXPECT_EQ(s->positions[6], 6);
  EXPECT_EQ(s->values[0], 0.25f);
  EXPECT_EQ(s->value_flags, PS_BRIGHTNESS);
}

struct FlagCase {
  RenderFlags mesh, caller;
  bool cull;
  GLenum cull_face;
  bool depth_test;
  GLenum depth_func;
  bool depth_write;
  bool blend;
  GLenum src, dst;
};

TEST_F(Geometry, MeshAndCallerFlagGroups) {
  const FlagCase cases[] = {
      {0, 0, true, GL_BACK, true, GL_LESS, true, false, 0, 0},
      {RF_CULL_FRONT, 0, true, GL_FRONT, true, GL_LESS, true, false, 0, 0},
      {RF_CULL_FRONT, RF_NO_CULL, false, GL_FRONT, true, GL_LESS, true, false, 0, 0},
      {RF_NO_CULL, RF_CULL_FRONT, true, GL_FRONT, true, GL_LESS, true, false, 0, 0},
      {0, RF_ADDITIVE, true, GL_BACK, true, GL_LEQUAL, true, true, GL_ONE, GL_ONE},
      {0, RF_ADDITIVE | RF_NO_DEPTH_WRITE, true, GL_BACK, true, GL_LEQUAL, false, true, GL_ONE,
       GL_ONE},
      {RF_ALPHA_BLEND, RF_ADDITIVE, true, GL_BACK, true, GL_LEQUAL, true, true, GL_ONE, GL_ONE},
      {RF_ADDITIVE, 0, true, GL_BACK, true, GL_LEQUAL, true, true, GL_ONE, GL_ONE},
      {RF_ADDITIVE, RF_MULTIPLY, true, GL_BACK, true, GL_LEQUAL, true, true, GL_ZERO, GL_SRC_COLOR},
      {RF_ADDITIVE | RF_ALPHA_BLEND, 0, true, GL_BACK, true, GL_LEQUAL, true, true, GL_ONE, GL_ONE},
      {RF_NO_DEPTH, 0, true, GL_BACK, false, GL_LESS, false, false, 0, 0},
      {RF_NO_DEPTH | RF_NO_DEPTH_WRITE, 0, true, GL_BACK, false, GL_LESS, false, false, 0, 0},
      {RF_NO_DEPTH_WRITE, 0, true, GL_BACK, true, GL_LESS, false, false, 0, 0},
      // The caller's RF_NO_DEPTH keeps the depth function the mesh's blending chose.
      {RF_SCREEN, RF_NO_DEPTH, true, GL_BACK, false, GL_LEQUAL, false, true, GL_ONE,
       GL_ONE_MINUS_SRC_COLOR},
      // The caller's RF_NO_DEPTH_WRITE sets GL_LESS again after the mesh's blending.
      {RF_DARKEN | RF_NO_DEPTH_WRITE, RF_NO_DEPTH_WRITE, true, GL_BACK, true, GL_LESS, false, true,
       GL_ZERO, GL_ONE_MINUS_SRC_COLOR},
  };
  for (const FlagCase &c : cases) {
    // Start from the opposite of every default so that nothing passes by accident.
    glDisable(GL_CULL_FACE);
    glCullFace(GL_FRONT_AND_BACK);
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_GREATER);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_DST_COLOR, GL_DST_ALPHA);
    apply_mesh_flags(c.mesh, c.caller);
    GLint cull_face, depth_func, src, dst;
    GLboolean depth_write;
    glGetIntegerv(GL_CULL_FACE_MODE, &cull_face);
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
    glGetIntegerv(GL_BLEND_SRC, &src);
    glGetIntegerv(GL_BLEND_DST, &dst);
    std::string what = "mesh " + std::to_string(c.mesh) + " caller " + std::to_string(c.caller);
    EXPECT_EQ((bool)glIsEnabled(GL_CULL_FACE), c.cull) << what;
    if (c.cull) {
      EXPECT_EQ((GLenum)cull_face, c.cull_face) << what;
    }
    EXPECT_EQ((bool)glIsEnabled(GL_DEPTH_TEST), c.depth_test) << what;
    EXPECT_EQ((GLenum)depth_func, c.depth_func) << what;
    EXPECT_EQ((bool)depth_write, c.depth_write) << what;
    EXPECT_EQ((bool)glIsEnabled(GL_BLEND), c.blend) << what;
    if (c.blend) {
      EXPECT_EQ((GLenum)src, c.src) << what;
      EXPECT_EQ((GLenum)dst, c.dst) << what;
    }
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST)) << what;
  }
  apply_mesh_flags(0, RF_STENCIL_DEC);
  GLint func, ref, mask, fail, zfail, zpass;
  glGetIntegerv(GL_STENCIL_FUNC, &func);
  glGetIntegerv(GL_STENCIL_REF, &ref);
  glGetIntegerv(GL_STENCIL_VALUE_MASK, &mask);
  glGetIntegerv(GL_STENCIL_FAIL, &fail);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_FAIL, &zfail);
  glGetIntegerv(GL_STENCIL_PASS_DEPTH_PASS, &zpass);
  EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_EQ((GLenum)func, (GLenum)GL_ALWAYS);
  EXPECT_EQ(ref, 1);
  EXPECT_EQ(mask & 0xFF, 0xFF);
  EXPECT_EQ((GLenum)fail, (GLenum)GL_KEEP);
  EXPECT_EQ((GLenum)zfail, (GLenum)GL_KEEP);
  EXPECT_EQ((GLenum)zpass, (GLenum)GL_DECR);
}

TEST_F(Geometry, DrawMeshRestoresStateAndCounts) {
  Mesh *cube = build_cube(0.5f, RF_CULL_FRONT | RF_NO_DEPTH_WRITE | RF_MULTIPLY);
  glDepthFunc(GL_GREATER);
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(0.1f, 0.2f, 0.3f);
  float before[16], after[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, before);
  int vertices = vertex_count, polygons = polygon_count;
  draw_mesh(cube, RF_STENCIL_DEC);
  draw_mesh(cube, 0);
  EXPECT_EQ(vertex_count, vertices + 48);
  EXPECT_EQ(polygon_count, polygons + 24);
  GLint cull_face, depth_func, src, dst, mode;
  GLboolean depth_write;
  glGetIntegerv(GL_CULL_FACE_MODE, &cull_face);
  glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  glGetFloatv(GL_MODELVIEW_MATRIX, after);
  EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ((GLenum)cull_face, (GLenum)GL_BACK);
  EXPECT_EQ((GLenum)depth_func, (GLenum)GL_GREATER);
  EXPECT_TRUE(depth_write);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
  EXPECT_EQ((GLenum)mode, (GLenum)GL_MODELVIEW);
  for (int i = 0; i < 16; i++)
    EXPECT_EQ(after[i], before[i]);
  // The blend function is colour-buffer state, which the bracket does not keep: it shows what
  // the mesh was drawn with.
  glGetIntegerv(GL_BLEND_SRC, &src);
  glGetIntegerv(GL_BLEND_DST, &dst);
  EXPECT_EQ((GLenum)src, (GLenum)GL_ZERO);
  EXPECT_EQ((GLenum)dst, (GLenum)GL_SRC_COLOR);
}

TEST_F(Geometry, DrawMeshCullsAndMarksStencilAsFlagged) {
  GLint stencil_bits = 0;
  glGetIntegerv(GL_STENCIL_BITS, &stencil_bits);
  ASSERT_GE(stencil_bits, 1);
  // A square facing the eye in the middle of the window.
  const float quad[16] = {-0.5f, -0.5f, 0, 0, 0.5f,  -0.5f, 0, 0,
                          0.5f,  0.5f,  0, 0, -0.5f, 0.5f,  0, 0};
  const int faces[6] = {0, 1, 2, 0, 2, 3};
  Mesh *inside_only = build_mesh(faces, quad, nullptr, nullptr, 4, 2, RF_CULL_FRONT, "quad");
  struct Case {
    RenderFlags caller;
    bool drawn;
  } cases[] = {{0, false}, {RF_NO_CULL, true}, {RF_STENCIL_DEC | RF_NO_CULL, true}};
  for (const Case &c : cases) {
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 0);
    glClearStencil(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    draw_mesh(inside_only, c.caller);
    unsigned char rgb[3];
    read_pixel(320, 240, rgb);
    EXPECT_EQ(rgb[0], c.drawn ? 255 : 0) << c.caller;
    unsigned char centre = 9, corner = 9;
    glReadPixels(320, 240, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &centre);
    glReadPixels(5, 5, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &corner);
    EXPECT_EQ(centre, (c.caller & RF_STENCIL_DEC) ? 0 : 1) << c.caller;
    EXPECT_EQ(corner, 1);
  }
}

float same(float, float x, float, float, float, float) {
  return x;
}
float same_y(float, float, float y, float, float, float) {
  return y;
}
float same_z(float, float, float, float z, float, float) {
  return z;
}
float lifted_y(float t, float, float y, float, float p1, float p2) {
  return y + t * p1 + p2;
}

TEST_F(Geometry, DeformedDrawingWithIdentityMatchesTheList) {
  light_by_normal();
  shrink_view();
  Mesh *m = build_mesh(kRoofFaces, kRoof, nullptr, nullptr, 5, 2, RF_NO_CULL, "roof");
  auto listed = feedback([&] { draw_mesh(m, 0); });
  int vertices = vertex_count;
  auto deformed = feedback([&] { draw_mesh_deformed(m, 0, same, same_y, same_z, 1, 0.1f, 0); });
  EXPECT_EQ(vertex_count, vertices + 5);
  ASSERT_EQ(listed.size(), 2u);
  ASSERT_EQ(deformed.size(), 2u);
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(deformed[f][k].x, listed[f][k].x, 1e-3f);
      EXPECT_NEAR(deformed[f][k].y, listed[f][k].y, 1e-3f);
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(deformed[f][k].colour[c], listed[f][k].colour[c], 2e-3f);
    }
  // Each function gets t, p1 and p2: y moves by 0.5 * 1 + 0.1 units (0.12 after the scale).
  auto lifted = feedback([&] { draw_mesh_deformed(m, 0.5f, same, lifted_y, same_z, 1, 0.1f, 0); });
  ASSERT_EQ(lifted.size(), 2u);
  float units_per_pixel = 2.0f / 480;
  EXPECT_NEAR(lifted[0][0].y - listed[0][0].y, 0.6f * 0.2f / units_per_pixel, 0.05f);
  EXPECT_NEAR(lifted[0][0].x, listed[0][0].x, 1e-3f);
}

// Each function reads another coordinate: x from y, y from z, z from x, a turn of the axes.
TEST_F(Geometry, DeformedCoordinatesComeFromTheirOwnFunctions) {
  light_by_normal();
  shrink_view();
  Mesh *m = build_mesh(kRoofFaces, kRoof, nullptr, nullptr, 5, 2, RF_NO_CULL, "roof");
  auto turned = feedback([&] { draw_mesh_deformed(m, 0, same_y, same_z, same, 1, 0.1f, 0); });
  // The same turn as a matrix over the undeformed list: (x, y, z) -> (y, z, x).
  const float turn[16] = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  glPushMatrix();
  glMultMatrixf(turn);
  auto listed = feedback([&] { draw_mesh(m, 0); });
  glPopMatrix();
  ASSERT_EQ(turned.size(), 2u);
  ASSERT_EQ(listed.size(), 2u);
  for (int f = 0; f < 2; f++)
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(turned[f][k].x, listed[f][k].x, 1e-3f) << "face " << f << " corner " << k;
      EXPECT_NEAR(turned[f][k].y, listed[f][k].y, 1e-3f) << "face " << f << " corner " << k;
      EXPECT_NEAR(turned[f][k].z, listed[f][k].z, 1e-4f) << "face " << f << " corner " << k;
      // Normals follow the moved surface: lit as the turned list is.
      for (int c = 0; c < 3; c++)
        EXPECT_NEAR(turned[f][k].colour[c], listed[f][k].colour[c], 2e-3f)
            << "face " << f << " corner " << k << " colour " << c;
    }
}

TEST_F(Geometry, ProjectionOfTheTargetIsTheCentre) {
  Camera camera = {10, 5, 20, 60};
  Vec3 target = {1, 2, 3};
  look_at(camera, target, 0);
  Vec4 p = project_to_screen(target);
  EXPECT_NEAR(p.x, 0, 1e-5f);
  EXPECT_NEAR(p.y, 0, 1e-5f);
  EXPECT_NEAR(p.z, std::sqrt(81.0f + 9 + 289), 1e-3f); // the distance along the view axis
  Vec4 behind = project_to_screen({19, 8, 37});        // mirrored through the eye
  EXPECT_LT(behind.z, 0);
  projection_offset[0] = 0.4f;
  look_at(camera, target, 0);
  EXPECT_NEAR(project_to_screen(target).x, 0.4f, 1e-5f);
  projection_offset[0] = 0;
}

// The models the show must build, in load order, with their flags and optional arrays (written
// out here, not taken from the show's own table).
struct ExpectedModel {
  const char *name;
  Mesh **mesh;
  RenderFlags flags;
  bool tex_coords, neighbours;
};
const ExpectedModel kModels[10] = {
    {"fisu", &mesh_fisu, 0, false, true},
    {"tuet", &mesh_tuet, 0, false, true},
    {"paamies1", &mesh_paamies1, 0, false, true},
    {"paamies2", &mesh_paamies2, 0, false, true},
    {"jeesus", &mesh_jeesus, 0, false, true},
    {"risti", &mesh_risti, RF_FLAT, false, true},
    {"nero", &mesh_nero, 0, false, true},
    {"kivet", &mesh_kivet, 0, false, true},
    {"paa", &mesh_paa, RF_SEAM_FIX, true, false},
    {"halli", &mesh_halli, RF_FLAT | RF_CULL_FRONT, false, false},
};

TEST_F(Geometry, LoadAssetsBuildsEverything) {
#ifndef VELK_EMBEDDED_MODELS
  GTEST_SKIP() << "built without the generated models and pictures";
#else
  choose_data_dir(make_fixture_data_dir(0.5), "geometry_test");
  int before = loading_calls;
  load_assets();
  // 28 pictures, the noise texture, four flare textures and six cloud point sets; meshes draw
  // no frame.
  EXPECT_EQ(loading_calls - before, 28 + 1 + 4 + 6);

  // Each texture holds its own file (the fixture gives each picture a size of its own) with its
  // scale, flags and alpha picture.
  for (int i = 0; i < 28; i++) {
    const FixturePicture &p = fixture_pictures[i];
    SCOPED_TRACE(p.file);
    const Texture *t = *p.texture;
    ASSERT_NE(t, nullptr);
    int w, h;
    fixture_size(i, &w, &h);
    ASSERT_EQ(t->width, w);
    ASSERT_EQ(t->height, h);
    for (int c = 0; c < 3; c++)
      EXPECT_FLOAT_EQ(t->scale[c], p.scale[c]) << "scale " << c; // a power of two: ratio 1
    EXPECT_EQ(t->flags, p.flags);
    std::vector<unsigned char> texels((size_t)w * h * 4);
    glBindTexture(GL_TEXTURE_2D, t->name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_NEAR(texels[0], 200, 3);
    EXPECT_NEAR(texels[3], p.alpha_file ? FIXTURE_ALPHA : 255, 3) << "alpha";
  }

  // Each model is built from the compiled-in arrays of its own name, in place.
  for (const ExpectedModel &e : kModels) {
    SCOPED_TRACE(e.name);
    const Mesh *m = *e.mesh;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->flags, e.flags);
    const EmbeddedModel *source = nullptr;
    for (const EmbeddedModel &model : embedded_models)
      if (std::string(model.name) == e.name)
        source = &model;
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(m->vertices, source->vertices);
    EXPECT_EQ(m->num_faces, source->triangle_count);
    EXPECT_EQ(m->texcoords != nullptr, e.tex_coords);
    int linked = 0;
    for (int f = 0; f < m->num_faces; f++)
      for (int k = 0; k < 3; k++)
        linked += m->faces[f].neighbour[k] != nullptr;
    EXPECT_EQ(linked > 0, e.neighbours);
  }

  EXPECT_EQ(mesh_cube->flags, RF_FLAT);
  EXPECT_EQ(mesh_plane->num_vertices, 33 * 33);
  EXPECT_EQ(mesh_dome->flags, RF_CULL_FRONT);
  for (Mesh *d : dune)
    EXPECT_NE(d, nullptr);
  for (Mesh *d : dune_extra)
    EXPECT_NE(d, nullptr);
  EXPECT_GE(cloud_a->count, 300);
  EXPECT_EQ(cloud_a200->count, 200);
  EXPECT_EQ(cloud_a300->count, 300);
  EXPECT_GT(cloud_b->count, 0);
  EXPECT_EQ(cloud_b_copy->count, cloud_b->count);
  EXPECT_NE(tex_noise, nullptr);
  for (Texture *t : flare_tex)
    EXPECT_NE(t, nullptr);
#endif
}

TEST(ViewCull, SpheresWhollyOutsideTheSixBounds) {
  // The identity: the view is the cube -1..1. A 90-degree perspective with near 1, far 100.
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float n = 1, f = 100;
  const float perspective[16] = {
      1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -(f + n) / (f - n), -1, 0, 0, -2 * f * n / (f - n), 0};
  const struct {
    const float *clip;
    Vec3 centre;
    float radius;
    bool outside;
  } cases[] = {
      {identity, {0, 0, 0}, 0.1f, false},       {identity, {2, 0, 0}, 0.5f, true}, // beyond x = 1
      {identity, {2, 0, 0}, 1.01f, false},      // reaching over it
      {identity, {0, -3, 0}, 1.5f, true},       // below
      {identity, {0, 0, 3}, 1.5f, true},        // past the far bound
      {perspective, {0, 0, 5}, 1, true},        // behind the eye
      {perspective, {0, 0, -50}, 1, false},     // straight ahead
      {perspective, {0, 0, -0.5f}, 0.4f, true}, // nearer than the near plane
      {perspective, {60, 0, -50}, 5, true},     // 7.07 right of the 45-degree side
      {perspective, {60, 0, -50}, 8, false},    // reaching into the view
      {perspective, {0, 0, -150}, 10, true},    // beyond the far plane
  };
  for (auto &c : cases)
    EXPECT_EQ(sphere_outside_view(c.clip, c.centre, c.radius), c.outside)
        << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;
}

TEST_F(Geometry, SplitMeshesDrawWhatTheWholeListDrawsInView) {
  Mesh *plane = build_plane(16, 16, Vec4{10, 1, 10, 0}, 0);
  Mesh *dome = build_dome(16, 16, RF_CULL_FRONT | RF_FLAT);
  split_mesh(plane, 4);
  split_mesh(dome, 3);
  ASSERT_GT(plane->num_parts, 8);
  ASSERT_GT(dome->num_parts, 4);
  // The polygons sorted, so that the order of the parts does not count.
  auto sorted = [](std::vector<std::vector<Emitted>> polygons) {
    std::vector<std::vector<float>> flat;
    for (auto &p : polygons) {
      std::vector<float> v;
      for (Emitted &e : p)
        v.insert(v.end(), {e.x, e.y, e.z, e.tex[0], e.tex[1]});
      flat.push_back(v);
    }
    std::sort(flat.begin(), flat.end());
    return flat;
  };
  // Eye and target, all inside the dome (radius 50): from the middle looking out along x,
  // from high up looking down and out, from near a corner looking outwards.
  const float views[][6] = {{0, 5, 0, 40, 0, 0}, {0, 20, 0, 30, 0, 0}, {30, 3, 30, 60, 0, 60}};
  glDisable(GL_CULL_FACE);
  for (auto &v : views)
    for (Mesh *m : {plane, dome}) {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      gluPerspective(90, 1, 1, 1000);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      gluLookAt(v[0], v[1], v[2], v[3], v[4], v[5], 0, 1, 0);
      if (m == dome)
        glScalef(50, 50, 50);
      // Culling off for both, so every triangle in view is emitted.
      auto whole = feedback([&] { glCallList(m->list); });
      auto parts = feedback([&] { draw_mesh(m, RF_NO_CULL); });
      EXPECT_FALSE(whole.empty());
      EXPECT_EQ(sorted(whole), sorted(parts)) << "view from " << v[0] << "," << v[1] << "," << v[2];
      // And the view left some parts out, or the test shows nothing.
      float projection[16], modelview[16], clip[16];
      glGetFloatv(GL_PROJECTION_MATRIX, projection);
      glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
      for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
          clip[c * 4 + r] = 0;
          for (int k = 0; k < 4; k++)
            clip[c * 4 + r] += projection[k * 4 + r] * modelview[c * 4 + k];
        }
      int left_out = 0;
      for (int i = 0; i < m->num_parts; i++)
        left_out += sphere_outside_view(clip, m->parts[i].centre, m->parts[i].radius);
      EXPECT_GT(left_out, 0) << "view from " << v[0] << "," << v[1] << "," << v[2];
    }
}

} // namespace
