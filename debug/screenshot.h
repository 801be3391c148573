// Screenshots as numbered BMP files that never replace a file, and PNG frames of the offline modes.
#pragma once
#include <string>
#include <vector>

enum ShotKind { SHOT_NONE = 0, SHOT_PLAIN = 1, SHOT_DEPTH_OF_FIELD = 2 };

extern int screenshot_count; // plain shots written
extern int dof_shot_count;   // depth-of-field shots written

// Requests from the keys, taken when the next frame is complete
void request_screenshot(ShotKind kind); // both kinds may wait at once
int take_screenshot_requests();         // the pending kinds as a mask, cleared
void keep_scene_depth(); // before the transition layer clears the depth: keeps it if asked
void take_requested_screenshots(); // after the info overlay, before the swap

// Shots of the current frame, the whole window; false when the file could not be written
bool save_screenshot();
bool save_dof_screenshot();

// Pixels and files
void read_frame_rgb(unsigned char *rgb, int width, int height); // rows bottom first
void read_frame_depth(float *depth, int width, int height);     // 0 near .. 1 far
std::vector<unsigned char> encode_bmp(const unsigned char *rgb, int width, int height);
std::string write_numbered_shot(const std::vector<unsigned char> &bytes); // "" on failure
bool write_png(const std::string &path, const unsigned char *rgb, int width, int height);
bool capture_frame_png(const std::string &path, int width, int height); // the current frame
// Each factor x factor block of a width x height picture averaged (rounded) into one pixel of
// out, which holds (width / factor) x (height / factor); rows keep their order
void average_down(const unsigned char *rgb, int width, int height, int factor, unsigned char *out);
// Copies a picture with its rows in the other order (GL's bottom row first to top first)
void flip_rows(const unsigned char *rgb, int width, int height, unsigned char *out);
