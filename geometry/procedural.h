// Meshes generated at load time: the transition cube, the sky dome, the ground grid, the dunes.
#pragma once
#include "geometry/mesh.h"

// The 18 dune ridges of the salt plain, built by build_dunes.
extern Mesh *dune[14];
// Four more ridges the original builds with the rest (and counts in the loading bar) but no scene
// draws: kept so the load, its steps and its random draws stay the original's. Drawn, they
// would stand as two long ridges either side of the dunes' centre and two short ones across it.
extern Mesh *dune_extra[4];

// Builders; each allocates arrays that the mesh keeps for the life of the program
Mesh *build_cube(float half_size, RenderFlags flags);         // 24 vertices, 12 outward triangles
Mesh *build_dome(int segments, int rings, RenderFlags flags); // unit upper hemisphere, pole first
Mesh *build_plane(int steps_x, int steps_z, Vec4 spacing,
                  RenderFlags flags); // grid at y = 0, spacing x and z used, one repeat per cell
Mesh *build_dune(int count, float height, float x0, float z0, float d, float e, float f, float g,
                 RenderFlags flags); // one meandering ridge along z, 32 wide, count + 1 rows
void build_dunes();                  // the fixed table of 18 ridges
// A ridge drawn coarser, for the live show's lighter steps: its vertices, every second column
// across it, and none of the cells that lie flat under the ground; built on first use, then kept
Mesh *coarse_dune(const Mesh *dune);
