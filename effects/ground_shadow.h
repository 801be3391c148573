// The casters' shadows on a flat ground alone, for the live show's lighter steps: the caster
// flattened onto the ground from the light, marked in the stencil as the shadow walls would.
#pragma once
#include "geometry/mesh.h"

#include <vector>

// Marks (stencil 1) the ground pixels that the caster shades from a point light, under the
// depth already drawn: the same shadow on a plane at height ground_y as the walls give there,
// but none on the casters themselves or on other objects. The caster drawn afterwards with
// RF_STENCIL_DEC clears it where the caster stands in front.
void draw_ground_shadow(const Mesh *mesh, const Vec3 *light, float ground_y);
// The flattened triangles of the faces that see the light, three points each
std::vector<Vec3> flatten_onto_ground(const Mesh *mesh, const Vec3 *light, float ground_y);
