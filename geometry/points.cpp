// Point sets and the clouds derived from the compiled-in grey pictures.
#include "geometry/points.h"
#include "base/base.h"
#include "geometry/mesh.h"
#include "render/random.h"

#include <algorithm>

PointSet *cloud_a, *cloud_a_copy, *cloud_a200, *cloud_a300;
PointSet *cloud_b, *cloud_b_copy;

PointSet *make_point_set(const float *points, const float *values, int count, int value_flags) {
  PointSet *set = new PointSet{};
  set->positions = new float[(size_t)count * 4];
  set->values = value_flags ? new float[count] : nullptr;
  for (int i = 0; i < count; i++) {
    for (int c = 0; c < 3; c++)
      set->positions[i * 4 + c] = points[i * 4 + c];
    set->positions[i * 4 + 3] = 1.0f;
    if (value_flags)
      set->values[i] = values[i];
  }
  set->count = count;
  set->value_flags = value_flags;
  loading_step();
  return set;
}

// A sample's point: along the direction of (x, y, depth) at distance k, stretched by
// 1.6 : 4/3 : 1 times 64 to fill the wide screen. Its value is the sprite's random turn.
static void add_sample(float x, float y, float depth, float k, float *point, float *value) {
  Vec3 dir = {x, y, depth};
  vec3_normalize(&dir);
  point[0] = dir.x * k * 102.4f;
  point[1] = dir.y * k * 85.333333f;
  point[2] = dir.z * k * 64.0f;
  point[3] = 1.0f;
  *value = demo_rand() / 32768.0f;
}

int cloud_from_picture_a(const unsigned char *picture, float *points, float *values) {
  int n = 0;
  for (int i = 0; i < 128; i += 2)
    for (int j = 0; j < 128; j += 2) {
      float brightness = picture[i * 128 + j] / 256.0f;
      if (!(brightness > 0.15f))
        continue;
      // Bright samples stay near the eye, dark ones fall away behind them.
      float b = (float)((brightness - 0.15) * 1.1764705882352942);
      add_sample((float)(64 - j), (float)(64 - i), 64, 2 / b, points + n * 4, values + n);
      n++;
    }
  return n;
}

int cloud_from_picture_b(const unsigned char *picture, float *points, float *values) {
  int n = 0;
  for (int i = 0; i < 64; i++)
    for (int j = 0; j < 64; j++) {
      // Inverted: the black strokes are what becomes points.
      float brightness = (float)(1 - picture[i * 64 + j] * 0.00392156862745098);
      if (!(brightness > 0.15f))
        continue;
      float b = (float)((brightness - 0.15) * 1.1764705882352942);
      add_sample((float)(32 - j), (float)(32 - i), 32, 1 / b, points + n * 4, values + n);
      n++;
    }
  return n;
}

void make_clouds(const unsigned char *picture_a, const unsigned char *picture_b, float *points,
                 float *values) {
  int count = cloud_from_picture_a(picture_a, points, values);
  cloud_a = make_point_set(points, values, count, PS_ROTATION);
  cloud_a_copy = make_point_set(points, values, count, PS_ROTATION);
  // A picture with few light samples must not make these read past the cloud.
  cloud_a200 = make_point_set(points, values, std::min(count, 200), PS_ROTATION);
  cloud_a300 = make_point_set(points, values, std::min(count, 300), PS_ROTATION);
  count = cloud_from_picture_b(picture_b, points, values);
  cloud_b = make_point_set(points, values, count, 0);
  cloud_b_copy = make_point_set(points, values, count, 0);
}
