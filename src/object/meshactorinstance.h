// Holds only what the scripted gags and the renderer's effects call so far.
#pragma once

#include <cstdint>

#include "scene/scenenode.h"

namespace MeshActor {

// What becomes of an actor when its gag completes.
enum CompletionAction : int32_t { kKeepOnCompletion = 0, kDestroyOnCompletion = 1 };
// Whether the actor adds itself to the scene the first time it is executed.
enum SceneAction : int32_t { kAddToScene = 0, kStayOutOfScene = 1 };

// A placed mesh actor: a scene node (placed with SetTMLocalToWorld) whose observers hear 8 when
// it is destroyed, showing the meshes linked to it.
class Instance : public SceneNode {
 public:
  // Links the mesh of that base-name CRC to this actor.
  void Link(uint32_t meshKey);
  // Starts the actor's gag.
  virtual void Execute();
};

}  // namespace MeshActor
