// Holds only what start-up and the level and frame loops call so far.
#pragma once

namespace Velmora {

class SoundMan {
 public:
  static void Update(float dt);
};

}  // namespace Velmora
