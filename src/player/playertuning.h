// Holds only what the character hit boxes, the soldiers' damage and the level's "PlayerTuning"
// object use so far.
#pragma once

#include <cstdint>

// The player's tuning values.
struct PlayerTuning {
  // Scale factors of the character hit boxes, by body part.
  struct HitBoxScale {
    float m_head = 1.0f;
    float m_torso = 1.0f;
    float m_arm = 1.0f;
    float m_leg = 1.0f;
  };
  static constexpr int kNumDifficulties = 4;

  // One per difficulty 0 to 3; 1.0 each until the player's tuning data is read.
  HitBoxScale m_hitBoxScale[kNumDifficulties];

  // Multipliers of soldier hit damage by body part, from the "PlayerTuning" level object's
  // float properties of these keys; 1.0 until it is read.
  static constexpr uint32_t kKeyArmMultiplier = 0x8a5d892b;
  static constexpr uint32_t kKeyLegMultiplier = 0x91cf1eff;
  static constexpr uint32_t kKeyHeadMultiplier = 0xb2956060;
  static constexpr uint32_t kKeyTorsoMultiplier = 0xeb53fcc1;
  float m_armDamageMultiplier = 1.0f;
  float m_legDamageMultiplier = 1.0f;
  float m_headDamageMultiplier = 1.0f;
  float m_torsoDamageMultiplier = 1.0f;
  // What a soldier drops for drop kind 1.
  float m_dropAmount = 0.0f;
};

extern PlayerTuning g_playerTuning;

class TriggerObject;
// The creation callback of "PlayerTuning" level objects: the object's soldier damage
// multipliers replace the record's; a multiplier the object lacks reads as 0. Null does nothing.
void BuildTuningVariables(TriggerObject* object);
