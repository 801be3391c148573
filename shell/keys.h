// The window's keys: quit, seeking by whole patterns, the overlay, screenshots, debug yaw,
// pause and single frames; and the study bar's keys and mouse.
#pragma once
#include "debug/overlay.h" // debug_yaw, debug_pitch
#include "platform/window.h"

// Key handling
void window_proc(const PlatformEvent &event); // one event from the pump
void handle_key_down(int virtual_key);        // key table, then the keys that alias characters
void handle_char(unsigned char c);            // character table
float whole_part(float x);                    // truncation toward zero
void toggle_pause();                          // Space: the music and the clock stop or go on
void handle_frame_step(unsigned char c);      // '.' and ',' while paused: one frame on or back
void handle_study_char(unsigned char c);      // 't' study bar, '-' slower, '+' or '=' faster
void report_clock(const char *what);          // "velk: <what> pattern P (S s)" on standard output
