// The closing picture: two heads rising out of black and sinking back into it.
#include "effects/screen.h"
#include "geometry/assets.h"
#include "scenes/layers.h"
#include "scenes/scenes.h"

#include <cmath>

void scene_closing(float local_time) {
  reset_render_state(&black);
  // Fast at both ends, flat around the full brightness at 1.
  float b = local_time < 1 ? std::sqrt(local_time) : std::sqrt(2 - local_time);
  draw_letterbox_image(tex_kiss, b, 0);
  draw_frame_overlay(1, 0, 0, 1);
}
