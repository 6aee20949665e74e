// Holds only what start-up, the level and frame loops and the renderer's effects call so far.
#pragma once

#include "object/meshactorinstance.h"

namespace MeshActor {

class Manager {
 public:
  static void InitClass();
  static void PostInit();
  static void Reset();
  // A pooled actor of the gag id, or null when the pool is full or no gag has the id.
  static Instance* AllocateMeshActor(int gagId, CompletionAction completion, SceneAction scene);
};

}  // namespace MeshActor
