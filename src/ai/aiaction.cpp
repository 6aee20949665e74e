/*
 * Carries out a soldier's actions one step at a time: walking, playing animations at a rig, dying,
 * aiming a mounted gun and handling weapons. Run advances an action by the given frames and
 * returns 0 once it is finished; work that belongs to the start is done while HasRun() is still
 * false. The animation actions hand their task to the soldier's animation controller and anchor
 * him at the rig. A stationary action locks its rig when it is set up, not when it first runs, and
 * its destructor unlocks it, so deleting an action that never ran still frees the rig.
 */
#include "ai/aiaction.h"

#include <algorithm>
#include <cmath>

#include "ai/aiactionlist.h"
#include "ai/aiobject.h"
#include "ai/meleecontroller_local.h"
#include "ai/soldierai.h"
#include "ai/weaponcontroller.h"
#include "anim/locomotionbank.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "gfxlib/profile.h"
#include "object/soldierobject.h"
#include "scene/scenenode.h"
#include "weapons/weapon.h"

namespace {

// How a rig's type holds the soldier anchored at it.
AnchorController::ConstraintPolicy AnchorPolicyFor(const AI::RuntimeRig::IRigInstance& rig) {
  switch (rig.GetType()) {
    case AI::RuntimeRig::kRigTypeFixedFire:
      return AnchorController::kConstrainPosition;
    case AI::RuntimeRig::kRigTypeHitReaction:
      return AnchorController::kConstrainNothing;
    default:  // cover and every other rig
      return AnchorController::kConstrainPositionAndHeading;
  }
}

// Both callers ask for the anchor after they have added their animation task.
void AnchorAtRig(SoldierAnimationController& controller, const AI::RuntimeRig::IRigInstance& rig) {
  controller.RequestAnchor(rig.GetPosition(), rig.GetOrientation(), AnchorPolicyFor(rig));
}

// Rounding can push a unit vector's component slightly past 1, where asin gives NaN, so the input
// is clamped first.
float AsinDegrees(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)) * 57.29578f; }

// Null comes back for a null agent as well as for one without a controller, so callers need just
// one test.
AI::RuntimeRig::RigController* RigControllerOf(AI::IAIObject* agent) {
  return agent ? agent->GetRigController() : nullptr;
}

// The protocols of an animation action trigger's sequence: CRC-32 of the upper-cased names.
uint32_t ProtocolEnter() { return Qel::CRC32::CalcIString("Enter"); }
uint32_t ProtocolAction() { return Qel::CRC32::CalcIString("Action"); }
uint32_t ProtocolExit() { return Qel::CRC32::CalcIString("Exit"); }

}  // namespace

// Gives degrees in [0, 360), counter-clockwise from +y: (0, 1) gives 0, (-1, 0) gives 90, (0, -1)
// gives 180 and (1, 0) gives 270. A zero vector is not normalised and comes out as 90, the arc
// cosine of 0.
void ConvertVectorToOrientation(const CVector2& v, float* heading) {
  CVector2 d = v;
  if (d.Length() != 0.0f) d.SetLength(1.0f);
  float degrees = std::acos(std::clamp(d.y, -1.0f, 1.0f)) * 57.2957763671875f;
  if (d.x > 0.0f) degrees = 360.0f - degrees;
  // A tiny positive x with y at 1 gives 360 - 0, which is folded back to 0 to stay in range.
  if (degrees == 360.0f) degrees = 0.0f;
  *heading = degrees;
}

CSoldierObject* GetSoldierObject(AI::IAIObject* agent) {
  SceneNode* node = agent ? agent->GetGameObject() : nullptr;
  return node ? node->AsSoldierObject() : nullptr;
}

// ---- AnimationAction ----

