#pragma once
// The player tuning: one record of the numbers that decide how the player moves, turns, aims,
// throws, heals, falls, revives and earns rally points; the five multiplayer classes; the two
// shell-shock sets; the bullet-damage multipliers; and the hit-box scales by difficulty. It
// starts with built-in values; a level's "PlayerTuning" object (BuildTuningVariables) and a
// controller tuning resource overwrite them. Readers take each value when they need it.

#include <cstdint>

#include "scene/icontrolled.h"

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

  // One multiplayer class (MultiplayerClasses::Type 0 to 4). Every field is 0 until a level
  // object was read; a weapon is the CRC-32 of its name, 0 for none.
  struct ClassRecord {
    static constexpr int kNumWeapons = 6;    // two weapons, their two upgrades, a grenade and its upgrade
    static constexpr int kNumStartAmmo = 3;  // the two weapons and the grenade
    const char* m_name = nullptr;            // set as each level object is read
    float m_healthTotal = 0.0f;
    float m_healthRegenerationRate = 0.0f;
    float m_healthRegenerateDelay = 0.0f;
    float m_moveSpeedFactor = 0.0f;
    float m_moveSpeedFactorCarryingFlag = 0.0f;
    uint32_t m_alliedWeapons[kNumWeapons] = {};
    uint32_t m_axisWeapons[kNumWeapons] = {};
    int32_t m_alliedStartAmmo[kNumStartAmmo] = {};
    int32_t m_axisStartAmmo[kNumStartAmmo] = {};
  };
  static constexpr int kNumClasses = 5;
  static constexpr const char* kClassNames[kNumClasses] = {"Soldier", "Sniper", "HeavyWeapon", "Rifleman", "General"};

  // One shell-shock parameter set: type 0 (light), then type 1 (heavy).
  struct ShellShock {
    float m_duration;
    int32_t m_bloomIntensity;
    int32_t m_bloomMode;
    int32_t m_bloomFadeIn;
    int32_t m_bloomFadeOut;
    int32_t m_blurValue1;
    int32_t m_blurValue2;
    float m_blurRate;
    int32_t m_blurValue3;
    int32_t m_blurSwitch1;
    int32_t m_blurSwitch2;
    float m_blurTime;
    float m_fadeTime;
    float m_frameBlurAmount;
    float m_frameBlurRampIn;
    float m_frameBlurRampOut;
    int32_t m_blurSwitch3;
    float m_flashTime1;
    float m_flashTime2;
  };

  // Keys of the "PlayerTuning" object's properties that the record does not read through its
  // tables (playertuning.cpp): the field of view, the stick response and the percentages.
  static constexpr uint32_t kKeyDefaultFov = 0x8EAB772B;
  static constexpr uint32_t kKeyDefaultFovTwoPlayers = 0x5D0B8A65;
  static constexpr uint32_t kKeyAimingLeftRightSpeed = 0x7983D514;
  static constexpr uint32_t kKeyAimingUpDownSpeed = 0xEF438189;
  static constexpr uint32_t kKeyPitchCurve[3] = {0x2ADB18B0, 0x01F64B73, 0x18ED7A32};
  static constexpr uint32_t kKeyYawCurve[3] = {0xDD4B34BB, 0xF6666778, 0xEF7D5639};
  static constexpr uint32_t kKeyTurnAccelerationFactor = 0x6D55C168;
  static constexpr uint32_t kKeyTurnAccelerationTime = 0x8A09C3FA;
  static constexpr uint32_t kKeyMedkitHealFraction = 0x973A1F32;
  static constexpr uint32_t kKeySoldierDropChance = 0x258F95D4;
  // The multiplier keys of the soldiers' hit damage.
  static constexpr uint32_t kKeyArmMultiplier = 0x8a5d892b;
  static constexpr uint32_t kKeyLegMultiplier = 0x91cf1eff;
  static constexpr uint32_t kKeyHeadMultiplier = 0xb2956060;
  static constexpr uint32_t kKeyTorsoMultiplier = 0xeb53fcc1;
  // The hit-box scale keys, by difficulty, in the order head and neck, torso, arms, legs.
  static constexpr uint32_t kKeyHitBoxScale[kNumDifficulties][4] = {
      {0x0ba792df, 0xabf5ef13, 0xee4251d4, 0x7afb696c},
      {0x18526526, 0x51a950b7, 0xf9cbca02, 0xfdd5c295},
      {0x0cb0e2ef, 0xace29f23, 0xe95521e4, 0x7dec195c},
      {0xd77b46ac, 0x8fe4f24c, 0xe7064061, 0x3a057ce8},
  };
  // A turn acceleration factor read at or below this is replaced by the built-in 1.5.
  static constexpr float kLeastTurnAccelerationFactor = 1.0f;
  static constexpr float kDefaultTurnAccelerationFactor = 1.5f;

  // Movement and view; speeds in units per second.
  float m_standingForwardSpeed = 4.0f;
  float m_standingBackwardSpeed = 0.05f;
  float m_standingSidewaysSpeed = 0.1f;
  float m_jumpSpeed = 1.0f;
  float m_jumpDelay = 0.8f;  // multiplayer: seconds before the next jump
  float m_crouchedForwardSpeed = 0.03f;
  float m_crouchedBackwardSpeed = 0.03f;
  float m_crouchedSidewaysSpeed = 0.03f;
  float m_proneForwardSpeed = 1.3f;
  float m_proneBackwardSpeed = 1.3f;
  float m_proneSidewaysSpeed = 1.3f;
  float m_defaultFov = 70.0f;  // degrees; a property value is halved when read

  // Stick response, set by a controller tuning resource. While the curves are valid the level
  // object's stick properties are not read.
  int32_t m_curvesValid = 0;
  float m_aimingLeftRightSpeed = 0.04f;  // yaw
  float m_aimingUpDownSpeed = 0.03f;     // pitch
  IControlContext::CBezierCurve m_pitchCurve;
  IControlContext::CBezierCurve m_yawCurve;
  float m_turnAccelerationFactor = kDefaultTurnAccelerationFactor;  // yaw-rate boost at full deflection
  float m_turnAccelerationTime = 0.3333f;  // seconds at full deflection until the boost is whole

  // Grenades, aim and accuracy.
  float m_grenadeThrowChargeTime = 60.0f;  // frames
  float m_shortThrowStrength = 0.5f;
  float m_grenadeKickAngle = 45.0f;  // degrees
  float m_grenadeKickSpeed = 8.5f;
  float m_accuracyDrawDistance = 10.0f;
  float m_stickyPitchGain = 0.25f;
  float m_stickyYawGain = 0.75f;

  ClassRecord m_classes[kNumClasses];

  // Health, damage and falling.
  float m_spHealthMax[kNumDifficulties] = {};  // none until a level object is read
  float m_spHealthRegenerationRate = 1.0f;
  float m_spHealthRegenerateDelay = 1.0f;
  // Bullet damage to a multiplayer avatar by hit location.
  float m_avatarArmMultiplier = 1.0f;
  float m_avatarLegMultiplier = 1.0f;
  float m_avatarHeadMultiplier = 1.0f;
  float m_avatarRestMultiplier = 1.0f;
  // Bullet damage to a computer soldier by hit location.
  float m_armDamageMultiplier = 1.0f;
  float m_legDamageMultiplier = 1.0f;
  float m_headDamageMultiplier = 1.0f;
  float m_torsoDamageMultiplier = 1.0f;
  // A fall up to the first height does no damage; above each height its damage applies.
  float m_fallingHeight1 = 2.0f;
  float m_fallingDamage1 = 5.0f;
  float m_fallingHeight2 = 5.0f;
  float m_fallingDamage2 = 10.0f;
  float m_fallingHeight3 = 10.0f;
  float m_fallingDamage3 = 20.0f;
  float m_medicHealRange = 1.0f;
  float m_medicViewWidth = 1.0f;
  float m_medicViewHeight = 1.0f;
  float m_firstPersonFovFactor = 0.75f;  // no property sets it
  int32_t m_revives[kNumDifficulties] = {2, 1, 0, 0};
  float m_reviveInvincibilityTime = 3.0f;
  int32_t m_medkitMax = 5;
  // Fractions: a property's percentage × 0.01 within [0.1, 1.0].
  float m_medkitHealFraction = 0.5f;
  float m_soldierDropChance = 0.25f;
  // What a soldier drops for drop kind 1.
  float m_dropAmount = 0.0f;

  // Rally mode.
  float m_rallyFallOffRate = 4.25f;  // points per second
  bool m_rallyNoAmmoUsed = true;
  float m_rallyDamageScale = 1.0f;
  float m_rallyHeadShotPoints = 25.0f;
  float m_rallyMeleeKillPoints = 15.0f;
  float m_rallyKillPoints = 3.0f;
  float m_rallyDoubleKillPoints = 20.0f;
  float m_rallyTripleKillPoints = 25.0f;
  float m_rallyQuadrupleKillPoints = 30.0f;
  float m_rallyPointsPerKillBeyondFour = 15.0f;
  float m_rallySecondaryObjectivePoints = 20.0f;
  float m_rallyTankKillPoints = 20.0f;
  float m_rallyNemesisPoints = 20.0f;
  float m_rallyHealAllyPoints = 10.0f;

  ShellShock m_shellShock[2] = {
      {3.0f, 0, 0, 1, 5, 100, 11, 0.016f, 21, 1, 1, 0.5f, 2.0f, 0.6f, 0.5f, 2.0f, 0, 0.0f, 30.0f},
      {4.0f, 0, 0, 1, 5, 150, 11, 0.016f, 21, 1, 1, 0.5f, 3.0f, 0.6f, 0.5f, 3.0f, 0, 0.0f, 30.0f},
  };

  // Single player, one per difficulty 0 to 3: the easier difficulties make heads and bodies
  // easier to hit.
  HitBoxScale m_hitBoxScale[kNumDifficulties] = {
      {1.2f, 1.2f, 1.0f, 1.0f},
      {1.1f, 1.1f, 1.0f, 1.0f},
      {1.0f, 1.0f, 1.0f, 1.0f},
      {1.0f, 1.0f, 1.0f, 1.0f},
  };
};

extern PlayerTuning g_playerTuning;

// A stick response curve through (0, 0), (0.4, y[0]), (0.7, y[1]), (0.99, y[2]) and (1, 1).
void BuildStickCurve(IControlContext::CBezierCurve& curve, const float (&y)[3]);

class TriggerObject;
// The creation callback of "PlayerTuning" level objects: copies the object's properties into
// g_playerTuning. A property the object lacks reads as 0, except the turn acceleration factor
// (1.5) and the two percentages (0.1). Null does nothing.
void BuildTuningVariables(TriggerObject* object);
// Whether the current level's objects include a "PlayerTuning" one (a script name of
// "PlayerTuning", alone or followed by "_").
bool LevelHasPlayerTuningObject();
// Level start: a debug warning when the level has no "PlayerTuning" object.
void WarnWithoutPlayerTuningObject();
