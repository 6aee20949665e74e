// The avatar body's frame and its choice of animations: movement ranges, turns on the spot, the
// upper body's events and the whole body's idle, moving, stance-change, jump and death.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "anim/taskfactory.h"
#include "corelib/crc32.h"
#include "corelib/sysprint.h"
#include "player/avatarbody.h"
#include "player/player_local.h"

namespace {

constexpr float kPi = 3.1415927f;
// The forward/backward and idle/move blends move this much per frame.
constexpr float kBlendPerFrame = 0.1f;
// Room for a stance name and its suffixes with the terminator; Append cuts off whatever does not
// fit.
constexpr size_t kNameSize = 48;
// The weapon kind whose state has no weapon-ready move.
constexpr uint32_t kNoReadyMoveState = 0x49b68c51;

struct WeaponState {
  uint32_t kind;
  uint32_t state;
};
// Kind 0 has a state of its own, shared with the next two kinds, so a body without a weapon kind
// still animates. A kind that is not listed gets state 0 from AnimationStateOf.
constexpr WeaponState kWeaponStates[] = {
    {0x00000000, 0xb580790c}, {0x8f243751, 0xb580790c}, {0x51ce3554, 0xb580790c}, {0x03eaa50a, 0x5dd01248},
    {0x985ed31c, 0x6aec1dbc}, {0x902bb5de, 0x49b68c51}, {0xed497bea, 0x4eab4129},
};

// Into [-pi, pi]; a value that is not finite counts as 0.
float WrapAngle(float a) {
  // The loops below would never end on an infinity, since taking 2 pi from it changes nothing.
  if (!std::isfinite(a)) return 0.0f;
  while (a > kPi) a -= kTwoPi;
  while (a < -kPi) a += kTwoPi;
  return a;
}

// Adds to the text already in `name`, which must be terminated; `size` is the whole buffer, not
// the room left. Text that does not fit is cut and the result stays terminated.
void Append(char* name, size_t size, const char* text) {
  const size_t used = std::strlen(name);
  if (used + 1 < size) std::snprintf(name + used, size - used, "%s", text);
}

}  // namespace

uint32_t CAvatarBody::AnimationStateOf(uint32_t weaponKind) {
  for (const WeaponState& entry : kWeaponStates)
    if (entry.kind == weaponKind) return entry.state;
  return 0;
}

float CAvatarBody::Blend(float current, float target, float maxStep) {
  if (current == target) return current;
  // Lands exactly on the target instead of stepping past it: from 0.95 toward 1 with a step of 0.1
  // the result is 1, not 1.05.
  if (std::fabs(target - current) <= maxStep) return target;
  return current < target ? current + maxStep : current - maxStep;
}

// Both facings are expected in [-pi, pi], so the difference runs up to 2 pi and the size bands
// mirror around pi. The band edges lie at 22.5, 67.5 and 157.5 degrees and their mirror images.
// From 3.0 to -3.0 the difference is 6.0, past the last band, so no turn is made: the two facings
// nearly meet across the wrap.
int CAvatarBody::AngleDiffGtThreshold(float a, float b) {
  const float d = std::fabs(a - b);
  int size = 0;
  if (d <= 0.3926991f) {
    size = 0;
  } else if (d <= 1.1780972f) {
    size = 45;
  } else if (d <= 2.7488937f) {
    size = 90;
  } else if (d < 3.5342917f) {
    size = 180;
  } else if (d < 5.105088f) {
    size = 90;
  } else if (d < 5.8904862f) {
    size = 45;
  }
  // A difference of pi or more means the shorter way crosses the wrap, which flips the sign. From
  // 0 to 1.57 gives -90; from 3.0 to -2.0 the difference is 5.0, and the shorter way also raises
  // the angle, so it gives -90 too.
  const bool shortWay = d < kPi;
  const bool positive = a >= b ? shortWay : !shortWay;
  return positive ? size : -size;
}

float CAvatarBody::GetMovementAngle(AvatarMovementState::Type state) {
  switch (state) {
    case AvatarMovementState::BACKWARD:
      return kPi;
    case AvatarMovementState::LEFT:
      return -kHalfPi;
    case AvatarMovementState::RIGHT:
      return kHalfPi;
    default:
      return 0.0f;
  }
}

int CAvatarBody::SelectAnimRange(std::span<const AnimRange> ranges, float rel, int current) {
  // Both ends of a range count as inside, and where ranges overlap the earliest row wins.
  for (size_t row = 0; row < ranges.size(); ++row)
    if (rel >= ranges[row].enterMin && rel <= ranges[row].enterMax) return int(row);
  SysPrintMsg("WARNING - didn't find a valid animation range for angle: %f\n", double(rel));
  return current;
}

