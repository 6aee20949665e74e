// The avatar's movement: stick input to heading, pitch and a desired position, the character
// proxy's step towards it, stance capsules and the ground check.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/damageevent.h"
#include "physics/characterproxy.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "physics/proxylistener.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "player/player_local.h"
#include "player/playerarms.h"
#include "player/playercollision_local.h"
#include "player/playertuning.h"
#include "player/playerweaponobject.h"

namespace {

// The centre of the lower sphere also sits at this height, which puts the bottom of the capsule at
// the player's origin.
constexpr float kCapsuleRadius = 0.39f;
// Used until the first ChangeStance, which replaces the capsule with one from the stance table.
constexpr float kInitialCapsuleTop = 1.49f;
// Capsule tops by stance: prone, crouched, standing, lying.
constexpr float kStanceCapsuleTop[4] = {0.4f, 0.74f, 1.35f, 0.39f};
// A head-hook offset below this does not tilt the capsule.
constexpr float kTiltThreshold = 0.05f;
constexpr float kStanceTime = 0.5f;  // seconds
constexpr float kRunningShare = 0.8f;
constexpr float kStillSpeed = 1e-7f;
// Frames in the air after which a landing is heard.
constexpr float kLandingSoundAirTime = 16.0f;
constexpr float kMountedGunTurnScale = 0.35f;
// Turn divides the heading by this range and clamps at 0.75, so the gun ratio stops growing at 45
// degrees to either side.
constexpr float kMountedGunRangeHorizontal = 60.0f * std::numbers::pi_v<float> / 180.0f;
// With the mounted pitch limits of about -0.262 and 0.297 the ratio runs from roughly -0.375 to
// 0.425, so its clamp is not reached while those limits hold.
constexpr float kMountedGunRangeVertical = 40.0f * std::numbers::pi_v<float> / 180.0f;
constexpr float kMountedGunRatioLimit = 0.75f;
constexpr float kSuddenGrowth = 0.75f;
constexpr float kNoAccelerationTime = 0.1f;
constexpr float kSensitivityMin = 0.2f;
constexpr float kSensitivityMax = 0.9f;
constexpr float kSensitivityScale = 3.33f;
constexpr float kBlendUp = 0.04f;   // fAcceleration
constexpr float kBlendDown = 0.1f;  // fDeCceleration
constexpr int kJumpSound = 4;
constexpr int kLandingSound = 14;
constexpr int kStanceChangedEvent = 16;
const char* const kMeatShieldBone = "JO_meatShieldCam";

struct StanceTransition {
  const char* m_animation;
  int m_sound;
};
// By target stance, then by source: [to][from is standing].
// Into prone: from standing, else as from crouched; into crouched: from standing, else as from
// prone; into standing: from crouched, else as from prone.
const StanceTransition kToProne[2] = {{"Spine_CrouchToProne", 3}, {"Spine_StandToProne", 1}};
const StanceTransition kToCrouched[2] = {{"Spine_ProneToCrouch", 5}, {"Spine_StandToCrouch", 0}};
const StanceTransition kToStanding[2] = {{"Spine_ProneToStand", 4}, {"Spine_CrouchToStand", 2}};

// The comparison serves as the index, so a source stance that is not singled out falls into entry
// 0: going from lying to prone, for example, plays the crouched-to-prone transition.
StanceTransition TransitionOf(Player::EStance from, Player::EStance to) {
  if (to == Player::STANCE_PRONE) return kToProne[from == Player::STANCE_STANDING];
  if (to == Player::STANCE_CROUCHED) return kToCrouched[from == Player::STANCE_STANDING];
  return kToStanding[from == Player::STANCE_CROUCHED];
}

// The row with its height dropped, scaled to the length.
CVector3 Flattened(const CMatrix& m, int row, float length) {
  // Rows 0 and 1 lose their height so that walking and strafing stay level even if the matrix is
  // tilted; row 2 keeps it, as it carries the jump. The length comes signed from the velocities.
  CVector3 v(m.m[row][0], m.m[row][1], row == 2 ? m.m[row][2] : 0.0f);
  v.SetLength(length);
  return v;
}

float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

const PlayerTuning& Tuning() { return g_playerTuning; }

hkVector4 Down() { return hkVector4(0.0f, 0.0f, -1.0f); }

}  // namespace

