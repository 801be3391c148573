// Checks the generated picture files and the embedded cloud pictures against what the program
// needs.
#include "geometry/cloud_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace {

struct Decoded {
  bool ok = false;
  int width = 0, height = 0, components = 0;
  std::vector<unsigned char> rgb;
  int at(int x, int y, int c) const { return rgb[(size_t(y) * width + x) * 3 + c]; }
  float grey(int x, int y) const { return (at(x, y, 0) + at(x, y, 1) + at(x, y, 2)) / 765.0f; }
};

Decoded decode(const std::string &name) {
  Decoded d;
  std::string path = std::string(VELK_PICTURES_DIR) + "/" + name + ".jpg";
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f)
    return d;
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  jpeg_start_decompress(&c);
  d.width = int(c.output_width);
  d.height = int(c.output_height);
  d.components = c.output_components;
  d.rgb.resize(size_t(d.width) * d.height * 3);
  while (c.output_scanline < c.output_height && d.components == 3) {
    JSAMPROW row = &d.rgb[size_t(c.output_scanline) * d.width * 3];
    jpeg_read_scanlines(&c, &row, 1);
  }
  jpeg_abort_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  d.ok = d.components == 3;
  return d;
}

bool power_of_two(int n) {
  return n >= 2 && (n & (n - 1)) == 0;
}

// Brightest channel over the outermost ring of texels.
int edge_max(const Decoded &d) {
  int m = 0;
  for (int x = 0; x < d.width; ++x)
    for (int c = 0; c < 3; ++c)
      m = std::max({m, d.at(x, 0, c), d.at(x, d.height - 1, c)});
  for (int y = 0; y < d.height; ++y)
    for (int c = 0; c < 3; ++c)
      m = std::max({m, d.at(0, y, c), d.at(d.width - 1, y, c)});
  return m;
}

float mean_grey(const Decoded &d, int x0, int y0, int x1, int y1) {
  double sum = 0.0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      sum += d.grey(x, y);
  return float(sum / (double(x1 - x0) * (y1 - y0)));
}

float max_grey(const Decoded &d, int x0, int y0, int x1, int y1) {
  float m = 0.0f;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      m = std::max(m, d.grey(x, y));
  return m;
}

// Mean difference between column a and column b, over all rows and channels.
float column_step(const Decoded &d, int a, int b) {
  double sum = 0.0;
  for (int y = 0; y < d.height; ++y)
    for (int c = 0; c < 3; ++c)
      sum += std::abs(d.at(a, y, c) - d.at(b, y, c));
  return float(sum / (3.0 * d.height));
}

float row_step(const Decoded &d, int a, int b) {
  double sum = 0.0;
  for (int x = 0; x < d.width; ++x)
    for (int c = 0; c < 3; ++c)
      sum += std::abs(d.at(x, a, c) - d.at(x, b, c));
  return float(sum / (3.0 * d.width));
}

int cloud_a_points(const unsigned char *bytes) {
  int n = 0;
  for (int i = 0; i < 128; i += 2)
    for (int j = 0; j < 128; j += 2)
      n += bytes[i * 128 + j] / 256.0 > 0.15;
  return n;
}

int cloud_b_points(const unsigned char *bytes) {
  int n = 0;
  for (int i = 0; i < 64 * 64; ++i)
    n += 1.0 - bytes[i] * 0.00392156862745098 > 0.15;
  return n;
}

const char *const kAll[] = {
    "flare1",   "hiekka",  "hiekka2",  "desert1", "salty",   "taevas",  "taevas2",  "taevas3",
    "freud",    "kiss",    "cranium",  "gold",    "inverse", "zarquen", "kurli",    "visu",
    "elbee",    "kivitex", "kivialph", "canvas",  "border",  "sprite1", "sprite1a", "sprite2",
    "sprite2a", "sprite3", "sprite3a", "pallo",   "sumu",    "kivi2",   "enevi",    "enevi2"};

} // namespace

