// The reference set's keeper, run by scripts/update-references.sh: replaces the references that
// a new render differs from and writes a before/after sheet of each; also measures two renders.
#include "tests/references.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Digits and the point, 3x5 pixels each, rows top first (bit 2 the left column).
const unsigned char glyphs[11][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7},
    {5, 5, 7, 1, 1}, {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1},
    {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}, {0, 0, 0, 0, 2},
};

// Writes a time in white at (x, y) of the picture, each glyph pixel a square of scale.
void label(Picture *p, const std::string &text, int x, int y, int scale) {
  // A character that is neither a digit nor the point draws nothing but still moves x on, so it
  // leaves a blank cell.
  for (char ch : text) {
    int g = ch == '.' ? 10 : (ch >= '0' && ch <= '9') ? ch - '0' : -1;
    if (g >= 0)
      for (int row = 0; row < 5; row++)
        for (int col = 0; col < 3; col++)
          if (glyphs[g][row] & (4 >> col))
            for (int sy = 0; sy < scale; sy++)
              for (int sx = 0; sx < scale; sx++) {
                // Only the right and bottom edges are clipped, so x and y must not be negative.
                int px = x + col * scale + sx, py = y + row * scale + sy;
                if (px < p->width && py < p->height)
                  memset(&p->rgb[((size_t)py * p->width + px) * 3], 255, 3);
              }
    // Three columns and a gap of one: at scale 3 a glyph takes 12 pixels, so "7.5" from x = 14 has
    // its glyphs at 14, 26 and 38.
    x += 4 * scale;
  }
}

// Sheets stacked one above the other.
Picture stacked(const std::vector<Picture> &rows) {
  // The page is as wide as its widest row and as high as all of them together; rows of 900 and 600
  // pixels give a 900 wide page with 300 grey pixels beside the second.
  Picture page;
  for (const Picture &r : rows) {
    page.width = std::max(page.width, r.width);
    page.height += r.height;
  }
  page.rgb.assign((size_t)page.width * page.height * 3, 96);
  int y0 = 0;
  for (const Picture &r : rows) {
    // Copied line by line, since a row narrower than the page has a shorter stride.
    for (int y = 0; y < r.height; y++)
      memcpy(&page.rgb[((size_t)(y0 + y) * page.width) * 3], &r.rgb[(size_t)y * r.width * 3],
             (size_t)r.width * 3);
    y0 += r.height;
  }
  return page;
}

// The time goes into the file name as the text it is, so it must be spelled as the render spelled
// it. On failure *half is left alone.
bool load_render(const std::string &dir, const std::string &time, Picture *half) {
  Picture frame;
  std::string error;
  if (!read_png_picture(dir + "/frame_" + time + ".png", &frame, &error)) {
    fprintf(stderr, "update_references: %s\n", error.c_str());
    return false;
  }
  *half = halve_picture(frame);
  return true;
}

// The stored form of a picture, as the test will read it back.
bool stored_form(const Picture &half, const std::string &scratch, Picture *out) {
  // Going through the file puts JPEG's losses into the result; if the write fails, nothing is read
  // back.
  std::string error;
  return write_jpeg_picture(scratch, half, REFERENCE_JPEG_QUALITY) &&
         read_jpeg_picture(scratch, out, &error);
}

// A file that cannot be examined counts as 0 bytes.
long file_size(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (long)st.st_size : 0;
}

// Returns 0 when done and 2 at the first failure. References replaced before that failure stay
// replaced, and neither the removal of unlisted ones nor the pages are reached.
int update(const std::string &refs, const std::string &renders, const std::string &sheets) {
  std::string error;
  std::vector<std::string> times = reference_times(refs, &error);
  // Stopping here also protects the set: with no times listed, the removal below would take every
  // .jpg in it.
  if (times.empty()) {
    fprintf(stderr, "update_references: %s\n", error.c_str());
    return 2;
  }
  mkdir(sheets.c_str(), 0755);
  std::vector<Picture> rows;
  std::vector<std::string> changed, added;
  long bytes = 0;
  for (const std::string &t : times) {
    Picture after;
    if (!load_render(renders, t, &after))
      return 2;
    const std::string file = reference_file(refs, t);
    Picture before;
    // A reference that is missing and one that cannot be read both count as new.
    bool had = read_jpeg_picture(file, &before, &error);
    // A reference close enough to the render keeps its file untouched and only adds to the total
    // size.
    if (had && !differs_from_reference(compare_with_reference(before, after))) {
      bytes += file_size(file);
      continue;
    }
    // The old picture is already in memory, so its file can be overwritten before the sheet is
    // made.
    if (!write_jpeg_picture(file, after, REFERENCE_JPEG_QUALITY)) {
      fprintf(stderr, "update_references: %s cannot be written\n", file.c_str());
      return 2;
    }
    bytes += file_size(file);
    if (!had) {
      added.push_back(t);
      // A new frame has no earlier picture; black of the same size stands in, so the sheet still
      // has three parts.
      before = Picture{after.width, after.height, std::vector<unsigned char>(after.rgb.size(), 0)};
    } else {
      changed.push_back(t);
    }
    Picture stored;
    // Read back so that the sheet shows the reference with its compression losses, not the render.
    if (!read_jpeg_picture(file, &stored, &error)) {
      fprintf(stderr, "update_references: %s\n", error.c_str());
      return 2;
    }
    Picture diff = difference_picture(before, stored);
    Picture row = side_by_side({&before, &stored, &diff});
    label(&row, t, 14, 14, 3);
    write_png_picture(sheets + "/frame_" + t + ".png", row);
    rows.push_back(row);
  }
  // References of times no longer listed go, so that the set is what times.txt says.
  std::set<std::string> listed;
  // These names must match those of reference_file, or the references just written would be
  // removed as unlisted.
  for (const std::string &t : times)
    listed.insert("frame_" + t + ".jpg");
  std::vector<std::string> removed;
  if (DIR *d = opendir(refs.c_str())) {
    // Names are gathered first and unlinked after closedir, so the folder does not change while it
    // is being read. Only .jpg names qualify, which spares times.txt.
    while (dirent *e = readdir(d)) {
      std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".jpg") == 0 && !listed.count(name))
        removed.push_back(name);
    }
    closedir(d);
  }
  for (const std::string &name : removed)
    unlink((refs + "/" + name).c_str());
  // Pages of twenty frames: before | after | difference, the time at the top left.
  for (size_t first = 0, page = 1; first < rows.size(); first += 20, page++) {
    // The last page takes what is left: 45 changed frames make pages of 20, 20 and 5.
    std::vector<Picture> part(rows.begin() + (long)first,
                              rows.begin() + (long)std::min(rows.size(), first + 20));
    std::string path = sheets + "/changes-" + std::to_string(page) + ".png";
    write_png_picture(path, stacked(part));
    printf("update-references: sheet %s\n", path.c_str());
  }
  // The times, or their count when there are too many to read.
  auto list = [](const std::vector<std::string> &v) {
    std::string s;
    for (const std::string &t : v)
      s += " " + t;
    return v.empty() || v.size() > 30 ? std::string() : ":" + s;
  };
  printf("update-references: %zu frames, %zu changed%s, %zu new%s, %zu removed%s; the set is "
         "%.2f MB\n",
         times.size(), changed.size(), list(changed).c_str(), added.size(), list(added).c_str(),
         removed.size(), list(removed).c_str(), bytes / 1e6);
  return 0;
}

