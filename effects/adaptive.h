// The live show's cost steps: how far the costliest passes are lightened while frames run late,
// and the controller that picks the step from the frames' drawn times.
#pragma once
#include <string>

// Step 0 is the exact picture; each higher step keeps the ones below it and lightens one more
// pass, the least visible first. Only the live show ever leaves step 0.
constexpr int ADAPTIVE_STEPS = 18; // 0 to 17
extern int adaptive_step;          // the step the frame being drawn uses
extern unsigned adaptive_frame;    // live frames drawn, for the passes spread over frames

// What a step gives up, for the overlay and the benchmark ("exact" for step 0)
const char *adaptive_step_name(int step);
// The overlay's line: the current step, or that --exact holds the picture
std::string format_adaptive_line(int step, bool enabled);

// What the passes read at the current step
int reflection_views_per_frame(); // of the six capture views: 6, 3, 2 or 1
int zoom_blur_layer_count(int layers, float layer_scale, float *scale); // fewer, longer strides
int glow_levels();                                                      // 4, 3, 2 or 1 of the glow
bool mipmaps_one_level();      // mipmapped textures sampled from the nearer level alone
bool flare_at_half_size();     // the lens flare drawn at half the size and magnified
bool head_sheen_front_only();  // the silhouette head's sheen without its far side
bool dunes_coarse();           // the dune ridges from half their columns, none buried
int zoom_blur_draw_levels();   // of the zoom blur's four reduced copies: 4 or 3
bool shadows_on_ground_only(); // the casters' shadows on the ground plane, none on objects
bool grain_dropped();          // the frame overlay without its grain
bool head_inside_dropped();    // the silhouette head without its inside, seen through its holes

// The controller: fed each live frame's drawn time in ms, it lowers one step after late
// frames, measures what the step saved, and raises again only when the frames have room for
// that saving; a raise that had to be undone soon waits twice as long before it is tried again.
struct AdaptiveController {
  double interval_ms = 1000.0 / 60; // the display's interval
  int step = 0;
  int max_step = ADAPTIVE_STEPS - 1;
  static constexpr int HISTORY = 64;
  double recent[HISTORY] = {};
  long frames = 0;                     // fed so far
  long changed_at = 0;                 // frame of the last change of step
  long raised_at = -100000;            // frame of the last raise
  int raised_from = -1;                // the step that raise left
  double cost_before = 0;              // mean cost of the frames before the last lowering
  double saving[ADAPTIVE_STEPS] = {};  // what lowering from step s to s + 1 saved, in ms
  int raise_wait[ADAPTIVE_STEPS] = {}; // frames of room needed before leaving step s upwards
};
void adaptive_reset(AdaptiveController *c, double interval_ms);
int adaptive_feed(AdaptiveController *c, double frame_ms); // the step for the next frame
