#include "game_logic/multiplayerspawnmanager.h"

#include <algorithm>
#include <new>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "game_logic/gamesettings.h"
#include "game_logic/multiplayerlevelender.h"

MultiPlayerSpawnManager* MultiPlayerSpawnManager::s_instance = nullptr;
MultiPlayerSpawnManager::Hooks MultiPlayerSpawnManager::s_hooks;

namespace {

// Fields of an "MPSpawnMgr" level object: respawn delay (seconds), lives per team, and the
// static cameras shown when a life was taken and when none was left.
enum : int {
  FIELD_DELAY = 0x255bb19b,
  FIELD_LIVES = 0x541f2f2e,
  FIELD_CAM_WITH_LIFE = 0x5f4554e9,
  FIELD_CAM_WITHOUT_LIFE = int(0xc75566a3)
};

void LoadSpawnManager(TriggerObject* trigger) {
  MultiPlayerSpawnManager* mgr = MultiPlayerSpawnManager::GetInstance();
  if (!trigger || !mgr || !MPUtilities::IsObjectInMapVariation(trigger, g_GameSettings.GetMapVariation())) return;
  const FlexProp& prop = trigger->GetFlexProp();
  mgr->Initialize(true, prop.GetFloat(FIELD_DELAY), prop.GetInt(FIELD_LIVES), prop.GetInt(FIELD_CAM_WITH_LIFE),
                  prop.GetInt(FIELD_CAM_WITHOUT_LIFE));
}

PropertyCreationCallbackObject s_spawnManagerLoader("MPSpawnMgr", &LoadSpawnManager);

}  // namespace

void MultiPlayerSpawnManager::InitClass() {
  if (!s_instance) s_instance = new (std::nothrow) MultiPlayerSpawnManager();
}

void MultiPlayerSpawnManager::ShutdownClass() {
  delete s_instance;
  s_instance = nullptr;
}

ETeam MultiPlayerSpawnManager::TeamOf(int player) {
  return g_GameSettings.Core()->m_slots[player & 3].m_team == 1 ? TEAM_2 : TEAM_1;
}

void MultiPlayerSpawnManager::Initialize(bool active, float delaySeconds, int lives, int camWithLife,
                                         int camWithoutLife) {
  m_active = active;
  m_delay = delaySeconds * kFramesPerSecond;
  m_timer = 0.0f;
  for (LifePool& pool : m_pools) pool = LifePool{lives, camWithLife, camWithoutLife};
  for (DeadPlayerData& d : m_dead) d.Reset();
}

void MultiPlayerSpawnManager::Respawn(int player) {
  if (s_hooks.m_pfnRespawn) s_hooks.m_pfnRespawn(player);
}

void MultiPlayerSpawnManager::OnPlayerDied(int player) {
  if (player < 0 || player > 3) return;
  if (!m_active) {
    Respawn(player);
    return;
  }
  DeadPlayerData& dead = m_dead[player];
  dead.m_dead = true;
  LifePool& pool = GetTeamData(TeamOf(player));
  const bool hadLife = pool.m_lives != 0;
  if (hadLife) {
    if (pool.m_lives > 0) --pool.m_lives;
    dead.m_respawnPending = true;
  }
  const int camera = hadLife ? pool.m_camWithLife : pool.m_camWithoutLife;
  if (camera != -1 && s_hooks.m_pfnShowStaticCamera) s_hooks.m_pfnShowStaticCamera(player, camera);
}

void MultiPlayerSpawnManager::BeginUpdate(float dt) {
  if (!m_active) return;
  if (MultiPlayerLevelEnder::IsRunning()) {
    m_active = false;
    return;
  }
  m_timer += dt;
  if (m_timer >= m_delay) {
    m_timer = 0.0f;
    // Everyone waiting comes back in one wave.
    for (int i = 0; i < 4; ++i) {
      if (!m_dead[i].m_respawnPending) continue;
      m_dead[i].Reset();
      Respawn(i);
    }
  }
  ETeam winner = TEAM_NONE;
  if (IsTeamDeadWithNoLives(TEAM_2))
    winner = TEAM_1;
  else if (IsTeamDeadWithNoLives(TEAM_1))
    winner = TEAM_2;
  if (winner == TEAM_NONE) return;
  MultiPlayerLevelEnder::AddToSceneGraph(winner, -1, kEliminationRoundEnd, true, true);
  m_active = false;
}

bool MultiPlayerSpawnManager::IsTeamDeadWithNoLives(ETeam team) const {
  if (GetTeamData(team).m_lives != 0) return false;
  const int players = std::min<int>(g_GameSettings.GetNumPlayers(), 4);
  bool any = false;
  for (int i = 0; i < players; ++i) {
    if (TeamOf(i) != (team == TEAM_2 ? TEAM_2 : TEAM_1)) continue;
    any = true;
    if (!m_dead[i].m_dead || m_dead[i].m_respawnPending) return false;
  }
  return any;
}
