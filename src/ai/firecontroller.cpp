/*
 * Runs a soldier's bursts and works out where the weapon points. StartFiring chooses slot and
 * bullet count, aims the weapon and pulls the trigger; Update then counts shots and ends the
 * burst. The aim is computed on demand: UpdateAim clears m_vectorsComputed, and the next
 * UpdateCurrentVectors reads the emitter, finds the target direction, slews toward it or copies
 * it, and tilts the result by the aim error. That error is sampled from a spline through a ring of
 * four random points, which Init fills and UpdateAim renews one at a time.
 */
#include "ai/firecontroller_local.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ai/soldierai.h"
#include "ai/targetableobject.h"
#include "ai/timercontroller_local.h"
#include "ai/weaponcontroller.h"
#include "corelib/math_fun.h"
#include "corelib/random.h"
#include "object/soldierobject.h"
#include "weapons/weapon.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
// Below this a squared length counts as no direction at all.
constexpr float kZeroLengthSquared = 1e-6f;
// The target must be farther from the emitter than sqrt of this to be aimed at.
constexpr float kMinTargetDistanceSquared = 0.1f;

// Deviation travels as x and roll as y, so that the vector spline blends both at once;
// ComputeCurrentAimPoint unpacks them in the same order.
CVector3 AsPoint(const FireController::AimControlPoint& p) { return CVector3(p.deviation, p.roll, 0.0f); }

// Into (-pi, pi].
float WrapRoll(float roll) {
  // The remainder is taken from the nearest whole turn, so 1.5 pi becomes -0.5 pi. An exact -pi is
  // moved to pi, which leaves one value for each angle.
  float wrapped = std::remainder(roll, kTwoPi);
  if (wrapped <= -kPi) wrapped += kTwoPi;
  return wrapped;
}

}  // namespace

FireController::FireController() { m_emitterMatrix.GetSlot(0); }

void FireController::Init(SoldierAI* soldier) {
  m_pSoldier = soldier;
  AimControlPoint previous;
  PushAimControlPoint(previous);
  // The zero point and the three drawn here fill the ring. Each is drawn from the one before it,
  // because the roll of a new point is a limited swing from the previous roll.
  for (int i = 0; i < kNumAimControlPoints - 1; ++i) {
    const AimControlPoint next = GenerateNextAimControlPoint(previous);
    PushAimControlPoint(next);
    previous = next;
  }
  // A random start within the first segment keeps soldiers set up together from moving along their
  // aim paths in step.
  m_splineParameter = MathFunRandomReal(0.0f, 1.0f);
}

CSoldierObject* FireController::GetSoldierObject() const {
  return m_pSoldier ? m_pSoldier->GetSoldierObject() : nullptr;
}

CWeapon* FireController::GetFiringWeapon() const {
  CSoldierObject* soldier = GetSoldierObject();
  return soldier ? soldier->GetWeaponSlot(m_weaponSlot) : nullptr;
}

bool FireController::ThrowsAtTarget(const CWeapon& weapon) const {
  return m_pSoldier && m_pSoldier->Targeting()->GetLastComputedTarget() && weapon.m_pProperties &&
         weapon.m_pProperties->m_projectile == 0;
}

float FireController::GetCurrentAccuracy() const { return m_pSoldier ? m_pSoldier->GetAccuracy() : 0.0f; }

// ---- Bursts ----

