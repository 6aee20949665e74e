#pragma once
// The multiplayer spawn manager: per-team life pools, and dead players brought back together in
// waves after a delay. A team that is all dead with no lives left loses the round. The manager
// is a node of the scene, stepped with it.

#include "game_logic/mputilities.h"
#include "scene/scenenode.h"

class IAvatarContext;

class MultiPlayerSpawnManager : public SceneNode {
 public:
  static constexpr float kFramesPerSecond = 59.94f;
  static constexpr float kEliminationRoundEnd = 599.4f;  // 10 seconds

  class LifePool {
   public:
    int GetLives() const { return m_lives; }
    int m_lives = -1;  // -1 unlimited
    int m_camWithLife = -1;
    int m_camWithoutLife = -1;
  };

  class DeadPlayerData {
   public:
    void Reset() {
      m_pAvatar = nullptr;
      m_respawnPending = false;
    }
    IAvatarContext* m_pAvatar = nullptr;  // null: alive
    bool m_respawnPending = false;
  };

  // Makes the manager and adds it to the scene; ShutdownClass takes it out and destroys it.
  static void InitClass();
  static void ShutdownClass();
  // The in-place restart: the scene's reset took the manager out of the scene. It goes back in,
  // inactive with unlimited pools as a new level's manager is, until the round's "MPSpawnMgr"
  // object configures it again.
  static void Reset();
  static MultiPlayerSpawnManager* GetInstance() { return s_instance; }

  void Initialize(bool active, float delaySeconds, int lives, int camWithLife, int camWithoutLife);
  // Records the avatar as dead (or respawns it at once while the manager is inactive).
  void OnPlayerDied(IAvatarContext* avatar);
  void BeginUpdate(float dt) override;
  bool IsTeamDeadWithNoLives(ETeam team) const;
  bool WillRespawn(const IAvatarContext* avatar) const;
  LifePool& GetTeamData(ETeam team) { return team == TEAM_2 ? m_pools[1] : m_pools[0]; }
  const LifePool& GetTeamData(ETeam team) const { return team == TEAM_2 ? m_pools[1] : m_pools[0]; }
  bool IsActive() const { return m_active; }
  // Frames until the waiting players come back together.
  float GetTicksToNextWave() const { return m_delay - m_timer; }

 private:
  bool m_active = false;
  float m_timer = 0.0f;
  float m_delay = 0.0f;
  LifePool m_pools[2];
  DeadPlayerData m_dead[4];

  static MultiPlayerSpawnManager* s_instance;
};