// Turns stick input into a shift of m_desiredPosition; nothing moves here. PhysKitUpdate later
// takes the gap between that position and the proxy as the velocity of its step, so walls and
// slopes are dealt with there.
void Player::ObjectMove(float forward, float sideways, float up) {
  if (IsEnabled(AVATAR_ON_MMG)) return;
  // Zeroed rather than returned from, so that the code below still clears the lean inputs and
  // marks the player as standing still.
  if (IsEnabled(AVATAR_MOVE_LOCKED)) forward = sideways = up = 0.0f;
  if (IsEnabled(AVATAR_PEEK_LEAN)) {
    m_leanInput = sideways;
    m_peekInput = forward;
    SetAvatarPeekLean(forward, sideways);
    // The stick has been spent on the lean, so the body gets none of it and stays in place.
    forward = sideways = 0.0f;
  } else {
    m_leanInput = m_peekInput = 0.0f;
  }
  const PlayerTuning& t = Tuning();
  float factor = GetMoveSpeedFactor();
  float forwardSpeed, sidewaysSpeed;
  if (IsEnabled(AVATAR_CROUCHED)) {
    forwardSpeed = forward >= 0.0f ? t.m_crouchedForwardSpeed : t.m_crouchedBackwardSpeed;
    sidewaysSpeed = t.m_crouchedSidewaysSpeed;
    up = 0.0f;
  } else if (IsEnabled(AVATAR_PRONE)) {
    forwardSpeed = forward >= 0.0f ? t.m_proneForwardSpeed : t.m_proneBackwardSpeed;
    sidewaysSpeed = t.m_proneSidewaysSpeed;
    up = 0.0f;
  } else {
    // The rally run modifier applies only to a player on his feet; crouched and prone speeds leave
    // it out.
    factor *= GetRallyModeManager().GetRunSpeedModifier();
    forwardSpeed = forward >= 0.0f ? t.m_standingForwardSpeed : t.m_standingBackwardSpeed;
    sidewaysSpeed = t.m_standingSidewaysSpeed;
  }
  float forwardVel = forward * forwardSpeed * factor;
  float sidewaysVel = sideways * sidewaysSpeed * factor;
  // The flags are set before the weapon's speed modifier is applied, so a heavy weapon slows a run
  // without turning it into a walk.
  SetPlayerFlags(sidewaysVel, forwardVel);
  if (IsEnabled(AVATAR_PEEK_LEAN)) up = 0.0f;
  if (!IsEnabled(AVATAR_ATTACHED) && up > 0.0f) {
    // A jump needs ground contact and CanJump, which PlayerMP overrides with a cooldown. Any other
    // upward input is dropped, so holding the button in the air adds no height.
    if (IsEnabled(AVATAR_ON_GROUND) && CanJump()) {
      Enable(AVATAR_AIRBORNE);
      PlaySound(kJumpSound);
      // The proxy's vertical carry-over does not apply to the take-off frame.
      m_desiredPosition.z = m_previousPosition.z;
      up = t.m_jumpSpeed * GetRallyModeManager().GetJumpHeightModifier();
      HasJumped();
    } else {
      up = 0.0f;
    }
  }
  if (m_pWeapon) {
    forwardVel *= m_pWeapon->GetMovementSpeedModifier();
    sidewaysVel *= m_pWeapon->GetMovementSpeedModifier();
  }
  // m_frameTime counts frames; from here on the speeds are multiplied by seconds.
  const float dt = m_frameTime * kSecondsPerFrame;
  const CMatrix& m = GetTMLocalToWorld();
  m_desiredPosition.Add(Flattened(m, 1, forwardVel * dt));
  m_desiredPosition.Add(Flattened(m, 0, sidewaysVel * dt));
  m_desiredPosition.Add(Flattened(m, 2, up * dt));
}

