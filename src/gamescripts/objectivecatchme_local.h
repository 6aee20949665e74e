#pragma once
// Catch me (objective type 7): one neutral flag; whoever holds it scores a point per interval.

#include <cstdint>

#include "corelib/math_vector.h"
#include "gamescripts/objectivebase.h"

class ObjectiveCatchMe : public ObjectiveBaseClass, public ObjectiveFlagManager {
 public:
  static constexpr uint32_t kClassKey = 0x61972555;
  static constexpr uint32_t kPointInterval = 0xc032d856;
  static constexpr int kMaxSpawnPoints = 3;
  static constexpr uint32_t kTextTaken = 0x69ddcc4b;
  static constexpr int kNarrateTeamTaken = 19;
  static constexpr int kNarratePlayerTaken = 2;

  explicit ObjectiveCatchMe(BSObject* object);

  void BeginUpdate(float dt) override;
  bool CanPickupFlag(EPowerupType /*type*/, IAvatarContext* /*player*/) override { return true; }
  void PlayerWithFlagDied(IAvatarContext* player) override;
  void FlagPickedUp(EPowerupType type, IAvatarContext* player, CStaticObject* pickup, bool destroyPickup) override;
  void SpawnFlag();

  IAvatarContext* GetHolder() const { return m_holder; }
  int GetNumSpawnPoints() const { return m_numSpawnPoints; }

  static const State s_state_Inactive;
  static const Transition s_transitions_Inactive[];

 private:
  static void Action_Initialize(Context& c, const IEvent& e, const Transition& t);
  void Initialize();
  void AddFlagPosition(const TriggerObject& spawn);

  int32_t m_numSpawnPoints = 0;
  float m_pointInterval = 0.0f;
  float m_holdClock = 0.0f;
  IAvatarContext* m_holder = nullptr;
  CVector3 m_spawnPoints[kMaxSpawnPoints];
};

// Create callback of "ObjectiveCatchMe". Always true.
bool CreateObjectiveCatchMe(BSObject* object, uint32_t classKey, BSObjectCallbackMsg msg, void* data);

// Keeps this file's class record in the program. Returns 1.
int ObjectiveCatchMe_ReferenceClass();
