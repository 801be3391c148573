// The lens flare: a rayed glow at the light and a chain of ghosts through the screen centre.
#pragma once
#include "geometry/flare_textures.h" // its textures, made with the other assets

// One ghost or glow of the chain.
struct FlareElement {
  int texture;    // entry of flare_tex
  float size;     // multiplies the caller's size
  float position; // 1 = at the light, 0 = screen centre, negative = beyond it
};
extern const FlareElement flare_elements[23];

// Drawing, in normalised device coordinates of the current viewport
float flare_element_colour(float x, float y, int texture, float brightness);
void draw_flare_element(float x, float y, int index, float size, float position, float angle,
                        float brightness);
void draw_lens_flare(float x, float y, float brightness, float size);

// The flare at half size, for the live show's lighter steps: drawn into the viewport's
// lower-left quarter before the scene and copied (that quarter is cleared again), then added
// magnified over the finished scene. Adding it later gives the same sums, as the flare is
// added over whatever lies under it and no depth is involved.
void begin_half_size_flare(float x, float y, float brightness, float size);
void add_half_size_flare();
