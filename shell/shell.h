// Process-wide switches of the show, the failure paths and the buffer swap.
#pragma once
#include <atomic>
#include <string>

// Raised by Esc, the window's close and the end of the music (from the audio thread).
extern std::atomic<int> quit_requested;
// Raised once just before the music starts; the loading screen draws nothing after it.
extern int music_started;
// Toggled by the 'i' key: draw the info overlay.
extern int show_info;
// Set in the offline modes: fatal errors go to stderr only, never to a modal box.
extern bool offline_mode;

// Failure paths
[[noreturn]] void fatal_error(const std::string &text); // message box + stderr, teardown, exit 1
const char *gl_error_text(unsigned code);               // the name of a glGetError code
void check_gl_error();                                  // fatal on any pending GL error

// Presents the frame (does nothing on a single-buffered offscreen surface).
void swap_buffers();
