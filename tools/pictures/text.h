// Lettering: the bold sans face found through fontconfig, set with FreeType into coverage masks.
#pragma once

#include <string>
#include <vector>

// Glyph coverage 0..1 over a box from the line's ascender to its descender.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<float> coverage;
};

// Font lookup; throws std::runtime_error when fontconfig finds no file
std::string find_font_file(const std::string &family, const std::string &style);

// Setting text: pixel_size is the em height, tracking adds pixels between letters
Mask render_text(const std::string &text, int pixel_size, float tracking);
float mask_at(const Mask &m, int x, int y); // 0 outside the mask
