// Checks the compiled-in models against the scenes' cameras: no eye inside or grazing a model,
// the fish insert's credits on surfaces far enough away, and the fish's shadow walls long enough.
#include "geometry/embedded_models.h"
#include "scenes/camera_setup.h"
#include "scenes/parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

const float pi = std::numbers::pi_v<float>;

Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec3 operator*(Vec3 a, float s) {
  return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(Vec3 a) {
  return std::sqrt(dot(a, a));
}
Vec3 normalized(Vec3 a) {
  return a * (1 / length(a));
}

const EmbeddedModel &model(const char *name) {
  for (const EmbeddedModel &m : embedded_models)
    if (std::strcmp(m.name, name) == 0)
      return m;
  ADD_FAILURE() << "no model " << name;
  return embedded_models[0];
}

Vec3 vertex(const EmbeddedModel &m, int v) {
  return {m.vertices[v * 4], m.vertices[v * 4 + 1], m.vertices[v * 4 + 2]};
}

void corners(const EmbeddedModel &m, int f, Vec3 &a, Vec3 &b, Vec3 &c) {
  a = vertex(m, m.faces[f * 3]);
  b = vertex(m, m.faces[f * 3 + 1]);
  c = vertex(m, m.faces[f * 3 + 2]);
}

// Distance from p to the triangle abc (the closest-point regions of the triangle).
float triangle_distance(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  Vec3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0 && d2 <= 0)
    return length(ap);
  Vec3 bp = p - b;
  float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0 && d4 <= d3)
    return length(bp);
  float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0)
    return length(p - (a + ab * (d1 / (d1 - d3))));
  Vec3 cp = p - c;
  float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0 && d5 <= d6)
    return length(cp);
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0)
    return length(p - (a + ac * (d2 / (d2 - d6))));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
  float denom = 1 / (va + vb + vc);
  return length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

// How a point lies against a model: the nearest surface, and whether it is enclosed (the
// winding number, which also holds for the models with a few open edges).
struct Proximity {
  float distance;
  bool inside;
};

Proximity proximity(const EmbeddedModel &m, Vec3 p) {
  float nearest = 1e30f;
  double solid_angle = 0;
  for (int f = 0; f < m.triangle_count; ++f) {
    Vec3 a, b, c;
    corners(m, f, a, b, c);
    nearest = std::min(nearest, triangle_distance(p, a, b, c));
    Vec3 ra = a - p, rb = b - p, rc = c - p;
    double la = length(ra), lb = length(rb), lc = length(rc);
    double num = dot(ra, cross(rb, rc));
    double den = la * lb * lc + dot(ra, rb) * lc + dot(rb, rc) * la + dot(rc, ra) * lb;
    solid_angle += 2 * std::atan2(num, den);
  }
  return {nearest, solid_angle / (4 * std::numbers::pi) > 0.5};
}

// A model as a scene places it: world = offset + scale * (turned about y, then about x).
struct Placement {
  const char *model;
  float scale = 1;
  float turn_y = 0, turn_x = 0; // degrees
  Vec3 offset = {0, 0, 0};
  bool seen_from_inside = false;
};

Vec3 rotate_x(Vec3 p, float degrees) {
  float c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
  return {p.x, c * p.y - s * p.z, s * p.y + c * p.z};
}
Vec3 rotate_y(Vec3 p, float degrees) {
  float c = std::cos(degrees * pi / 180), s = std::sin(degrees * pi / 180);
  return {c * p.x + s * p.z, p.y, -s * p.x + c * p.z};
}

// The world point in the model's own coordinates.
Vec3 to_model(const Placement &place, Vec3 world) {
  Vec3 p = (world - place.offset) * (1 / place.scale);
  return rotate_y(rotate_x(p, -place.turn_x), -place.turn_y);
}

struct Eye {
  float time; // local time of the scene
  Vec3 at;
};

// One scene: its models, where its cameras go, and how close they may come.
struct SceneCase {
  const char *scene;
  std::vector<Placement> (*models)(float L);
  std::vector<Eye> eyes;
  float margin;
};

// Every 1/60 s of the scene's local time (a pattern is 7.5 s).
std::vector<Eye> sample(float from, float to, const std::function<Vec3(float)> &eye) {
  std::vector<Eye> eyes;
  for (int i = 0;; ++i) {
    float L = from + static_cast<float>(i) / 450;
    if (L >= to)
      break;
    eyes.push_back({L, eye(L)});
  }
  return eyes;
}

Vec3 position(Camera c) {
  return {c.x, c.y, c.z};
}

// A table row picked by the scene's own rule, as the scene picks it.
std::function<Vec3(float)> table_eye(const CameraShot *rows, int count, float rows_per_pattern,
                                     bool uses_fraction) {
  return [=](float L) {
    const CameraShot &shot = rows[static_cast<int>(rows_per_pattern * L) % count];
    return position(shot_camera(shot, L, uses_fraction ? std::fmod(L, 1.0f) : 0));
  };
}

