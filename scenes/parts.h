// The pieces that some scenes are made of: sub-scenes, ray strips, the hall's backdrop and the
// wave functions of its melting bust.
#pragma once
#include "geometry/mesh.h"
#include "render/state.h"

// Opening (opening.cpp, desert_flight.cpp)
void scene_fish_insert(float local_time);   // the gold fish with a credit card, 0 to 2.5
void scene_desert_flight(float local_time); // the flight and its two figures, 1 to 8
float ease_bump(float x);                   // 0 at 0, steeply up to 1 at 0.1, back to 0 at 1
// The insert's fixed camera and target, and where its fish stands at the insert's time: moved
// by offset, then turned by tilt degrees about x
extern const Camera fish_insert_camera;
extern const Vec3 fish_insert_target;
struct FishPlacement {
  Vec3 offset;
  float tilt;
};
FishPlacement fish_insert_placement(float local_time);
// Whether the opening cuts between its parts (flight, inserts) in the local times (from, to]
bool opening_cuts_within(float from, float to);

// Cross (cross.cpp)
// One additive strip per edge of the mesh's outline seen from p, pointing away from p
void draw_light_rays(Mesh *mesh, Vec3 p, float length);
// The strip from the edge a-b out to length along the rays from p, as two triangles inside an
// open GL_TRIANGLES bracket
void draw_ray_strip(Vec3 a, Vec3 b, Vec3 p, float length);
// The point the rays stream from at local time L: a slow circle of radius 2 behind the head
Vec3 cross_ray_source(float local_time);

// Silhouette (silhouette.cpp)
Camera silhouette_camera(float local_time); // drifts in, a new side every half pattern

// Hall (hall.cpp)
// The hall with its sliding sheen; a scene callback, pass -1 first clears to black
void backdrop_hall(float time, int pass);
// The melting bust's vertex functions: (t, x, y, z, amplitude a, scale q) to the new x, y, z
float deform_x(float t, float x, float y, float z, float a, float q);
float deform_y(float t, float x, float y, float z, float a, float q);
float deform_z(float t, float x, float y, float z, float a, float q);
