#pragma once
// The actions an AI agent runs from its action list: the base every action derives from, and the
// actions that animate a soldier (planned walks, animations at rigs, the animation trigger's
// sequence, death, the mounted gun's tracking, weapon steps).

#include <cstdint>
#include <list>

#include "ai/runtimerig.h"
#include "ai/targetableobject.h"
#include "ai/timercontroller_local.h"
#include "anim/motionplanning.h"
#include "anim/soldieranimationcontroller.h"
#include "corelib/math_vector.h"
#include "scene/weakptr.h"

class CSoldierObject;
class SoldierAI;
namespace AI {
class IAIObject;
}

// One step of what an agent does. Run is called once a frame while the action is queued and
// answers non-zero while it goes on; its owner marks it as run after every call, so an action sets
// itself up on its first call. Linked actions run beside it and end with it.
class AIAction {
 public:
  AIAction() = default;
  AIAction(const AIAction&) = delete;
  AIAction& operator=(const AIAction&) = delete;
  virtual ~AIAction() { delete m_pLink; }
  virtual unsigned GetType() = 0;
  virtual unsigned GetProtocol() const { return 0; }
  virtual int Run(float frames, AI::IAIObject* agent) = 0;
  virtual int VerifyAction() { return 1; }
  virtual int IsBusy() { return 1; }
  // The rig is going while the action runs: true when the action has forgotten it and plays on
  // without it; false (the default) when the agent must be interrupted.
  virtual bool OutliveRig(AI::RuntimeRig::IRigInstance* /*rig*/) { return false; }

  // The previous link is not deleted: callers unlink first.
  void SetLink(AIAction* action) { m_pLink = action; }
  AIAction* GetLink() const { return m_pLink; }
  void SetHasRun() { m_hasRun = 1; }
  bool HasRun() const { return m_hasRun != 0; }

 private:
  AIAction* m_pLink = nullptr;
  int32_t m_hasRun = 0;
};

// An action that animates a soldier and may aim it at a target.
class AnimationAction : public AIAction {
 public:
  void SetAimTarget(TargetableObject* target) { m_aimTarget.Set(target); }
  TargetableObject* GetAimTarget() const { return m_aimTarget.Get(); }
  // Passed to the soldier by the next run of a stationary action.
  void RequestHeadTracking(bool on) {
    m_headTrackingRequestPending = 1;
    m_headTrackingRequest = on ? 1 : 0;
  }
  const CVector3& GetAimPoint() const { return m_aimPoint; }
  // A request still to be passed on, and whether it turns head tracking on.
  bool IsHeadTrackingRequestPending() const { return m_headTrackingRequestPending != 0; }
  bool GetHeadTrackingRequest() const { return m_headTrackingRequest != 0; }

 protected:
  // A soldier's target point is where its fire controller aims, with the aim error (at its last
  // computed target); another agent's is the target's weapon aim location. The aim point follows
  // the target point. No target zeroes both points.
  void UpdateAimTargetApproach(float frames, AI::IAIObject* agent);

  int32_t m_headTrackingRequestPending = 0;
  int32_t m_headTrackingRequest = 0;
  WeakPtr<TargetableObject> m_aimTarget;
  CVector3 m_aimPoint{0.0f, 0.0f, 0.0f};
  CVector3 m_targetPoint{0.0f, 0.0f, 0.0f};
};

// Planned walking: a planner moves the soldier along the way points and holds the animation
// controller's locomotion override while it does.
class CLocomotionAction : public AnimationAction {
 public:
  static constexpr unsigned kType = 0x4C4F434F;  // LOCO

  CLocomotionAction(const StartWayPoint& start, const EndWayPoint& end, bool highResolution)
      : m_start(start), m_end(end), m_highResolution(highResolution ? 1 : 0) {}
  ~CLocomotionAction() override;
  unsigned GetType() override { return kType; }
  virtual void AddMiddleWayPoint(const MiddleWayPoint& point) { m_middles.push_back(new MiddleWayPoint(point)); }
  void ClearMiddleWayPointList();
  // Once, after the middle way points are added: chooses the planner.
  void Init();
  // Ends at once without a planner. The first run takes the soldier out of its rig.
  int Run(float frames, AI::IAIObject* agent) override;

