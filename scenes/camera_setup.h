// One row of a scene's camera table: an orbit about the y axis plus a straight track.
#pragma once
#include "render/state.h"

// The eye circles with radius at the angle phase + rate * L (L the local time; sine to x,
// cosine to z) around eye + eye_per_f * f, where f is how far the set-up's stretch has run;
// the target moves on its own straight track. A radius of 0 leaves the plain track.
struct CameraShot {
  float radius;
  float phase, rate; // radians, radians per pattern
  Vec3 eye, eye_per_f;
  float fov; // degrees
  Vec3 target, target_per_f;
};

// The shot's camera and target at local time L, f into its stretch
Camera shot_camera(const CameraShot &shot, float L, float f);
Vec3 shot_target(const CameraShot &shot, float f);

// The scenes' set-up tables, for the checks that the cameras stay clear of the models
extern const CameraShot stones_shots[4];  // row (whole part of L) mod 4
extern const CameraShot cross_shots[4];   // row (whole part of L) mod 4
extern const CameraShot pillars_shots[4]; // row (whole part of L) mod 4
extern const CameraShot hall_shots[3];    // row (whole part of 2 L) mod 3
