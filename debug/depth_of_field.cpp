// Depth-of-field blur: the plain per-offset form and the fast form that gives the same bytes.
#include "debug/depth_of_field.h"
#include "render/state.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

float dof_radius(float depth) {
  float blur = saturate(2.0f * std::fabs(std::pow(1.0f - depth, 0.4f) - 0.3f));
  return 1.0f + 8.0f * blur;
}

float dof_area(float radius) {
  return (float)(radius * radius * 2.356194490192345);
}

static int clamp_int(int v, int lo, int hi) {
  return v < lo ? lo : (v > hi ? hi : v);
}

void dof_blur_reference(const unsigned char *rgb, const float *depth, int width, int height,
                        unsigned char *out) {
  std::vector<uint32_t> acc((size_t)width * height * 3, 0);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      size_t i = (size_t)y * width + x;
      float r = dof_radius(depth[i]);
      float area = dof_area(r);
      int reach = (int)r + 1;
      for (int c = 0; c < 3; c++) {
        int value = rgb[i * 3 + c];
        for (int dy = -reach; dy <= reach; dy++) {
          for (int dx = -reach; dx <= reach; dx++) {
            float weight = saturate(r - std::sqrt((float)(dx * dx + dy * dy)));
            int tx = clamp_int(x + dx, 0, width - 1);
            int ty = clamp_int(y + dy, 0, height - 1);
            acc[((size_t)ty * width + tx) * 3 + c] +=
                (uint32_t)((float)(value * 65536) * weight / area);
          }
        }
      }
    }
  }
  for (size_t i = 0; i < acc.size(); i++)
    out[i] = (unsigned char)clamp_byte((int)(acc[i] >> 16));
}

