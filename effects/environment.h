// The live reflection map: six views from the reflective object, drawn as a sphere-map disc.
#pragma once
#include "render/flags.h"
#include "render/state.h"

struct Texture;

// A backdrop function; pass -1 is a capture view, for which it resets and clears to black itself.
typedef void (*scene_callback)(float time, int pass);

// One capture view: a rotation applied before the capture's look-at.
struct CaptureView {
  float angle; // degrees
  float x, y, z;
};
extern const CaptureView capture_views[6]; // forward, up, down, left, right, back

// A point of the sphere-map disc.
struct MapPoint {
  float x, y;
};

// The whole update: capture, build; leaves the GL state as it found it
void update_reflection_map(float time, scene_callback callback, const Camera *viewer,
                           const Vec3 *object, Texture *overlay_a, RenderFlags flags_a,
                           Texture *overlay_b, RenderFlags flags_b);
// The six 128 x 128 views into rt_cube, drawn side by side from the window's lower-left corner
// (or each in that corner when they do not fit)
void capture_environment(float time, scene_callback callback, const Camera *viewer,
                         const Vec3 *object);
// Where view 0..5 is drawn in a window of width x height: rows of 128 x 128 squares from the
// lower left, or (0, 0) for every view when six do not fit
void capture_view_origin(int view, int width, int height, int *x, int *y);
// rt_cube drawn as a mirrored disc with up to two overlays, copied into rt_reflection
void build_reflection_map(Texture *overlay_a, RenderFlags flags_a, Texture *overlay_b,
                          RenderFlags flags_b);
// Where a unit direction lands on the disc; not defined for (0, 0, -1)
MapPoint sphere_map_point(const Vec3 *direction);