// --- The frame

void CAvatarBody::BeginUpdate(float dt) {
  CCharacterObject::BeginUpdate(dt);
  if (!m_deathFade) UpdateAvatarAnimation(dt);
  // Read after the animation update, because SetMatrix has just rewritten the matrix there. Aiming
  // is updated even once the death fade has stopped the rest.
  CMatrix world = GetTMLocalToWorld();
  m_aimingControl.Update(world);
}

void CAvatarBody::UpdateAnimation(float dt) {
  // Cleared before the early return as well, so that a frame without a pose leaves no old turn for
  // UpdateFacing to add again.
  m_rootDelta = CVector3(0.0f, 0.0f, 0.0f);
  m_headingDelta = 0.0f;
  if (m_deathFade) {
    CSkinnedRenderNode* node = GetSkinnedRenderNode();
    if (node && GetFadeManager().Done()) node->m_bDrawEnabled = 0;
    return;
  }
  // dt counts frames, hence the factor to seconds. The two deltas are filled here and used by the
  // next UpdateFacing or, while dead, by SetMatrix.
  GetChoreographer()->EvalPose(dt * m_timeScale * kSecondsPerFrame, m_rootDelta, m_headingDelta);
  if (m_dead) {
    // The ragdoll's pose gives the root where it lies, not a change.
    m_ragdollPosition = m_rootDelta;
    m_ragdollHeading = m_headingDelta;
  }
}

void CAvatarBody::UpdateAvatarAnimation(float dt) {
  SceneNode* node = m_pAvatar ? m_pAvatar->GetSceneNode() : nullptr;
  CVector3 velocity = node ? node->GetWorldLinearVelocity() : CVector3(0.0f, 0.0f, 0.0f);
  // Vertical speed is dropped so that falling or jumping straight up does not count as moving.
  velocity.z = 0.0f;
  m_horizontalVelocity = velocity;
  if (m_pAvatar && m_pAvatar->GetHealth() > 0.0f) {
    UpdateMovement(velocity, kBlendPerFrame * dt);
    UpdateFacing();
  }
  // Comes after UpdateFacing so that the matrix carries this frame's facing; it also runs for a
  // body without an avatar or health.
  SetMatrix();
  // The first live frame starts both partitions, since no earlier animation exists whose end would
  // do it. The flag keeps this from repeating.
  if (!m_initialised && !m_dead) {
    m_initialised = 1;
    OnAnimationCycleEnd(&m_partitionLower);
    OnAnimationCycleEnd(&m_partitionUpper);
    CWeapon* weapon = m_pWeapon ? m_pWeapon : m_pAvatar ? m_pAvatar->GetCurrentWeapon() : nullptr;
    SetAvatarWeapon(weapon);
  }
}

void CAvatarBody::UpdateMovement(const CVector3& velocity, float step) {
  const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
  if (speed >= s_IdleThreshold) {
    // The heading is measured from +y toward +x, the opposite sense to the facing, so the two are
    // added where a difference might be expected. With a facing of pi/2 and movement along -x the
    // heading is -pi/2 and `rel` is 0: straight ahead.
    const float heading = std::atan2(velocity.x, velocity.y);
    m_movementDirection = WrapAngle(heading + m_facing);
    const float rel = WrapAngle(-m_facing - heading);
    const AnimRange& row = s_animRanges[m_rangeIndex];
    // A moving body looks for a new row only after leaving the wider stay range, so an angle
    // wavering at a boundary does not switch back and forth.
    if (rel < row.stayMin || rel > row.stayMax || m_movementState == AvatarMovementState::IDLE) {
      const int previousGroup = row.group;
      const bool wasIdle = m_movementState == AvatarMovementState::IDLE;
      m_rangeIndex = SelectAnimRange(s_animRanges, rel, m_rangeIndex);
      const AnimRange& now = s_animRanges[m_rangeIndex];
      m_movementState = now.state;
      // Rows of one group share a looping animation, so a change within the group only shifts the
      // blend and does not restart the loop. The movement state must already be set, as the choice
      // of animation reads it.
      if (now.group != previousGroup || wasIdle) OnAnimationCycleEnd(&m_partitionLower);
      // Starting to move: no blend from the other direction.
      if (previousGroup == -1) m_forwardBackwardBlend = now.blendTarget;
    }
    m_forwardBackwardBlend = Blend(m_forwardBackwardBlend, s_animRanges[m_rangeIndex].blendTarget, step);
    m_idleToMovingBlend = Blend(m_idleToMovingBlend, 1.0f, step);
    return;
  }
  if (m_movementState != AvatarMovementState::IDLE) {
    m_forwardBackwardBlend = 0.0f;
    m_rangeIndex = 0;
    m_movementState = AvatarMovementState::IDLE;
    OnAnimationCycleEnd(&m_partitionLower);
  }
  m_idleToMovingBlend = Blend(m_idleToMovingBlend, 0.0f, step);
}

