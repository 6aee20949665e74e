// The game's answers to what the scene asks of the subsystems above it (SSceneHooks).
#include "ai/damageevent.h"
#include "ai/globalai.h"
#include "game_logic/frameloop.h"
#include "game_logic/startup.h"
#include "gamerecords/gamesettings.h"
#include "object/lodmanager.h"
#include "player/avatarbody.h"
#include "scene/bullet.h"
#include "scene/scene.h"

namespace {

void LODUpdate(float ticks) {
  if (LODManager* manager = LODManager::GetInstance()) manager->Update(ticks);
}

void LODDraw(CDrawContext& context) {
  if (LODManager* manager = LODManager::GetInstance()) manager->Draw(context);
}

// False while the settings are not there to ask.
bool IsMultiplayer() { return g_GameSettings.Core() && g_GameSettings.IsMultiplayer(); }

// A thrown bullet's hit on an avatar body counts only where the segment meets one of the body's
// hit locations, judged on the explosion damage its shooter would deal.
bool ThrownHitsAvatarBody(CBullet& bullet, SceneNode& body, const CVector3& from, const CVector3& to) {
  CAvatarBody* avatar = body.AsAvatarBody();
  if (!avatar) return true;
  DamageEvent damage;
  damage.InitializeAsExplosionDamage(bullet.GetFiredBy(), &body, bullet.GetDamage(), CVector3(0.0f, 0.0f, 0.0f));
  CVector3 point, normal;
  return avatar->CheckAvatarHitLocation(from, to, &damage, point, normal);
}

}  // namespace

void InstallSceneHooks() {
  SSceneHooks hooks;
  hooks.m_pfnGameTime = GetGameTime;
  hooks.m_pfnLODUpdate = LODUpdate;
  hooks.m_pfnLODDraw = LODDraw;
  hooks.m_pfnGlobalAIUpdate = AI::GlobalAI::Update;
  hooks.m_pfnIsMultiplayer = IsMultiplayer;
  hooks.m_pfnThrownHitsAvatarBody = ThrownHitsAvatarBody;
  CScene::SetHooks(hooks);
}
