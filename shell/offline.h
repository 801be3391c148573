// The offline modes on the frame-by-frame clock: frames to a video file, and the benchmark.
#pragma once
#include <string>

// The whole show with its music into ffmpeg; the exit status (0, 1 on failure, 130 on Ctrl+C)
int export_video(const std::string &path, int fps);
// Start-up time and frame times per scene; per-frame CSV and SVG chart when csv_path is given
int run_benchmark(const std::string &csv_path);