// Walking and running exclude each other and follow the forward speed alone, backwards included.
// With a standing speed of 5 a forward speed of 4 counts as running and 3.9 as walking. Strafing
// is a separate flag, and a pure strafe clears both others yet still counts as moving.
void Player::SetPlayerFlags(float sidewaysVel, float forwardVel) {
  bool moving = false;
  if (std::fabs(sidewaysVel) <= kStillSpeed) {
    Disable(AVATAR_STRAFING);
  } else {
    Enable(AVATAR_STRAFING);
    moving = true;
  }
  const float forwardSpeed = std::fabs(forwardVel);
  if (forwardSpeed < kRunningShare * Tuning().m_standingForwardSpeed) {
    if (forwardSpeed <= kStillSpeed) {
      Disable(AVATAR_WALKING | AVATAR_RUNNING);
    } else {
      Disable(AVATAR_RUNNING);
      Enable(AVATAR_WALKING);
      moving = true;
    }
  } else {
    Disable(AVATAR_WALKING);
    Enable(AVATAR_RUNNING);
    moving = true;
  }
  if (moving)
    Disable(AVATAR_STILL);
  else
    Enable(AVATAR_STILL);
}

// The stick passes through the response curve, the speed-up for a held stick, the damping of
// sudden jumps, the gun or zoom scale and the sensitivity, in that order, and ends in Turn and
// Look. A running look-at ignores it altogether.
void Player::ObjectTurn(float pitchInput, float yawInput) {
  if (m_lookAtTime > 0.0f) return;
  const PlayerTuning& tuning = Tuning();
  pitchInput = std::clamp(pitchInput, -1.0f, 1.0f);
  yawInput = std::clamp(yawInput, -1.0f, 1.0f);
  // The curve is read by magnitude and the sign put back afterwards, so both directions respond
  // alike.
  float pitchRate = Sign(pitchInput) * tuning.m_pitchCurve.GetHeight(std::fabs(pitchInput)) * GetAimingUpDownSpeed();
  float yawRate = Sign(yawInput) * tuning.m_yawCurve.GetHeight(std::fabs(yawInput)) * GetAimingLeftRightSpeed();

  // Without a controller nothing was held at full deflection.
  float t = FullDeflectionTime();
  if (t > 0.0f && tuning.m_turnAccelerationTime > 0.0f) {
    if (IsEnabled(AVATAR_IRON_SIGHTS)) t *= 0.5f;
    // Yaw alone speeds up while the stick is held over. With an acceleration time of 1 second and
    // a factor of 2, half a second gives a ratio of 0.5 and 1.5 times the rate. Iron sights halve
    // the time that counts, so the full rate takes twice as long.
    const float ratio = std::min(t / tuning.m_turnAccelerationTime, 1.0f);
    yawRate += yawRate * (tuning.m_turnAccelerationFactor - 1.0f) * ratio;
  }
  const float previousYaw = m_prevYawRate;
  const float previousPitch = m_prevPitchRate;
  // The rates are remembered before the damping below. A jump from 0 to 2 is therefore halved in
  // one call only; the next compares 2 with 2 and lets it through.
  m_prevYawRate = yawRate;
  m_prevPitchRate = pitchRate;
  if (t <= kNoAccelerationTime) {
    if (std::fabs(yawRate) - std::fabs(previousYaw) > kSuddenGrowth) yawRate *= 0.5f;
    if (std::fabs(pitchRate) - std::fabs(previousPitch) > kSuddenGrowth) pitchRate *= 0.5f;
  }
  // The gun's scale takes the place of the zoom scale; the two are not multiplied.
  if (IsEnabled(AVATAR_ON_MMG)) {
    yawRate *= kMountedGunTurnScale;
    pitchRate *= kMountedGunTurnScale;
  } else if (IsEnabled(AVATAR_IRON_SIGHTS)) {
    // At the default field of view this is 0.5, and it shrinks with the view: a third of the
    // default gives about 0.17, which keeps aiming steady when zoomed in.
    const float zoom = m_fov * 0.5f / tuning.m_defaultFov;
    yawRate *= zoom;
    pitchRate *= zoom;
  }
  // A setting of 0.5 gives a factor of 1.665. Settings outside 0.2 to 0.9 are held at the ends, so
  // the factor lies between about 0.67 and 3.0.
  const float s = std::clamp(GetAnalogSensitivity(), kSensitivityMin, kSensitivityMax);
  Turn(yawRate * s * kSensitivityScale);
  Look(pitchRate * s * kSensitivityScale);
}

