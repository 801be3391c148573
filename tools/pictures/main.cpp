// Writes the picture files, the two embedded cloud pictures and the review sheet.
#include "pictures.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Makes the pictures in a fixed table one after another, saves each as a JPEG and keeps it in
// memory, because the contact sheet built at the end needs them all. The two cloud pictures come
// as bytes rather than images, so main handles them outside the table: raw blobs go to the second
// directory, grey copies to the sheet. The preview mode writes only the named pictures, as PNG. A
// std::exception thrown on the way reaches main, which prints it and returns 1; files written
// earlier stay.
struct Maker {
  const char *name;
  Image (*make)();
};

// The program loads these names from its data folder; their order here is only the sheet's.
const Maker kPictures[] = {
    {"flare1", make_flare1},     {"hiekka", make_hiekka},     {"hiekka2", make_hiekka2},
    {"desert1", make_desert1},   {"salty", make_salty},       {"taevas", make_taevas},
    {"taevas2", make_taevas2},   {"taevas3", make_taevas3},   {"freud", make_freud},
    {"kiss", make_kiss},         {"cranium", make_cranium},   {"gold", make_gold},
    {"inverse", make_inverse},   {"zarquen", make_zarquen},   {"kurli", make_kurli},
    {"visu", make_visu},         {"elbee", make_elbee},       {"kivitex", make_kivitex},
    {"kivialph", make_kivialph}, {"canvas", make_canvas},     {"border", make_border},
    {"sprite1", make_sprite1},   {"sprite1a", make_sprite1a}, {"sprite2", make_sprite2},
    {"sprite2a", make_sprite2a}, {"sprite3", make_sprite3},   {"sprite3a", make_sprite3a},
    {"pallo", make_pallo},       {"sumu", make_sumu},         {"kivi2", make_kivi2},
    {"enevi", make_enevi},       {"enevi2", make_enevi2},
};

// size is the side of a square, so bytes should hold size * size values, 16384 for 128. Dividing
// by 255 turns 0..255 into 0..1.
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
    // The cloud pictures are not in kPictures, so their names are matched here; 128 and 64 must
    // agree with the sides their makers use.
    if (name == "cloud_image_a" || name == "cloud_image_b") {
      bool is_a = name == "cloud_image_a";
      write_png(grey_picture(is_a ? make_cloud_image_a() : make_cloud_image_b(), is_a ? 128 : 64),
                dir + "/" + name + ".png");
      found = true;
    }
    // An unknown name ends the run with 2; pictures named before it are already on disk.
    if (!found) {
      std::fprintf(stderr, "make_pictures: no picture named %s\n", name.c_str());
      return 2;
    }
  }
  return 0;
}

} // namespace

int main(int argc, char **argv) {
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
    // Only the variable's presence counts; its value is not read.
    bool verbose = std::getenv("VELK_PICTURES_VERBOSE") != nullptr;
    for (const Maker &m : kPictures) {
      auto t0 = std::chrono::steady_clock::now();
      Image im = m.make();
      write_jpeg(im, data_dir + "/" + m.name + ".jpg", 90);
      if (verbose)
        std::printf("%-9s %4dx%-4d %6.2f s\n", m.name, im.width, im.height, seconds_since(t0));
      // The move hands over im's pixels, so nothing may read them after this.
      sheet.push_back({m.name, std::move(im)});
    }
    std::vector<unsigned char> a = make_cloud_image_a(), b = make_cloud_image_b();
    write_grey_blob(a, gen_dir + "/cloud_image_a.bin");
    write_grey_blob(b, gen_dir + "/cloud_image_b.bin");
    sheet.push_back({"cloud_image_a", grey_picture(a, 128)});
    sheet.push_back({"cloud_image_b", grey_picture(b, 64)});
    write_png(make_contact_sheet(sheet), data_dir + "/contact_sheet.png");
    // The count is 34: 32 from the table and the two clouds, without the contact sheet itself.
    std::printf("pictures: %zu files in %.1f s\n", sheet.size(), seconds_since(start));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
