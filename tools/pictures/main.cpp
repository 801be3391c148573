// Writes the picture files, the two embedded cloud pictures and the review sheet.
#include "pictures.h"

#include "geometry/asset_list.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// With two directories, the program runs each maker in a table expanded from one shared list,
// saves the result as a JPEG and keeps the image in memory for the closing contact sheet. The
// cloud pictures come as raw bytes, so they bypass the table and go to the second directory as
// blobs. With --preview it writes just the named pictures as PNG and builds no sheet.
struct Maker {
  const char *name;
  Image (*make)();
};

// Every picture the program loads from its data folder, from its own list; the order here is
// only the sheet's.
#define PICTURE_MAKER(file, ...) {#file, make_##file},
// One list entry with an alpha picture becomes two rows, so colour and alpha are made, timed and
// saved separately.
#define PICTURE_ALPHA_MAKERS(file, alpha, ...) {#file, make_##file}, {#alpha, make_##alpha},
const Maker kPictures[] = {VELK_PICTURES(PICTURE_MAKER, PICTURE_ALPHA_MAKERS, PICTURE_MAKER)};

// The picture is square: size is its side, so bytes must hold size * size values. Byte 51 becomes
// 0.2 and 255 becomes 1.0.
Image grey_picture(const std::vector<unsigned char> &bytes, int size) {
  std::vector<float> grey(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i)
    grey[i] = bytes[i] / 255.0f;
  return grey_to_image(grey, size, size);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Writes PNG copies of the named pictures only, for looking at one picture while working on it.
int preview(const std::string &dir, const std::vector<std::string> &names) {
  for (const std::string &name : names) {
    bool found = false;
    for (const Maker &m : kPictures)
      if (name == m.name) {
        auto t0 = std::chrono::steady_clock::now();
        write_png(m.make(), dir + "/" + name + ".png");
        std::printf("%-9s %6.2f s\n", m.name, seconds_since(t0));
        found = true;
      }
    if (name == "cloud_image_a" || name == "cloud_image_b") {
      bool is_a = name == "cloud_image_a";
      write_png(grey_picture(is_a ? make_cloud_image_a() : make_cloud_image_b(), is_a ? 128 : 64),
                dir + "/" + name + ".png");
      found = true;
    }
    // An unknown name ends the run at once, but pictures named before it are already written.
    if (!found) {
      std::fprintf(stderr, "make_pictures: no picture named %s\n", name.c_str());
      return 2;
    }
  }
  return 0;
}

} // namespace

// Takes the bare name without extension: "sprite1a" gives 100, "sprite1" gives 90.
int picture_quality(const std::string &name) {
  const bool exact =
      name == "kivialph" || name == "sprite1a" || name == "sprite2a" || name == "sprite3a";
  return exact ? kExactPictureQuality : kPictureQuality;
}

int main(int argc, char **argv) {
  // Tested before the plain form because "--preview DIR" also has argc 3; with no names after it,
  // nothing is written and the result is 0.
  bool previewing = argc >= 3 && std::string(argv[1]) == "--preview";
  if (argc != 3 && !previewing) {
    std::fprintf(stderr, "usage: %s DATA_DIR GEN_DIR\n       %s --preview DIR NAME...\n", argv[0],
                 argv[0]);
    return 2;
  }
  try {
    if (previewing)
      return preview(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    const std::string data_dir = argv[1], gen_dir = argv[2];
    auto start = std::chrono::steady_clock::now();
    std::vector<NamedPicture> sheet;
    // Being set is enough, even to an empty value.
    bool verbose = std::getenv("VELK_PICTURES_VERBOSE") != nullptr;
    for (const Maker &m : kPictures) {
      auto t0 = std::chrono::steady_clock::now();
      Image im = m.make();
      write_jpeg(im, data_dir + "/" + m.name + ".jpg", picture_quality(m.name));
      if (verbose)
        std::printf("%-9s %4dx%-4d %6.2f s\n", m.name, im.width, im.height, seconds_since(t0));
      // The move empties im, so saving and printing its size must come first.
      sheet.push_back({m.name, std::move(im)});
    }
    std::vector<unsigned char> a = make_cloud_image_a(), b = make_cloud_image_b();
    write_grey_blob(a, gen_dir + "/cloud_image_a.bin");
    write_grey_blob(b, gen_dir + "/cloud_image_b.bin");
    sheet.push_back({"cloud_image_a", grey_picture(a, 128)});
    sheet.push_back({"cloud_image_b", grey_picture(b, 64)});
    write_png(make_contact_sheet(sheet), data_dir + "/contact_sheet.png");
    // The count includes both cloud pictures but not the contact sheet.
    std::printf("pictures: %zu files in %.1f s\n", sheet.size(), seconds_since(start));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
