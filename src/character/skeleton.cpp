// Holds only what start-up, the level loop and smart-object definitions call so far.
#include "character/skeleton.h"

namespace Dornal::Character {

void Skeleton::Startup() {}
void Skeleton::Shutdown() {}

// The joints are not read yet: the data is handed on as it lies in the asset.
SkeletonData* Skeleton::Load(void* data, int size) {
  if (!data || size <= 0) return nullptr;
  return static_cast<SkeletonData*>(data);
}

}  // namespace Dornal::Character
