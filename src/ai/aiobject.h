// Holds only what the soldiers, vehicles, animation and their tests need so far.
#pragma once

#include <cstdint>

#include "ai/damageevent.h"
#include "ai/firecontroller.h"
#include "ai/runtimerig.h"
#include "ai/targetableobject.h"
#include "ai_script/weakptr.h"
#include "statemachine/event.h"

class CSoldierObject;
class SceneNode;
class SoldierAI;

namespace AI {

class IAIObject;

namespace Life {

// Health points given back to an agent.
class HealEvent : public IEvent {
 public:
  static constexpr uint32_t kEventId = 0x5156ce44;
  uint32_t GetUID() const override { return kEventId; }
  void InitializeAsGenericHeal(float amount) { m_fAmount = amount; }
  float m_fAmount = 0.0f;
};

// The health record of an AI agent. The stand-in keeps the fields its readers use and records
// the events handed to it; the health model (what counts as a hit, states, agony) is not built.
class Health {
 public:
  enum State : int32_t { kHealthy = 0, kWounded = 1, kAgony = 2, kDead = 3 };

  void HandleEvent(IEvent& event, IAIObject& agent);

  DamageEvent m_lastDamage;  // the last damage event accepted
  int32_t m_state = kHealthy;
  float m_fMaximum = 0.0f;
  float m_fHealth = 0.0f;

  // Recorded for tests.
  int m_numEventsHandled = 0;
  uint32_t m_lastEventUID = 0;
};

}  // namespace Life

// Sent when an agent dies.
class NpcDiedEvent : public IEvent {
 public:
  static constexpr uint32_t kEventId = 0x5dcdd460;
  uint32_t GetUID() const override { return kEventId; }
  IAIObject* m_pAgent = nullptr;
  Life::Health* m_pHealth = nullptr;
};

// The AI object of a soldier or vehicle.
class IAIObject {
 public:
  // 0 full to 2 least.
  enum AI_LOD : int32_t { AI_LOD_FULL = 0, AI_LOD_1 = 1, AI_LOD_2 = 2 };

  virtual ~IAIObject() = default;
  // The scene node the AI controls, or null.
  virtual SceneNode* GetGameObject() = 0;
  virtual AI_LOD GetAILOD() const { return m_lod; }
  // Interrupts the current activity so that it plans again; recorded.
  virtual void InterruptAI() { ++m_numInterrupts; }
  Life::Health* GetHealthController() { return &m_health; }
  const Life::Health* GetHealthController() const { return &m_health; }
  virtual SoldierAI* AsSoldierAI() { return nullptr; }
  virtual bool GetIsNemesis() const { return false; }
  // The team number (1 the allies, 2 the axis); 0 for none.
  virtual int GetTeam() const { return 0; }

  int m_numInterrupts = 0;

 protected:
  AI_LOD m_lod = AI_LOD_FULL;
  Life::Health m_health;
};

}  // namespace AI

// A soldier's choice of target. The stand-in keeps the target last chosen for it.
class TargetingSystem {
 public:
  TargetableObject* GetLastComputedTarget() const { return m_lastComputed.Get(); }
  void SetLastComputedTarget(TargetableObject* target) { m_lastComputed.Set(target); }

 private:
  WeakPtr<TargetableObject> m_lastComputed;
};

// The soldier's weapon situation.
class WeaponController {
 public:
  enum WEAPON_QUERY : int32_t { QUERY_TARGET_BELOW = 7 };
  // No weapon situation is known yet: every query answers false; the last query is recorded.
  bool WeaponQuery(WEAPON_QUERY query);
  int32_t m_lastQuery = -1;
  int m_numQueries = 0;
};

// The record a soldier is defined by; the key comes first and names the soldier.
struct SoldierDefinition {
  uint32_t key = 0;
};

// A soldier's brain. The stand-in keeps what the soldier sets and records what it is asked.
class SoldierAI : public AI::IAIObject {
 public:
  enum Team : int32_t { kNoTeam = 0, kAllied = 1, kAxis = 2 };

  void Init(CSoldierObject* soldier, unsigned squadKey, unsigned archetypeKey);
  // Recorded: the ticks of the last update and a count.
  void Update(float ticks);
  SceneNode* GetGameObject() override;
  SoldierAI* AsSoldierAI() override { return this; }
  void SetAILOD(AI_LOD lod) { m_lod = lod; }
  int GetTeam() const override { return m_team; }
  bool GetIsNemesis() const override { return m_bNemesis; }
  bool GetIsDying() const { return m_bDying; }
  float GetAccuracy() const { return m_fAccuracy; }
  void SetAccuracy(float accuracy) { m_fAccuracy = accuracy; }
  // Fades the soldier out, has the soldier behind the last damage call out and shows the death
  // message; the request is also recorded.
  // The voice call the soldier behind the last damage makes as its victim fades.
  static constexpr int32_t kVoiceCallKill = 22;
  void StartDeathFadeOut(float seconds);
  TargetingSystem* Targeting() { return &m_targeting; }
  AI::RuntimeRig::RigController* GetRigController() { return &m_rigController; }
  WeaponController* WeaponSystem() { return &m_weaponController; }
  // Null while the soldier has no definition.
  const SoldierDefinition* GetSoldierDefinition() const { return m_pDefinition; }

  CSoldierObject* m_pSoldier = nullptr;
  unsigned m_squadKey = 0;
  unsigned m_archetypeKey = 0;
  int32_t m_team = kNoTeam;
  bool m_bNemesis = false;
  bool m_bDying = false;
  float m_fAccuracy = 1.0f;
  TargetingSystem m_targeting;
  AI::RuntimeRig::RigController m_rigController;
  WeaponController m_weaponController;
  const SoldierDefinition* m_pDefinition = nullptr;

  // Recorded for tests.
  int m_numUpdates = 0;
  float m_lastUpdateTicks = 0.0f;
  int m_numDeathFadeOuts = 0;
  float m_lastDeathFadeOutSeconds = 0.0f;
};
