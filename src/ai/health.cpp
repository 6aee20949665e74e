/*
 * Turns damage and heal events into a clamped health value and a state worked out from its
 * fraction of the maximum. HandleEvent sorts events by id, and the amounts that survive the damage
 * rules end in ModifyHealth, which alone sets health, fraction and state. Update runs on time
 * instead: it drains the hit accumulator and, in agony, feeds heal or blood-loss events of its own
 * back through HandleEvent. Initialize has to come first, because with a maximum of 0 any change
 * leaves the agent dead.
 */
#include "ai/health.h"

#include <algorithm>

#include "ai/aiobject.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "object/lodmanager.h"
#include "scene/scenenode.h"

namespace AI::Life {

namespace {

bool IsPlayer(const SceneNode* node) { return node && node->AsPlayer(); }

// This is a range test, so the kinds from kSuicide to kVehicleCollision must stay next to each
// other in the enum; one inserted between them would take all health.
bool IsLethalKind(int32_t kind) { return kind >= DamageEvent::kSuicide && kind <= DamageEvent::kVehicleCollision; }

// A player's damage brings a far agent back to full detail.
void ForceLODToHigh(IAIObject& agent) {
  SceneNode* object = agent.GetGameObject();
  if (LODController* lod = object ? object->GetLODController() : nullptr) lod->ForceCurrentLODToHigh();
}

// Agony needs a soldier that holds no rig, or a rig that allows it.
bool CanEnterAgony(IAIObject& agent) {
  SoldierAI* soldier = agent.AsSoldierAI();
  if (!soldier) return false;
  const RuntimeRig::IRigInstance* rig = soldier->GetRigController()->GetRig();
  return !rig || (rig->GetFlags() & Health::kRigFlagAllowsAgony);
}

}  // namespace

void Health::Initialize(IAIObject& agent, float maximum, float start) {
  m_fMaximum = maximum;
  m_flags |= kFlagInitialised;
  // Starting from 0 sends the start value through the same clamp and state rules: 150 with a
  // maximum of 100 gives 100, healthy. The change is not a loss, so a low start gives wounded, not
  // agony.
  m_fHealth = 0.0f;
  ModifyHealth(start, agent);
}

bool Health::IsLODInvulnerable(const IAIObject& agent) { return agent.GetAILOD() != IAIObject::AI_LOD_FULL; }

bool Health::ShouldKillImmediately(const DamageEvent& damage, const IAIObject& agent) {
  switch (damage.m_kind) {
    case DamageEvent::kVanish:
    case DamageEvent::kSendBackToSpawner:
      return true;
    case DamageEvent::kSuicide:
    case DamageEvent::kVehicleCollision:
      return agent.GetAILOD() == IAIObject::AI_LOD_2;
    default:
      return false;
  }
}

void Health::HandleEvent(IEvent& event, IAIObject& agent) {
  switch (event.GetUID()) {
    case HealEvent::kEventId:
      HandleHealEvent(static_cast<HealEvent&>(event), agent);
      break;
    case DamageEvent::kEventId:
      HandleDamageEvent(static_cast<DamageEvent&>(event), agent);
      break;
    default:
      break;
  }
}

void Health::RecordHit(const DamageEvent& damage) {
  ++m_hitCount;
  m_lastDamage = damage;
}

void Health::HandleDamageEvent(DamageEvent& damage, IAIObject& agent) {
  // Delivery is reported before any rule can reject the damage, so ignored damage is reported too.
  if (const SceneNode* victim = agent.GetGameObject()) DamageEvent_NotifyDelivered(damage, *victim);
  float amount = damage.m_fAmount;
  const SceneNode* attacker = damage.GetSource();
  if (damage.m_kind == DamageEvent::kBloodLoss) {
    if (IsLODInvulnerable(agent)) return;
    // Only blood loss that uses up the remaining health is recorded; smaller bleeding leaves the
    // earlier hit as the last damage.
    if (!(amount < m_fHealth)) RecordHit(damage);
  } else if (IsLethalKind(damage.m_kind)) {
    // Taking exactly what is left brings health to 0 whatever the event's amount, without asking
    // about detail level, invulnerability or team.
    amount = m_fHealth;
    RecordHit(damage);
  } else {
    if (IsLODInvulnerable(agent)) {
      if (!IsPlayer(attacker)) return;
      ForceLODToHigh(agent);
    }
    // Order matters: invulnerability comes first and skips TakeHit. Damage with no attacker passes
    // the players-only rule and goes on to the team test.
    if (m_flags & kFlagInvulnerable) {
      amount = 0.0f;
    } else if ((m_flags & kFlagOnlyPlayersHurt) && attacker && !IsPlayer(attacker)) {
      amount = 0.0f;
      TakeHit(damage, agent);
    } else if (damage.m_attackerTeam == agent.GetTeam() && !(m_flags & kFlagFriendlyFireHurts)) {
      amount = 0.0f;
    } else {
      TakeHit(damage, agent);
    }
  }
  if (amount != 0.0f) ModifyHealth(-amount, agent);
  if (ShouldKillImmediately(damage, agent)) {
    agent.SetHasBeenHit(true);
    agent.SetIsDying(true);
    agent.EndDeathFadeOut();
  }
}

void Health::TakeHit(DamageEvent& damage, IAIObject& agent) {
  if (IsPlayer(damage.GetSource()) && !agent.GetIsNemesis()) {
    m_fHitAccumulator += 1.0f;
    RecordHit(damage);
    return;
  }
  // Four non-player hits in quick succession bring the accumulator to about 4 and set the flag.
  // Later ones still cost health but go unrecorded until Update has drained it to 0, one per
  // second.
  if (m_flags & kFlagHitSaturation) return;
  m_fHitAccumulator += 1.0f;
  RecordHit(damage);
  if (m_fHitAccumulator >= kSaturationHits) m_flags |= kFlagHitSaturation;
}

void Health::HandleHealEvent(HealEvent& heal, IAIObject& agent) {
  m_lastHeal = heal;
  ModifyHealth(heal.m_fAmount, agent);
}

void Health::ModifyHealth(float delta, IAIObject& agent) {
  m_fHealth = std::clamp(m_fHealth + delta, 0.0f, std::max(m_fMaximum, 0.0f));
  // An agent without health has no fraction to speak of.
  m_fFraction = m_fMaximum > 0.0f ? m_fHealth / m_fMaximum : 0.0f;
  if (m_fHealth <= 0.0f) {
    m_state = kDead;
  } else if (m_fFraction > kWoundedFraction) {
    m_state = kHealthy;
  } else if (m_fFraction > kAgonyFraction) {
    m_state = kWounded;
  } else {
    // Agony outlasts healing until the fraction passes 0.3, and only a loss can start it. With a
    // maximum of 100, going from 35 to 25 gives 0.25: wounded first, then agony if flag and rig
    // allow.
    if (m_state != kAgony) m_state = kWounded;
    if ((m_flags & kFlagSupportsAgony) && delta < 0.0f && CanEnterAgony(agent)) {
      m_state = kAgony;
      m_flags |= kFlagEnteredAgony;
    }
  }
}

void Health::Update(float seconds, IAIObject& agent) {
  if (m_fHitAccumulator > 0.0f) {
    m_fHitAccumulator = std::max(m_fHitAccumulator - seconds, 0.0f);
    if (m_fHitAccumulator <= 0.0f) m_flags &= ~kFlagHitSaturation;
  }
  if (m_state == kAgony) {
    const float change = kAgonyRatePerSecond * m_fMaximum * seconds;
    // From 0.1 up the soldier recovers, below it bleeds out. At 0.02 per second, 0.2 needs about 5
    // seconds to climb to 0.3, and 0.05 about 2.5 to reach 0.
    if (m_fFraction >= kAgonyBleedFraction) {
      HealEvent heal;
      heal.InitializeAsGenericHeal(change);
      HandleEvent(heal, agent);
    } else {
      DamageEvent bleed;
      bleed.InitializeAsBloodLossDamage(change);
      HandleEvent(bleed, agent);
    }
  }
  m_hitCount = 0;
  m_frameWord = 0;
}

}  // namespace AI::Life
