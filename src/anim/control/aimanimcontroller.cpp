/*
 * Carries a soldier's aim from a target position to a bent pose. Each ProcessAimState picks a
 * desired direction, applies any forced one, moves the requested and current directions towards
 * it, and from these decides readiness, which switches the aim modifier. ApplyModifier works on
 * the pose with the local target stored by that call, so it belongs after it. Init must come
 * first, as it binds the modifier to its joints.
 */
#include "ai/aiobject.h"
#include "anim/control/aimanimcontroller_local.h"
#include "anim/control/util.h"
#include "anim/heading_local.h"
#include "anim/soldieranimationcontroller.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "corelib/math_matrix.h"
#include "object/soldierobject.h"
#include "scene/scenenode.h"

using namespace LOCOMOTION;

namespace {

// The aim modifier's set-up: turn speed (radians a second), joint limit (25 degrees), priority.
constexpr float kAimTurnSpeed = 2.0f;
constexpr float kAimJointLimit = 0.43633235f;
constexpr unsigned kAimPriority = 100;

constexpr float kQuarterPi = 0.78539819f;
constexpr float kThreeQuarterPi = 2.3561945f;
// This and the next are the boundaries at -3/4 pi and -1/4 pi with a full turn added.
constexpr float kFiveQuarterPi = 3.926991f;
constexpr float kSevenQuarterPi = 5.4977875f;
constexpr float kHysteresis = 0.087266475f;  // 5 degrees

CSoldierObject* SoldierOf(AI::IAIObject* ai) {
  SceneNode* node = ai ? ai->GetGameObject() : nullptr;
  return node ? node->AsSoldierObject() : nullptr;
}

// Positive turns are to the left. Backward takes both ends of the range: 1.0 is left, -1.0 right,
// and 3.0 and -3.0 are both backward.
AIM_DIRECTION CandidateFor(float d) {
  if (d < -kThreeQuarterPi) return AIM_DIRECTION_BACKWARD;
  if (d < -kQuarterPi) return AIM_DIRECTION_RIGHT;
  if (d < kQuarterPi) return AIM_DIRECTION_FORWARD;
  if (d < kThreeQuarterPi) return AIM_DIRECTION_LEFT;
  return AIM_DIRECTION_BACKWARD;
}

bool IsSide(AIM_DIRECTION aim) { return aim == AIM_DIRECTION_LEFT || aim == AIM_DIRECTION_RIGHT; }
bool IsAhead(AIM_DIRECTION aim) { return aim == AIM_DIRECTION_FORWARD || aim == AIM_DIRECTION_BACKWARD; }

}  // namespace

AimAnimController::~AimAnimController() { m_aimModifier.SetEnabled(false); }

void AimAnimController::Init(Dornal::Character::Skeleton* skeleton) {
  if (m_initialised) return;
  // Set even when the skeleton is null and the joints are -1, so the first call has to bring the
  // right skeleton; later ones change nothing.
  m_initialised = 1;
  const auto joint = [skeleton](const char* name) {
    return skeleton ? skeleton->FindJoint(Qel::CRC32::CalcString(name)) : -1;
  };
  m_aimModifier.Init(skeleton, kAimTurnSpeed, kAimJointLimit, joint("JO_lumbar1"), joint("JO_thoracic"),
                     joint("JO_aim"), kAimPriority, false);
  m_aimModifier.Reset();
}

// A forced direction lasts for one ProcessAimState, which clears it, so holding it takes a call
// each frame. Readiness is off for that frame.
void AimAnimController::ForceDesiredState(AIM_DIRECTION aim, bool immediate) {
  m_forced = aim;
  m_forcedSet = 1;
  if (!immediate) return;
  if (aim == AIM_DIRECTION_FORWARD_OR_NONE) {
    if (m_current == AIM_DIRECTION_LEFT) m_current = AIM_DIRECTION_FORWARD;
    if (m_requested == AIM_DIRECTION_LEFT) m_requested = AIM_DIRECTION_FORWARD;
    return;
  }
  m_current = aim;
  m_requested = aim;
}

