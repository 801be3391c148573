// Screenshot requests from the keys, taken when the next frame is complete.
#pragma once
#include <string>

enum ShotKind { SHOT_NONE, SHOT_PLAIN, SHOT_DEPTH_OF_FIELD };

extern float debug_position[3]; // stays 0

// Requests
void request_screenshot(ShotKind kind); // remembered until the frame loop takes it
ShotKind take_screenshot_request();     // the pending request, cleared

// Frame capture
bool write_png(const std::string &path, const unsigned char *rgb, int width, int height);
bool capture_frame_png(const std::string &path, int width, int height); // the current frame