void Player::Turn(float rate) {
  m_turnRate = rate;
  m_yaw += rate * m_frameTime * kSecondsPerFrame;
  // A limited heading is clamped; a free one is brought back by one full turn once it passes a
  // full turn either way. It can thus lie anywhere between minus and plus one turn, and equal
  // directions may have different values.
  if (m_headingLimitOn) {
    m_yaw = std::clamp(m_yaw, m_headingMin, m_headingMax);
  } else if (m_yaw > kTwoPi) {
    m_yaw -= kTwoPi;
  } else if (m_yaw < -kTwoPi) {
    m_yaw += kTwoPi;
  }
  // On the gun the body matrix stays as AttachToMMG placed it, and the heading only becomes the
  // gun's horizontal ratio.
  if (IsEnabled(AVATAR_ON_MMG)) {
    m_mountedGunX = std::clamp(m_yaw / kMountedGunRangeHorizontal, -kMountedGunRatioLimit, kMountedGunRatioLimit);
    return;
  }
  // The matrix is rebuilt from the heading alone, so a tilt is not kept. The position is read from
  // the old matrix before the new one replaces it.
  CMatrix world;
  world.BuildRotZ(m_yaw);
  world.SetPos(WorldPosition(*this));
  SetTMLocalToWorld(world);
}

// Adds the stick's pitch, the recovery from recoil and any new kick into one step, then clamps the
// result. m_kickOffset is the upward kick that is still to be taken back.
void Player::Look(float rate) {
  float delta = rate * kSecondsPerFrame * m_frameTime;
  if (m_kickOffset > 0.0f) {
    // Looking down eats the recoil still to recover.
    m_kickOffset = std::clamp(m_kickOffset + std::min(delta, 0.0f), 0.0f, m_kickOffset);
    // The recovery cannot exceed what is left of the kick. With an offset of 0.07 and a step of
    // 0.01 the view drops by 0.01 and 0.06 remains; with 0.005 left it drops by 0.005 and stops.
    const float r = std::clamp(-m_kickRecoveryRate * m_frameTime * kSecondsPerFrame, -m_kickOffset, 0.0f);
    delta += r;
    m_kickOffset += r;
  }
  float kick = 0.0f;
  if (m_pendingKick > 0.0f) {
    kick = m_pendingKick;
    delta += kick;
    // Cleared as it is taken, so one shot kicks the view once.
    m_pendingKick = 0.0f;
  }
  float pitch = m_pitch + delta;
  if (m_pitchLimitOn) pitch = std::clamp(pitch, m_pitchMin, m_pitchMax);
  const float applied = pitch - m_pitch;
  if (applied > 0.0f) {
    // Only the part of the kick that really raised the view is owed back. If a kick of 0.05 meets
    // the limit after 0.02, then 0.03 was clipped and 0.02 is added. Owing all of it would later
    // pull the view below where it started.
    const float clipped = std::fabs(delta - applied);
    m_kickOffset += std::clamp(kick - clipped, 0.0f, kick);
  }
  m_lastPitchDelta = applied;
  m_pitch += applied;
  if (IsEnabled(AVATAR_ON_MMG))
    m_mountedGunZ = std::clamp(m_pitch / kMountedGunRangeVertical, -kMountedGunRatioLimit, kMountedGunRatioLimit);
}

void Player::SetTurnLimitX(float min, float max) {
  m_pitchMin = min;
  m_pitchMax = max;
  m_pitchLimitOn = true;
}

// Stores the limits only; the current heading is clamped at the next Turn.
void Player::SetTurnLimitZ(float min, float max) {
  m_headingMin = min;
  m_headingMax = max;
  m_headingLimitOn = true;
}

void Player::DisableTurnLimitZ() {
  m_headingLimitOn = false;
  m_headingMin = m_headingMax = 0.0f;
}

// Ground contact is not tested here, since ObjectMove does that itself. Standing on another
// character rules a jump out.
bool Player::CanJump() const {
  return !IsEnabled(AVATAR_AIRBORNE) && !(m_proxyListener && m_proxyListener->IsOnCharacter());
}

