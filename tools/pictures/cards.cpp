// Lettered cards on black: the title and the three credits, added over the scene.
#include "noise.h"
#include "pictures.h"
#include "text.h"

namespace {

// Sets the line at the largest size up to `pixel_size` whose width fits `max_width`.
Mask fitted_text(const std::string &line, int pixel_size, float tracking, int max_width) {
  Mask m = render_text(line, pixel_size, tracking);
  if (m.width > max_width) {
    float k = float(max_width) / m.width;
    m = render_text(line, int(pixel_size * k), tracking * k);
  }
  return m;
}

// Adds the mask, centred on (cx, cy), with a vertical colour gradient over its height.
void add_mask(Image &im, const Mask &m, int cx, int cy, Vec3 top, Vec3 bottom) {
  int x0 = cx - m.width / 2, y0 = cy - m.height / 2;
  for (int y = 0; y < m.height; ++y)
    for (int x = 0; x < m.width; ++x) {
      int px = x0 + x, py = y0 + y;
      if (px < 0 || py < 0 || px >= im.width || py >= im.height)
        continue;
      float c = mask_at(m, x, y);
      at(im, px, py) = at(im, px, py) + mix(top, bottom, float(y) / m.height) * c;
    }
}

// A soft halo of the letters: the layer blurred and tinted, added beneath the sharp letters.
void add_glow(Image &im, const Image &letters, float radius, Vec3 tint) {
  Image halo = letters;
  blur(halo, radius);
  for (size_t i = 0; i < im.pixels.size(); ++i) {
    float l = (halo.pixels[i].x + halo.pixels[i].y + halo.pixels[i].z) / 3.0f;
    im.pixels[i] = im.pixels[i] + tint * l;
  }
}

void add_rule(Image &im, int cx, int cy, int half_width, Vec3 colour) {
  for (int x = cx - half_width; x <= cx + half_width; ++x) {
    float fade = 1.0f - std::pow(std::fabs(float(x - cx)) / half_width, 2.0f);
    for (int dy = -1; dy <= 1; ++dy)
      at(im, x, cy + dy) = at(im, x, cy + dy) + colour * (fade * (dy == 0 ? 1.0f : 0.35f));
  }
}

// A faint drift of dust, so the black is not dead where the card is seen largest.
void add_dust(Image &im, uint32_t seed, float amount) {
  // Kept well inside the card: the clamped edge texels must stay black.
  const int margin = 24;
  for (int y = margin; y < im.height - margin; ++y)
    for (int x = margin; x < im.width - margin; ++x)
      if (hash01(x, y, 0, seed) < 0.0015f) {
        float b = amount * hash01(x, y, 1, seed);
        at(im, x, y) = at(im, x, y) + Vec3{b, b * 0.9f, b * 0.75f};
      }
}

Image credit_card(const std::string &word, const std::string &line, uint32_t seed, Vec3 top,
                  Vec3 bottom) {
  // The card is projected onto the fish 40 eye units wide and slides one width per insert,
  // across a body about 37 units wide: a word two fifths of the card lies whole on it for
  // about two seconds of the insert's four (a word half the card wide, for barely one).
  const int size = 512;
  Image letters = make_image(size, size);
  Mask big = fitted_text(word, 88, 3.0f, int(size * 0.4f));
  // The line must stay legible at the card's size on screen (about a quarter of its pixels):
  // a short line set large, not a long one set small.
  Mask small = fitted_text(line, 44, 1.0f, int(size * 0.6f));
  const int word_y = size / 2 - 12;
  add_mask(letters, big, size / 2, word_y, top, bottom);
  add_mask(letters, small, size / 2, word_y + big.height / 2 + 24, Vec3{0.85f, 0.8f, 0.72f},
           Vec3{0.7f, 0.64f, 0.55f});
  Image im = make_image(size, size);
  add_glow(im, letters, 7.0f, Vec3{0.9f, 0.55f, 0.25f} * 0.9f);
  for (size_t i = 0; i < im.pixels.size(); ++i)
    im.pixels[i] = im.pixels[i] + letters.pixels[i];
  add_rule(im, size / 2, word_y + big.height / 2 - 8, 100, Vec3{0.9f, 0.7f, 0.4f} * 0.8f);
  add_dust(im, seed, 0.25f);
  black_edges(im);
  return im;
}

// Resamples the picture to a new width, rows unchanged.
Image stretch_width(const Image &im, int width) {
  Image out = make_image(width, im.height);
  float k = float(im.width) / width;
  parallel_rows(im.height, [&](int y) {
    for (int x = 0; x < width; ++x)
      at(out, x, y) = sample_bilinear(im, (x + 0.5f) * k, y + 0.5f);
  });
  return out;
}

} // namespace

Image make_zarquen() {
  // The card it lands on is 1.5 by 2. The picture is laid out at that shape and then stored
  // 1024 wide: a width that needs no padding, whose white would bleed into the card's edge.
  const int w = 768, h = 1024;
  Image letters = make_image(w, h);
  Mask title = fitted_text("VELK", 300, 12.0f, 640);
  Mask subtitle = fitted_text("a real-time dream of sand and gold", 34, 1.5f, 600);
  add_mask(letters, title, w / 2, int(h * 0.44f), Vec3{1.0f, 0.93f, 0.72f},
           Vec3{0.95f, 0.55f, 0.18f});
  add_mask(letters, subtitle, w / 2, int(h * 0.44f) + title.height / 2 + 50,
           Vec3{0.85f, 0.8f, 0.7f}, Vec3{0.72f, 0.65f, 0.55f});
  Image im = make_image(w, h);
  add_glow(im, letters, 22.0f, Vec3{1.0f, 0.5f, 0.15f} * 0.9f);
  add_glow(im, letters, 5.0f, Vec3{1.0f, 0.8f, 0.5f} * 0.4f);
  for (size_t i = 0; i < im.pixels.size(); ++i)
    im.pixels[i] = im.pixels[i] + letters.pixels[i];
  add_rule(im, w / 2, int(h * 0.44f) + title.height / 2 + 16, 220, Vec3{1.0f, 0.75f, 0.4f});
  add_dust(im, 201u, 0.35f);
  Image stored = stretch_width(im, 1024);
  // The letters' cores stop short of white: the colour as stored is scaled down by a soft
  // knee on its brightest channel, so the letters keep their pale gold but peak near 235.
  for (Vec3 &c : stored.pixels) {
    c = clamp01(c);
    float m = std::max({c.x, c.y, c.z});
    if (m > 0.8f)
      c = c * ((0.8f + 0.16f * (1.0f - std::exp(-(m - 0.8f) / 0.16f))) / m);
  }
  black_edges(stored);
  return stored;
}

Image make_kurli() {
  return credit_card("CODE", "engine and timing", 211u, {1.0f, 0.92f, 0.7f}, {0.95f, 0.6f, 0.25f});
}
Image make_visu() {
  return credit_card("GRAPHICS", "pictures and models", 212u, {0.95f, 0.95f, 0.85f},
                     {0.8f, 0.62f, 0.4f});
}
Image make_elbee() {
  return credit_card("MUSIC", "synth and drums", 213u, {1.0f, 0.85f, 0.65f}, {0.9f, 0.45f, 0.3f});
}
