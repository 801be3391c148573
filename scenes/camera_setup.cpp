// The camera tables' rows turned into a camera and a target.
#include "scenes/camera_setup.h"

#include <cmath>

Camera shot_camera(const CameraShot &shot, float L, float f) {
  // The angle runs on L, not f, so an orbit isn't restarted with each stretch: in cross_shots row
  // 2, L = 2.25 gives 4.5 pi, placing the eye at (200, -75, 0).
  const float angle = shot.phase + shot.rate * L;
  return Camera{shot.radius * std::sin(angle) + shot.eye.x + shot.eye_per_f.x * f,
                shot.eye.y + shot.eye_per_f.y * f,
                shot.radius * std::cos(angle) + shot.eye.z + shot.eye_per_f.z * f, shot.fov};
}

// No orbit term here: equal eye and target tracks, as in cross_shots row 1, keep the viewing
// direction fixed.
Vec3 shot_target(const CameraShot &shot, float f) {
  return Vec3{shot.target.x + shot.target_per_f.x * f, shot.target.y + shot.target_per_f.y * f,
              shot.target.z + shot.target_per_f.z * f};
}
