#pragma once
// What happens to a soldier's body when it is hurt: a recorded hit becomes a short hit-reaction
// animation, a health of 0 becomes the death animation followed by the fade and removal, and agony
// loops until the soldier heals out of it or bleeds to death. These tactics stand at the head of a
// tactics list so that they win over the combat tactics as soon as the action list is empty.

#include <cstdint>

#include "ai/tactic_local.h"

class DamageEvent;

class TacticHitReaction : public ITactic {
 public:
  // The rig animation protocols (their names are not carried; rig and animation data use the values).
  static constexpr unsigned kProtocolHitReaction = 0xb7c04189;
  static constexpr unsigned kProtocolDeath = 0xcf2f2659;
  static constexpr unsigned kProtocolDeathByExplosion = 0xd62017dd;
  static constexpr unsigned kProtocolDeathByVehicleFromFront = 0x14751057;
  static constexpr unsigned kProtocolDeathByVehicle = 0x36fb5993;

  static TacticHitReaction* GetInstance();
  // Death at a health of 0, else a reaction to the hit recorded this frame, else declines.
  int Eval(AI::IAIObject* agent) override;
  int EvalLowResolution(AI::IAIObject* agent) override { return Eval(agent); }
  // Declines when the soldier has no hit-reaction rig.
  int EvalHit(SoldierAI* soldier);
  // Always accepts: without a death rig the body only fades and goes.
  int EvalDeath(SoldierAI* soldier);
  // The death animation that fits the fatal damage.
  static unsigned DeathProtocolFor(const DamageEvent& damage);

 private:
  TacticHitReaction() : ITactic("Tactic:TacticHitReaction") {}
};

class AgonyTactic : public ITactic {
 public:
  static constexpr unsigned kProtocolAgonyLoop = 0x96bf32db;
  static constexpr unsigned kProtocolRecovery = 0x02afef1d;

  static AgonyTactic* GetInstance();
  // The loop while in agony; once out of it, the bleed-out death or the recovery. Declines when
  // the soldier never entered agony, and skips the animation (declining) without an agony rig.
  int Eval(AI::IAIObject* agent) override;

 private:
  AgonyTactic() : ITactic("Tactic:AgonyTactic") {}
};

// How long a dead soldier's body fades before it is removed, seconds.
inline constexpr float g_kFadeOutDurationInSeconds = 2.0f;
