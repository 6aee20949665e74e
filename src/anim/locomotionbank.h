// Holds only what start-up, the level and frame loops and the AI's walks call so far: the bank's
// speeds and core poses are not loaded yet; what it is asked is recorded.
#pragma once

#include <cstdint>

namespace Dornal::Character {
class Skeleton;
}

namespace LOCOMOTION {
// Walking speeds; 3 is a path's default.
enum MOTION_SPEED : int32_t { MOTION_SPEED_1 = 1, MOTION_SPEED_2 = 2, MOTION_SPEED_3 = 3 };
enum CORE_POSE : int32_t { CORE_POSE_0 = 0, CORE_POSE_1 = 1, CORE_POSE_2 = 2 };
enum AIM_DIRECTION : int32_t { AIM_DIRECTION_NONE = 0 };
}  // namespace LOCOMOTION

class LocomotionBank {
 public:
  static void Shutdown();
  static LocomotionBank& GetInstance();
  // Units per second; 0 while no bank is loaded.
  float GetMotionSpeed(LOCOMOTION::MOTION_SPEED /*speed*/) const { return 0.0f; }
  // No core poses are loaded yet: none is valid.
  bool IsValidLocomotionCorePoseCRC(unsigned int /*pose*/, LOCOMOTION::CORE_POSE /*kind*/) const { return false; }
  void Load(Dornal::Character::Skeleton* skeleton) {
    m_pSkeleton = skeleton;
    ++m_numLoads;
  }

  Dornal::Character::Skeleton* m_pSkeleton = nullptr;
  int m_numLoads = 0;
};
