// Holds only what start-up and the level and frame loops call so far.
#include "smart_object/smartobjectmanager.h"

namespace SmartObject {

void Manager::InitClass() {}
void Manager::Reset() {}
void Manager::Shutdown() {}
void Manager::UpdateInstances() {}

}  // namespace SmartObject