void AnimationAction::UpdateAimTargetApproach(float /*frames*/, AI::IAIObject* agent) {
  QPROFILE("UpdateAimTargetApproach");
  const TargetableObject* target = m_aimTarget.Get();
  if (!target) {
    // The zero point only marks the lack of a target and could also be a real place, so callers
    // test m_aimTarget before they use m_aimPoint.
    m_targetPoint = CVector3(0.0f, 0.0f, 0.0f);
    m_aimPoint = m_targetPoint;
    return;
  }
  // A soldier aims where its fire controller's aim error puts the shot; any other agent exactly
  // at the target.
  if (SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr)
    soldier->WeaponSystem()->GetFireController().GetAccuracyOffsetTargetPosition(m_targetPoint);
  else
    m_targetPoint = target->GetWeaponAimLocation(agent);
  m_aimPoint = m_targetPoint;
}

// ---- CLocomotionAction ----

CLocomotionAction::~CLocomotionAction() {
  ClearMiddleWayPointList();
  delete m_pSolver;
}

// The action owns its middle points. Clearing the list right after the deletes leaves no dangling
// pointers for a later Init or the destructor.
void CLocomotionAction::ClearMiddleWayPointList() {
  for (MiddleWayPoint* point : m_middles) delete point;
  m_middles.clear();
}

// Must come before Run, which ends at once without a solver. Calling it again replaces the old
// solver, so changed way points take effect only through a new call.
void CLocomotionAction::Init() {
  delete m_pSolver;
  m_pSolver = MotionPlanning::ChooseSolver(m_highResolution != 0, m_start, m_middles, m_end);
}

int CLocomotionAction::Run(float frames, AI::IAIObject* agent) {
  QPROFILE("Locomotion");
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier || !m_pSolver) return 0;
  SoldierAnimationController& controller = soldier->GetAnimationController();
  Dornal::Anim::Pose::Choreographer& choreographer = soldier->GetAnimationController().GetChoreographer();
  // StartUse is paired with StopUse at the end, so a return added between them would have to call
  // StopUse too.
  choreographer.StartUse();
  LocomotionBank::GetInstance().Load(choreographer.GetSkeleton());
  if (!HasRun()) {
    QPROFILE("InitLocomotionAction");
    // The agent's rig is cleared before the walk is planned.
    if (AI::RuntimeRig::RigController* rigs = RigControllerOf(agent)) rigs->ActionSetRig(nullptr, false);
    m_pSolver->Init(agent, m_start, m_middles, m_end, controller);
    controller.SetLocomotionOverride(true);
  }
  UpdateAimTargetApproach(frames, agent);
  const bool hasTarget = m_aimTarget.Get() != nullptr;
  m_pSolver->SetHaveATarget(hasTarget);
  if (hasTarget) m_pSolver->SetTargetLocation(m_aimPoint);
  // The solver counts in seconds, while Run is given frames.
  const bool finished = m_pSolver->Execute(frames * AI::TimerController::kSecondsPerFrame, controller);
  if (finished && m_end.IsOrientationAndCorePoseSpecified()) choreographer.SetCurrentCorePose(m_end.GetCorePose());
  choreographer.StopUse();
  return finished ? 0 : 1;
}

// ---- CStationaryAction ----

CStationaryAction::~CStationaryAction() {
  // A destructor gets no agent, so the controller is found through the rig's own lock. If the rig
  // is gone or nobody holds it, both the unlock and the release are skipped.
  AI::RuntimeRig::RigController* holder = m_pRig ? m_pRig->GetLockedBy() : nullptr;
  if (!holder) return;
  holder->ActionUnLockRig(m_pRig);
  if (m_releaseRig) holder->ActionSetRig(nullptr, true);
}

// Lets the action play on when its rig goes away, if it was set up to. With m_pRig null, the
// destructor, the anchoring and FaceTarget leave the old rig alone. False means the action did not
// let go of this rig.
bool CStationaryAction::OutliveRig(AI::RuntimeRig::IRigInstance* rig) {
  if (!m_playsOnWithoutRig || !rig || rig != m_pRig) return false;
  m_pRig = nullptr;
  return true;
}

