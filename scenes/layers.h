// The layers every scene shares: sky domes, ground sets and the overlay that ends each frame.
#pragma once
#include "textures/texture.h"

// Frame overlay, drawn at the end of every scene
// Transition burst, music-driven grain, canvas of strength a (offset dx, dy, scale s), border
void draw_frame_overlay(float a, float dx, float dy, float s);
// Gold cube sweep at 13.5, 17.5 and 24; flare and flash at 21.5 and 26 (t = demo time)
void draw_transition_layer(float t);
float transition_flash_level(float t); // what that layer's flash adds at demo time t

// Sky
// mesh_dome scaled by scale and lowered by drop dome units, at the current modelview origin
void draw_sky_dome(const Texture *texture, float scale, float drop);

// Ground sets, shaped as scene callbacks for the environment capture: time is passed on
// unused; pass -1 marks a capture view, which resets the state and clears to black first
void backdrop_desert(float time, int pass);  // dusk dome, sand plane, black fog left on
void backdrop_dunes(float time, int pass);   // small hazy dome, soft light, salt, white fog
void backdrop_stones(float time, int pass);  // dome, salt plain, the stone row (stencil dec)
void backdrop_pillars(float time, int pass); // dome, salt plain, fog in the current colour
