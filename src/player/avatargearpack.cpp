// The avatar interface's own gear-pack drop: it reaches the scripting, physics and the
// objectives above the scene, so it is defined here rather than beside the interface.
#include <iterator>

#include "ai_script/dumpobject.h"
#include "display/screen.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/objectiveelimination.h"
#include "physics/physkitbase.h"
#include "player/player_local.h"
#include "scene/iavatarcontext.h"
#include "scene/scenenode.h"

void IAvatarContext::DropGearPack() {
  SceneNode* node = GetSceneNode();
  if (!node) return;
  const CVector3 feet = WorldPosition(*node);
  const CVector3 from(feet.x, feet.y, feet.z + kGearPackRayRise);
  const CVector3 to(feet.x, feet.y, feet.z - kGearPackRayDepth);
  // Over a pit deeper than the ray the pack stays at the ray's start.
  CVector3 drop = from;
  float fraction = 1.0f;
  if (Physics::CastRay(from, to, fraction, EClsnId(kGearPackRayId)))
    drop = CVector3(from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction,
                    from.z + (to.z - from.z) * fraction);
  CMatrix placement;
  placement.BuildTrans(drop);

  const int mpClass = GetCurrentMPClass();
  if (mpClass == kClassGeneral) {
    ObjectiveElimination* elimination = ObjectiveElimination::m_pInstance;
    if (g_GameSettings.m_mpObjectiveType == kEliminationGameMode && elimination) elimination->SpawnBazooka(&placement);
    return;
  }
  if (mpClass < 0 || mpClass >= int(std::size(kGearPackKind))) return;
  DumpObject* pack = CreateDumpObject(placement, int(kGearPackKind[mpClass]), false, false, nullptr, mpClass,
                                      EPowerupType(kGearPackPowerupType), false, nullptr, true, -1);
  if (pack) pack->m_lifetime = kGearPackLifetimeSeconds * CScreen::m_sTickPerSecond;
}