void CStationaryAction::SetAction(SoldierAI* soldier, AI::RuntimeRig::IRigInstance* rig, unsigned protocol,
                                  unsigned animation) {
  m_pRig = rig;
  // Animation 0 stands for the rig's own package; without a rig the 0 is kept.
  m_animation = animation != 0 || !rig ? animation : rig->GetAnimPackage();
  m_protocol = protocol;
  if (AI::RuntimeRig::RigController* rigs = RigControllerOf(soldier)) rigs->ActionLockRig(rig);
}

int CStationaryAction::Run(float frames, AI::IAIObject* agent) {
  QPROFILE("Stationary");
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier || m_cannotPlay) return 0;
  SoldierAnimationController& controller = soldier->GetAnimationController();
  // The request is applied once, and before IsHeadTracking is read further down, so it counts in
  // this same step.
  if (m_headTrackingRequestPending) {
    m_headTrackingRequestPending = 0;
    soldier->ReadyActionHeadTracking(m_headTrackingRequest != 0);
  }
  // A repeating action starts its animation again once m_playing has dropped to 0.
  if (!HasRun() || (m_repeat && !m_playing)) {
    if (!StartAnimation(controller, agent)) return 0;
  }
  UpdateAimTargetApproach(frames, agent);
  if (!m_aimTarget.Get()) {
    // Aiming is switched off only when the target is gone. With a target but no m_stationaryAim,
    // the aiming control keeps the state it had.
    controller.GetAimingControl().SetActive(false);
  } else if (soldier->m_stationaryAim) {
    controller.GetAimingControl().SetActive(true);
    controller.GetAimingControl().SetTargetPosition(m_aimPoint);
  }
  if (soldier->IsHeadTracking()) {
    CVector3 lookAt;
    soldier->GetLookAtPosition(lookAt);
    controller.EnableHeadTracking();
    controller.SetLookAtPosition(lookAt);
  } else {
    controller.DisableHeadTracking();
  }
  // FaceTarget uses the target and the rig without testing them, so both are checked here.
  if (m_faceTarget && m_aimTarget.Get() && m_pRig) FaceTarget(controller);
  // A walk planned after this action starts from where the soldier now faces, in the core pose
  // the last walk left.
  LocomotionPersistantInfo& walk = controller.GetLocomotionPersistantInfo();
  float lastHeading;
  unsigned lastCorePose;
  LOCOMOTION::AIM_DIRECTION lastAim;
  walk.GetInfo(lastHeading, lastCorePose, lastAim);
  walk.SetInfo(controller.GetOrientation(), lastCorePose, LOCOMOTION::AIM_DIRECTION_NONE);
  if (m_timed) {
    // Time is counted in frames: with 5 left and steps of 2 it goes 3, 1, -1 and ends on the third
    // call. The timer overrules both the repeat flag and the end of the animation.
    m_timeLeft -= frames;
    return m_timeLeft <= 0.0f ? 0 : 1;
  }
  return m_repeat ? 1 : m_playing;
}

bool CStationaryAction::StartAnimation(SoldierAnimationController& controller, AI::IAIObject* agent) {
  QPROFILE("InitStationaryAction");
  m_playing = 1;
  if (AI::RuntimeRig::RigController* rigs = RigControllerOf(agent)) rigs->ActionSetRig(m_pRig, false);
  if (!controller.AddTask(m_animation, m_protocol, this, m_blendTime)) {
    SysPrintMsg("CStationaryAction: no animation %08x:%08x to play at the rig; the action ends\n", m_animation,
                m_protocol);
    // m_cannotPlay makes later calls to Run end at the top, so a missing animation is neither
    // tried nor reported again.
    m_playing = 0;
    m_cannotPlay = 1;
    return false;
  }
  if (m_pRig) AnchorAtRig(controller, *m_pRig);
  return true;
}

