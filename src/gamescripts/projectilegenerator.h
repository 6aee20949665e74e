// Holds only what the smart objects call so far.
#pragma once

#include <cstdint>

namespace SmartObject {
class Instance;
}

// A level object that fires projectiles; it may ride on a smart object.
class ProjectileGenerator {
 public:
  // The level-object class name of generators.
  static constexpr const char* kClassName = "ProjGenerator";

  // Attaches the generator to the smart object at the joint. The generators are not built
  // yet: the call is recorded (the last instance and joint, and a count).
  static void AttachToSOB(SmartObject::Instance& instance, uint32_t jointCrc);

  static SmartObject::Instance* s_pLastInstance;
  static uint32_t s_lastJoint;
  static int s_numAttached;
};
