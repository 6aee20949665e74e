// The avatar's camera: the head hook that hangs the camera at the arms' head joint, peeking and
// leaning, the field of view's transitions, look-at targets, static cameras and the free-fly
// camera's detach and return.
#include <cmath>
#include <numbers>

#include "display/camera.h"
#include "physics/physkitbase.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"
#include "scene/cameraattachnode.h"
#include "scene/freeflycamera.h"
#include "userinterface/headsupdisplay.h"

namespace {

const char* const kHeadJoint = "JO_meatShieldCam";
const char* const kRootJoint = "character_root";

// Camera offsets at full lean, in the camera's own frame.
const CVector3 s_v3LeanCameraOffsetLeft(-0.5f, 0.0f, -0.1f);
const CVector3 s_v3LeanCameraOffsetRight(0.5f, 0.0f, -0.1f);
// Peek heights per unit of peek input by stance.
constexpr float peekOffset_Stand = 0.6f;
constexpr float peekOffset_Crouch = 0.5f;
constexpr float peekOffset_Prone = 0.25f;
// A full lean of 1 tilts the view by 0.1 radians, about 5.7 degrees.
constexpr float kLeanRollPerUnit = 0.1f;  // radians
// The two weights add up to 1. With the input set to 1 before every frame and a start from 0, the
// lean goes 0.25, 0.4375, 0.578.
constexpr float kLeanSmoothingNew = 0.25f;
constexpr float kLeanSmoothingPrevious = 0.75f;
// The mounted gun's sight camera: shifts per unit of the gun's horizontal and vertical ratios, and
// how it sits behind and above the gun's right-hand joint.
constexpr float MMG_CAMERA_TRANSLATION_X = 0.65f;
constexpr float MMG_CAMERA_TRANSLATION_Z = 0.15f;
const CVector3 kMountedGunSightOffset(0.0f, -0.75f, 0.25f);
constexpr float kMountedGunSightBack = 0.75f;
constexpr float kMountedGunSightRise = 0.55f;
constexpr EClsnId kAimLineCollisionId = EClsnId(0x4001);

// The view pitched about its right axis, standing at `at`.
CMatrix PitchedAt(float pitch, const CVector3& at) {
  CMatrix k;
  k.BuildRotX(pitch);
  k.SetPos(at);
  return k;
}

}  // namespace

void Player::AttachCamera(CCamera& camera) {
  camera.Attach(*this, InheritFromParent::POSITION_AND_ORIENTATION, KeepTransform::KEEP_WORLD);
}

void Player::SetHeadHook(const CMatrix& m) {
  if (m_pCamera) m_pCamera->SetTMLocalToParent(m);
}

float Player::GetDefaultFOV() const { return g_playerTuning.m_defaultFov; }

// Leaves m_fovTarget and m_fovRate alone, so a running transition carries on from the new value.
void Player::SetFOV(float degrees) {
  m_fov = degrees;
  if (m_pWeapon) m_pWeapon->SetAimFOV(degrees);
}

void Player::TransitionFOV(float target, float rate) {
  if (m_fov == target) return;
  m_fovTarget = target;
  // The caller gives a positive rate and the sign comes from the direction: from 60 to 40 at rate
  // 100 stores -100.
  m_fovRate = target > m_fov ? rate : -rate;
}

void Player::UpdateFOV(float dt) {
  if (m_fovRate == 0.0f) return;
  m_fov += m_fovRate * dt * kSecondsPerFrame;
  // The comparison follows the sign of the rate, so a step past the target in either direction
  // ends exactly on it. A rate of zero marks that no transition runs.
  const bool reached = m_fovRate > 0.0f ? m_fov >= m_fovTarget : m_fov <= m_fovTarget;
  if (reached) {
    m_fov = m_fovTarget;
    m_fovRate = 0.0f;
  }
}

void Player::StartLookAtTarget(SceneNode* node, float frames) {
  m_lookAtNode.Set(node);
  // Stored at once, so the last known position remains if the node goes away. A null node keeps
  // the earlier point.
  if (node) m_lookAtPoint = WorldPosition(*node);
  m_lookAtTime = frames;
}

void Player::StartLookAtTarget(const CVector3& point, float frames) {
  // Without this, HandleTargetLookat would overwrite the fixed point with the old node's position.
  m_lookAtNode.Reset();
  m_lookAtPoint = point;
  m_lookAtTime = frames;
}

void Player::HandleTargetLookat(float dt) {
  if (m_lookAtTime <= 0.0f) return;
  m_lookAtTime -= dt;
  if (SceneNode* node = m_lookAtNode.Get()) m_lookAtPoint = WorldPosition(*node);
}