// The caller owns the reference of the returned capsule and must keep or release it. The top
// follows the head hook sideways once the offset reaches the threshold on that axis, so a leaning
// player's head is covered.
hkCapsuleShape* Player::GetNewStanceCapsule(EStance stance) const {
  const float tiltX = std::fabs(m_headHookOffset.x) < kTiltThreshold ? 0.0f : m_headHookOffset.x;
  const float tiltY = std::fabs(m_headHookOffset.y) < kTiltThreshold ? 0.0f : m_headHookOffset.y;
  return new hkCapsuleShape(hkVector4(0.0f, 0.0f, kCapsuleRadius),
                            hkVector4(tiltX, tiltY, kStanceCapsuleTop[stance & 3]), kCapsuleRadius);
}

// Places the new shape at the phantom's present transform and filters hits as the phantom does, so
// it meets just what the player himself collides with. Without a proxy or a world nothing can
// block.
bool Player::StanceBlocked(const hkCapsuleShape* capsule) const {
  hkSimpleShapePhantom* phantom = m_proxy ? m_proxy->getShapePhantom() : nullptr;
  hkWorld* world = phantom ? phantom->getWorld() : nullptr;
  if (!world) return false;
  MyFirstHitCollector collector;
  world->getPenetrations(capsule, phantom->getTransform(), phantom->getCollidable()->getCollisionFilterInfo(),
                         collector);
  return collector.hasHit();
}

// Returns true when the new capsule was taken over, even if the stance stayed the same, and false
// on a gun, for lying and when there is no room.
bool Player::ChangeStance(EStance stance, StanceCollType collType) {
  if (IsEnabled(AVATAR_ON_MMG)) return false;
  // Lying is only recorded: the capsule, the flags and the avatar stay as they were.
  if (stance == STANCE_LYING) {
    m_stance = STANCE_LYING;
    return false;
  }
  hkCapsuleShape* capsule = GetNewStanceCapsule(stance);
  if (collType == STANCE_COLL_TEST && StanceBlocked(capsule)) {
    // The trial capsule is released and the old one stays in use, so a refused change leaves
    // nothing altered.
    capsule->removeReference();
    return false;
  }
  if (m_stanceCapsule) m_stanceCapsule->removeReference();
  // The reference from creation passes to m_stanceCapsule, which gives it up at the next change or
  // in DeInitCollision.
  m_stanceCapsule = capsule;
  if (m_proxy && m_proxy->getShapePhantom()) m_proxy->getShapePhantom()->setShape(capsule);

  const EStance from = m_stance;
  if (stance == STANCE_CROUCHED)
    Enable(AVATAR_CROUCHED);
  else
    Disable(AVATAR_CROUCHED);
  if (stance == STANCE_PRONE)
    Enable(AVATAR_PRONE);
  else
    Disable(AVATAR_PRONE);
  const bool changed = stance != from;
  if (changed) {
    const StanceTransition transition = TransitionOf(from, stance);
    if (m_arms) m_arms->PlaySpineAnimation(transition.m_animation, 2, -1, 0.15f);
    m_lastStanceSound = transition.m_sound;
    PlaySound(transition.m_sound);
    m_stanceTimer = kStanceTime;
  }
  // A forced change to the stance already held still tells the weapon's script and the avatar, but
  // plays no animation or sound.
  if (changed || collType == STANCE_COLL_FORCE) {
    m_stance = stance;
    // Without a weapon object there is no script to tell.
    if (m_pWeapon) m_pWeapon->TriggerScriptEvent(kStanceChangedEvent, nullptr);
    SetAvatarStance(stance);
  }
  return true;
}

// Rising goes one stance at a time and tests for room, since the taller capsule may not fit under
// what is overhead. Going down uses a smaller capsule and is forced.
void Player::StanceUp() {
  if (m_stance == STANCE_CROUCHED)
    ChangeStance(STANCE_STANDING, STANCE_COLL_TEST);
  else if (m_stance == STANCE_PRONE)
    ChangeStance(STANCE_CROUCHED, STANCE_COLL_TEST);
}

void Player::StanceDown() {
  if (m_stance == STANCE_STANDING) {
    ChangeStance(STANCE_CROUCHED, STANCE_COLL_FORCE);
  } else if (m_stance == STANCE_CROUCHED) {
    // A weapon can forbid lying down; the player then stays crouched.
    const bool proneAllowed = !IsEnabled(AVATAR_ON_MMG) && (!m_pWeapon || m_pWeapon->m_allowsProne);
    if (proneAllowed) ChangeStance(STANCE_PRONE, STANCE_COLL_FORCE);
  }
}

