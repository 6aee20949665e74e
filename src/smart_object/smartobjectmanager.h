// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace SmartObject {

class Manager {
 public:
  static void InitClass();
  static void Reset();
  static void Shutdown();
  static void UpdateInstances();
};

}  // namespace SmartObject