// Casts a line from the camera along row 1, its forward axis, and returns the point where it is
// stopped. With a range of 100 and a hit fraction of 0.25 that is 25 units ahead; the fraction
// starts at 1, which stands for the full range. Without a camera the avatar's own position is
// returned.
CVector3 Player::ComputeAimingPoint(float range) const {
  if (!m_pCamera) return WorldPosition(*this);
  const CMatrix& view = m_pCamera->GetTMLocalToWorld();
  const CVector3 from = view.GetRow(3);
  CVector3 forward(view.m[1][0], view.m[1][1], view.m[1][2]);
  forward.SetLength(range);
  CVector3 to;
  to.Add(from, forward);
  float fraction = 1.0f;
  Physics::CheckVisionLineToEnvironment(from, to, nullptr, &fraction, nullptr, kAimLineCollisionId);
  CVector3 hit;
  hit.Scale(forward, fraction);
  hit.Add(from);
  return hit;
}

void Player::ApplyPeekAndLean(CMatrix& k) const {
  const float lean = m_leanInput;
  float amount = std::fabs(lean);
  // Halves only the sideways offset: a prone lean of -1 shifts the camera by (-0.25, 0, -0.05),
  // while the roll stays at -0.1.
  if (m_stance == STANCE_PRONE) amount *= 0.5f;
  CVector3 leanOffset;
  leanOffset.Scale(lean < 0.0f ? s_v3LeanCameraOffsetLeft : s_v3LeanCameraOffsetRight, amount);
  float height = 0.0f;
  if (m_stance == STANCE_STANDING) {
    // Standing only peeks down (backward input), prone only up (forward input).
    if (m_peekInput < 0.0f) height = m_peekInput * peekOffset_Stand;
  } else if (m_stance == STANCE_CROUCHED) {
    height = m_peekInput * peekOffset_Crouch;
  } else if (m_stance == STANCE_PRONE) {
    if (m_peekInput > 0.0f) height = m_peekInput * peekOffset_Prone;
  }
  const float roll = lean * kLeanRollPerUnit;
  CMatrix r;
  r.BuildRotY(roll);
  CVector3 raise(0.0f, 0.0f, height);
  // Tilts the lift with the roll, so peeking moves along the leaned body's up direction.
  raise.RotateAboutY(roll);
  // Multiply writes into k, so its second operand has to be a copy.
  const CMatrix unrolled = k;
  k.Multiply(r, unrolled);
  k.PreTranslate(leanOffset);
  k.Translate(raise);
}

// Takes k in the avatar's frame. The hook is stored in world space, and the offset is its distance
// from the avatar's origin along world axes.
void Player::SetHeadHookFrom(const CMatrix& k) {
  m_headHook.Multiply(k, GetTMLocalToWorld());
  CVector3 offset;
  offset.Sub(m_headHook.GetRow(3), WorldPosition(*this));
  m_headHookOffset = offset;
}

// Tries the current lean and peek on a copy of the matrix. The head hook keeps the trial placement
// even when the stance test fails, so the caller has to call again with values it accepts.
bool Player::FitPeekLean(const CMatrix& pitchAtHead) {
  CMatrix k = pitchAtHead;
  ApplyPeekAndLean(k);
  SetHeadHookFrom(k);
  return ChangeStance(m_stance, STANCE_COLL_TEST);
}

bool Player::MountedGunCamera(const CMatrix& head, CMatrix& k) const {
  k = head;
  if (!IsEnabled(AVATAR_IRON_SIGHTS)) return true;
  if (!m_arms || !m_arms->GetBoneMatrix(kRightHandJoint, k)) return false;
  const CVector3 p0 = k.GetRow(3);
  k.PreTranslate(kMountedGunSightOffset);
  // Needs the joint's height from before the shift and the shifted one. For an unrotated joint at
  // height 1 with the gun centred, the shift adds 0.25 and the camera ends at 1 + 0.55 * 0.25 =
  // 1.1375.
  const float z = p0.z + kMountedGunSightRise * (k.m[3][2] - p0.z) - m_mountedGunZ * MMG_CAMERA_TRANSLATION_Z;
  k.SetPos(CVector3(p0.x + m_mountedGunX * MMG_CAMERA_TRANSLATION_X, p0.y - kMountedGunSightBack, z));
  return true;
}