// Two renders of the same times compared as the test compares a render with its reference: the
// first one's frames in their stored form against the second one's halved.
int measure(const std::string &refs, const std::string &a_dir, const std::string &b_dir) {
  // Only the times come from refs; its pictures are not compared.
  std::string error;
  std::vector<std::string> times = reference_times(refs, &error);
  if (times.empty()) {
    fprintf(stderr, "update_references: %s\n", error.c_str());
    return 2;
  }
  // The process id keeps simultaneous runs apart; each frame overwrites the same file.
  const std::string scratch = "/tmp/update_references_" + std::to_string(getpid()) + ".jpg";
  // Each maximum is kept on its own, so the three may come from different frames.
  FrameDifference worst;
  std::string worst_share, worst_mean;
  int failing = 0;
  const int spread_levels[] = {2, 4, 6, 8, 10, 12, 16, 24, 32};
  // One entry for each of spread_levels; a level added there needs this size and the printing
  // loop's 9 raised too.
  double spread[9] = {};
  printf("%-8s %10s %8s %8s\n", "time", "over (%)", "mean", "largest");
  for (const std::string &t : times) {
    Picture a, b, stored;
    if (!load_render(a_dir, t, &a) || !load_render(b_dir, t, &b) ||
        !stored_form(a, scratch, &stored))
      return 2;
    FrameDifference d = compare_with_reference(stored, b);
    printf("%-8s %10.4f %8.3f %8d%s\n", t.c_str(), d.share_over, d.mean, d.largest,
           differs_from_reference(d) ? "  DIFFERS" : "");
    failing += differs_from_reference(d);
    // With >= a tie names the later time, and a time is recorded even if no frame exceeds the
    // starting value.
    if (d.share_over >= worst.share_over)
      worst.share_over = d.share_over, worst_share = t;
    if (d.mean >= worst.mean)
      worst.mean = d.mean, worst_mean = t;
    worst.largest = std::max(worst.largest, d.largest);
    for (size_t k = 0; k < sizeof spread_levels / sizeof *spread_levels; k++)
      spread[k] =
          std::max(spread[k], compare_with_reference(stored, b, spread_levels[k]).share_over);
  }
  unlink(scratch.c_str());
  printf("largest share over each level (%%):");
  for (size_t k = 0; k < 9; k++)
    printf(" %d: %.4f", spread_levels[k], spread[k]);
  printf("\n");
  printf("largest share over %d levels %.4f %% (at %s), largest mean %.3f (at %s), largest "
         "difference %d; %d of %zu frames differ\n",
         REFERENCE_LEVELS, worst.share_over, worst_share.c_str(), worst.mean, worst_mean.c_str(),
         worst.largest, failing, times.size());
  // 1 tells a script that some frame differs, apart from the 2 of a failure.
  return failing ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
  // Five arguments are the program's name, the mode and three folders; anything else gets the
  // usage text and 2.
  if (argc == 5 && strcmp(argv[1], "update") == 0)
    return update(argv[2], argv[3], argv[4]);
  if (argc == 5 && strcmp(argv[1], "measure") == 0)
    return measure(argv[2], argv[3], argv[4]);
  fprintf(stderr,
          "usage: update_references update REFERENCES RENDERS SHEETS\n"
          "       update_references measure REFERENCES RENDERS_A RENDERS_B\n"
          "update replaces each reference in REFERENCES (the times of its times.txt) that the\n"
          "frame_<T>.png of RENDERS differs from, and writes a before/after sheet of each into\n"
          "SHEETS; measure compares two folders of renders as the test compares a render with\n"
          "its reference.\n");
  return 2;
}