std::vector<Placement> at_rest(const char *a, const char *b) {
  return {Placement{a}, Placement{b}};
}

std::vector<SceneCase> scene_cases() {
  std::vector<SceneCase> cases;
  // The fish moves, not the camera: the insert's three lit half patterns.
  std::vector<Eye> insert;
  for (float start : {0.0f, 1.0f, 2.0f})
    for (const Eye &e : sample(start, start + 0.5f, [](float) { return Vec3{}; }))
      insert.push_back({e.time, position(fish_insert_camera)});
  cases.push_back({"fish insert",
                   [](float X) {
                     FishPlacement fish = fish_insert_placement(X);
                     Placement p{"fisu"};
                     p.turn_x = fish.tilt;
                     p.offset = fish.offset;
                     return std::vector<Placement>{p};
                   },
                   insert, 40});
  cases.push_back({"stones", [](float) { return at_rest("kivet", "nero"); },
                   sample(0, 4, table_eye(stones_shots, 4, 1, true)), 35});
  cases.push_back({"cross", [](float) { return at_rest("risti", "jeesus"); },
                   sample(0, 4, table_eye(cross_shots, 4, 1, true)), 50});
  cases.push_back({"pillars", [](float) { return at_rest("tuet", "fisu"); },
                   sample(0, 4, table_eye(pillars_shots, 4, 1, true)), 40});
  // The drift ends close to the head, well clear of it (about 19 units at the nearest).
  cases.push_back({"silhouette", [](float) { return std::vector<Placement>{Placement{"paa"}}; },
                   sample(0, 4, [](float L) { return position(silhouette_camera(L)); }), 2});
  cases.push_back({"hall",
                   [](float) {
                     Placement hall{"halli", 2, 90};
                     hall.seen_from_inside = true;
                     Placement mask{"paamies1", 0.05f}, bust{"paamies2", 0.05f};
                     mask.offset = bust.offset = {0, 20, 0};
                     return std::vector<Placement>{hall, mask, bust};
                   },
                   sample(0, 2, table_eye(hall_shots, 3, 2, false)), 6});
  return cases;
}

struct Closest {
  float distance = 1e30f;
  float time = 0;
  Vec3 eye{};
  bool wrong_side = false;
};

TEST(Clearance, NoEyeInsideOrGrazingAModel) {
  for (const SceneCase &scene : scene_cases()) {
    std::vector<Closest> closest;
    std::vector<std::string> names;
    for (const Eye &eye : scene.eyes) {
      std::vector<Placement> placed = scene.models(eye.time);
      closest.resize(placed.size());
      names.resize(placed.size());
      for (size_t i = 0; i < placed.size(); ++i) {
        const Placement &place = placed[i];
        names[i] = place.model;
        Proximity near = proximity(model(place.model), to_model(place, eye.at));
        float distance = near.distance * place.scale;
        bool wrong_side = near.inside != place.seen_from_inside;
        Closest &c = closest[i];
        if (wrong_side && !c.wrong_side)
          c = {distance, eye.time, eye.at, true};
        else if (!c.wrong_side && distance < c.distance)
          c = {distance, eye.time, eye.at, false};
      }
    }
    for (size_t i = 0; i < closest.size(); ++i) {
      const Closest &c = closest[i];
      SCOPED_TRACE(std::string(scene.scene) + ", " + names[i]);
      std::printf("%-12s %-9s nearest %6.1f at local time %.3f (margin %.0f)\n", scene.scene,
                  names[i].c_str(), c.distance, c.time, scene.margin);
      EXPECT_FALSE(c.wrong_side) << "the eye (" << c.eye.x << ", " << c.eye.y << ", " << c.eye.z
                                 << ") at local time " << c.time << " is inside the model";
      EXPECT_GE(c.distance, scene.margin)
          << "the eye (" << c.eye.x << ", " << c.eye.y << ", " << c.eye.z << ") at local time "
          << c.time << " comes within " << c.distance << " units";
    }
  }
}

// The nearest hit of the ray from o along unit d on the model, or a negative number.
float ray_hit(const EmbeddedModel &m, Vec3 o, Vec3 d) {
  float best = -1;
  for (int f = 0; f < m.triangle_count; ++f) {
    Vec3 a, b, c;
    corners(m, f, a, b, c);
    Vec3 e1 = b - a, e2 = c - a, h = cross(d, e2);
    float det = dot(e1, h);
    if (std::fabs(det) < 1e-9f)
      continue;
    float inv = 1 / det;
    Vec3 s = o - a;
    float u = dot(s, h) * inv;
    if (u < 0 || u > 1)
      continue;
    Vec3 q = cross(s, e1);
    float v = dot(d, q) * inv;
    if (v < 0 || u + v > 1)
      continue;
    float t = dot(e2, q) * inv;
    if (t > 1e-4f && (best < 0 || t < best))
      best = t;
  }
  return best;
}

