// Linear fog and the three looks of the single directional light.
#pragma once
#include "render/state.h"

// Fog
void set_fog(Vec4 colour, float start, float end); // linear, full colour at end

// Light 0 shining from a direction (taken in the current modelview frame)
void set_light_shiny(Vec3 direction, Vec4 colour); // tight highlight, shininess 128
void set_light_matte(Vec3 direction, Vec4 colour); // no highlight
void set_light_soft(Vec3 direction, Vec4 colour);  // a fifth of the colour as ambient
