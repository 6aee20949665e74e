// Holds only what the gag actions and the AI's actions need so far.
#pragma once

#include <cstdint>

#include "ai_script/weakptr.h"
#include "anim/locomotionbank.h"
#include "anim/pose/choreographer.h"
#include "anim/reflexobserver.h"
#include "character/skeleton.h"
#include "corelib/math_vector.h"
#include "scene/observer.h"

class AnchorController {
 public:
  // Which of the anchor's position and heading are held.
  enum ConstraintPolicy : int32_t {
    kConstrainNothing = 0,
    kConstrainPosition = 1,
    kConstrainHeading = 2,
    kConstrainPositionAndHeading = 3,
  };
};

// Switches a character's aim on and off and keeps its world target.
class AimingControl {
 public:
  explicit AimingControl(Dornal::Anim::Pose::Choreographer& choreographer) : m_choreographer(choreographer) {}
  void SetActive(bool on) {
    m_active = on;
    m_choreographer.SetAiming(on);
  }
  bool IsActive() const { return m_active; }
  void SetTargetPosition(const CVector3& target) { m_target = target; }
  const CVector3& GetTargetPosition() const { return m_target; }
  // The upper body does not turn yet: both calls are counted.
  void Init(Dornal::Anim::Pose::Choreographer& /*choreographer*/) { ++m_numInits; }
  void Update(const CMatrix& /*character*/) { ++m_numUpdates; }
  int m_numInits = 0;
  int m_numUpdates = 0;

 private:
  Dornal::Anim::Pose::Choreographer& m_choreographer;
  bool m_active = false;
  CVector3 m_target{0.0f, 0.0f, 0.0f};
};

// The animation controller of a soldier. Nothing is animated yet: the controller keeps the flags its
// callers set and clear, and records the tasks, ragdolls and anchors it is asked for.
class SoldierAnimationController {
 public:
  using Observer = Dornal::Reflex::IReflexObserver;

  // A new task releases the anchor and the planner's hold on the soldier; the choreographer gets the
  // blend time only at full detail and cuts at every other level.
  void AddTask(unsigned state, unsigned substate, Observer* observer, float blendTime) {
    m_locomotionOverride = 0;
    m_anchorRequested = 0;
    m_anchorActive = 0;
    m_observer.Set(observer);
    ++m_numTasksAdded;
    m_lastTask = {state, substate, m_lod == 0 ? blendTime : 0.0f};
  }
  // The watched task ended: the ragdoll ends with it.
  void OnPlaybackCycleEnd() {
    if (!m_observer.Get()) return;
    m_ragdoll = 0;
    m_observer.Get()->OnPlaybackCycleEnd();
  }
  void SetRagdoll(const CVector3& origin, Observer* observer, bool impulseAllBodies, float bodyImpulse,
                  unsigned hitJoint, float hitImpulse, const Dornal::Character::Skeleton::Partition* partition) {
    m_ragdoll = 1;
    m_observer.Set(observer);
    ++m_numRagdolls;
    m_lastRagdoll = {origin, impulseAllBodies, bodyImpulse, hitJoint, hitImpulse, partition};
  }
  void RequestAnchor(const CVector3& position, float heading, AnchorController::ConstraintPolicy policy) {
    m_anchorRequested = 1;
    ++m_numAnchorsRequested;
    m_lastAnchor = {position, heading, policy};
  }
  void ActivateAnchor() { m_anchorActive = 1; }
  void ResetRigIsRequested() {
    m_anchorRequested = 0;
    m_anchorActive = 0;
  }
  // Set while a locomotion planner moves the soldier itself.
  void SetLocomotionOverride(bool on) { m_locomotionOverride = on ? 1 : 0; }
  bool IsLocomotionOverride() const { return m_locomotionOverride != 0; }
  bool IsRagdoll() const { return m_ragdoll != 0; }
  bool IsAnchorRequested() const { return m_anchorRequested != 0; }
  bool IsAnchorActive() const { return m_anchorActive != 0; }
  Observer* GetReflexObserver() const { return m_observer.Get(); }
  // Skin level of detail, 0 full; 4 until the soldier sets it.
  void SetLodLevel(int lod) { m_lod = lod; }
  int GetLodLevel() const { return m_lod; }
  Dornal::Anim::Pose::Choreographer& GetChoreographer() { return m_choreographer; }
  AimingControl& GetAimingControl() { return m_aiming; }
  // The head-track controller's switch and target.
  void EnableHeadTracking() { m_headTracking = true; }
  void DisableHeadTracking() { m_headTracking = false; }
  void SetLookAtPosition(const CVector3& position) { m_lookAt = position; }
  bool IsHeadTrackingEnabled() const { return m_headTracking; }
  const CVector3& GetLookAtPosition() const { return m_lookAt; }

  // 0 closes the jaw.
  void SetJawValue(float value) { m_jaw = value; }
  float GetJawValue() const { return m_jaw; }

  // Recorded for tests.
  struct Task {
    unsigned state, substate;
    float blendTime;  // as handed to the choreographer
  };
  struct Ragdoll {
    CVector3 origin;
    bool impulseAllBodies;
    float bodyImpulse;
    unsigned hitJoint;
    float hitImpulse;
    const Dornal::Character::Skeleton::Partition* partition;
  };
  struct Anchor {
    CVector3 position;
    float heading;
    AnchorController::ConstraintPolicy policy;
  };
  int m_numTasksAdded = 0;
  Task m_lastTask{0, 0, 0.0f};
  int m_numRagdolls = 0;
  Ragdoll m_lastRagdoll{CVector3(0.0f, 0.0f, 0.0f), false, 0.0f, 0, 0.0f, nullptr};
  int m_numAnchorsRequested = 0;
  Anchor m_lastAnchor{CVector3(0.0f, 0.0f, 0.0f), 0.0f, AnchorController::kConstrainNothing};

  // The soldier skeleton's scale; the skeletons are not scaled yet.
  static float GetSoldierSkeletonScale() { return 1.0f; }
  // What a walk leaves for the next: its last heading, value and aim direction, kept as given.
  struct LocomotionPersistantInfo {
    void SetInfo(float orientation, unsigned int value, LOCOMOTION::AIM_DIRECTION aim) {
      m_orientation = orientation;
      m_value = value;
      m_aim = aim;
    }
    float m_orientation = 0.0f;
    unsigned int m_value = 0;
    LOCOMOTION::AIM_DIRECTION m_aim = LOCOMOTION::AIM_DIRECTION_NONE;
  };
  LocomotionPersistantInfo m_locomotionPersistantInfo;

 private:
  Dornal::Anim::Pose::Choreographer m_choreographer;
  AimingControl m_aiming{m_choreographer};
  bool m_headTracking = false;
  CVector3 m_lookAt{0.0f, 0.0f, 0.0f};
  WeakPtr<Observer> m_observer;
  int32_t m_locomotionOverride = 0;
  int32_t m_ragdoll = 0;
  int32_t m_anchorRequested = 0;
  int32_t m_anchorActive = 0;
  int m_lod = 4;
  float m_jaw = 0.0f;
};
