// The info overlay: three lines of inverted text over the finished frame.
#pragma once
#include <string>

extern int last_overlay_ms; // music position at the previous overlay frame
// The original defines a free-look position and pitch for its debug camera and prints them in
// the overlay, but no key or scene ever changes them: they stay 0 and the overlay shows them so.
// Moved, they would offset and tilt the view the way Left / Right turn it by debug_yaw.
extern float debug_position[3];
extern float debug_yaw;   // Left / Right keys
extern float debug_pitch; // no key changes it
// A line above the others (the live show's cost step); none when empty
extern std::string overlay_step_line;
// The outline-font text drawing, filled in by the program's top (which owns the font).
extern void (*overlay_draw_text)(const char *text);

// What the overlay shows, and where
struct InfoFacts {
  float time;
  double fps;
  int gl_major, gl_minor;
  int red_bits, green_bits, blue_bits, alpha_bits, depth_bits, stencil_bits;
  int pixel_depth_bits;
  float debug_pitch, debug_yaw;
  int vertices, polygons;
};
void format_info_lines(const InfoFacts &facts, std::string lines[3]); // A, B, C
std::string format_paused_line(float time);                           // the pause's own line
void parse_gl_version(const char *version, int *major, int *minor);   // 0.0 when it does not parse

// Drawing: after the scene, before the swap; ms and time as the music clock gives them, and
// whether the show is paused (a fourth line above the three says so)
void draw_info_overlay(float time, int ms, bool paused = false);
