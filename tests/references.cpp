// The reference frames' files, their comparison and the sheets that show a difference.
#include "tests/references.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <fstream>

bool read_png_picture(const std::string &path, Picture *out, std::string *error) {
  png_image png = {};
  // libpng refuses an image structure whose version is not set.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    *error = path + ": " + png.message;
    return false;
  }
  // Set between the two read calls: it makes libpng convert whatever the file holds to three bytes
  // a pixel, and PNG_IMAGE_SIZE below depends on it.
  png.format = PNG_FORMAT_RGB;
  out->width = (int)png.width;
  out->height = (int)png.height;
  out->rgb.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, out->rgb.data(), 0, nullptr)) {
    *error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

bool write_png_picture(const std::string &path, const Picture &picture) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = (png_uint_32)picture.width;
  png.height = (png_uint_32)picture.height;
  png.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&png, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

namespace {

// libjpeg reports a damaged file through error_exit, which must not return: jump back to the
// reader instead of ending the process.
struct JpegError {
  // Must stay the first member: jpeg_error_exit gets a pointer to it and casts that to the whole
  // JpegError.
  jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_error_exit(j_common_ptr info) {
  JpegError *e = (JpegError *)info->err;
  (*info->err->format_message)(info, e->message);
  // Control goes back to the setjmp of the reader or writer, which then returns 1 and cleans up.
  longjmp(e->back, 1);
}

} // namespace

bool read_jpeg_picture(const std::string &path, Picture *out, std::string *error) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) {
    *error = path + ": cannot be opened";
    return false;
  }
  jpeg_decompress_struct info;
  JpegError e;
  // The error handlers are in place before the decompressor is created, since creating it can
  // already report an error. jpeg_std_error fills in the defaults, so error_exit is replaced after
  // it.
  info.err = jpeg_std_error(&e.manager);
  e.manager.error_exit = jpeg_error_exit;
  // Returns 0 when first called; an error in any libjpeg call below comes back here with 1. f is
  // not changed after this point, so it still holds its value after the jump. By then *out may be
  // partly filled.
  if (setjmp(e.back)) {
    *error = path + ": " + e.message;
    jpeg_destroy_decompress(&info);
    fclose(f);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, f);
  jpeg_read_header(&info, TRUE);
  // jpeg_read_header chooses a default colour space and jpeg_start_decompress fixes it, so this
  // has to stand between them. The buffer below counts on three bytes a pixel.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  out->width = (int)info.output_width;
  out->height = (int)info.output_height;
  out->rgb.resize((size_t)out->width * out->height * 3);
  // jpeg_read_scanlines moves output_scanline on, which ends the loop. At a width of 320, row 2
  // starts at byte 1920.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out->rgb[(size_t)info.output_scanline * out->width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  fclose(f);
  return true;
}

bool write_jpeg_picture(const std::string &path, const Picture &picture, int quality) {
  FILE *f = fopen(path.c_str(), "wb");
  if (!f)
    return false;
  jpeg_compress_struct info;
  JpegError e;
  info.err = jpeg_std_error(&e.manager);
  e.manager.error_exit = jpeg_error_exit;
  if (setjmp(e.back)) {
    jpeg_destroy_compress(&info);
    fclose(f);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, f);
  info.image_width = (JDIMENSION)picture.width;
  info.image_height = (JDIMENSION)picture.height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Needs the input colour space set above, and resets the other settings, so quality, sampling
  // and transform must come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  // Colour at full resolution: a thin coloured layer shifted by a pixel must still show.
  for (int c = 0; c < 3; c++)
    info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
  // The same bytes for the same picture on every machine: the integer transform, no
  // arithmetic-coding or optimisation choices that depend on the library's build.
  info.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast drops const because libjpeg's row type has none; the compressor just reads the row.
    JSAMPROW row = (JSAMPROW)&picture.rgb[(size_t)info.next_scanline * picture.width * 3];
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Buffered bytes may be written out as late as the close, so its failure counts as a failed
  // write.
  return fclose(f) == 0;
}

Picture halve_picture(const Picture &frame) {
  Picture half;
  // An odd last column or row is dropped (641 wide gives 320), which keeps 2 * x + 1 and 2 * y + 1
  // inside the frame.
  half.width = frame.width / 2;
  half.height = frame.height / 2;
  half.rgb.resize((size_t)half.width * half.height * 3);
  for (int y = 0; y < half.height; y++)
    for (int x = 0; x < half.width; x++)
      for (int c = 0; c < 3; c++) {
        auto at = [&](int dx, int dy) {
          return frame.rgb[((size_t)(2 * y + dy) * frame.width + 2 * x + dx) * 3 + c];
        };
        int sum = at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1);
        // Adding 2 rounds to the nearest level: 10, 10, 11, 11 sum to 42 and give 11, not 10. Four
        // times 255 still gives 255.
        half.rgb[((size_t)y * half.width + x) * 3 + c] = (unsigned char)((sum + 2) / 4);
      }
  return half;
}

namespace {

// Each channel the mean of the 3x3 pixels around it (the edge repeated), in levels.
std::vector<float> blurred(const Picture &p) {
  std::vector<float> out(p.rgb.size());
  for (int y = 0; y < p.height; y++)
    for (int x = 0; x < p.width; x++)
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++) {
            // Clamping repeats the edge, so nine samples are summed everywhere and the divisor
            // holds; the corner pixel counts itself four times. A lone pixel 90 levels off in a
            // flat area ends up as 10 levels over nine pixels.
            int sx = std::clamp(x + dx, 0, p.width - 1), sy = std::clamp(y + dy, 0, p.height - 1);
            sum += p.rgb[((size_t)sy * p.width + sx) * 3 + c];
          }
        out[((size_t)y * p.width + x) * 3 + c] = (float)sum / 9.0f;
      }
  return out;
}