void FireController::StartFiring(int bullets, int slot, AI::Weapon::EFireDirectionBase base) {
  m_weaponSlot = slot;
  m_firing = 1;
  m_bulletsToFire = bullets;
  m_fireDirectionBase = base;
  m_bulletsFired = 0;
  // Other slots aim straight at the target, so slewing left on from a mounted gun is cleared. The
  // mounted slot keeps whatever SetApproach chose.
  if (slot != kSlotMountedGun) m_approach = 0;
  CWeapon* weapon = GetFiringWeapon();
  if (!weapon) {
    StopFiring();
    return;
  }
  const bool thrown = ThrowsAtTarget(*weapon);
  if (thrown) {
    const TargetableObject* target = m_pSoldier->Targeting()->GetLastComputedTarget();
    const float distance = m_pSoldier->GetPosition().Distance(target->GetWeaponAimLocation(m_pSoldier));
    // At distance 16 the factor is 0.35 * 4 = 1.4. The cap of 2 takes over at a distance of about
    // 32.7.
    weapon->SetSpeedFactor(std::min(kThrowSpeedPerRootDistance * std::sqrt(distance), kMaxThrowSpeed));
  }
  // The weapon has to point the right way before Shoot pulls the trigger, and the throw check
  // below reads its aim direction.
  UpdateFiringWeapon();
  weapon->Shoot(WEAPON_SHOOT_LOOP, 0.0f, -1.0f);
  if (!thrown) return;
  CVector3 origin;
  weapon->GetPosition(origin);
  if (!m_pSoldier->WeaponSystem()->CheckClearThrow(origin, weapon->m_vAimDir, weapon->m_speedFactor)) StopFiring();
}

void FireController::StopFiring() {
  if (CWeapon* weapon = GetFiringWeapon()) {
    weapon->StopFiring();
    // A weapon was found through the soldier object, so that object cannot be null here.
    if (weapon->m_uWeaponKind == CWeapon::kKindGrenade) GetSoldierObject()->HideThrowWeapon(true);
  }
  m_bulletsToFire = 0;
  m_firing = 0;
  m_bulletsFired = 0;
}

void FireController::Update(float frames) {
  // Runs before the firing test, so the aim path keeps wandering between bursts and the vectors
  // are marked stale for the new frame.
  UpdateAim(frames);
  if (!m_firing) return;
  CWeapon* weapon = GetFiringWeapon();
  if (!weapon) {  // the weapon went while it fired
    StopFiring();
    return;
  }
  // The weapon is aimed again only once it can fire; during the cooldown it keeps the direction of
  // the last shot.
  if (weapon->m_cooldown <= 0.0f) UpdateFiringWeapon();
  // The count rises only in frames where the weapon fired, so a burst of 3 ends in the third such
  // frame. A count of 0 still lets one shot out, since the test follows a shot.
  if (weapon->HasFlag(CWeapon::kFlagFiredThisFrame) && ++m_bulletsFired >= m_bulletsToFire) {
    StopFiring();
    return;
  }
  if (weapon->m_roundsInClip <= 0) {
    StopFiring();
    return;
  }
  // A firing soldier never stays in a reload.
  weapon->m_uFlags &= ~CWeapon::kFlagReloading;
}

void FireController::UpdateFiringWeapon() {
  UpdateCurrentVectors();
  CWeapon* weapon = GetFiringWeapon();
  if (!weapon) return;
  CVector3 direction = m_fireDirection;
  if (ThrowsAtTarget(*weapon)) {
    // The target's height is replaced by a fixed climb. A direction of (0.6, 0.8) across the
    // ground has length 1, gets z = 0.577 and becomes about (0.52, 0.69, 0.50) once normalised.
    direction.z = kThrowLift * std::sqrt(direction.x * direction.x + direction.y * direction.y);
    direction.SetLength(1.0f);
  }
  weapon->SetAimDirection(direction);
  weapon->m_vPrevFirePos = weapon->m_vFirePos;
  weapon->SetFirePosition(m_emitterMatrix.GetRow(3));
}

// ---- Aim ----

