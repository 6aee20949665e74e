#pragma once
// Decides, while a soldier moves, where it may aim: the direction of its target against its
// heading (forward, left, right or behind) with a little hysteresis at the boundaries, a requested
// direction that moves one step at a time and always through forward, and a current direction
// that follows each step a quarter of a second later. Ready to fire when they agree; the aim
// modifier turns the upper body while it is.

#include <cstdint>

#include "anim/locomotion_local.h"
#include "anim/pose/aimmodifier_local.h"
#include "corelib/math_vector.h"

namespace AI {
class IAIObject;
}
namespace Dornal::Character {
class Skeleton;
}

class AimAnimController {
 public:
  // A change of the current direction waits this long after the requested one.
  static constexpr float kTransitionTime = 0.25f;

  AimAnimController() = default;
  // Switches the aim modifier off.
  ~AimAnimController();
  AimAnimController(const AimAnimController&) = delete;
  AimAnimController& operator=(const AimAnimController&) = delete;

  // First call only: binds the aim modifier to the skeleton's aim chain.
  void Init(Dornal::Character::Skeleton* skeleton);
  void SetHaveATarget(bool on) { m_haveATarget = on ? 1 : 0; }
  // World space.
  void SetTargetLocation(const CVector3& target) { m_targetWorld = target; }
  void SetCurrentAimDirection(LOCOMOTION::AIM_DIRECTION aim) { m_current = aim; }
  // Applied by the next ProcessAimState; immediate changes the directions now.
  void ForceDesiredState(LOCOMOTION::AIM_DIRECTION aim, bool immediate);
  // The frame's update; tells the soldier's aiming whether it is ready to fire.
  void ProcessAimState(float dt, AI::IAIObject* ai);

  LOCOMOTION::AIM_DIRECTION GetDesiredAimDirection() const { return m_desired; }
  LOCOMOTION::AIM_DIRECTION GetRequestedAimDirection() const { return m_requested; }
  LOCOMOTION::AIM_DIRECTION GetCurrentAimDirection() const { return m_current; }
  // 1 while no change is under way, falling to 0 as one completes.
  float GetTransitionRatio() const { return m_timer * 4.0f; }
  bool IsReadyToFire() const { return m_readyToFire != 0; }
  bool IsAimModifierActive() const { return m_aimModifierActive != 0; }
  void GetLocalSpaceTargetPosition(CVector3& out) const { out = m_targetLocal; }
  const Dornal::Anim::Pose::AimModifier& GetAimModifier() const { return m_aimModifier; }

  void SetAimModifierActive(bool on);
  // Turns the pose's aim chain towards the target while the modifier is on or fading out.
  void ApplyModifier(float dt, float* pose);

  // Whether the turn d (radians, from the heading to the target) lies more than 5 degrees past
  // the boundary between the current direction and the candidate.
  static bool IsPastHysteresisZone(LOCOMOTION::AIM_DIRECTION current, LOCOMOTION::AIM_DIRECTION candidate, float d);

 private:
  void DetermineDesiredAimState(AI::IAIObject* ai);
  void DetermineRequestedAimState(float dt);
  void UpdateLocalSpaceTarget(AI::IAIObject* ai);
  bool ModifierWorking() const { return m_aimModifier.IsEnabled() || m_aimModifier.IsFadingOut(); }

  int32_t m_initialised = 0;
  int32_t m_haveATarget = 0;
  CVector3 m_targetWorld{0.0f, 0.0f, 0.0f};
  CVector3 m_targetLocal{0.0f, 0.0f, 0.0f};
  LOCOMOTION::AIM_DIRECTION m_desired = LOCOMOTION::AIM_DIRECTION_NONE;
  LOCOMOTION::AIM_DIRECTION m_requested = LOCOMOTION::AIM_DIRECTION_NONE;
  LOCOMOTION::AIM_DIRECTION m_current = LOCOMOTION::AIM_DIRECTION_NONE;
  float m_timer = kTransitionTime;
  int32_t m_readyToFire = 0;
  int32_t m_aimModifierActive = 0;
  Dornal::Anim::Pose::AimModifier m_aimModifier;
  LOCOMOTION::AIM_DIRECTION m_forced = LOCOMOTION::AIM_DIRECTION_NONE;
  int32_t m_forcedSet = 0;
};
