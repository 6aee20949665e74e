#pragma once
// An AI agent's health: which damage counts as a hit, how much is lost, the health states
// (healthy, wounded, agony, dead), agony's healing and bleeding, and the immediate kills. It keeps
// the last damage that counted for the hit-reaction and death rules.

#include <cstdint>

#include "ai/damageevent.h"
#include "ai/healthevent.h"

namespace AI {

class IAIObject;

namespace Life {

class Health {
 public:
  enum State : int32_t { kHealthy = 0, kWounded = 1, kAgony = 2, kDead = 3 };
  enum Flags : uint32_t {
    kFlagInitialised = 0x1,
    kFlagInvulnerable = 0x2,     // amounts ignored, no hit recorded (not the lethal kinds)
    kFlagOnlyPlayersHurt = 0x4,  // others' damage is 0 but still a hit
    kFlagSupportsAgony = 0x20,
    kFlagFriendlyFireHurts = 0x40,
    kFlagEnteredAgony = 0x80,    // cleared by the agony tactic
    kFlagHitSaturation = 0x100,  // non-players' hits are not recorded
  };
  static constexpr float kWoundedFraction = 0.7f;
  static constexpr float kAgonyFraction = 0.3f;
  static constexpr float kAgonyBleedFraction = 0.1f;
  static constexpr float kAgonyRatePerSecond = 0.02f;  // of the maximum
  static constexpr float kSaturationHits = 4.0f;
  // A rig whose flags carry this lets a soldier in it fall into agony.
  static constexpr unsigned kRigFlagAllowsAgony = 0x20000000;

  // Maximum and starting health; a maximum of 0 leaves the agent dead from the start.
  void Initialize(IAIObject& agent, float maximum, float start);
  // Once a frame from the brain: the hit accumulator runs down, agony heals or bleeds, and the
  // frame's hit count is cleared.
  void Update(float seconds, IAIObject& agent);
  // Damage and heal events; every other event is ignored.
  void HandleEvent(IEvent& event, IAIObject& agent);
  void HandleDamageEvent(DamageEvent& damage, IAIObject& agent);
  void HandleHealEvent(HealEvent& heal, IAIObject& agent);
  void TakeHit(DamageEvent& damage, IAIObject& agent);
  static bool ShouldKillImmediately(const DamageEvent& damage, const IAIObject& agent);
  // Keeps the health within 0..maximum and sets the state from the fraction.
  void ModifyHealth(float delta, IAIObject& agent);
  static bool IsLODInvulnerable(const IAIObject& agent);

  void SetFlags(uint32_t flags) { m_flags |= flags; }
  void ClearFlags(uint32_t flags) { m_flags &= ~flags; }
  uint32_t GetFlags() const { return m_flags; }
  int32_t GetState() const { return m_state; }
  float GetHealth() const { return m_fHealth; }
  float GetMaxHealth() const { return m_fMaximum; }
  float GetFraction() const { return m_fFraction; }
  int32_t GetHitCount() const { return m_hitCount; }
  float GetHitAccumulator() const { return m_fHitAccumulator; }
  const DamageEvent& GetLastDamageEvent() const { return m_lastDamage; }

  DamageEvent m_lastDamage;
  HealEvent m_lastHeal;
  int32_t m_state = kHealthy;
  uint32_t m_flags = 0;
  int32_t m_hitCount = 0;
  int32_t m_frameWord = 0;
  float m_fMaximum = 0.0f;
  float m_fHealth = 0.0f;
  float m_fFraction = 0.0f;
  float m_fHitAccumulator = 0.0f;

 private:
  void RecordHit(const DamageEvent& damage);
};

}  // namespace Life
}  // namespace AI