// Builds the capsule, the phantom that carries it and the proxy that moves the phantom, in that
// order, as each is made from the one before. An earlier set is taken down first, so this may be
// called again.
void Player::InitCollision(EClsnId id) {
  DeInitCollision();
  m_collisionId = id;
  m_stanceCapsule = new hkCapsuleShape(hkVector4(0.0f, 0.0f, kCapsuleRadius), hkVector4(0.0f, 0.0f, kInitialCapsuleTop),
                                       kCapsuleRadius);
  hkSimpleShapePhantom* phantom = new hkSimpleShapePhantom(m_stanceCapsule, hkTransform::getIdentity(), hkUint32(id));
  // Lets code that meets the phantom find its way back to this player.
  phantom->addProperty(Physics::kOwnerProperty, hkPropertyValue(static_cast<const void*>(this)));
  hkWorld* world = Physics::g_phkWorld;
  if (world) world->addPhantom(phantom);
  m_overlapListener = new PlayerPhantomOverlapListener(this);
  phantom->addPhantomOverlapListener(m_overlapListener);

  m_proxy = new hkCharacterProxy(Physics::Character::KitProxyCinfo(phantom));
  // The proxy keeps its own reference to the phantom, so the one from creation is given up and the
  // phantom is later reached through the proxy.
  phantom->removeReference();
  m_proxyListener = new Physics::Character::PlayerProxyListener(m_proxy);
  m_proxy->addCharacterProxyListener(m_proxyListener);
  // The phantom was created at the identity transform; this brings it to where the player stands.
  PlayerTeleported();
}

// Tests its pointers and clears them at the end, so it can run before the first InitCollision or
// twice in a row.
void Player::DeInitCollision() {
  if (m_proxyListener) {
    if (m_proxy) m_proxy->removeCharacterProxyListener(m_proxyListener);
    delete m_proxyListener;
  }
  if (m_stanceCapsule) m_stanceCapsule->removeReference();
  if (m_proxy) {
    hkSimpleShapePhantom* phantom = m_proxy->getShapePhantom();
    if (phantom && m_overlapListener) phantom->removePhantomOverlapListener(m_overlapListener);
    // The listener and the world let go of the phantom before the proxy is released, as that
    // release may free the phantom.
    if (phantom && phantom->getWorld()) phantom->getWorld()->removePhantom(phantom);
    m_proxy->removeReference();
  }
  delete m_overlapListener;
  m_proxyListener = nullptr;
  m_stanceCapsule = nullptr;
  m_overlapListener = nullptr;
  m_proxy = nullptr;
}

// Must follow each jump in position. Otherwise the next step would take the jump for motion: 10
// metres in a sixtieth of a second would be a velocity of 600 metres per second.
void Player::PlayerTeleported() {
  const CVector3 at = WorldPosition(*this);
  if (m_proxy) {
    m_proxy->setPosition(Physics::ToKit(at));
    m_proxy->setLinearVelocity(hkVector4(0.0f, 0.0f, 0.0f));
  }
  m_frameVelocity = CVector3(0.0f, 0.0f, 0.0f);
  m_lastStepPosition = at;
  m_desiredPosition = at;
}

bool Player::ArmsBoneInWorld(CVector3& out) const {
  CVector3 local;
  if (!m_arms || !m_arms->GetBonePosition(kMeatShieldBone, local)) return false;
  const float point[3] = {local.x, local.y, local.z};
  float world[3];
  MATRIX4_vect3mult3(point, GetTMLocalToWorld().m, world);
  out = CVector3(world[0], world[1], world[2]);
  return true;
}