// Standing, the body keeps its facing until a turn animation has carried it round; moving, it
// faces where the player does.
void CAvatarBody::UpdateFacing() {
  if (m_turning) {
    // The turn animation's own heading change carries the body round. The next whole-body choice
    // clears m_turning, and the remaining difference is then measured afresh.
    m_facing = WrapAngle(m_facing + m_headingDelta);
    return;
  }
  if (m_movementState != AvatarMovementState::IDLE) {
    m_facing = m_desiredFacing;
    return;
  }
  const int turn = AngleDiffGtThreshold(m_facing, m_desiredFacing);
  if (turn == 0) return;
  // Must be set before the call, which turns it into a turn animation and sets m_turning, so the
  // next frames follow that animation instead of asking again.
  m_pendingTurn = turn;
  OnAnimationCycleEnd(&m_partitionLower);
}

void CAvatarBody::SetMatrix() {
  SetOrientation(m_facing);
  CMatrix m;
  if (m_dead) {
    m.BuildRotZ(m_ragdollHeading);
    m.SetPos(m_ragdollPosition);
  } else {
    m.BuildRotZ(m_facing);
    m.SetPos(m_position);
  }
  SetTMLocalToWorld(m);
  m_aimingControl.SetTargetPosition(m_aimTarget);
}

// --- Animation choice

const char* CAvatarBody::StanceName(Player::EStance stance) const {
  return stance >= Player::STANCE_PRONE && stance <= Player::STANCE_LYING ? stances[stance] : stances[2];
}

// Besides being the observer's callback, this is called directly to force a new choice at once
// when movement, a turn or the first live frame needs one.
void CAvatarBody::OnAnimationCycleEnd(const Partition* partition) {
  char name[kNameSize] = {};
  const uint32_t state = AnimationStateOf(m_weaponKind);
  Append(name, sizeof name, StanceName(m_stance));
  m_timeScale = m_jumping ? 0.5f : 1.0f;

  if (m_dead) {
    if (partition == &m_partitionUpper) return;
    // The end of the whole body's animation while dead begins the fade, once; the upper body's end
    // is ignored.
    if (!m_deathFade) StartDeathFade();
    SetMatrix();
    return;
  }
  const bool upper = partition == &m_partitionUpper;
  if (upper ? !ChooseUpperAnimation(name, sizeof name, state) : !ChooseWholeBodyAnimation(name, sizeof name)) return;
  // An empty name means that the animation already playing goes on, as in a running jump. The
  // upper body can also have just been switched off by its own choice.
  if (m_dead || name[0] == '\0' || (upper && !m_upperActive)) return;
  StartAnimation(state, name, partition);
}

bool CAvatarBody::ChooseUpperAnimation(char* name, size_t size, uint32_t state) {
  // With no event waiting and the partition off, the whole-body animation keeps the upper body as
  // well.
  if (!m_upperActive && m_pendingEvent == AVATAR_EVENT_WEAPON_IDLE) return false;
  m_upperActive = 1;
  m_weaponReadyMove = 0;
  // Running on after a shot, the weapon stays up.
  if (m_pendingEvent == AVATAR_EVENT_WEAPON_IDLE && m_movementState != AvatarMovementState::IDLE &&
      m_lastEvent == AVATAR_EVENT_FIRE && m_stance == Player::STANCE_STANDING && !m_ironSights &&
      state != kNoReadyMoveState)
    m_pendingEvent = AVATAR_EVENT_WEAPON_READY_MOVE;
  const bool prone = m_stance == Player::STANCE_PRONE;
  switch (m_pendingEvent) {
    case AVATAR_EVENT_RELOAD:
      Append(name, size, "_reload");
      // Remembered so that ChooseWholeBodyAnimation cuts the upper body's animation off when the
      // body starts to move.
      if (prone) m_proneFire = 1;
      break;
    case AVATAR_EVENT_FIRE:
    case AVATAR_EVENT_THROW:
      Append(name, size, "_fire");
      if (m_ironSights) Append(name, size, "_iron_sights");
      if (prone) m_proneFire = 1;
      m_interruptible = 1;
      break;
    case AVATAR_EVENT_WEAPON_READY_MOVE:
      Append(name, size, "_mv_wpnready");
      m_interruptible = 1;
      m_weaponReadyMove = 1;
      break;
    case AVATAR_EVENT_HIT:
      Append(name, size, "_hit");
      break;
    case AVATAR_EVENT_MELEE:
      Append(name, size, "_melee");
      break;
    default:
      GetChoreographer()->Disable(&m_partitionUpper);
      m_upperActive = 0;
      break;
  }
  m_lastEvent = m_pendingEvent;
  // Each event is played once. Unless another arrives, the next cycle end finds idle and either
  // goes over to the weapon-ready move or disables the partition.
  m_pendingEvent = AVATAR_EVENT_WEAPON_IDLE;
  if (m_upperActive) GetChoreographer()->Enable(&m_partitionUpper);
  return true;
}

