// Process-wide switches of the show and the fatal-error path that every layer may take.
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

// Hooks the program's top fills in, so lower layers need not include it
extern void (*fatal_stop_audio)();   // before the message box: the audio thread must stop first
extern void (*fatal_close_window)(); // after it: closes the window, restores the display mode
extern void (*loading_frame)();      // draws one loading-screen frame
void loading_step();                 // one loading-screen frame, through loading_frame
