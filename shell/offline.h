// The offline modes on the frame-by-frame clock: frames to a video file, and the benchmark.
#pragma once
#include <string>

// Video export; each returns the exit status (0, 1 on failure, 2 on a bad request, 130 on Ctrl+C).
// The window is supersample times the picture's size on each side.
// The show into ffmpeg, its frames drawn by jobs worker processes when jobs > 1
int export_video(const std::string &path, int fps, int supersample, int jobs);
// A worker's part: frames first, first + step, ... raw (RGB, bottom row first) to standard output
int export_worker(int first, int step, int fps, int supersample);
// Frames first..last of that export as dir/frame_NNNNNN.png; those already there are kept
int export_frame_range(const std::string &dir, int first, int last, int fps, int supersample);
// The frames of such a folder, every one of the export, with the music into the video
int encode_frame_folder(const std::string &dir, const std::string &path, int fps);
int export_frame_count(long length_ms, int fps); // frames of an export of that length
int print_export_frame_count(int fps);           // on standard output, for job runners
int online_cores();            // the cores this process may run on (taskset counts)
std::string self_executable(); // this program's file, for starting workers of it
// The progress line of a long offline run on stderr: on a terminal one line rewritten, in a log
// a line every ten seconds; final ends it
void show_progress(const char *what, int done, int total, double elapsed, bool final);
// The photosensitivity check of every frame at fps; 1 when the show fails it
int check_flashes(int fps);
// Start-up time and frame times per scene; per-frame CSV and SVG chart when csv_path is given
int run_benchmark(const std::string &csv_path);