// Per pixel, the largest channel difference of the two blurred pictures.
std::vector<float> pixel_differences(const Picture &a, const Picture &b) {
  // Both pictures must have the same size, since a's size indexes both; the callers check this
  // first.
  std::vector<float> pa = blurred(a), pb = blurred(b);
  std::vector<float> d((size_t)a.width * a.height);
  for (size_t k = 0; k < d.size(); k++)
    for (int c = 0; c < 3; c++)
      d[k] = std::max(d[k], std::fabs(pa[k * 3 + c] - pb[k * 3 + c]));
  return d;
}

} // namespace

FrameDifference compare_with_reference(const Picture &reference, const Picture &frame, int levels) {
  FrameDifference result;
  if (reference.width != frame.width || reference.height != frame.height) {
    // Pictures of different sizes cannot be compared pixel by pixel, so they get the worst
    // figures, which differs_from_reference rejects.
    result.share_over = 100;
    result.mean = 255;
    result.largest = 255;
    return result;
  }
  std::vector<float> d = pixel_differences(reference, frame);
  // The mean runs over every channel, while d keeps just the largest of each pixel, so the blurred
  // pictures are needed here as well.
  std::vector<float> pa = blurred(reference), pb = blurred(frame);
  double sum = 0;
  for (size_t k = 0; k < pa.size(); k++)
    sum += std::fabs(pa[k] - pb[k]);
  long over = 0;
  float largest = 0;
  for (float v : d) {
    // Strictly over: a difference of exactly 8 passes at the default level.
    over += v > levels;
    largest = std::max(largest, v);
  }
  result.share_over = d.empty() ? 0 : 100.0 * (double)over / (double)d.size();
  result.mean = pa.empty() ? 0 : sum / (double)pa.size();
  // Rounded for the report, so a pixel at 8.4 counts as over although largest says 8.
  result.largest = (int)std::lround(largest);
  return result;
}

bool differs_from_reference(const FrameDifference &d) {
  // The share alone decides; mean and largest are for the reader. Of 320x240 = 76800 pixels, 76
  // over is 0.099 % and passes, 77 is 0.1003 % and fails.
  return d.share_over > REFERENCE_SHARE;
}

Picture difference_picture(const Picture &reference, const Picture &frame) {
  Picture out;
  out.width = frame.width;
  out.height = frame.height;
  // Starts black, and stays so when the sizes differ.
  out.rgb.assign(frame.rgb.size(), 0);
  if (reference.width != frame.width || reference.height != frame.height)
    return out;
  std::vector<float> d = pixel_differences(reference, frame);
  for (size_t k = 0; k < d.size(); k++) {
    unsigned char *p = &out.rgb[k * 3];
    if (d[k] > REFERENCE_LEVELS) {
      p[0] = 255;
      // Green and blue carry the difference itself: 20 levels gives 255, 20, 20, and larger ones
      // grow paler.
      p[1] = p[2] = (unsigned char)std::min(255.0f, d[k]);
    } else {
      // Differences here are at most 8, so the grey reaches 32 at most and cannot be mistaken for
      // the red.
      p[0] = p[1] = p[2] = (unsigned char)std::min(255.0f, 4 * d[k]);
    }
  }
  return out;
}

Picture side_by_side(const std::vector<const Picture *> &pictures) {
  const int gap = 8;
  // The first picture sets the size of every cell; with no pictures the sheet is just the grey
  // border.
  int w = pictures.empty() ? 0 : pictures[0]->width, h = pictures.empty() ? 0 : pictures[0]->height;
  Picture sheet;
  // One gap before each picture and one after the last: three pictures of 320x240 make a sheet of
  // 992x256.
  sheet.width = (int)pictures.size() * (w + gap) + gap;
  sheet.height = h + 2 * gap;
  sheet.rgb.assign((size_t)sheet.width * sheet.height * 3, 96);
  for (size_t i = 0; i < pictures.size(); i++) {
    const Picture &p = *pictures[i];
    int x0 = gap + (int)i * (w + gap);
    // A larger picture is cut to its cell, so it cannot run into its neighbour or past the sheet.
    for (int y = 0; y < std::min(h, p.height); y++)
      for (int x = 0; x < std::min(w, p.width); x++)
        for (int c = 0; c < 3; c++)
          sheet.rgb[((size_t)(y + gap) * sheet.width + x0 + x) * 3 + c] =
              p.rgb[((size_t)y * p.width + x) * 3 + c];
  }
  return sheet;
}

std::vector<std::string> reference_times(const std::string &dir, std::string *error) {
  std::vector<std::string> times;
  std::ifstream in(dir + "/times.txt");
  if (!in) {
    *error = dir + "/times.txt: cannot be read";
    return times;
  }
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find returns npos and the whole line is kept.
    line = line.substr(0, line.find('#'));
    // "\r" is trimmed too, for files with Windows line ends. Lines left blank, or holding just a
    // comment, are skipped.
    size_t a = line.find_first_not_of(" \t\r"), b = line.find_last_not_of(" \t\r");
    if (a != std::string::npos)
      times.push_back(line.substr(a, b - a + 1));
  }
  // An empty list comes with a message in either case, so callers can test for emptiness alone.
  if (times.empty())
    *error = dir + "/times.txt lists no times";
  return times;
}

std::string reference_file(const std::string &dir, const std::string &time) {
  // The time is used as the text it was listed as, not as a number: "1.5" and "1.50" would name
  // different files.
  return dir + "/frame_" + time + ".jpg";
}
