#pragma once
// A computer soldier's weapon sense: the yes/no weapon questions tactics ask before they choose
// what to do, and the builders that turn a decision to fire, throw, reload or strike into the
// queued actions that animate the soldier at its rig and drive its fire controller.

#include <cstdint>

#include "ai/firecontroller_local.h"
#include "corelib/math_vector.h"

class CLocomotionAction;
class CWeapon;
class SoldierAI;
class TargetableObject;
namespace AI::RuntimeRig {
class IRigInstance;
}

namespace AI {
// Added to a soldier's position: the muzzle height of a crouched soldier.
inline constexpr CVector3 AIM_LOW_WEAPON_OFFSET{0.0f, 0.0f, 0.5f};
}  // namespace AI

class WeaponController {
 public:
  enum WEAPON_QUERY : int32_t {
    QUERY_CLIP_EMPTY = 0,
    QUERY_CLIP_LOW = 1,
    QUERY_CLIP_NOT_EMPTY = 2,
    QUERY_USE_SECONDARY_WEAPON = 3,
    QUERY_CHEAT_RELOAD_TYPE = 4,
    QUERY_MELEE_ALLOWED = 5,
    QUERY_CAN_CROUCH_FIRE = 6,
    QUERY_TARGET_BELOW = 7,
    QUERY_TARGET_IN_FRONT = 8,
  };
  // The soldier's posture at its rig (0 to 6), chosen by the tactic; it picks the protocols of
  // the stationary actions.
  using WEAPON_USE_CONTEXT = int32_t;
  static constexpr int kNumUseContexts = 7;

  struct WeaponTypeProperties {
    uint32_t typeId;  // the weapon kind CRC
    uint32_t flags;
  };
  static constexpr uint32_t kTypeFlagAutomatic = 0x80000000u;
  static constexpr uint32_t kTypeFlagCheatReload = 0x10000000u;
  static constexpr int kNumWeaponTypes = 3;
  // A type not in the table uses the first row.
  static const WeaponTypeProperties s_WeaponTypeProperties[kNumWeaponTypes];

  // The runtime-rig protocols of one use context. A reload protocol of 0 is named by
  // `reloadName` (the protocol is the CRC-32 of that text).
  struct UseContextProtocols {
    uint32_t fireFirst;
    uint32_t fireLoop;
    uint32_t throwFirst;
    uint32_t throwSecond;
    uint32_t reload;
    const char* reloadName;
  };
  static const UseContextProtocols s_UseContextProtocols[kNumUseContexts];
  static constexpr uint32_t kProtocolMountedGunFire = 0x6E4BE47Bu;  // "FIRE"
  static constexpr uint32_t kProtocolMeleeStrike = 0x12F795A4u;
  static constexpr uint32_t kProtocolMeleeFollowUp = 0xDDB9B520u;
  // Voice calls linked to the queued actions.
  static constexpr int32_t kVoiceCallMelee = 8;
  static constexpr int32_t kVoiceCallFire = 10;
  static constexpr int32_t kVoiceCallThrow = 14;
  static constexpr int32_t kVoiceCallReload = 21;
  // A clip below this share of its size is low.
  static constexpr float kLowClipShare = 0.2f;
  // Facing within about 30 degrees (strictly above this cosine) is a valid fire orientation.
  static constexpr float kFireOrientationCosine = 0.866f;
  // Clear-shot rays reach this far at most.
  static constexpr float kMaxClearShotDistance = 5.0f;
  // Crouch fire needs the target at least this far.
  static constexpr float kMinCrouchFireDistance = 10.0f;
  // Crouch fire uses timer 0: a known target sets it to kCrouchFireTimerSet seconds; below
  // kCrouchFireTimerMin crouch fire is refused.
  static constexpr unsigned kCrouchFireTimer = 0;
  static constexpr float kCrouchFireTimerSet = 16.0f;
  static constexpr float kCrouchFireTimerMin = 15.0f;

  WeaponController() = default;
  virtual ~WeaponController() = default;

  // Stores the soldier, readies the fire controller and draws the first wait before a throw.
  void Init(SoldierAI* soldier);
  // Every frame: the throw timer and the fire controller advance; crouch fire is asked afresh.
  void Update(float frames);
  // Questions that need a weapon or a target answer false without one.
  bool WeaponQuery(WEAPON_QUERY query);
  // The target lies within about 30 degrees of the soldier's facing; a target at the soldier's own
  // ground position does not.
  bool IsValidFireOrientation(const TargetableObject* target) const;
  void UpdateCanCrouchFire();
  // Only the first 5 units of the line are tested; a soldier below full AI detail tests nothing.
  bool CheckClearShot(const CVector3& from, const CVector3& to) const;
  // The rising half of a throw's arc: from the origin to halfway, then to the apex.
  bool CheckClearThrow(const CVector3& from, const CVector3& direction, float speed) const;
  // 1 for a semi-automatic weapon, a drawn burst for an automatic one; never more than the clip
  // holds, never below 0.
  int GenerateNumBulletsForBurst() const;
  // Twice the length of a rifle burst.
  int GenerateNumBulletsForMMGBurst() const;
  // A primary weapon below half a clip is refilled at once to half a clip and two clips in
  // reserve, so that walking soldiers never run dry.
  void DoCheatReload();

  void AddStationaryFireAction(WEAPON_USE_CONTEXT context, const TargetableObject* target,
                               AI::RuntimeRig::IRigInstance* rig);
  // The target is not used: the throw goes at the soldier's last computed target.
  void AddStationaryThrowAction(WEAPON_USE_CONTEXT context, const TargetableObject* target,
                                AI::RuntimeRig::IRigInstance* rig);
  void AddStationaryReloadAction(WEAPON_USE_CONTEXT context, AI::RuntimeRig::IRigInstance* rig);
  void AddMeleeAttack(TargetableObject* target, AI::RuntimeRig::IRigInstance* rig);
  // The walk aims at the target and fires bursts while it lasts.
  void AddLocomotionFireAction(CLocomotionAction* locomotion, const TargetableObject* target);
  void AddMMGFireAction(const TargetableObject* target, AI::RuntimeRig::IRigInstance* rig);

  static const WeaponTypeProperties& GetWeaponTypeProperties(const CWeapon& weapon);
  // Of a context outside 0..6: 0 for fire and throw, and the reload of context 0.
  static UseContextProtocols GetUseContextProtocols(WEAPON_USE_CONTEXT context);
  static uint32_t GetReloadProtocol(WEAPON_USE_CONTEXT context);
  // Reloaded at once and given a clip's worth of reserve (capped by the weapon).
  static void RefillAtOnce(CWeapon& weapon);

  FireController& GetFireController() { return m_fireController; }
  const FireController& GetFireController() const { return m_fireController; }
  float GetSecondaryWeaponTimer() const { return m_secondaryWeaponTimer; }
  float GetSecondaryWeaponWait() const { return m_secondaryWeaponWait; }

 private:
  CWeapon* GetWeapon(int slot) const;
  void DrawSecondaryWeaponWait();
  bool IsTimeToUseSecondaryWeapon();
  bool IsTargetBelow() const;
  bool IsTargetInFront() const;

  SoldierAI* m_pSoldier = nullptr;
  FireController m_fireController;
  float m_secondaryWeaponTimer = 0.0f;
  float m_secondaryWeaponWait = 0.0f;
  int32_t m_crouchFireComputed = 0;
  int32_t m_canCrouchFire = 0;
};
