// Holds only what the scripted gags and the renderer's effects call so far.
#include "object/meshactorinstance.h"

namespace MeshActor {

void Instance::Link(uint32_t /*meshKey*/) {}

// No gag is played yet.
void Instance::Execute() {}

}  // namespace MeshActor
