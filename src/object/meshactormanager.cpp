// Holds only what start-up and the level and frame loops call so far.
#include "object/meshactormanager.h"

namespace MeshActor {

void Manager::InitClass() {}
void Manager::PostInit() {}
void Manager::Reset() {}

}  // namespace MeshActor
