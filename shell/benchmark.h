// The benchmark's frame plan: the moment of the show each of its frames draws, and the scene.
#pragma once
#include "scenes/timeline.h"

struct BenchmarkFrame {
  double show_ms;
  SceneId scene;
};

// The plan: 30 frames per second of show time over the timeline's SHOW_PATTERNS patterns
int benchmark_frame_count();           // frames in the whole show
BenchmarkFrame benchmark_frame(int n); // show time and scene of frame n

inline int benchmark_frame_count() {
  return (int)(SHOW_PATTERNS * PATTERN_MS * 30 / 1000);
}

inline BenchmarkFrame benchmark_frame(int n) {
  double show_ms = n * 1000.0 / 30;
  float local;
  RenderFlags mode;
  return {show_ms, timeline_select((float)(show_ms / PATTERN_MS), &local, &mode)};
}
