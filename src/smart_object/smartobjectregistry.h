// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace SmartObject {

class Registry {
 public:
  static void InitClass();
  static void Reset();
};

}  // namespace SmartObject