TEST(Pictures, EveryFileDecodesAsColourWithinTextureSizes) {
  // The title card may not pad: the white padding would bleed into its edge as a line.
  const std::string full_frame[] = {"freud", "kiss", "cranium", "border"};
  for (const char *name : kAll) {
    SCOPED_TRACE(name);
    Decoded d = decode(name);
    ASSERT_TRUE(d.ok) << "missing or not three-component";
    EXPECT_LE(d.width, 1024);
    EXPECT_LE(d.height, 1024);
    EXPECT_GE(std::min(d.width, d.height), 2);
    bool may_pad =
        std::find(std::begin(full_frame), std::end(full_frame), name) != std::end(full_frame);
    if (!may_pad) {
      EXPECT_TRUE(power_of_two(d.width) && power_of_two(d.height)) << d.width << "x" << d.height;
    }
  }
}

TEST(Pictures, AlphaPicturesMatchTheirColourPictures) {
  const char *pairs[][2] = {{"kivitex", "kivialph"},
                            {"sprite1", "sprite1a"},
                            {"sprite2", "sprite2a"},
                            {"sprite3", "sprite3a"}};
  for (auto &pair : pairs) {
    SCOPED_TRACE(pair[1]);
    Decoded colour = decode(pair[0]), alpha = decode(pair[1]);
    ASSERT_TRUE(colour.ok && alpha.ok);
    EXPECT_EQ(colour.width, alpha.width);
    EXPECT_EQ(colour.height, alpha.height);
  }
  // Sprites pass the alpha test where alpha > 0: the shape must fade to nothing at the border.
  // They also write depth there, so no texel may be a faint speck (JPEG ringing): on a sprite
  // close to the camera it would cut holes in the sprites behind it.
  for (const char *name : {"sprite1a", "sprite2a", "sprite3a"}) {
    SCOPED_TRACE(name);
    Decoded d = decode(name);
    EXPECT_LE(edge_max(d), 3);
    EXPECT_GT(mean_grey(d, 0, 0, d.width, d.height), 0.05f);
    int specks = 0;
    for (int y = 0; y < d.height; ++y)
      for (int x = 0; x < d.width; ++x)
        specks += d.at(x, y, 0) > 0 && d.at(x, y, 0) < 16;
    EXPECT_EQ(specks, 0);
  }
  // The stone keeps most of its surface and opens a fair share of holes and cracks.
  Decoded holes = decode("kivialph");
  int open = 0;
  for (int y = 0; y < holes.height; ++y)
    for (int x = 0; x < holes.width; ++x)
      open += holes.at(x, y, 0) < 64;
  float share = float(open) / (holes.width * holes.height);
  EXPECT_GT(share, 0.03f);
  EXPECT_LT(share, 0.4f);
  // The head is cut where alpha is 0 and blended elsewhere: the openings must decode to exactly
  // 0, and every other texel must be stone at least half opaque. A texel of 1 to 7 (the JPEG
  // ringing about a soft fall to 0) shows as a speck in a hole, a faint film as the sky seen
  // beside the cut.
  int cut = 0, faint = 0;
  for (int y = 0; y < holes.height; ++y)
    for (int x = 0; x < holes.width; ++x) {
      int a = holes.at(x, y, 0);
      cut += a == 0;
      faint += a > 0 && a < 120;
    }
  EXPECT_GT(cut, holes.width * holes.height / 100);
  EXPECT_EQ(faint, 0);
  // The holes are round and the cracks wander: their outlines cross the 8x8 blocks' lines about
  // as often as any other texel step (one in eight). Cores made of whole blocks show as squares.
  auto open_at = [&](int x, int y) { return holes.at(x, y, 0) == 0; };
  int steps = 0, on_block_lines = 0;
  for (int y = 0; y < holes.height; ++y)
    for (int x = 0; x + 1 < holes.width; ++x) {
      bool across = open_at(x, y) != open_at(x + 1, y), down = open_at(y, x) != open_at(y, x + 1);
      steps += across + down;
      on_block_lines += (across + down) * (x % 8 == 7);
    }
  ASSERT_GT(steps, 0);
  EXPECT_LT(float(on_block_lines) / steps, 0.25f);
}