// The fast form. A disc's offsets fall into three sets: weight exactly 1 (a run of whole
// weights on each row, added as one difference at each end of the run and summed along the row
// at the end), weights between 0 and 1 (the rim, a few dozen offsets, computed as the plain
// form does), and 0 (nothing to add). Sums are modulo 2^32 as in the plain form, so the order
// of the additions, the split into two bands and the run differences leave every byte the same.
namespace {

const int MAX_REACH = 10; // (int)r + 1 for the largest radius, 9
const int SIDE = 2 * MAX_REACH + 1;

// Offset lengths, so that no pixel takes a square root.
struct DistanceTable {
  float length[MAX_REACH + 1][MAX_REACH + 1]; // [|dy|][|dx|]
  DistanceTable() {
    for (int dy = 0; dy <= MAX_REACH; dy++)
      for (int dx = 0; dx <= MAX_REACH; dx++)
        length[dy][dx] = std::sqrt((float)(dx * dx + dy * dy));
  }
};
const DistanceTable distance_table;

// The weights of one radius, rebuilt only when the radius changes from one pixel to the next.
struct Disc {
  float radius = -1, area = 0;
  int rows = 0;
  int dy[SIDE], half[SIDE], rim_begin[SIDE], rim_end[SIDE]; // half < 0: no whole weights
  int rim_dx[SIDE * SIDE];
  float rim_weight[SIDE * SIDE];
};

void build_disc(Disc *disc, float r) {
  disc->radius = r;
  disc->area = dof_area(r);
  disc->rows = 0;
  int reach = (int)r + 1, taps = 0;
  for (int dy = -reach; dy <= reach; dy++) {
    const float *length = distance_table.length[std::abs(dy)];
    int half = -1, begin = taps;
    // Lengths grow with |dx| and r - length falls with them: whole weights, then the rim, then 0.
    for (int dx = 0; dx <= reach; dx++) {
      float w = saturate(r - length[dx]);
      if (w == 1.0f) {
        half = dx;
      } else if (w > 0.0f) {
        disc->rim_dx[taps] = dx;
        disc->rim_weight[taps++] = w;
        if (dx != 0) {
          disc->rim_dx[taps] = -dx;
          disc->rim_weight[taps++] = w;
        }
      } else {
        break;
      }
    }
    if (half < 0 && taps == begin)
      continue;
    int k = disc->rows++;
    disc->dy[k] = dy;
    disc->half[k] = half;
    disc->rim_begin[k] = begin;
    disc->rim_end[k] = taps;
  }
}

// Accumulators of the target rows that one band of source rows reaches.
struct Band {
  int y0, y1;                 // source rows
  int t0, t1;                 // target rows
  std::vector<uint32_t> runs; // (width + 1) * 3 per row: run starts minus run ends
  std::vector<uint32_t> sums; // width * 3 per row: single additions
};

void spread_band(const unsigned char *rgb, const float *depth, int width, int height, Band *band) {
  const size_t run_stride = (size_t)(width + 1) * 3, sum_stride = (size_t)width * 3;
  band->runs.assign(run_stride * (band->t1 - band->t0), 0);
  band->sums.assign(sum_stride * (band->t1 - band->t0), 0);
  Disc disc;
  for (int y = band->y0; y < band->y1; y++) {
    for (int x = 0; x < width; x++) {
      size_t i = (size_t)y * width + x;
      const unsigned char *v = rgb + i * 3;
      if ((v[0] | v[1] | v[2]) == 0)
        continue; // every addition would be 0
      float r = dof_radius(depth[i]);
      if (r != disc.radius)
        build_disc(&disc, r);
      float fv[3];
      uint32_t whole[3];
      for (int c = 0; c < 3; c++) {
        fv[c] = (float)(v[c] * 65536);
        whole[c] = (uint32_t)(fv[c] / disc.area); // fv * 1.0f / area
      }
      for (int k = 0; k < disc.rows; k++) {
        int ty = clamp_int(y + disc.dy[k], 0, height - 1) - band->t0;
        uint32_t *runs = &band->runs[ty * run_stride];
        uint32_t *sums = &band->sums[ty * sum_stride];
        if (disc.half[k] >= 0) {
          int lo = x - disc.half[k], hi = x + disc.half[k];
          // Offsets past an edge pile onto the edge pixel.
          if (lo < 0) {
            for (int c = 0; c < 3; c++)
              sums[c] += (uint32_t)-lo * whole[c];
            lo = 0;
          }
          if (hi > width - 1) {
            for (int c = 0; c < 3; c++)
              sums[(width - 1) * 3 + c] += (uint32_t)(hi - (width - 1)) * whole[c];
            hi = width - 1;
          }
          for (int c = 0; c < 3; c++) {
            runs[lo * 3 + c] += whole[c];
            runs[(hi + 1) * 3 + c] -= whole[c];
          }
        }
        for (int t = disc.rim_begin[k]; t < disc.rim_end[k]; t++) {
          uint32_t *target = sums + clamp_int(x + disc.rim_dx[t], 0, width - 1) * 3;
          float w = disc.rim_weight[t];
          for (int c = 0; c < 3; c++)
            target[c] += (uint32_t)(fv[c] * w / disc.area);
        }
      }
    }
  }
}

} // namespace

void dof_blur(const unsigned char *rgb, const float *depth, int width, int height,
              unsigned char *out) {
  int middle = height / 2;
  Band bands[2] = {{0, middle, 0, 0, {}, {}}, {middle, height, 0, 0, {}, {}}};
  for (Band &b : bands) {
    b.t0 = std::max(0, b.y0 - MAX_REACH);
    b.t1 = std::min(height, b.y1 + MAX_REACH);
  }
  std::thread helper(spread_band, rgb, depth, width, height, &bands[0]);
  spread_band(rgb, depth, width, height, &bands[1]);
  helper.join();

  const size_t run_stride = (size_t)(width + 1) * 3, sum_stride = (size_t)width * 3;
  std::vector<uint32_t> row(sum_stride);
  for (int y = 0; y < height; y++) {
    std::fill(row.begin(), row.end(), 0);
    for (const Band &b : bands) {
      if (y < b.t0 || y >= b.t1)
        continue;
      const uint32_t *runs = &b.runs[(y - b.t0) * run_stride];
      const uint32_t *sums = &b.sums[(y - b.t0) * sum_stride];
      uint32_t open[3] = {0, 0, 0};
      for (int x = 0; x < width; x++) {
        for (int c = 0; c < 3; c++) {
          open[c] += runs[x * 3 + c];
          row[x * 3 + c] += open[c] + sums[x * 3 + c];
        }
      }
    }
    unsigned char *o = out + (size_t)y * sum_stride;
    for (size_t i = 0; i < sum_stride; i++)
      o[i] = (unsigned char)clamp_byte((int)(row[i] >> 16));
  }
}
