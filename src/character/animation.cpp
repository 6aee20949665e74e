// Holds only what start-up and the level and frame loops call so far.
#include "character/animation.h"

namespace Dornal::Character {

void Animation::Shutdown() {}

}  // namespace Dornal::Character
