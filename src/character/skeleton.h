// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Dornal::Character {

class Skeleton {
 public:
  static void Startup();
  static void Shutdown();
};

}  // namespace Dornal::Character
