// Holds only what start-up and the level and frame loops call so far.
#include "smart_object/smartobjectmanager.h"

#include "smart_object/smartobjectregistry.h"

namespace SmartObject {

void Manager::InitClass() {}
void Manager::Reset() {}
// The registry's entries name this level's effects and instances; none may reach the next level.
void Manager::Shutdown() { Registry::Reset(); }
void Manager::UpdateInstances() {}

}  // namespace SmartObject
