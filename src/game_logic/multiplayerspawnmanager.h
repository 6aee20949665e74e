#pragma once
// The multiplayer spawn manager: per-team life pools, and dead players brought back together in
// waves after a delay. A team that is all dead with no lives left loses the round.

#include "game_logic/mputilities.h"

class MultiPlayerSpawnManager {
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
      m_dead = false;
      m_respawnPending = false;
    }
    bool m_dead = false;
    bool m_respawnPending = false;
  };

  // What the manager does to players: bring one back, show a static camera.
  struct Hooks {
    void (*m_pfnRespawn)(int player) = nullptr;
    void (*m_pfnShowStaticCamera)(int player, int camera) = nullptr;
  };

  static void InitClass();
  static void ShutdownClass();
  static MultiPlayerSpawnManager* GetInstance() { return s_instance; }
  static void SetHooks(const Hooks& hooks) { s_hooks = hooks; }

  void Initialize(bool active, float delaySeconds, int lives, int camWithLife, int camWithoutLife);
  void OnPlayerDied(int player);
  void BeginUpdate(float dt);
  bool IsTeamDeadWithNoLives(ETeam team) const;
  bool WillRespawn(int player) const { return player >= 0 && player < 4 && m_dead[player].m_respawnPending; }
  LifePool& GetTeamData(ETeam team) { return team == TEAM_2 ? m_pools[1] : m_pools[0]; }
  const LifePool& GetTeamData(ETeam team) const { return team == TEAM_2 ? m_pools[1] : m_pools[0]; }
  bool IsActive() const { return m_active; }

  // The team of a player, from its player slot.
  static ETeam TeamOf(int player);

 private:
  void Respawn(int player);

  bool m_active = false;
  float m_timer = 0.0f;
  float m_delay = 0.0f;
  LifePool m_pools[2];
  DeadPlayerData m_dead[4];

  static MultiPlayerSpawnManager* s_instance;
  static Hooks s_hooks;
};
