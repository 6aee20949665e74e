/*
 * Decides what happens when a multiplayer avatar dies: it takes a life from the team's pool,
 * queues the avatar for the next wave, and ends the round when a team is out. OnPlayerDied fills
 * the per-player death records, and BeginUpdate empties them at each wave and then checks for
 * elimination. While the manager is inactive, deaths lead to an immediate respawn and no lives are
 * counted. The level's "MPSpawnMgr" object makes it active through Initialize, which also clears
 * the timer, pools and death records.
 */
#include "game_logic/multiplayerspawnmanager.h"

#include <algorithm>
#include <new>

#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "game_logic/multiplayerlevelender.h"
#include "gamerecords/gamesettings.h"
#include "player/player.h"
#include "scene/scene.h"

MultiPlayerSpawnManager* MultiPlayerSpawnManager::s_instance = nullptr;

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
  if (s_instance) return;
  s_instance = new (std::nothrow) MultiPlayerSpawnManager();
  if (s_instance) CScene::Add(*s_instance);
}

void MultiPlayerSpawnManager::ShutdownClass() {
  if (!s_instance) return;
  CScene::Remove(*s_instance);
  delete s_instance;
  s_instance = nullptr;
}

void MultiPlayerSpawnManager::Reset() {
  if (!s_instance) return;
  s_instance->Initialize(false, 0.0f, -1, -1, -1);
  // Adding is conditional so that a manager still in the scene is not added a second time.
  if (!CScene::IsNodeInScene(*s_instance)) CScene::Add(*s_instance);
}

void MultiPlayerSpawnManager::Initialize(bool active, float delaySeconds, int lives, int camWithLife,
                                         int camWithoutLife) {
  m_active = active;
  // The timer counts frames, so a delay of 5 seconds is stored as 299.7.
  m_delay = delaySeconds * kFramesPerSecond;
  m_timer = 0.0f;
  for (LifePool& pool : m_pools) pool = LifePool{lives, camWithLife, camWithoutLife};
  for (DeadPlayerData& d : m_dead) d.Reset();
}

void MultiPlayerSpawnManager::OnPlayerDied(IAvatarContext* avatar) {
  if (!avatar) return;
  if (!m_active) {
    avatar->Respawn();
    return;
  }
  DeadPlayerData& dead = m_dead[avatar->GetPlayerIndex() & 3];
  dead.m_pAvatar = avatar;
  LifePool& pool = GetTeamData(ETeam(avatar->GetTeamEnum()));
  // Any value but 0 counts as a life, so the unlimited -1 passes here and is not decremented
  // below. With one life left, this death takes it to 0 and still earns a respawn.
  const bool hadLife = pool.m_lives != 0;
  if (hadLife) {
    if (pool.m_lives > 0) --pool.m_lives;
    dead.m_respawnPending = true;
  }
  Player* player = avatar->AsPlayer();
  if (!player) return;
  const int camera = hadLife ? pool.m_camWithLife : pool.m_camWithoutLife;
  if (camera != -1) player->SetStaticCameraInUse(true, camera);
  player->OnPlayerDied();
}

bool MultiPlayerSpawnManager::WillRespawn(const IAvatarContext* avatar) const {
  if (!avatar) return false;
  const DeadPlayerData& dead = m_dead[avatar->GetPlayerIndex() & 3];
  return dead.m_pAvatar == avatar && dead.m_respawnPending;
}

void MultiPlayerSpawnManager::BeginUpdate(float dt) {
  if (!m_active) return;
  if (MultiPlayerLevelEnder::IsRunning()) {
    m_active = false;
    return;
  }
  // The timer runs whether or not anyone is waiting, so the wait depends on the moment of death:
  // dying at frame 200 of 299.7 means about 100 frames.
  m_timer += dt;
  if (m_timer >= m_delay) {
    m_timer = 0.0f;
    // Everyone waiting comes back in one wave.
    for (DeadPlayerData& dead : m_dead) {
      if (!dead.m_respawnPending || !dead.m_pAvatar) continue;
      IAvatarContext* avatar = dead.m_pAvatar;
      // Reset clears the pointer, hence the local copy taken first.
      dead.Reset();
      avatar->Respawn();
    }
  }
  ETeam winner = TEAM_NONE;
  // Team 2 is tested first, so if both teams are out in the same step, team 1 wins.
  if (IsTeamDeadWithNoLives(TEAM_2))
    winner = TEAM_1;
  else if (IsTeamDeadWithNoLives(TEAM_1))
    winner = TEAM_2;
  if (winner == TEAM_NONE) return;
  MultiPlayerLevelEnder::AddToSceneGraph(winner, -1, kEliminationRoundEnd, true, true);
  // Stops the next step from starting a second round end.
  m_active = false;
}

bool MultiPlayerSpawnManager::IsTeamDeadWithNoLives(ETeam team) const {
  if (GetTeamData(team).m_lives != 0) return false;
  bool any = false;
  for (int i = 0; i < CScene::GetNumAvatars(); ++i) {
    const IAvatarContext* avatar = CScene::GetAvatar(i);
    // As with the pools: team 2, or everyone else for team 1.
    if (!avatar || (avatar->GetTeamEnum() == TEAM_2) != (team == TEAM_2)) continue;
    any = true;
    const DeadPlayerData& dead = m_dead[avatar->GetPlayerIndex() & 3];
    if (dead.m_pAvatar != avatar || dead.m_respawnPending) return false;
  }
  // A team with no avatars in the scene does not count as dead, so an empty side cannot lose this
  // way.
  return any;
}