TEST(Clearance, FishInsertCarriesTheCreditsFarFromTheLens) {
  // The credit card is projected in eye space, 40 units to a card, its row 20 units either side
  // of the view's centre line; its words sit in the middle half of the card's width,
  // a fifth of its height either side of its centre line.
  const EmbeddedModel &fish = model("fisu");
  const Vec3 eye = position(fish_insert_camera);
  const Vec3 forward = normalized(fish_insert_target - eye);
  const Vec3 right = normalized(cross(forward, Vec3{0, 1, 0}));
  const Vec3 up = cross(right, forward);
  for (float start : {0.0f, 1.0f, 2.0f})
    for (float into : {0.1f, 0.25f, 0.4f}) {
      const float X = start + into;
      SCOPED_TRACE("insert time " + std::to_string(X));
      FishPlacement placed = fish_insert_placement(X);
      Placement place{"fisu"};
      place.turn_x = placed.tilt;
      place.offset = placed.offset;
      Vec3 o = to_model(place, eye);
      int near_hits = 0, words_covered = 0, words_rays = 0;
      float nearest = 1e30f;
      // Rays over the view, in steps of a degree.
      for (int i = -40; i <= 40; ++i)
        for (int j = -25; j <= 25; ++j) {
          Vec3 dir =
              normalized(forward + right * std::tan(i * pi / 180) + up * std::tan(j * pi / 180));
          float t = ray_hit(fish, o, to_model(place, eye + dir) - o);
          Vec3 hit_world = dir * t; // relative to the eye
          float across = dot(hit_world, right), height = dot(hit_world, up);
          float depth = dot(hit_world, forward);
          // Where the words would lie at the depth the fish stands at.
          bool on_words = std::fabs(std::tan(i * pi / 180) * 100) < 12 &&
                          std::fabs(std::tan(j * pi / 180) * 100) < 8;
          words_rays += on_words;
          if (t < 0)
            continue;
          words_covered += on_words;
          if (std::fabs(height) <= 20 && std::fabs(across) <= 30) {
            nearest = std::min(nearest, depth);
            near_hits += depth < 80;
          }
        }
      EXPECT_EQ(near_hits, 0) << "the card's row lies on surfaces as near as " << nearest;
      EXPECT_GE(words_covered, words_rays * 9 / 10) << "the fish leaves the words' place open";
    }
}

TEST(Clearance, RaySourceCirclesClearOfTheFigure) {
  // The cross scene's rays stream from the figure's outline as seen from a point circling
  // behind the head. From inside the figure there would be no outline to stream from; a
  // surface close to the point turns between lit and unlit from one frame to the next, and the
  // rays hanging from it flicker. Every frame of the scene, at 60 frames per second.
  const EmbeddedModel &figure = model("jeesus");
  float nearest = 1e30f, farthest = 0, nearest_time = 0;
  for (int i = 0; i < 4 * 450; ++i) {
    float L = i / 450.0f;
    Proximity near = proximity(figure, cross_ray_source(L));
    EXPECT_FALSE(near.inside) << "local time " << L;
    if (near.distance < nearest) {
      nearest = near.distance;
      nearest_time = L;
    }
    farthest = std::max(farthest, near.distance);
  }
  std::printf("cross ray source: nearest %.1f at local time %.3f, farthest %.1f\n", nearest,
              nearest_time, farthest);
  EXPECT_GT(nearest, 5.0f) << "at local time " << nearest_time;
  EXPECT_LT(farthest, 14.0f) << "the rays no longer start at the head";
}

TEST(Clearance, FishShadowWallsReachBelowThePlain) {
  // The pillars' light and extrusion: the walls hang from the fish's outline as the light sees
  // it, and must end below the plain (y = 0), or the volume stays open in the air.
  const Vec3 light = {5000, 10000, -5000};
  const float extrusion = 300;
  const EmbeddedModel &fish = model("fisu");
  ASSERT_NE(fish.neighbours, nullptr);
  std::vector<char> lit(fish.triangle_count);
  for (int f = 0; f < fish.triangle_count; ++f) {
    Vec3 a, b, c;
    corners(fish, f, a, b, c);
    lit[f] = dot(cross(b - a, c - a), light - a) > 0;
  }
  float highest_end = -1e30f;
  Vec3 worst{};
  for (int f = 0; f < fish.triangle_count; ++f)
    for (int k = 0; k < 3; ++k) {
      int n = fish.neighbours[f * 3 + k];
      if (!lit[f] || n < 0 || lit[n])
        continue;
      for (int v : {fish.faces[f * 3 + k], fish.faces[f * 3 + (k + 1) % 3]}) {
        Vec3 p = vertex(fish, v);
        float end = (p + normalized(p - light) * extrusion).y;
        if (end > highest_end) {
          highest_end = end;
          worst = p;
        }
      }
    }
  EXPECT_LT(highest_end, 0.0f) << "a wall hangs from (" << worst.x << ", " << worst.y << ", "
                               << worst.z << ")";
}

} // namespace
