// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace MeshActor {

class Manager {
 public:
  static void InitClass();
  static void PostInit();
  static void Reset();
};

}  // namespace MeshActor
