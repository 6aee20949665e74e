// Holds only what start-up and the level and frame loops call so far.
#include "smart_object/smartobjectregistry.h"

namespace SmartObject {

void Registry::InitClass() {}
void Registry::Reset() {}

}  // namespace SmartObject
