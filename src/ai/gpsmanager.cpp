// Holds only what the scripted gags call so far.
#include "ai/gpsmanager.h"

namespace Gps {

// No squads exist yet.
void SetBehavior(uint32_t /*squadKey*/, uint32_t /*behaviourKey*/) {}

}  // namespace Gps
