// One row of a scene's camera table, as the scene files write them.
#pragma once
#include "render/state.h"

// The eye and the target as functions of the local time L and of f, the fraction of the
// current pattern (or half pattern) that the set-up has run.
struct CameraSetup {
  Vec3 (*eye)(float L, float f);
  float fov; // degrees
  Vec3 (*target)(float L, float f);
};

// The camera and target of a set-up at a time
inline Camera setup_camera(const CameraSetup &setup, float L, float f) {
  Vec3 e = setup.eye(L, f);
  return Camera{e.x, e.y, e.z, setup.fov};
}
inline Vec3 setup_target(const CameraSetup &setup, float L, float f) {
  return setup.target(L, f);
}