// Moves the proxy one step towards m_desiredPosition, copies the result back to the player and
// then renews the ground flags. dt is in frames, s in seconds.
void Player::PhysKitUpdate(float dt) {
  if (!m_proxy || dt <= 0.0f) return;
  // An attached player is moved from elsewhere, so the proxy merely follows him and no step is
  // integrated.
  if (IsEnabled(AVATAR_ATTACHED)) {
    PlayerTeleported();
    FinishStep();
    return;
  }
  const float s = dt * kSecondsPerFrame;
  const hkVector4 start = m_proxy->getPosition();
  hkVector4 v;
  v.setSub4(Physics::ToKit(m_desiredPosition), start);
  // The velocity that would close the gap in one step: 0.1 metres in a sixtieth of a second asks
  // for 6 metres per second.
  v.mul4(1.0f / s);
  CVector3 bone;
  // Without the bone (no arms yet, or a skeleton without it) the frame's desired position holds.
  if (m_dead && !m_revivePositionSet && ArmsBoneInWorld(bone)) {
    // A dead player's proxy chases the bone of the falling body in the plane and keeps its height.
    v.set((bone.x - start(0)) / s, (bone.y - start(1)) / s, 0.0f);
    m_desiredPosition = CVector3(bone.x, bone.y, start(2));
  }
  hkWorld* world = Physics::g_phkWorld;
  if (IsEnabled(AVATAR_ON_GROUND) && !IsEnabled(AVATAR_AIRBORNE)) {
    v(2) = 0.0f;
    const float speed = v.length3();
    // Standing still has no direction, and the division below would fail.
    if (speed != 0.0f) {
      hkSurfaceInfo ground;
      m_proxy->checkSupport(Down(), ground);
      if (ground.m_supportedState == hkSurfaceInfo::SUPPORTED) {
        // Turned into the support plane, keeping the length the plane leaves it.
        hkVector4 d = v;
        d.mul4(1.0f / speed);
        hkVector4 dxn, inPlane;
        // The two cross products remove the part of the direction that points along the normal. On
        // a 30 degree slope walked straight up, 0.87 of the length is left, so a speed of 5
        // becomes about 4.3 along the slope.
        dxn.setCross(d, ground.m_surfaceNormal);
        inPlane.setCross(ground.m_surfaceNormal, dxn);
        v.setMul4(speed, inPlane);
      }
    }
  } else if (!IsEnabled(AVATAR_ON_MMG) && world) {
    // Gravity acts doubled on the avatar.
    v.addMul4(2.0f * s, world->getGravity());
  }
  // A frozen frame neither integrates nor reports motion. The counter goes down only after both
  // tests, so the whole step sees the same state.
  if (m_frozenFrames > 0) v.setZero4();
  m_proxy->setLinearVelocity(v);
  if (m_frozenFrames == 0) {
    hkStepInfo step;
    step.m_deltaTime = s;
    step.m_invDeltaTime = 1.0f / s;
    m_proxy->integrate(step);
  }
  hkVector4 delta;
  delta.setSub4(m_proxy->getPosition(), start);
  if (m_frozenFrames > 0) {
    --m_frozenFrames;
    delta.setZero4();
  }
  // Divided by frames, not seconds; UpdateGetMovementSpeedBlend multiplies by the frame rate to
  // get metres per second.
  m_frameVelocity = CVector3(delta(0) / dt, delta(1) / dt, delta(2) / dt);

  const CVector3 p = Physics::FromKit(m_proxy->getPosition());
  if (!m_dead) {
    SetPosition(p);
    HandleSpecialObjectCollision();
  } else {
    if (!m_revivePositionSet) {
      // The player moves back by as much as the proxy fell short of the bone. If the bone wants x
      // 5.0 and a wall stops the proxy at 4.8, the player shifts by -0.2 and the body stays out of
      // the wall.
      CVector3 gap, at;
      gap.Sub(m_desiredPosition, p);
      at.Sub(WorldPosition(*this), gap);
      SetPosition(at);
      PlayerTeleported();
      // PlayerTeleported has just put the proxy at the player's origin, so it is set under the
      // bone again for the next step to start there.
      if (ArmsBoneInWorld(bone)) m_proxy->setPosition(hkVector4(bone.x, bone.y, at.z));
    }
    // The flag suspends the pull of the bone for a single step, so a position set for reviving is
    // not overwritten.
    m_revivePositionSet = false;
  }
  FinishStep();
}

void Player::FinishStep() {
  UpdateGroundSupportFlags();
  if (m_proxyListener) m_surface = int16_t(m_proxyListener->GetSurfaceSoundIndex());
}

float Player::FallDamage(float fall) {
  const PlayerTuning& t = Tuning();
  // Listed from the third height to the first, and the first one exceeded decides. This relies on
  // the tuning values rising from 1 to 3.
  const float heights[3][2] = {{t.m_fallingHeight3, t.m_fallingDamage3},
                               {t.m_fallingHeight2, t.m_fallingDamage2},
                               {t.m_fallingHeight1, t.m_fallingDamage1}};
  for (const auto& h : heights)
    if (fall > h[0]) return h[1];
  return 0.0f;
}

