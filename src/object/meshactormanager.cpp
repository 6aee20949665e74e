// Holds only what start-up, the level and frame loops and the renderer's effects call so far.
#include "object/meshactormanager.h"

namespace MeshActor {

void Manager::InitClass() {}
void Manager::PostInit() {}
void Manager::Reset() {}

// No mesh actors are pooled yet: callers do without the actor.
Instance* Manager::AllocateMeshActor(int /*gagId*/, CompletionAction /*completion*/, SceneAction /*scene*/) {
  return nullptr;
}

}  // namespace MeshActor
