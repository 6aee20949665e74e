// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Physics::StaticObject {

class CollisionDefinition {
 public:
  static void InitClass();
  static void Shutdown();
};

}  // namespace Physics::StaticObject