// Works out k, the camera's matrix, and n, the arms' matrix, both relative to the avatar. Dead or
// on a mounted gun, the arms take the root joint's matrix; otherwise the view pitch turns camera
// and arms together.
void Player::AnimateHeadHook(float /*dt*/) {
  CMatrix head, root;
  // Without the arms' head or root joint there is nothing to hang the camera from: the last
  // frame's matrices stay.
  if (!m_arms || !m_arms->GetBoneMatrix(kHeadJoint, head) || !m_arms->GetBoneMatrix(kRootJoint, root)) return;
  const CVector3 headPos = head.GetRow(3);
  CMatrix k, n;
  if (m_dead) {
    k = head;
    n = root;
  } else if (IsEnabled(AVATAR_ON_MMG)) {
    if (!MountedGunCamera(head, k)) return;
    if (!IsEnabled(AVATAR_IRON_SIGHTS)) k.SetPos(headPos);
    n = root;
  } else {
    const CMatrix pitched = PitchedAt(m_pitch, headPos);
    k = pitched;
    if (!IsEnabled(AVATAR_PEEK_LEAN)) {
      SetHeadHookFrom(k);
      ChangeStance(m_stance, STANCE_COLL_TEST);
      m_leanInput = m_peekInput = 0.0f;
    } else {
      if (m_stanceTimer <= 0.0f) {
        m_leanInput = kLeanSmoothingNew * m_leanInput + kLeanSmoothingPrevious * m_prevLeanInput;
        m_peekInput = kLeanSmoothingNew * m_peekInput + kLeanSmoothingPrevious * m_prevPeekInput;
      } else {
        // Lean and peek are dropped while the stance timer runs.
        m_leanInput = m_peekInput = 0.0f;
      }
      if (!FitPeekLean(pitched)) {
        // The leaned capsule hits the world: last frame's lean and peek.
        m_leanInput = m_prevLeanInput;
        m_peekInput = m_prevPeekInput;
        FitPeekLean(pitched);
      }
      // FitPeekLean changed only its own copy, so the accepted lean is applied again to the matrix
      // used below.
      k = pitched;
      ApplyPeekAndLean(k);
    }
    // Saved after the fallback, so the next frame blends from, and can return to, the values used
    // here.
    m_prevLeanInput = m_leanInput;
    m_prevPeekInput = m_peekInput;
    n = k;
    CVector3 back;
    back.Scale(headPos, -1.0f);
    // Moves the head joint to the origin before the turn, so the arms pivot about the head and
    // that joint lands on the camera.
    n.PreTranslate(back);
  }
  SetHeadHookFrom(k);
  // A camera detached for free flight or a static view has another parent and is left alone.
  if (m_pCamera && m_pCamera->GetParent() == this) m_pCamera->SetTMLocalToParent(k);
  m_arms->SetTMLocalToParent(n);
  CMatrix hand;
  if (m_pWeapon && m_arms->GetAttachPointMatrix(kRightHandJoint, hand)) m_pWeapon->SetTMLocalToParent(hand);
}

// Free flight comes first, then the return from it, then a static camera. The result is false only
// in the frame the avatar is moved to where the free flight ended.
bool Player::UpdateCamera() {
  if (!m_pCamera) return true;
  if (IsFreeFlyCameraOn()) {
    if (m_pCamera->GetParent() == this) m_pCamera->Detach();
    m_freeFlyDetached = true;
  } else if (m_freeFlyDetached) {
    // The avatar goes where the free-fly camera left off, its head at the camera.
    CMatrix head = CMatrix().GetSlot(0), toAvatar, placed;
    if (m_arms) m_arms->GetAttachPointMatrix(kHeadJoint, head);
    // The camera is head times avatar, so the avatar is the inverse of the head times the camera.
    toAvatar.FastInverse(head);
    placed.Multiply(toAvatar, m_pCamera->GetTMLocalToWorld());
    // Makes the axes perpendicular and of unit length before angles are read from them.
    placed.Orthonormalize();
    float unusedRoll = 0.0f;
    placed.ToEulerZXY(m_pitch, unusedRoll, m_yaw);
    SetTMLocalToWorld(placed);
    PlayerTeleported();
    AttachCamera(*m_pCamera);
    m_freeFlyDetached = false;
    return false;
  } else if (m_staticCameraInUse) {
    // An unknown node leaves the camera where it is for the frame.
    if (const CameraAttachNode* node = CameraAttachNode::GetAttachNode(m_staticCameraNode)) {
      CMatrix placement;
      node->GetMatrix(placement);
      m_pCamera->SetTMLocalToWorld(placement);
    }
    m_skipInputFrame = true;
    m_fov = GetDefaultFOV();
  }
  m_pCamera->CalculateAndSetPerspective(m_fov * kRadiansPerDegree);
  return true;
}

void Player::SetStaticCameraInUse(bool inUse, int node) {
  if (CHeadsUpDisplay::ms_pMPGlobalHUD) CHeadsUpDisplay::ms_pMPGlobalHUD->SetStaticCamera(inUse);
  if (m_pCamera) {
    m_pCamera->m_staticCamera = inUse;
    // Compares with the old state, which is therefore updated last. A repeated call with true only
    // changes the node and does not detach or reset the camera again.
    if (inUse && !m_staticCameraInUse) {
      m_pCamera->Detach();
      m_pCamera->Reset();
      Enable(AVATAR_WEAPONS_HIDDEN);
    } else if (!inUse && m_staticCameraInUse) {
      m_pCamera->Reset();
      AttachCamera(*m_pCamera);
      Disable(AVATAR_WEAPONS_HIDDEN);
    }
  }
  m_staticCameraNode = node;
  m_staticCameraInUse = inUse;
  if (inUse) {
    m_reactionBlock |= kReactionBlockStaticCamera;
  } else {
    m_reactionBlock &= ~kReactionBlockStaticCamera;
  }
}
