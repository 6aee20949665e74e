// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Physics::Character {

class CollisionDefinition {
 public:
  static void InitClass();
  static void ShutdownClass();
};

}  // namespace Physics::Character
