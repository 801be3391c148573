// The reference frames: how a rendered frame is stored, compared with its reference and shown.
#pragma once
#include <string>
#include <vector>

// An RGB picture, top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

// Files. Each reader returns false with a message in *error when the file is missing or damaged.
bool read_png_picture(const std::string &path, Picture *out, std::string *error);
bool read_jpeg_picture(const std::string &path, Picture *out, std::string *error);
bool write_png_picture(const std::string &path, const Picture &picture);
bool write_jpeg_picture(const std::string &path, const Picture &picture, int quality);

// The stored form of a frame: half its width and height (each pixel the mean of four), saved as
// a JPEG of this quality with full-resolution colour.
Picture halve_picture(const Picture &frame);
const int REFERENCE_JPEG_QUALITY = 90;

// How a frame at the stored size differs from its reference, after both are blurred over 3x3
// pixels (which absorbs the JPEG's ringing and edges that fall a pixel apart): per pixel the
// largest difference of its channels.
struct FrameDifference {
  double share_over = 0; // % of pixels whose difference exceeds REFERENCE_LEVELS
  double mean = 0;       // mean difference over all pixels and channels, in levels
  int largest = 0;
};
const int REFERENCE_LEVELS = 8;
FrameDifference compare_with_reference(const Picture &reference, const Picture &frame,
                                       int levels = REFERENCE_LEVELS);
const double REFERENCE_SHARE = 0.1; // %: more than this over REFERENCE_LEVELS fails
bool differs_from_reference(const FrameDifference &d);

// A sheet for the eye: the pictures side by side (all of one size) on a grey ground, the last
// being difference_picture's.
Picture side_by_side(const std::vector<const Picture *> &pictures);
// The blurred difference four times brighter, grey on black; pixels over REFERENCE_LEVELS in red.
Picture difference_picture(const Picture &reference, const Picture &frame);

// The reference set: the times (in patterns, as the file names spell them) listed in
// DIR/times.txt, one a line, '#' starting a comment; the file of a time's reference.
std::vector<std::string> reference_times(const std::string &dir, std::string *error);
std::string reference_file(const std::string &dir, const std::string &time);
