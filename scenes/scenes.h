// The nine scene functions the timeline calls; each draws a complete frame.
#pragma once
#include "render/flags.h"

// Scenes of one argument: the local time in patterns since the scene's start
void scene_opening(float local_time);         // 0 to 9.5
void scene_dunes(float local_time);           // 0 to 4
void scene_cross(float local_time);           // 0 to 4
void scene_cubes(float local_time);           // 0 to 2.5
void scene_silhouette_rays(float local_time); // 0 to 4, visited twice
void scene_hall(float local_time);            // 0 to 2
void scene_closing(float local_time);         // 0 to 2

// Shadow-casting scenes: a mode containing RF_SHADOW_BUILD compiles their shadow volumes
// and draws nothing; any other mode draws the frame
void scene_stones(float local_time, RenderFlags scene_mode);  // 0 to 4
void scene_pillars(float local_time, RenderFlags scene_mode); // 0 to 4, visited twice