 protected:
  StartWayPoint m_start;
  std::list<MiddleWayPoint*> m_middles;
  EndWayPoint m_end;
  int32_t m_highResolution;
  MotionPlanning* m_pSolver = nullptr;  // owned
};

// An animation of a rig's package played at the rig. The rig stays locked from SetAction until the
// action is destroyed.
class CStationaryAction : public AnimationAction, public Dornal::Reflex::IReflexObserver {
 public:
  static constexpr unsigned kType = 0x53544154;  // STAT

  CStationaryAction() = default;
  // The controller holding the rig unlocks it, and lets go of its current rig when the action
  // was marked to release it.
  ~CStationaryAction() override;
  unsigned GetType() override { return kType; }
  unsigned GetProtocol() const override { return m_protocol; }
  // Animation 0 takes the rig's package. The soldier's rig controller locks the rig.
  void SetAction(SoldierAI* soldier, AI::RuntimeRig::IRigInstance* rig, unsigned protocol, unsigned animation);
  int VerifyAction() override { return m_animation != 0 && m_protocol != 0 ? 1 : 0; }
  int IsBusy() override { return (m_repeat && !m_cannotPlay) || m_playing ? 1 : 0; }
  void OnPlaybackCycleEnd() override { m_playing = 0; }
  // Ends with the animation's cycle, or after time left frames for a timed action. An animation
  // that the soldier's package cannot play would never end its cycle, so the action then ends in
  // that frame, timed or repeating alike.
  int Run(float frames, AI::IAIObject* agent) override;

  void SetTimed(float frames) {
    m_timed = 1;
    m_timeLeft = frames;
  }
  void SetRepeat(bool on) { m_repeat = on ? 1 : 0; }
  void SetBlendTime(float seconds) { m_blendTime = seconds; }
  // The soldier's rig controller is left holding no rig when the action goes.
  void SetReleaseRigWhenDestroyed(bool on) { m_releaseRig = on ? 1 : 0; }
  // Its animation finishes where it is should its rig go meanwhile (a rig that belongs to a
  // short-lived thing, like a grenade's).
  void SetPlaysOnWithoutRig(bool on) { m_playsOnWithoutRig = on ? 1 : 0; }
  bool OutliveRig(AI::RuntimeRig::IRigInstance* rig) override;
  // Each frame with a target the rig turns to the target and moves to halfway between itself and
  // the point `approachDistance` short of the target.
  void SetFaceTarget(bool on, float approachDistance) {
    m_faceTarget = on ? 1 : 0;
    m_approachDistance = approachDistance;
  }
  AI::RuntimeRig::IRigInstance* GetRig() const { return m_pRig; }
  unsigned GetAnimation() const { return m_animation; }
  bool IsTimed() const { return m_timed != 0; }
  float GetTimeLeft() const { return m_timeLeft; }
  bool IsRepeating() const { return m_repeat != 0; }
  bool ReleasesRig() const { return m_releaseRig != 0; }
  float GetBlendTime() const { return m_blendTime; }

 private:
  // False, with a warning, when the animation cannot start.
  bool StartAnimation(SoldierAnimationController& controller, AI::IAIObject* agent);
  void FaceTarget(SoldierAnimationController& controller);

  unsigned m_animation = 0;
  unsigned m_protocol = 0;
  AI::RuntimeRig::IRigInstance* m_pRig = nullptr;
  int32_t m_playing = 1;
  int32_t m_releaseRig = 0;
  int32_t m_playsOnWithoutRig = 0;
  int32_t m_faceTarget = 0;
  float m_approachDistance = 0.0f;
  int32_t m_timed = 0;
  float m_timeLeft = 0.0f;
  int32_t m_repeat = 0;
  float m_blendTime = 0.5f;
  int32_t m_cannotPlay = 0;
};

// The sequence an animation action trigger asks for at the soldier's rig of its protocol: the
// entry, the action (looped for the hold time when there is one) and the exit, each a stationary
// action queued behind it. It ends in the frame it runs.
class PlayAnimation : public AIAction {
 public:
  static constexpr unsigned kType = 0x50414141;  // PAAA
  static constexpr float kFramesPerSecond = 59.94f;

