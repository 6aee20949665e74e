// Holds only what the scripted gags and the levels of detail call so far.
#pragma once

#include <cstdint>

namespace Gps {

// Sets the behaviour of the squad of that key; an unknown squad is left alone.
void SetBehavior(uint32_t squadKey, uint32_t behaviourKey);
// Passes the level-of-detail setting to the squads' members. No squads exist yet: the call is
// counted.
void UpdateMembersLOD();
extern int s_numMemberLODUpdates;

}  // namespace Gps
