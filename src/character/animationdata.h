// Holds only what the channels need so far: the class that names the channel interface.
#pragma once

namespace Dornal::Character {

class AnimationData {
 public:
  // The interface of every channel (character/evaluator.h).
  struct Evaluator;
};

}  // namespace Dornal::Character