  unsigned GetType() override { return kType; }
  // Queues nothing when the soldier holds no rig of the protocol.
  int Run(float frames, AI::IAIObject* agent) override;

  float m_holdTime = 0.0f;  // seconds; 0: none
  int32_t m_playEnter = 0;
  int32_t m_playAction = 0;
  int32_t m_playExit = 0;
  unsigned m_animation = 0;
};

// A dying soldier's death animation, which hands the body to its ragdoll once the animation lets it
// go limp.
class DeathAction : public AnimationAction, public Dornal::Reflex::IReflexObserver {
 public:
  static constexpr unsigned kType = 0x56444154;  // VDAT

  // wantsRagdoll: the agent ran at full detail when it died.
  DeathAction(AI::RuntimeRig::IRigInstance* rig, unsigned animPackage, unsigned protocol, const CVector3& origin,
              bool wantsRagdoll)
      : m_pRig(rig),
        m_animPackage(animPackage),
        m_protocol(protocol),
        m_origin(origin),
        m_wantsRagdoll(wantsRagdoll ? 1 : 0) {}
  unsigned GetType() override { return kType; }
  unsigned GetProtocol() const override { return m_protocol; }
  // Goes on until the death animation's cycle ends.
  // The first run takes the death rig, when there is one.
  int Run(float frames, AI::IAIObject* agent) override;
  void OnPlaybackCycleEnd() override { m_playing = 0; }
  bool IsRagdollActive(const CSoldierObject& soldier) const;
  bool IsRagdollStarted() const { return m_ragdollStarted != 0; }
  // The controller holding the death rig unlocks it.
  ~DeathAction() override;

 private:
  AI::RuntimeRig::IRigInstance* m_pRig;
  unsigned m_animPackage;
  unsigned m_protocol;
  CVector3 m_origin;
  int32_t m_wantsRagdoll;
  int32_t m_playing = 0;
  int32_t m_ragdollStarted = 0;
};

// A dead soldier's last action: the body fades for the given time, then the soldier is removed.
class DieAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x4e444945;  // NDIE

  explicit DieAction(float seconds) : m_timeLeft(seconds) {}
  unsigned GetType() override { return kType; }
  // The first run starts the fade and lets go of the soldier's rig; ends once the time is up.
  int Run(float frames, AI::IAIObject* agent) override;
  float GetTimeLeft() const { return m_timeLeft; }

 private:
  float m_timeLeft;
  AI::IAIObject* m_pAgent = nullptr;
};

// Turns a soldier's mounted gun towards its target through the gun's blend parameters, beside the
// aiming pause it is linked to.
class CMMGTrackingAction : public AnimationAction {
 public:
  static constexpr unsigned kType = 0x4D4D4754;  // MMGT

  CMMGTrackingAction(AI::RuntimeRig::IRigInstance* rig, TargetableObject* target) : m_pRig(rig) {
    SetAimTarget(target);
  }
  unsigned GetType() override { return kType; }
  // Lasts as long as the action it is linked to.
  int Run(float frames, AI::IAIObject* agent) override;

 private:
  AI::RuntimeRig::IRigInstance* m_pRig;
};

// A weapon step between animations: 1 refills the primary weapon, 2 shows the throw weapon,
// 3 lands a melee blow.
class CWeaponAction : public AIAction {
 public:
  static constexpr unsigned kType = 0x57454141;  // WEAA
  enum Kind : int32_t { kRefillPrimary = 1, kShowThrowWeapon = 2, kMeleeImpact = 3 };

  explicit CWeaponAction(Kind kind) : m_kind(kind) {}
  unsigned GetType() override { return kType; }
  // Acts on its first run only and ends in that frame.
  int Run(float frames, AI::IAIObject* agent) override;

 private:
  int32_t m_kind;
};

// The soldier object an agent controls, or null.
CSoldierObject* GetSoldierObject(AI::IAIObject* agent);

// The heading of a direction in the ground plane, degrees in [0, 360): 0 along +y, 90 along -x. A
// zero vector gives 90.
void ConvertVectorToOrientation(const CVector2& v, float* heading);
