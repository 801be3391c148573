// Shared records, scalar helpers, the per-frame default GL state, the letterbox and cameras.
#pragma once
#include "render/flags.h"

#include <string>

struct Vec3 {
  float x, y, z;
};

struct Vec4 {
  float x, y, z, w;
};

struct Camera {
  float x, y, z;
  float fov; // vertical field of view in degrees
};

extern const Vec4 black;
extern const Vec4 white;

// Render statistics of the frame, reset by reset_render_state.
extern int vertex_count;
extern int polygon_count;
extern int reset_calls;
// Totals of the whole frame: resets in mid-frame (the transition layer's) fold the counters in.
extern int frame_vertex_total;
extern int frame_polygon_total;
// Shift of the perspective image in normalised device units, reset every frame.
extern float projection_offset[2];

// Scalar helpers
float saturate(float x);                   // 0..1, NaN gives 0
int clamp_byte(int n);                     // 0..255
float ease_cos(float x);                   // cosine ease 0 -> 1 over 0..1
float triangle_wave(float x);              // 0 -> 1 -> 0 over each unit
float signed_pow(float x, float p);        // pow keeping the sign of x
Vec4 make_vec4(float x, float y, float z); // w = 0

// Frame state
void reset_render_state(const Vec4 *clear_colour); // default state, first 8 calls clear the window
void begin_frame_statistics();                     // zero the frame totals
// While set, the clear of reset_render_state covers only this window rectangle: a view drawn
// into a corner clears that corner, not the whole window (width 0 clears the window again)
void limit_clears(int x, int y, int width, int height);
// Hands what is drawn so far to the renderer's threads, which shade it while this thread sets
// up what follows (a software renderer otherwise starts only at the next copy or read-back)
void hand_over_drawing();
int frame_vertices();          // vertices drawn so far this frame
int frame_polygons();          // polygons drawn so far this frame
void set_letterbox_viewport(); // full width, middle three quarters of height
void letterbox_rect(int screen_height, int *y, int *height); // the letterbox band's rows

// Projections and cameras
void begin_ortho(RenderFlags flags);                // screen-space layers at positive z
void set_perspective(float fov, RenderFlags flags); // aspect 1.6, near 1, far 6000
void look_at(Camera camera, Vec3 target, RenderFlags flags);

// State bracket: keeps neither the projection matrix nor the colour-buffer state
void save_render_state();
void restore_render_state();
// Layer bracket for screen-space layers and effects: the state bracket, the colour-buffer state
// (blending, colour mask) and the projection matrix, so that a layer leaves nothing behind; the
// matrix mode is the modelview's on both sides
void open_layer();
void close_layer();
// What a finished frame left unbalanced: a matrix or attribute stack not back at its base, or a
// texture unit other than the first active; empty when nothing was
std::string frame_state_problems();