bool AimAnimController::IsPastHysteresisZone(AIM_DIRECTION current, AIM_DIRECTION candidate, float d) {
  const auto between = [current, candidate](AIM_DIRECTION a, AIM_DIRECTION b) {
    return (current == a && candidate == b) || (current == b && candidate == a);
  };
  float boundary;
  if (between(AIM_DIRECTION_FORWARD, AIM_DIRECTION_LEFT)) {
    boundary = kQuarterPi;
  } else if (between(AIM_DIRECTION_LEFT, AIM_DIRECTION_BACKWARD)) {
    boundary = kThreeQuarterPi;
  } else if (between(AIM_DIRECTION_BACKWARD, AIM_DIRECTION_RIGHT)) {
    boundary = kFiveQuarterPi;
  } else if (between(AIM_DIRECTION_RIGHT, AIM_DIRECTION_FORWARD)) {
    boundary = kSevenQuarterPi;
  } else {
    return true;  // not neighbours: no boundary to hold at
  }
  // c is the turn past the boundary, made positive on the candidate's side. From forward to left
  // (45 degrees), 48 gives 3 and holds, 51 gives 6 and switches; back from left, 42 gives -3,
  // flipped to 3, and holds until d is below 40.
  float c = Directed(boundary, d);
  const bool clockwise = (current == AIM_DIRECTION_FORWARD && candidate == AIM_DIRECTION_RIGHT) ||
                         (current == AIM_DIRECTION_LEFT && candidate == AIM_DIRECTION_FORWARD) ||
                         (current == AIM_DIRECTION_BACKWARD && candidate == AIM_DIRECTION_LEFT) ||
                         (current == AIM_DIRECTION_RIGHT && candidate == AIM_DIRECTION_BACKWARD);
  if (clockwise) c = -c;
  return c > kHysteresis;
}

void AimAnimController::DetermineDesiredAimState(AI::IAIObject* ai) {
  CSoldierObject* soldier = SoldierOf(ai);
  if (!m_haveATarget || !soldier) {
    // Losing the target also drops the hysteresis: the next direction is taken from NONE without a
    // margin.
    m_desired = AIM_DIRECTION_NONE;
    return;
  }
  SoldierAnimationController& body = soldier->GetAnimationController();
  CVector3 at;
  body.GetPosition(at);
  float towardsTarget = 0.0f;
  UTIL::ConvertVectorToOrientationRadians(CVector2(m_targetWorld.x - at.x, m_targetWorld.y - at.y), &towardsTarget);
  const float d = Directed(body.GetOrientation(), towardsTarget);
  const AIM_DIRECTION candidate = CandidateFor(d);
  switch (m_desired) {
    case AIM_DIRECTION_NONE:
      m_desired = candidate;
      break;
    case AIM_DIRECTION_FORWARD:
    case AIM_DIRECTION_BACKWARD:
      // Only a neighbouring side has to clear the margin; a jump to the opposite direction is
      // taken at once.
      if (!IsSide(candidate) || IsPastHysteresisZone(m_desired, candidate, d)) m_desired = candidate;
      break;
    case AIM_DIRECTION_LEFT:
    case AIM_DIRECTION_RIGHT:
      if (!IsAhead(candidate) || IsPastHysteresisZone(m_desired, candidate, d)) m_desired = candidate;
      break;
    default:
      break;
  }
}

