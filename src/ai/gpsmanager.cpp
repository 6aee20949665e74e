// Holds only what the scripted gags and the levels of detail call so far.
#include "ai/gpsmanager.h"

namespace Gps {

// No squads exist yet.
void SetBehavior(uint32_t /*squadKey*/, uint32_t /*behaviourKey*/) {}

int s_numMemberLODUpdates = 0;
void UpdateMembersLOD() { ++s_numMemberLODUpdates; }

}  // namespace Gps
