// The review sheet: every picture as a labelled thumbnail on one grey page.
#include "pictures.h"
#include "text.h"

namespace {

// Each 232 by 212 cell leaves 8 pixels on either side of the widest thumbnail and 6 above the
// tallest. The label starts 188 rows down, which leaves 24 rows for its lettering.
const int kCellW = 232, kCellH = 212, kThumbW = 216, kThumbH = 176, kColumns = 6;

// Box-filtered reduction that keeps the picture's proportions.
Image thumbnail(const Image &im) {
  float k = std::min(float(kThumbW) / im.width, float(kThumbH) / im.height);
  k = std::min(k, 2.0f); // small sprites are shown doubled
  // A very flat picture keeps at least one row: 1024 by 2 scales by about 0.21, which would
  // truncate to a height of 0.
  int w = std::max(1, int(im.width * k)), h = std::max(1, int(im.height * k));
  Image t = make_image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Source columns x0 up to but excluding x1 feed one thumbnail column. When a small sprite is
      // doubled the range would be empty for even x, so it is widened to one column and each
      // source column shows twice.
      int x0 = std::min(x * im.width / w, im.width - 1),
          x1 = std::max(x0 + 1, (x + 1) * im.width / w);
      int y0 = std::min(y * im.height / h, im.height - 1),
          y1 = std::max(y0 + 1, (y + 1) * im.height / h);
      Vec3 sum{0, 0, 0};
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx)
          sum = sum + at(im, xx, yy);
      at(t, x, y) = sum / float((x1 - x0) * (y1 - y0));
    }
  return t;
}

} // namespace

Image make_contact_sheet(const std::vector<NamedPicture> &pictures) {
  // Rounds up, so 7 pictures take 2 rows.
  int rows = int((pictures.size() + kColumns - 1) / kColumns);
  Image sheet = make_image(kColumns * kCellW, rows * kCellH);
  for (Vec3 &p : sheet.pixels)
    p = {0.3f, 0.3f, 0.32f};
  for (size_t i = 0; i < pictures.size(); ++i) {
    int cx = int(i % kColumns) * kCellW, cy = int(i / kColumns) * kCellH;
    Image t = thumbnail(pictures[i].image);
    // The copy below has no bounds test; it relies on thumbnail() staying within kThumbW by
    // kThumbH.
    int ox = cx + (kCellW - t.width) / 2, oy = cy + 6 + (kThumbH - t.height) / 2;
    for (int y = 0; y < t.height; ++y)
      for (int x = 0; x < t.width; ++x)
        at(sheet, ox + x, oy + y) = clamp01(at(t, x, y));
    std::string label = pictures[i].name + "  " + std::to_string(pictures[i].image.width) + "x" +
                        std::to_string(pictures[i].image.height);
    Mask m = render_text(label, 15, 0.0f);
    int lx = cx + (kCellW - m.width) / 2, ly = cy + kThumbH + 12;
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x) {
        float c = mask_at(m, x, y);
        // A long label can start left of the sheet or run past its right side, so its pixels are
        // clipped here.
        if (lx + x >= 0 && lx + x < sheet.width && ly + y < sheet.height)
          at(sheet, lx + x, ly + y) = mix(at(sheet, lx + x, ly + y), Vec3{1, 1, 1}, c);
      }
  }
  return sheet;
}