bool CAvatarBody::ChooseWholeBodyAnimation(char* name, size_t size) {
  m_turning = 0;
  // Tested first so that death overrides jumps, movement and turns. No animation is named, so the
  // caller starts none.
  if (m_pendingEvent == AVATAR_EVENT_DEATH) {
    Die();
    return false;
  }
  if (m_pendingEvent == AVATAR_EVENT_JUMP && m_stance == Player::STANCE_STANDING) {
    // A running jump keeps the run going.
    if (m_movementState == AvatarMovementState::IDLE) {
      Append(name, size, "_jump");
    } else {
      name[0] = '\0';
    }
    m_pendingEvent = AVATAR_EVENT_WEAPON_IDLE;
    return true;
  }
  if (m_pendingEvent == AVATAR_EVENT_LAND) {
    name[0] = '\0';
    m_pendingEvent = AVATAR_EVENT_WEAPON_IDLE;
    return true;
  }
  if (m_movementState != AvatarMovementState::IDLE) {
    if (m_proneFire) {
      GetChoreographer()->Disable(&m_partitionUpper);
      m_pendingEvent = AVATAR_EVENT_WEAPON_IDLE;
      m_upperActive = 0;
    }
    m_facing = m_desiredFacing;
    SetMatrix();
    // A moving body takes the new stance at once, without a transition; the name, begun with the
    // old stance, is therefore built anew.
    m_stance = m_targetStance;
    name[0] = '\0';
    Append(name, size, StanceName(m_stance));
    Append(name, size, "_mv");
    return true;
  }
  if (m_weaponReadyMove) {
    // The weapon-ready move belongs to running, so it is dropped once the body stands.
    GetChoreographer()->Disable(&m_partitionUpper);
    m_upperActive = 0;
  }
  if (m_pendingTurn != 0) {
    const bool left = m_pendingTurn < 0;
    if (m_stance == Player::STANCE_STANDING && !m_ironSights) {
      char turn[24];
      // A pending turn of -90 gives "_turn_left_90".
      std::snprintf(turn, sizeof turn, "_turn%s_%d", left ? "_left" : "_right", std::abs(m_pendingTurn));
      Append(name, size, turn);
    } else {
      // Crouched, prone or along the sights every turn is the short one.
      Append(name, size, left ? "_turn_left_45" : "_turn_right_45");
      if (m_ironSights && m_stance != Player::STANCE_PRONE) Append(name, size, "_iron_sights");
    }
    m_turning = 1;
    m_pendingTurn = 0;
    return true;
  }
  if (m_stance == m_targetStance) {
    Append(name, size, m_ironSights ? "_idle_iron_sights" : "_idle");
  } else {
    // A stance change is named by the old stance, "2" and the new one. The stance is updated as
    // the transition starts, so the next cycle end picks the idle.
    Append(name, size, "2");
    Append(name, size, StanceName(m_targetStance));
  }
  m_stance = m_targetStance;
  return true;
}

void CAvatarBody::StartAnimation(uint32_t state, const char* name, const Partition* partition) {
  uint32_t control = Qel::CRC32::CalcString(name);
  // A name the state does not know still gets an animation, so a task is added in either case.
  if (!Dornal::Anim::Pose::TaskFactory::Instance()->ControlExists(state, control)) control = kFallbackControl;
  GetChoreographer()->AddTask(state, control, static_cast<Dornal::Anim::Pose::Observer*>(this), partition);
}
