// Holds only what start-up and the level and frame loops call so far.
#include "character/skeleton.h"

namespace Dornal::Character {

void Skeleton::Startup() {}
void Skeleton::Shutdown() {}

}  // namespace Dornal::Character