// Support alone is not standing. On a slope too steep to walk the air time restarts, but the
// player stays airborne and his peak height is kept for the damage.
void Player::UpdateGroundSupportFlags() {
  if (!m_proxy) return;
  hkSurfaceInfo ground;
  m_proxy->checkSupport(Down(), ground);
  const bool wasAirborne = IsEnabled(AVATAR_AIRBORNE);
  bool standing = false;
  if (ground.m_supportedState == hkSurfaceInfo::SUPPORTED) {
    if (wasAirborne && m_airTime > kLandingSoundAirTime) {
      // The surface is refreshed before the sound, so the landing is heard on the ground just
      // reached.
      if (m_proxyListener) m_surface = int16_t(m_proxyListener->GetSurfaceSoundIndex());
      PlaySound(kLandingSound);
    }
    m_airTime = 0.0f;
    const float walkable = m_proxyListener ? m_proxyListener->GetWalkableCosine() : 0.0f;
    // With a walkable cosine of 0.7, flat ground gives -1, which is below -0.7, and counts as
    // standing; a 60 degree slope gives -0.5 and does not.
    standing = ground.m_surfaceNormal.dot3(Down()) < -walkable;
  }
  if (standing) {
    if (wasAirborne) {
      // Damage is measured from the highest point of the flight, not from the take-off: a peak of
      // 8 and a landing at 3 make a fall of 5. It has to be taken before the peak is reset below.
      const float damage = FallDamage(m_fallPeakZ - WorldPosition(*this).z);
      if (damage != 0.0f) {
        DamageEvent event;
        event.InitializeAsFallingDamage(this, damage);
        HandleEventOrMessage(event);
      }
    }
    Disable(AVATAR_AIRBORNE);
    Enable(AVATAR_ON_GROUND);
    // Low enough that the first airborne frame replaces it with the player's real height.
    m_fallPeakZ = -99999.0f;
  } else {
    Disable(AVATAR_ON_GROUND);
    Enable(AVATAR_AIRBORNE);
  }
  SetAvatarJumping(IsEnabled(AVATAR_AIRBORNE));
  if (IsEnabled(AVATAR_AIRBORNE)) m_fallPeakZ = std::max(m_fallPeakZ, WorldPosition(*this).z);
}

void Player::UpdateGetMovementSpeedBlend() {
  float top = Tuning().m_standingForwardSpeed;
  if (m_pWeapon) top *= m_pWeapon->GetMovementSpeedModifier();
  const float horizontal = std::sqrt(m_frameVelocity.x * m_frameVelocity.x + m_frameVelocity.y * m_frameVelocity.y);
  const float target = top > 0.0f ? std::clamp(horizontal * kFramesPerSecond / top, 0.0f, 1.0f) : 0.0f;
  // The blend moves towards its target by at most 0.04 up and 0.1 down a call, so it takes 25
  // calls from rest to full speed and 10 back.
  m_speedBlend = std::clamp(target, m_speedBlend - kBlendDown, m_speedBlend + kBlendUp);
}

float Player::GetMovementSpeedBlend() {
  // Reading the blend also sets the playback speed of arms and weapon. Near rest it is 1, so idle
  // animations run normally; otherwise it grows from about 0.5 to 1, with a blend of 0.5 giving
  // 0.75.
  SetPlaybackMultiplier(m_speedBlend < 0.01f ? 1.0f : 0.5f + 0.5f * m_speedBlend);
  return m_speedBlend;
}

void Player::SetPlaybackMultiplier(float multiplier) {
  if (m_arms) m_arms->m_playbackMultiplier = multiplier;
  if (m_pWeapon) m_pWeapon->m_playbackMultiplier = multiplier;
}

// Running is tested before strafing, so a diagonal run gives 2, while a strafe by itself counts as
// a walk.
int Player::MovementValue() const {
  if (IsEnabled(AVATAR_WALKING)) return 1;
  if (IsEnabled(AVATAR_RUNNING)) return 2;
  if (IsEnabled(AVATAR_STRAFING)) return 1;
  return 0;
}