// Moves the rig halfway towards the point m_approachDistance short of the target and turns it to
// face the target. With the rig at (0, 0), the target at (0, 10) and a distance of 2, that point
// is (0, 8), so the rig goes to (0, 4) with heading 0.
void CStationaryAction::FaceTarget(SoldierAnimationController& controller) {
  CVector3 target;
  m_aimTarget.Get()->GetGroundLocation(target);
  const CVector3 rig = m_pRig->GetPosition();
  CVector3 d;
  d.Sub(target, rig);
  if (d.Length() != 0.0f) d.SetLength(1.0f);
  CVector3 shortOfTarget;
  shortOfTarget.Scale(d, -m_approachDistance);
  shortOfTarget.Add(target);
  CVector3 middle;
  middle.Add(shortOfTarget, rig);
  middle.Scale(middle, 0.5f);
  float heading = 0.0f;
  ConvertVectorToOrientation(CVector2(d.x, d.y), &heading);
  CMatrix placement;
  placement.BuildRotZ(heading * (3.14159265f / 180.0f));
  placement.SetPos(middle);
  m_pRig->SetLocalToWorld(placement);
  // Position and heading are both held here whatever the rig's type, unlike in AnchorAtRig.
  controller.RequestAnchor(m_pRig->GetPosition(), m_pRig->GetOrientation(),
                           AnchorController::kConstrainPositionAndHeading);
}

// ---- PlayAnimation ----

int PlayAnimation::Run(float /*frames*/, AI::IAIObject* agent) {
  // Plays nothing itself: it queues up to three stationary actions, in the order enter, action,
  // exit, and ends in the same call.
  SoldierAI* soldier = agent ? agent->AsSoldierAI() : nullptr;
  AI::RuntimeRig::RigController* rigs = RigControllerOf(soldier);
  AI::RuntimeRig::IRigInstance* rig =
      rigs ? rigs->GetRigOfProtocol(AI::RuntimeRig::kProtocolFlagAnimationAction, agent) : nullptr;
  // A null soldier also ends here, since it leaves rigs and rig null; past this line soldier can
  // be dereferenced.
  if (!rig) return 0;
  AIActionList& actions = *soldier->Actions();
  if (m_playEnter) {
    auto* enter = new CStationaryAction;
    enter->SetAction(soldier, rig, ProtocolEnter(), m_animation);
    actions.AddAction(enter);
  }
  if (m_playAction) {
    auto* action = new CStationaryAction;
    action->SetAction(soldier, rig, ProtocolAction(), m_animation);
    // The hold time is in seconds and the timer in frames. Repeating fills the hold when the
    // animation is shorter; without a hold time it plays once.
    if (m_holdTime > 0.0f) {
      action->SetTimed(m_holdTime * kFramesPerSecond);
      action->SetRepeat(true);
    }
    actions.AddAction(action);
  }
  if (m_playExit) {
    auto* exit = new CStationaryAction;
    exit->SetAction(soldier, rig, ProtocolExit(), m_animation);
    // Only the exit action clears the controller's rig when it is destroyed; the other two just
    // unlock it.
    exit->SetReleaseRigWhenDestroyed(true);
    actions.AddAction(exit);
  }
  return 0;
}

// ---- DeathAction ----

bool DeathAction::IsRagdollActive(const CSoldierObject& soldier) const {
  return m_wantsRagdoll != 0 && soldier.IsRagdollEnabled();
}

int DeathAction::Run(float /*frames*/, AI::IAIObject* agent) {
  QPROFILE("Death");
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier) return 0;
  SoldierAnimationController& controller = soldier->GetAnimationController();
  if (!HasRun()) {
    m_playing = 1;
    if (m_pRig) {
      if (AI::RuntimeRig::RigController* rigs = RigControllerOf(agent)) rigs->ActionSetRig(m_pRig, false);
    }
    controller.AddTask(m_animPackage, m_protocol, this, 0.0f);
    if (m_pRig) AnchorAtRig(controller, *m_pRig);
  }
  // Tested on each run, not just the first, so a ragdoll enabled during the animation still
  // starts; the flag keeps it to one start.
  if (IsRagdollActive(*soldier) && !m_ragdollStarted) {
    m_ragdollStarted = 1;
    soldier->EnableRagDoll();
    controller.SetRagdoll(m_origin, this, false, 0.0f, 0, 0.0f, nullptr);
  }
  return m_playing;
}

