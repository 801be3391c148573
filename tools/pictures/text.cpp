// Lettering: the bold sans face found through fontconfig, set with FreeType into coverage masks.
#include "text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <stdexcept>

// Finds a font file by family and style, then rasterises a line of text into a mask of coverage
// values. render_text gets its path from find_font_file, measures the glyphs to size the mask, and
// draws them into it; mask_at reads single pixels back. FreeType is started and shut down within
// each render, so only the font path is kept between calls.
std::string find_font_file(const std::string &family, const std::string &style) {
  FcConfig *config = FcInitLoadConfigAndFonts();
  FcPattern *pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, (const FcChar8 *)family.c_str());
  FcPatternAddString(pattern, FC_STYLE, (const FcChar8 *)style.c_str());
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions have to run before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern *match = FcFontMatch(config, pattern, &result);
  std::string path;
  FcChar8 *file = nullptr;
  FcChar8 *found_family = nullptr;
  // A silent fallback to another family would change every card, so insist on the name.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetString(match, FC_FAMILY, 0, &found_family) == FcResultMatch &&
      family == (const char *)found_family)
    path = (const char *)file;
  // The file and family strings belong to match, so path takes its copy before this frees them.
  if (match)
    FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  if (path.empty())
    throw std::runtime_error("font \"" + family + "\" " + style + " not found by fontconfig");
  return path;
}

Mask render_text(const std::string &text, int pixel_size, float tracking) {
  // Looked up on the first call and then reused; if the lookup throws, the next call tries again.
  static const std::string font = find_font_file("Liberation Sans", "Bold");
  FT_Library lib;
  FT_Face face;
  if (FT_Init_FreeType(&lib) != 0)
    throw std::runtime_error("FreeType cannot start");
  if (FT_New_Face(lib, font.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(lib);
    throw std::runtime_error("FreeType cannot open " + font);
  }
  FT_Set_Pixel_Sizes(face, 0, pixel_size);
  // Size metrics come in 1/64 pixel units; rounding up keeps partial rows inside the mask.
  int ascender = int(std::ceil(face->size->metrics.ascender / 64.0));
  int descender = int(std::ceil(-face->size->metrics.descender / 64.0));

  // First pass measures the pen's travel, second pass draws.
  float pen = 0.0f;
  int left = 0, right = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    FT_Load_Char(face, (unsigned char)text[i], FT_LOAD_DEFAULT);
    int x0 = int(pen) + face->glyph->bitmap_left;
    left = std::min(left, x0);
    right = std::max(right, x0 + int(face->glyph->metrics.width / 64) + 1);
    pen += face->glyph->advance.x / 64.0f + (i + 1 < text.size() ? tracking : 0.0f);
  }
  Mask m;
  // Leaves a one-pixel margin on each side: left -1 and right 40 give width 43, and the pen starts
  // at 2.
  m.width = right - left + 2;
  m.height = ascender + descender;
  m.coverage.assign(size_t(m.width) * m.height, 0.0f);
  pen = float(-left + 1);
  for (unsigned char ch : text) {
    FT_Load_Char(face, ch, FT_LOAD_RENDER);
    const FT_Bitmap &bm = face->glyph->bitmap;
    // bitmap_top counts upwards from the baseline, which lies ascender rows below the mask's top.
    int ox = int(pen) + face->glyph->bitmap_left, oy = ascender - face->glyph->bitmap_top;
    for (unsigned r = 0; r < bm.rows; ++r)
      for (unsigned c = 0; c < bm.width; ++c) {
        int x = ox + int(c), y = oy + int(r);
        if (x >= 0 && y >= 0 && x < m.width && y < m.height) {
          float &dst = m.coverage[size_t(y) * m.width + x];
          // Taking the maximum stops the empty corner of one glyph's box from erasing a neighbour
          // it overlaps. Rows step by pitch, which can exceed the width.
          dst = std::max(dst, bm.buffer[r * bm.pitch + c] / 255.0f);
        }
      }
    pen += face->glyph->advance.x / 64.0f + tracking;
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return m;
}

float mask_at(const Mask &m, int x, int y) {
  if (x < 0 || y < 0 || x >= m.width || y >= m.height)
    return 0.0f;
  return m.coverage[size_t(y) * m.width + x];
}
