#pragma once
// Elimination (objective type 11): one bazooka lies in the level; whoever takes it becomes the
// general (class 4) and only the general scores: +1 for each enemy he kills, -1 when he kills
// himself. When he loses the bazooka a new one is placed; a bazooka his death dropped that
// nobody takes within the respawn delay moves to a random spawn point. The round ends when the
// general's score (his team's in a team game) reaches the limit.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "gamescripts/objectivebase.h"
#include "statemachine/esmtimer.h"

class BazookaTrigger;
class DumpObject;
namespace SmartObject {
class Instance;
}

class ObjectiveElimination : public ObjectiveBaseClass {
 public:
  static constexpr uint32_t kClassKey = 0x8b1139cc;
  static constexpr int kObjectiveType = 11;
  static constexpr uint32_t kBazookaRespawnDelay = 0x0bea8915;  // float, seconds
  static constexpr uint32_t kBazookaAmmo = 0x62a616b0;          // int, -1 unlimited
  static constexpr float kDefaultRespawnSeconds = 5.0f;
  static constexpr uint32_t kBazookaObject = 0xa0d5bb89;
  static constexpr int kBazookaPowerup = 13;
  static constexpr int kMaxSpawnPoints = 8;
  static constexpr int kGeneralClass = 4;
  static constexpr uint32_t kTextBazookaPlaced = 0xae99a80b;
  static constexpr uint32_t kTextNewGeneral = 0x36afb979;
  static constexpr int kNarrateTeamGeneral = 21;
  static constexpr int kNarratePlayerGeneral = 4;

  // The elimination objective in play; null when none runs.
  static ObjectiveElimination* m_pInstance;

  // How the bazooka pick-up is placed in the world and taken out again, so that a round can be
  // watched. Place gives null when no pick-up could be made.
  struct PickupHooks {
    DumpObject* (*place)(const CMatrix& placement);
    void (*remove)(DumpObject* pickup);
  };
  static void SetPickupHooks(const PickupHooks& hooks) { s_pickupHooks = hooks; }
  static void ResetPickupHooks();

  explicit ObjectiveElimination(BSObject* object);
  ~ObjectiveElimination() override;

  void BeginUpdate(float dt) override;
  virtual void OnGeneralDied(IAvatarContext* general);
  // A null player leaves the level without a general. take: he took the bazooka and becomes the
  // general; else he used it up: a new bazooka is placed and his class given back.
  virtual void AssignGeneral(IAvatarContext* player, bool take);
  // A ninth spawn point is ignored (debug print).
  virtual void AddBazookaSpawnPoint(const TriggerObject* spawn);
  virtual void AddBazookaTrigger(BazookaTrigger* trigger) { m_pBazookaTrigger = trigger; }
  virtual void AddBazookaIcon(SmartObject::Instance* icon) { m_pBazookaIcon = icon; }

  void SetGeneralAvatar(IAvatarContext* general) { m_pGeneral = general; }
  IAvatarContext* GetGeneralAvatar() const { return m_pGeneral; }
  // Every kill between players.
  void PlayerKilled(IAvatarContext* killer, IAvatarContext* victim);
  // At the placement, or (null) at a random spawn point with the announcement; nothing without
  // a spawn point (debug print).
  void SpawnBazooka(const CMatrix* at);

  int GetBazookaAmmo() const { return m_bazookaAmmo; }
  float GetRespawnDelay() const { return m_respawnDelay; }
  int GetNumSpawnPoints() const { return m_numSpawnPoints; }
  const TriggerObject* GetSpawnPoint(int i) const {
    return i >= 0 && i < m_numSpawnPoints ? m_spawnPoints[i] : nullptr;
  }
  DumpObject* GetBazookaPickup() const { return m_pBazookaPickup; }
  BazookaTrigger* GetBazookaTrigger() const { return m_pBazookaTrigger; }

  // The rockets a bazooka taken up carries: the objective's, or endless (-1) when none runs.
  static int GetRocketCount() { return m_pInstance ? m_pInstance->GetBazookaAmmo() : -1; }

  static const State s_state_Inactive, s_state_Active;
  static const Transition s_transitions_Inactive[], s_transitions_Active[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  static void Action_LevelStart(Context& c, const IEvent& e, const Transition& t);
  static void Action_StartTimer(Context& c, const IEvent& e, const Transition& t);
  static void Action_TimeOut(Context& c, const IEvent& e, const Transition& t);

  void GatherSpawnPoints();
  void MakeGeneral(IAvatarContext* player);

  IAvatarContext* m_pGeneral = nullptr;
  const TriggerObject* m_spawnPoints[kMaxSpawnPoints] = {};
  int32_t m_numSpawnPoints = 0;
  BazookaTrigger* m_pBazookaTrigger = nullptr;
  SmartObject::Instance* m_pBazookaIcon = nullptr;
  ESM::Timer m_timer;
  float m_respawnDelay = 0.0f;
  DumpObject* m_pBazookaPickup = nullptr;
  int32_t m_bazookaAmmo = -1;

  static PickupHooks s_pickupHooks;
};

bool CreateObjectiveElimination(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int ObjectiveElimination_ReferenceClass();
