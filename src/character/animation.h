// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Dornal::Character {

class Animation {
 public:
  static void Shutdown();
};

}  // namespace Dornal::Character