TEST(Pictures, AddedPicturesAreBlackWhereNothingShows) {
  // Clamped and added: their edge texels stretch over everything outside the picture. The
  // mist is dim on purpose (the cross's rays stack it), but it must still hold something.
  struct Added {
    const char *name;
    float middle; // the least brightest grey its middle must reach
  };
  for (Added a :
       {Added{"flare1", 0.5f}, Added{"zarquen", 0.5f}, Added{"kurli", 0.5f}, Added{"visu", 0.5f},
        Added{"elbee", 0.5f}, Added{"enevi2", 0.5f}, Added{"sumu", 0.2f}}) {
    SCOPED_TRACE(a.name);
    Decoded d = decode(a.name);
    ASSERT_TRUE(d.ok);
    EXPECT_LE(edge_max(d), 6);
    EXPECT_GT(max_grey(d, d.width / 4, d.height / 4, 3 * d.width / 4, 3 * d.height / 4), a.middle);
  }
}

TEST(Pictures, DarkeningPicturesLeaveTheFrameAloneWhereDark) {
  Decoded skull = decode("cranium"), ball = decode("pallo"), canvas = decode("canvas");
  ASSERT_TRUE(skull.ok && ball.ok && canvas.ok);
  EXPECT_LE(edge_max(skull), 4);
  EXPECT_GT(mean_grey(skull, skull.width * 2 / 5, skull.height * 2 / 5, skull.width * 3 / 5,
                      skull.height * 3 / 5),
            0.2f);
  EXPECT_LE(edge_max(ball), 4);
  EXPECT_GT(ball.grey(ball.width / 2, ball.height / 2), 0.5f);
  // The canvas darkens mostly its corners; the middle of the frame stays nearly untouched.
  float middle = mean_grey(canvas, canvas.width / 4, canvas.height / 4, 3 * canvas.width / 4,
                           3 * canvas.height / 4);
  float corner = mean_grey(canvas, 0, 0, canvas.width / 16, canvas.height / 16);
  EXPECT_LT(middle, 0.15f);
  EXPECT_GT(corner, 0.5f);
}

TEST(Pictures, BorderIsWhiteInsideTheBandAndDarkAtItsEdges) {
  Decoded d = decode("border");
  ASSERT_TRUE(d.ok);
  int top = d.height / 8, bottom = d.height * 7 / 8;
  EXPECT_GE(mean_grey(d, d.width / 8, top + d.height / 8, d.width * 7 / 8, bottom - d.height / 8),
            0.995f);
  int darkest_centre = 255;
  for (int y = top + d.height / 8; y < bottom - d.height / 8; ++y)
    for (int x = d.width / 8; x < d.width * 7 / 8; ++x)
      darkest_centre = std::min(darkest_centre, d.at(x, y, 0));
  EXPECT_GE(darkest_centre, 250);
  EXPECT_LT(mean_grey(d, 0, top, 4, bottom), 0.3f);
  EXPECT_LT(mean_grey(d, d.width - 4, top, d.width, bottom), 0.3f);
  EXPECT_LT(mean_grey(d, 0, top, d.width, top + 4), 0.3f);
  EXPECT_LT(mean_grey(d, 0, bottom - 4, d.width, bottom), 0.3f);
}

