// Holds only what the render nodes' light-volume hooks need so far: no volume is looked up yet.
#pragma once

#include "corelib/math_vector.h"

class CLightVolumeManager {
 public:
  static void Reset() {}
  static void Update(float /*dt*/) {}
  static void AddVolume(unsigned int /*volume*/) {}
  static void RemoveVolume(unsigned int /*volume*/) {}
  // The irradiance block of the volume holding the point; null while no volumes are read.
  static float* GetVolume(const CVector3& /*point*/, bool /*interpolate*/) { return nullptr; }
};
