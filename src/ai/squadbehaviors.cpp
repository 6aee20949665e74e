// Holds only what the squads and the player's squad need so far.
#include "ai/squadbehaviors.h"

#include <new>

#include "player/player.h"

void SquadBhv::HandlePlayerSquadCommand(int32_t command, const CVector3& position) {
  if (command == 0) return;
  m_currentCommand = command;
  m_orderedPosition = position;
}

int SquadBhv::GetSide() const { return m_pPlayer ? m_pPlayer->GetTeamEnum() : GpsBehavior::GetSide(); }

GpsBehavior* CreateGpsBehavior(GpsBehaviorEnum kind) {
  switch (kind) {
    case kGpsSquadBhv:
      return new (std::nothrow) SquadBhv;
    case kGpsPathingGruntBhv:
      return new (std::nothrow) PathingGruntBhv;
    case kGpsPlatformerBhv:
      return new (std::nothrow) PlatformerBhv;
    case kGpsVehicleBhv:
      return new (std::nothrow) VehicleBhv;
    default:
      return nullptr;
  }
}