TEST(Pictures, RepeatedTexturesHaveNoSeam) {
  // Across the wrap the colour changes no more than between any two neighbouring columns (or
  // rows) inside: a pattern that does not wrap jumps there by far more.
  struct Case {
    const char *name;
    bool vertical;
  };
  const Case cases[] = {{"hiekka", true},   {"hiekka2", true}, {"salty", true},  {"kivitex", true},
                        {"kivialph", true}, {"kivi2", true},   {"canvas", true}, {"taevas", false},
                        {"taevas2", false}, {"taevas3", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d = decode(c.name);
    ASSERT_TRUE(d.ok);
    float inside = 0.0f;
    for (int x = 0; x + 1 < d.width; ++x)
      inside = std::max(inside, column_step(d, x, x + 1));
    EXPECT_LE(column_step(d, d.width - 1, 0), inside + 0.5f);
    if (c.vertical) {
      float inside_rows = 0.0f;
      for (int y = 0; y + 1 < d.height; ++y)
        inside_rows = std::max(inside_rows, row_step(d, y, y + 1));
      EXPECT_LE(row_step(d, d.height - 1, 0), inside_rows + 0.5f);
    }
  }
}

TEST(Pictures, SkiesRunFromZenithToHorizon) {
  // The zenith row converges to one point of the dome, so it must be nearly uniform.
  for (const char *name : {"taevas", "taevas2", "taevas3"}) {
    SCOPED_TRACE(name);
    Decoded d = decode(name);
    ASSERT_TRUE(d.ok);
    float lo = 1.0f, hi = 0.0f;
    for (int x = 0; x < d.width; ++x)
      lo = std::min(lo, d.grey(x, 0)), hi = std::max(hi, d.grey(x, 0));
    EXPECT_LT(hi - lo, 0.08f);
  }
}

TEST(CloudPictures, FaceReliefDrawsTheWholeBust) {
  const unsigned char *a = cloud_image_a;
  EXPECT_EQ(*std::min_element(a, a + 128 * 128), 19);
  int n = cloud_a_points(a);
  EXPECT_GE(n, 300);
  EXPECT_LT(n, 4096 / 2);
  // The wall around the figure yields no points.
  for (int k : {0, 127, 127 * 128, 128 * 128 - 1})
    EXPECT_LT(a[k], 39) << k;
  // Dot size follows the value: many large dots on the lit planes in the middle.
  int lit = 0, samples = 0;
  for (int i = 16; i < 112; i += 2)
    for (int j = 32; j < 96; j += 2) {
      samples += 1;
      lit += a[i * 128 + j] >= 200;
    }
  EXPECT_GT(lit, samples / 8);
  // Across the head the outermost dot on either side is one a viewer sees (from about 90 up;
  // fainter ones shrink to specks or land past the far plane), so the shaded side keeps its
  // outline, and the large dots gather on the lit side, the viewer's left.
  long left = 0, right = 0;
  for (int i = 26; i <= 80; i += 2) {
    int first = -1, last = -1;
    for (int j = 0; j < 128; j += 2)
      if (a[i * 128 + j] / 256.0 > 0.15) {
        if (first < 0)
          first = j;
        last = j;
      }
    ASSERT_GE(first, 0) << "row " << i;
    EXPECT_GE(a[i * 128 + first], 90) << "row " << i;
    EXPECT_GE(a[i * 128 + last], 90) << "row " << i;
    for (int j = first; j <= last; j += 2)
      (2 * j < first + last ? left : right) += a[i * 128 + j];
  }
  EXPECT_GT(left, right);
}

TEST(CloudPictures, EyeDrawingYieldsAFewHundredPoints) {
  const unsigned char *b = cloud_image_b;
  int n = cloud_b_points(b);
  EXPECT_GE(n, 300);
  EXPECT_LE(n, 800);
  EXPECT_EQ(b[0], 255);
  // The strokes share one dark grey: their points lie at one depth, about twice the distance
  // of black ones, and few faint edge pixels stray more than twice as far out again.
  const unsigned char ink = *std::min_element(b, b + 64 * 64);
  EXPECT_GE(ink, 90);
  EXPECT_LE(ink, 130);
  auto distance = [](unsigned char byte) { return 0.85 / (1.0 - byte / 255.0 - 0.15); };
  int strays = 0;
  for (int i = 0; i < 64 * 64; ++i)
    strays += 1.0 - b[i] * 0.00392156862745098 > 0.15 && distance(b[i]) > 2 * distance(ink);
  EXPECT_LE(strays, n / 20);
}