// Going from left to right takes two waits: requested becomes forward at once; when the timer runs
// below zero, current becomes forward and requested right in the same call; current follows after
// a second wait, about half a second in all.
void AimAnimController::DetermineRequestedAimState(float dt) {
  if (m_requested != m_current) {
    m_timer -= dt;
    if (m_timer >= 0.0f) return;
    m_current = m_requested;
    m_timer = kTransitionTime;
  }
  switch (m_desired) {
    case AIM_DIRECTION_NONE:
    case AIM_DIRECTION_BACKWARD:
      // A target behind is treated like no target: requested steps from a side to forward and then
      // to NONE, which rules out readiness.
      if (IsSide(m_requested)) {
        m_requested = AIM_DIRECTION_FORWARD;
      } else if (m_requested == AIM_DIRECTION_FORWARD) {
        m_requested = AIM_DIRECTION_NONE;
      }
      break;
    case AIM_DIRECTION_FORWARD:
      if (m_requested == AIM_DIRECTION_NONE || IsSide(m_requested)) m_requested = AIM_DIRECTION_FORWARD;
      break;
    case AIM_DIRECTION_LEFT:
    case AIM_DIRECTION_RIGHT: {
      const AIM_DIRECTION other = m_desired == AIM_DIRECTION_LEFT ? AIM_DIRECTION_RIGHT : AIM_DIRECTION_LEFT;
      if (m_requested == AIM_DIRECTION_NONE || m_requested == other) {
        m_requested = AIM_DIRECTION_FORWARD;
      } else if (m_requested == AIM_DIRECTION_FORWARD) {
        m_requested = m_desired;
      }
      break;
    }
    default:
      break;
  }
}

void AimAnimController::ProcessAimState(float dt, AI::IAIObject* ai) {
  DetermineDesiredAimState(ai);
  if (m_forcedSet) {
    // FORWARD_OR_NONE only limits the choice: a side or backward becomes forward, while NONE stays
    // as it is.
    if (m_forced != AIM_DIRECTION_FORWARD_OR_NONE) {
      m_desired = m_forced;
    } else if (m_desired != AIM_DIRECTION_NONE && m_desired != AIM_DIRECTION_FORWARD) {
      m_desired = AIM_DIRECTION_FORWARD;
    }
  }
  DetermineRequestedAimState(dt);
  // Readiness starts once requested reaches the desired direction, before current does: with
  // current forward, and requested and desired both left, it already holds. Coming from NONE, it
  // waits for current to change.
  const bool ready = !m_forcedSet && m_current != AIM_DIRECTION_NONE && m_requested != AIM_DIRECTION_NONE &&
                     (m_current == m_desired || m_requested == m_desired);
  m_readyToFire = ready ? 1 : 0;
  if (CSoldierObject* soldier = SoldierOf(ai))
    soldier->GetAnimationController().GetAimingControl().SetLocomotionReadyToFire(ready);
  if (ready && !m_aimModifierActive) SetAimModifierActive(true);
  if (!ready && m_aimModifierActive) SetAimModifierActive(false);
  // Tested after the switch above, so the target is also followed while the modifier fades out.
  if (ModifierWorking()) UpdateLocalSpaceTarget(ai);
  m_forcedSet = 0;
}

void AimAnimController::UpdateLocalSpaceTarget(AI::IAIObject* ai) {
  CSoldierObject* soldier = SoldierOf(ai);
  if (!soldier) return;
  SoldierAnimationController& body = soldier->GetAnimationController();
  CVector3 at;
  body.GetPosition(at);
  CMatrix characterToWorld;
  characterToWorld.BuildRotZ(body.GetOrientation());
  characterToWorld.SetPos(at);
  CMatrix worldToCharacter;
  worldToCharacter.FastInverse(characterToWorld);
  // Worked out again on each update, since the body moves and turns relative to the world target.
  m_targetLocal = TransformPoint(m_targetWorld, worldToCharacter);
}

void AimAnimController::SetAimModifierActive(bool on) {
  m_aimModifierActive = on ? 1 : 0;
  m_aimModifier.SetEnabled(on);
}

void AimAnimController::ApplyModifier(float dt, float* pose) {
  if (!ModifierWorking()) return;
  m_aimModifier.SetTargetPositionLocalSpace(m_targetLocal);
  m_aimModifier.ModifyPose(dt, pose);
}