DeathAction::~DeathAction() {
  // Unlocks the rig but, unlike a stationary action with its release flag set, does not clear it
  // from the controller.
  if (AI::RuntimeRig::RigController* holder = m_pRig ? m_pRig->GetLockedBy() : nullptr) holder->ActionUnLockRig(m_pRig);
}

// ---- DieAction ----

int DieAction::Run(float frames, AI::IAIObject* agent) {
  QPROFILE("Die");
  if (!HasRun() && agent) {
    // The agent is remembered so that the fade is ended on the one it was started for.
    m_pAgent = agent;
    agent->StartDeathFadeOut(m_timeLeft);
    if (AI::RuntimeRig::RigController* rigs = RigControllerOf(agent)) rigs->ActionSetRig(nullptr, false);
  }
  // m_timeLeft is in seconds here, the same value the fade was started with.
  m_timeLeft -= frames * AI::TimerController::kSecondsPerFrame;
  if (m_timeLeft > 0.0f) return 1;
  if (m_pAgent) m_pAgent->EndDeathFadeOut();
  m_pAgent = nullptr;
  return 0;
}

// ---- CMMGTrackingAction ----

int CMMGTrackingAction::Run(float frames, AI::IAIObject* agent) {
  // Returns 1 on every path, so tracking does not end by itself. Without a target or rig the blend
  // parameters keep their last values.
  QPROFILE("MMG Tracking");
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier) return 1;
  soldier->GetAnimationController().GetAimingControl().SetActive(false);
  UpdateAimTargetApproach(frames, agent);
  if (!m_aimTarget.Get() || !m_pRig) return 1;

  // The gun turns about a pivot 0.3 above the rig, facing the rig's way.
  CMatrix gun, toGun;
  CVector3 pivot = m_pRig->GetPosition();
  pivot.z += 0.3f;
  gun.BuildRotZ(m_pRig->GetOrientation());
  gun.SetPos(pivot);
  toGun.FastInverse(gun);
  // In the gun's space y points forward, so after normalising, z is the sine of the pitch and x
  // the sine of the yaw.
  CVector3 local = TransformPoint(m_aimPoint, toGun);
  local.SetLength(1.0f);
  const float pitch = std::clamp(AsinDegrees(local.z), -40.0f, 40.0f);
  const float yaw = std::clamp(AsinDegrees(local.x), -60.0f, 60.0f);
  Dornal::Anim::Pose::CharacterState& state = soldier->GetAnimationController().GetChoreographer().GetCharacterState();
  // A yaw of 30 degrees gives 30 / 60 = 0.5. At the 60-degree limit the ratio would be 1 and is
  // held at 0.98, just short of the end of the blend range.
  state.SetMMGBlendParamX(std::clamp(yaw / 60.0f, -0.98f, 0.98f));
  state.SetMMGBlendParamY(std::clamp(pitch / 40.0f, -0.98f, 0.98f));
  return 1;
}

// ---- CWeaponAction ----

int CWeaponAction::Run(float /*frames*/, AI::IAIObject* agent) {
  QPROFILE("Weapon");
  // A weapon action does its work in one call, and this test keeps a second call from repeating
  // it.
  if (HasRun()) return 0;
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier) return 0;
  switch (m_kind) {
    case kRefillPrimary:
      if (CWeapon* weapon = soldier->GetWeaponSlot(FireController::kSlotPrimary))
        WeaponController::RefillAtOnce(*weapon);
      break;
    case kShowThrowWeapon:
      soldier->HideThrowWeapon(false);
      break;
    case kMeleeImpact:
      // The agent cannot be null here, because a soldier object was found through it.
      AI::MeleeController::DoMeleeImpact(agent->AsSoldierAI());
      break;
    default:
      break;
  }
  return 0;
}
