// The two grey pictures compiled into the program: a face relief and a drawn eye.
#include "pictures.h"
#include "raymarch.h"

std::vector<unsigned char> make_cloud_image_a() {
  // The marble bust as a halftone: the flight's figure settles, seen from its centre, into
  // this picture just as the bust's own picture fades in over it. Each sample lands on the
  // frame where the bust is, so the dots and the picture show one face, in register.
  //   Sample column j falls at x = 5j of a 640-wide frame and row i at y = 240 + 4.1667 (i - 64)
  //   (the flight's 90-degree lens at the centre of the relief): u = j / 128, v below.
  // A dot's width on screen is about 15 b pixels, b = (value / 256 - 0.15) / 0.85, on a grid
  // of 10 x 8 pixels, and every dot is equally bright: the picture is drawn by size alone.
  // The dots are soft glows, which look like points below about half their largest size, so
  // every sample on the bust is at least a middle dot and grows with the picture's own light:
  // the lit planes run together into a glowing surface, the shaded side stays a field of
  // separate points, and the rim keeps the whole outline. The hollows have no dots at all.
  const int size = 128;
  std::vector<unsigned char> bytes(size_t(size) * size);
  parallel_rows(size, [&](int y) {
    for (int x = 0; x < size; ++x) {
      // Four rays over the sample's neighbourhood. Where the outline or a hollow cuts it, the
      // sample is a dot only if most rays give one, with the size they agree on: a value
      // blended with the wall would be a faint point far out along its ray, a speck in the
      // mosaic but, in the flight, a large fast sprite streaming past the camera.
      float sum = 0.0f;
      int dots = 0;
      for (int s = 0; s < 4; ++s) {
        float u = (x - 0.5f + (s & 1)) / size;
        float v = 0.5f + (y - 64.5f + (s >> 1)) / 115.2f;
        BustSample b = freud_sample(u, v);
        // The wall, the sockets and the shadows under the nose and the jaw give no dot.
        if (!b.on_bust || b.occlusion < 0.45f)
          continue;
        float edge = 1.0f - std::max(dot(b.normal, b.to_eye), 0.0f);
        float rim = smoothstep(0.45f, 0.8f, edge) * b.occlusion;
        float tone = std::max(smoothstep(0.1f, 0.5f, b.light), 0.5f * rim);
        sum += 0.45f + 0.55f * tone; // dot width over its largest
        dots += 1;
      }
      float value = dots >= 2 ? 256.0f * (0.15f + 0.85f * sum / dots) : 19.0f;
      bytes[size_t(y) * size + x] = (unsigned char)std::lround(std::clamp(value, 19.0f, 255.0f));
    }
  });
  return bytes;
}

namespace {

struct Stroke {
  std::vector<Vec3> points; // polyline in pixel coordinates (z unused)
  float half_width;
};

float segment_distance(Vec3 p, Vec3 a, Vec3 b) {
  Vec3 pa = p - a, ba = b - a;
  float h = clamp01(dot(pa, ba) / dot(ba, ba));
  return length(pa - ba * h);
}

// An arc y = base - rise * (1 - ((x - cx) / half)^2) from cx - half to cx + half.
Stroke lid(float cx, float base, float rise, float half, float half_width) {
  Stroke s{{}, half_width};
  for (int i = 0; i <= 40; ++i) {
    float x = cx - half + 2.0f * half * i / 40.0f, t = (x - cx) / half;
    s.points.push_back({x, base - rise * (1.0f - t * t), 0.0f});
  }
  return s;
}

} // namespace

std::vector<unsigned char> make_cloud_image_b() {
  const int size = 64;
  std::vector<Stroke> strokes;
  strokes.push_back(lid(32.0f, 35.0f, 14.0f, 25.0f, 0.8f));  // upper lid
  strokes.push_back(lid(32.0f, 35.0f, -9.0f, 23.0f, 0.55f)); // lower lid
  strokes.push_back(lid(33.0f, 24.0f, 9.0f, 19.0f, 0.4f));   // crease above the lid
  // The brow sits well inside the picture: its points spread outward from the centre, and a
  // brow near the top row lands under the frame's upper border.
  strokes.push_back(lid(31.0f, 16.5f, 4.0f, 19.0f, 0.9f)); // brow
  // Lashes leave the upper lid along its outward normal, longer towards the middle.
  for (int i = 0; i < 9; ++i) {
    float x = 13.0f + 4.5f * i, t = (x - 32.0f) / 25.0f;
    float y = 35.0f - 14.0f * (1.0f - t * t);
    Vec3 n = normalize({-2.0f * 14.0f * t / 25.0f, -1.0f, 0.0f});
    float len = 3.0f + 2.5f * (1.0f - t * t);
    strokes.push_back({{{x, y, 0}, {x + n.x * len + 1.2f * t, y + n.y * len, 0}}, 0.5f});
  }
  std::vector<unsigned char> bytes(size_t(size) * size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      Vec3 p{x + 0.5f, y + 0.5f, 0.0f};
      float ink = 0.0f;
      for (const Stroke &s : strokes) {
        float d = 1e9f;
        for (size_t i = 1; i < s.points.size(); ++i)
          d = std::min(d, segment_distance(p, s.points[i - 1], s.points[i]));
        ink = std::max(ink, smoothstep(s.half_width + 0.5f, s.half_width - 0.3f, d));
      }
      // Iris ring and pupil, inside the lids only.
      float t = (p.x - 32.0f) / 25.0f;
      bool inside = std::fabs(t) < 1.0f && p.y > 35.0f - 14.0f * (1.0f - t * t) &&
                    p.y < 35.0f + 9.0f * (1.0f - t * t);
      if (inside) {
        float r = length(p - Vec3{32.0f, 31.5f, 0.0f});
        ink = std::max(ink, smoothstep(1.1f, 0.3f, std::fabs(r - 8.5f)));
        ink = std::max(ink, smoothstep(4.6f, 3.6f, r) *
                                (length(p - Vec3{34.0f, 29.5f, 0}) > 1.6f ? 1.0f : 0.0f));
        ink = std::max(ink,
                       0.12f * smoothstep(8.5f, 7.5f, r) *
                           (0.5f + 0.5f * std::sin(std::atan2(p.y - 31.5f, p.x - 32.0f) * 14.0f)));
      }
      // Ink is nearly all or nothing: a half-inked edge pixel would pass as a faint sample and
      // become a stray point far out along its ray.
      ink = ink < 0.12f ? ink : smoothstep(0.3f, 0.6f, ink);
      // A dark grey, not black: its points stand twice as far out as black ones (about 100 to
      // 145 units), where the backing camera passes them more than half as fast again. Each
      // ball then sweeps past the lens in a frame or two instead of hundreds hanging huge in
      // front of it together, which flickers over the bust; the eye ends in finer dots.
      bytes[size_t(y) * size + x] = (unsigned char)std::lround(255.0f * (1.0f - 0.575f * ink));
    }
  return bytes;
}
