// Holds only what start-up, the level loop and smart-object definitions call so far.
#pragma once

namespace Dornal::Character {

// The joints of a skeleton, read from an asset (the asset table owns the bytes).
class SkeletonData;

class Skeleton {
 public:
  static void Startup();
  static void Shutdown();

  // The skeleton data over an asset; null for null data or a size of 0 or less.
  static SkeletonData* Load(void* data, int size);
};

}  // namespace Dornal::Character