void FireController::UpdateAim(float frames) {
  // Cleared before the level of detail is tested, so a distant soldier also gets fresh vectors
  // although its aim path stands still.
  m_vectorsComputed = 0;
  if (!m_pSoldier || m_pSoldier->GetAILOD() != AI::IAIObject::AI_LOD_FULL) return;
  m_splineParameter += frames * AI::TimerController::kSecondsPerFrame * kAimPointsPerSecond;
  if (m_splineParameter < 1.0f) return;
  m_splineParameter -= 1.0f;
  // Passing 1 moves the path on to its next segment: the oldest point gives way to a new one, and
  // a parameter of 1.2 goes on as 0.2.
  PushAimControlPoint(GenerateNextAimControlPoint(GetAimControlPoint(kNumAimControlPoints - 1)));
  // Only one point is added in a call, so a jump to 2.5 leaves 1.5, which is pulled back to 0.99
  // to stay within the segment.
  if (m_splineParameter >= 1.0f) m_splineParameter = kMaxSplineParameterAfterLongStep;
}

void FireController::GetAccuracyOffsetTargetPosition(CVector3& out) {
  UpdateCurrentVectors();
  out = m_aimedTargetPosition;
}

void FireController::UpdateCurrentVectors() {
  if (m_vectorsComputed) return;
  m_vectorsComputed = 1;
  if (CSoldierObject* soldier = GetSoldierObject()) soldier->GetBulletEmitterMatrix(m_emitterMatrix);
  ComputeTargetDirection(m_emitterMatrix, m_targetDirection, m_targetDistance);
  if (m_approach)
    UpdateTargetApproach();
  else
    m_approachedDirection = m_targetDirection;
  if (m_pSoldier && m_pSoldier->GetAILOD() == AI::IAIObject::AI_LOD_FULL) {
    const AimControlPoint aim = ComputeCurrentAimPoint();
    ComputeFireVectorLinear(m_approachedDirection, m_fireDirection, aim.deviation, aim.roll);
  } else {
    // Distant soldiers fire without the aim error.
    m_fireDirection = m_approachedDirection;
  }
  CVector3 reach;
  reach.Scale(m_fireDirection, m_targetDistance);
  m_aimedTargetPosition.Add(m_emitterMatrix.GetRow(3), reach);
}

void FireController::ComputeTargetDirection(const CMatrix& emitter, CVector3& direction, float& distance) const {
  // These defaults, one unit along the emitter's forward axis, stay in force without a target, for
  // a burst aimed along the emitter, or when the target is within about 0.32 units, too close for
  // a steady direction.
  distance = 1.0f;
  direction = emitter.GetRow(1);
  const TargetableObject* target = m_pSoldier ? m_pSoldier->Targeting()->GetLastComputedTarget() : nullptr;
  if (!target || m_fireDirectionBase != AI::Weapon::FIRE_DIRECTION_BASE_TARGET) return;
  const CVector3 from = emitter.GetRow(3);
  const CVector3 to = target->GetWeaponAimLocation(m_pSoldier);
  if (from.DistanceSquared(to) <= kMinTargetDistanceSquared) return;
  distance = from.Distance(to);
  direction.Sub(to, from);
  direction.Scale(direction, 1.0f / distance);
}

void FireController::UpdateTargetApproach() {
  // Rounding can carry the dot product of two unit vectors just past 1, where acos gives no
  // number.
  const float c = std::clamp(m_approachedDirection.Dot(m_targetDirection), -1.0f, 1.0f);
  if (std::acos(c) < kApproachSnapAngle) {
    m_approachedDirection = m_targetDirection;
    return;
  }
  // The vector is left unnormalised, so its length dips on the way.
  CVector3 step;
  step.Sub(m_targetDirection, m_approachedDirection);
  // From (1, 0) toward (0, 1) the first step gives (0.75, 0.25): about 18 degrees turned and a
  // length of 0.79. The share is taken per pass and does not depend on the frame time.
  step.Scale(step, kApproachRate);
  m_approachedDirection.Add(step);
}

