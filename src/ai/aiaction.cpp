// Holds only what the soldier's death, walking, rig animations, mounted gun and throws need so far.
#include "ai/aiaction.h"

#include <algorithm>
#include <cmath>

#include "ai/aiobject.h"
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

void AnchorAtRig(SoldierAnimationController& controller, const AI::RuntimeRig::IRigInstance& rig) {
  controller.RequestAnchor(rig.GetPosition(), rig.GetOrientation(), AnchorPolicyFor(rig));
}

// p in the frame whose inverse is `inverse` (row vectors, translation in row 3).
CVector3 TransformPoint(const CMatrix& inverse, const CVector3& p) {
  const auto& m = inverse.m;
  return CVector3(p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
                  p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
                  p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]);
}

float AsinDegrees(float v) { return std::asin(std::clamp(v, -1.0f, 1.0f)) * 57.29578f; }

}  // namespace

CSoldierObject* GetSoldierObject(AI::IAIObject* agent) {
  SceneNode* node = agent ? agent->GetGameObject() : nullptr;
  return node ? node->AsSoldierObject() : nullptr;
}

// ---- AnimationAction ----

void AnimationAction::UpdateAimTargetApproach(float /*frames*/, AI::IAIObject* agent) {
  const TargetableObject* target = m_aimTarget.Get();
  if (!target) {
    m_targetPoint = CVector3(0.0f, 0.0f, 0.0f);
    m_aimPoint = m_targetPoint;
    return;
  }
  m_targetPoint = target->GetWeaponAimLocation(agent);
  m_aimPoint = m_targetPoint;
}

// ---- CLocomotionAction ----

CLocomotionAction::~CLocomotionAction() {
  ClearMiddleWayPointList();
  delete m_pSolver;
}

void CLocomotionAction::ClearMiddleWayPointList() {
  for (MiddleWayPoint* point : m_middles) delete point;
  m_middles.clear();
}

void CLocomotionAction::Init() {
  delete m_pSolver;
  m_pSolver = MotionPlanning::ChooseSolver(m_highResolution != 0, m_start, m_middles, m_end);
}

int CLocomotionAction::Run(float frames, AI::IAIObject* agent) {
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier || !m_pSolver) return 0;
  SoldierAnimationController& controller = soldier->GetAnimationController();
  if (!HasRun()) {
    m_pSolver->Init(agent, m_start, m_middles, m_end, controller);
    controller.SetLocomotionOverride(true);
  }
  UpdateAimTargetApproach(frames, agent);
  const bool hasTarget = m_aimTarget.Get() != nullptr;
  m_pSolver->SetHaveATarget(hasTarget);
  if (hasTarget) m_pSolver->SetTargetLocation(m_aimPoint);
  const bool finished = m_pSolver->Execute(frames * kSecondsPerFrame, controller);
  if (finished && m_end.IsOrientationAndCorePoseSpecified())
    soldier->GetChoreographer().SetCurrentCorePose(m_end.GetCorePose());
  return finished ? 0 : 1;
}

// ---- CStationaryAction ----

void CStationaryAction::SetAction(SoldierAI* /*soldier*/, AI::RuntimeRig::IRigInstance* rig, unsigned protocol,
                                  unsigned animation) {
  m_pRig = rig;
  m_animation = animation != 0 || !rig ? animation : rig->GetAnimPackage();
  m_protocol = protocol;
}

int CStationaryAction::Run(float frames, AI::IAIObject* agent) {
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier) return 0;
  SoldierAnimationController& controller = soldier->GetAnimationController();
  if (m_headTrackingRequestPending) {
    m_headTrackingRequestPending = 0;
    soldier->ReadyActionHeadTracking(m_headTrackingRequest != 0);
  }
  if (!HasRun() || (m_repeat && !m_playing)) {
    m_playing = 1;
    controller.AddTask(m_animation, m_protocol, this, m_blendTime);
    if (m_pRig) AnchorAtRig(controller, *m_pRig);
  }
  UpdateAimTargetApproach(frames, agent);
  if (!m_aimTarget.Get()) {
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
  if (m_timed) {
    m_timeLeft -= frames;
    return m_timeLeft <= 0.0f ? 0 : 1;
  }
  return m_repeat ? 1 : m_playing;
}

// ---- DeathAction ----

bool DeathAction::IsRagdollActive(const CSoldierObject& soldier) const {
  return m_wantsRagdoll != 0 && soldier.IsRagdollEnabled();
}

int DeathAction::Run(float /*frames*/, AI::IAIObject* agent) {
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier) return 0;
  SoldierAnimationController& controller = soldier->GetAnimationController();
  if (!HasRun()) {
    m_playing = 1;
    controller.AddTask(m_animPackage, m_protocol, this, 0.0f);
    if (m_pRig) AnchorAtRig(controller, *m_pRig);
  }
  if (IsRagdollActive(*soldier) && !m_ragdollStarted) {
    m_ragdollStarted = 1;
    soldier->EnableRagDoll();
    controller.SetRagdoll(m_origin, this, false, 0.0f, 0, 0.0f, nullptr);
  }
  return m_playing;
}

// ---- CMMGTrackingAction ----

int CMMGTrackingAction::Run(float frames, AI::IAIObject* agent) {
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
  CVector3 local = TransformPoint(toGun, m_aimPoint);
  local.SetLength(1.0f);
  const float pitch = std::clamp(AsinDegrees(local.z), -40.0f, 40.0f);
  const float yaw = std::clamp(AsinDegrees(local.x), -60.0f, 60.0f);
  Dornal::Anim::Pose::CharacterState& state = soldier->GetChoreographer().GetCharacterState();
  state.SetMMGBlendParamX(std::clamp(yaw / 60.0f, -0.98f, 0.98f));
  state.SetMMGBlendParamY(std::clamp(pitch / 40.0f, -0.98f, 0.98f));
  return 1;
}

// ---- CWeaponAction ----

int CWeaponAction::Run(float /*frames*/, AI::IAIObject* agent) {
  if (HasRun()) return 0;
  CSoldierObject* soldier = GetSoldierObject(agent);
  if (!soldier) return 0;
  switch (m_kind) {
    case kRefillPrimary:
      if (CWeapon* weapon = soldier->GetWeaponSlot(0)) {
        weapon->StartReloading();
        weapon->DoneReloading();
        weapon->AddAmo(weapon->m_pProperties ? weapon->m_pProperties->m_clipSize : int16_t(0), false);
      }
      break;
    case kShowThrowWeapon:
      soldier->HideThrowWeapon(false);
      break;
    default:
      break;
  }
  return 0;
}
