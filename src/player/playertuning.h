// Holds only what the character hit boxes, the soldiers' damage and the level's "PlayerTuning"
// object use so far.
#pragma once

#include <cstdint>

#include "player/icontrolled.h"

// The player's tuning values.
struct PlayerTuning {
  // Scale factors of the character hit boxes, by body part; a value-initialised one leaves the
  // boxes as they are.
  struct HitBoxScale {
    float m_head = 1.0f;
    float m_torso = 1.0f;
    float m_arm = 1.0f;
    float m_leg = 1.0f;
  };
  static constexpr int kNumDifficulties = 4;

  // The "PlayerTuning" object's float property keys of the hit-box scales, by difficulty, in
  // the order head and neck, torso, arms, legs.
  static constexpr uint32_t kKeyHitBoxScale[kNumDifficulties][4] = {
      {0x0ba792df, 0xabf5ef13, 0xee4251d4, 0x7afb696c},
      {0x18526526, 0x51a950b7, 0xf9cbca02, 0xfdd5c295},
      {0x0cb0e2ef, 0xace29f23, 0xe95521e4, 0x7dec195c},
      {0xd77b46ac, 0x8fe4f24c, 0xe7064061, 0x3a057ce8},
  };
  // One per difficulty 0 to 3: the easier difficulties make heads and bodies easier to hit.
  HitBoxScale m_hitBoxScale[kNumDifficulties] = {
      {1.2f, 1.2f, 1.0f, 1.0f},
      {1.1f, 1.1f, 1.0f, 1.0f},
      {1.0f, 1.0f, 1.0f, 1.0f},
      {1.0f, 1.0f, 1.0f, 1.0f},
  };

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

  // Stick response, set by a controller tuning resource. While the curves are valid the level
  // object's stick properties are not read.
  int32_t m_curvesValid = 0;
  float m_aimingLeftRightSpeed = 0.04f;  // yaw
  float m_aimingUpDownSpeed = 0.03f;     // pitch
  IControlContext::CBezierCurve m_pitchCurve;
  IControlContext::CBezierCurve m_yawCurve;
  float m_turnAccelerationFactor = 1.5f;   // yaw-rate boost at full deflection
  float m_turnAccelerationTime = 0.3333f;  // seconds at full deflection until the boost is whole
};

extern PlayerTuning g_playerTuning;

class TriggerObject;
// The creation callback of "PlayerTuning" level objects: the object's soldier damage
// multipliers and hit-box scales replace the record's; a value the object lacks reads as 0.
// Null does nothing.
void BuildTuningVariables(TriggerObject* object);
