// Holds only what the scripted gags call so far.
#include "object/meshactorinstance.h"

namespace MeshActor {

void Instance::Link(uint32_t /*meshKey*/) {}

}  // namespace MeshActor