void FireController::ComputeFireVectorLinear(const CVector3& base, CVector3& out, float deviation, float roll) {
  if (base.Dot(base) < kZeroLengthSquared) {
    out = base;
    return;
  }
  // The cross product needs an axis that is not parallel to the base. A base along z takes the x
  // axis, one along x takes the z axis.
  const CVector3 reference =
      std::fabs(base.x) < std::fabs(base.z) ? CVector3(1.0f, 0.0f, 0.0f) : CVector3(0.0f, 0.0f, 1.0f);
  CVector3 side = Cross(base, reference);
  if (side.Length() != 0.0f) side.SetLength(1.0f);
  CMatrix rotation;
  // Roll turns the tilt axis around the base, and the base is then tilted about that axis.
  // Deviation alone therefore sets the size of the error, and roll only its side.
  rotation.BuildRot(base, roll);
  const CVector3 tiltAxis = TransformDirection(side, rotation);
  rotation.BuildRot(tiltAxis, deviation);
  out = TransformDirection(base, rotation);
}

FireController::AimControlPoint FireController::GenerateNextAimControlPoint(const AimControlPoint& previous) const {
  const float accuracy = GetCurrentAccuracy();
  AimControlPoint next;
  next.deviation = MathFunRandomReal(0.0f, accuracy);
  // A point at the edge of the cone keeps nearly the previous roll; one near the centre may
  // swing by up to a quarter turn.
  const float swing = MathFunCloseToZero(accuracy, 1e-5f) ? 1.0f : 1.0f - next.deviation / accuracy;
  // With accuracy 0.1 and deviation 0.075 the swing is 0.25, so the roll changes by at most 22.5
  // degrees. Accuracy near zero takes the full swing, which avoids dividing by it.
  const float limit = swing * (kPi / 2.0f);
  next.roll = previous.roll + MathFunRandomReal(-limit, limit);
  return next;
}

void FireController::PushAimControlPoint(const AimControlPoint& point) {
  m_aimControlPoints[m_ringHead] = point;
  // The head now stands on the oldest point, the next to be overwritten. GetAimControlPoint counts
  // from there: with the head at 3, age 0 is slot 3 and age 3 is slot 2.
  m_ringHead = (m_ringHead + 1) % kNumAimControlPoints;
  NormalizeAimControlPointAngles();
}

const FireController::AimControlPoint& FireController::GetAimControlPoint(int i) const {
  return m_aimControlPoints[(i + m_ringHead) % kNumAimControlPoints];
}

// The spline needs rolls without jumps of more than half a turn.
void FireController::NormalizeAimControlPointAngles() {
  AimControlPoint& oldest = m_aimControlPoints[m_ringHead];
  oldest.roll = WrapRoll(oldest.roll);
  float previous = oldest.roll;
  for (int i = 1; i < kNumAimControlPoints; ++i) {
    float& roll = m_aimControlPoints[(i + m_ringHead) % kNumAimControlPoints].roll;
    // Each roll is put within half a turn of its predecessor. After 3.0, a roll of -3.0 becomes
    // about 3.28, so the spline takes the short way round instead of sweeping back through zero.
    roll = previous + WrapRoll(roll - previous);
    previous = roll;
  }
}

FireController::AimControlPoint FireController::ComputeCurrentAimPoint() const {
  const CVector3 p = CatmullRom(AsPoint(GetAimControlPoint(0)), AsPoint(GetAimControlPoint(1)),
                                AsPoint(GetAimControlPoint(2)), AsPoint(GetAimControlPoint(3)), m_splineParameter);
  return AimControlPoint{p.x, p.y};
}

CVector3 FireController::CatmullRom(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3,
                                    float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  // Yields b at t = 0 and c at t = 1. The end of one segment is thus the start of the next, and
  // the aim does not jump when the ring moves on.
  auto blend = [&](float a, float b, float c, float d) {
    return 0.5f *
           (2.0f * b + (c - a) * t + (2.0f * a - 5.0f * b + 4.0f * c - d) * t2 + (3.0f * b - a - 3.0f * c + d) * t3);
  };
  return CVector3(blend(p0.x, p1.x, p2.x, p3.x), blend(p0.y, p1.y, p2.y, p3.y), blend(p0.z, p1.z, p2.z, p3.z));
}
