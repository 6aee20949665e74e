#pragma once
// The trigger finger of a computer soldier: bursts of a given number of bullets from one of the
// soldier's weapon slots, and, every frame, the direction the weapon points in. That direction
// is never exactly at the target: an aim error wanders along a smooth path through random points
// inside the cone of the soldier's accuracy angle, so that a burst walks around its target. A
// mounted gun slews toward its target instead of snapping onto it. The animation actions aim the
// soldier's body at the same computed point.

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"

class CWeapon;
class CSoldierObject;
class SoldierAI;

namespace AI::Weapon {
// What a burst is aimed along.
enum EFireDirectionBase : int32_t {
  FIRE_DIRECTION_BASE_TARGET = 0,   // at the soldier's last computed target
  FIRE_DIRECTION_BASE_EMITTER = 1,  // along the bullet emitter's forward axis (any value but 0)
};
}  // namespace AI::Weapon

class FireController {
 public:
  // The soldier's weapon slots a burst can come from.
  enum Slot : int32_t { kSlotPrimary = 0, kSlotThrown = 1, kSlotMountedGun = 2 };
  // A throw's speed grows with the square root of the distance to the target, up to this.
  static constexpr float kMaxThrowSpeed = 2.0f;
  static constexpr float kThrowSpeedPerRootDistance = 0.35f;
  // The aim path passes this many control points a second.
  static constexpr float kAimPointsPerSecond = 3.0f;
  // The spline parameter after a step so long that one control point could not absorb it.
  static constexpr float kMaxSplineParameterAfterLongStep = 0.99f;
  // A mounted gun covers this share of the remaining turn each update...
  static constexpr float kApproachRate = 0.25f;
  // ...and snaps onto its target direction once within this angle (5 degrees).
  static constexpr float kApproachSnapAngle = 0.0872664749622345f;
  // A thrown projectile leaves at 30 degrees: its rise is this share of its horizontal length.
  static constexpr float kThrowLift = 0.577f;
  static constexpr int kNumAimControlPoints = 4;

  // (deviation, roll) in radians: the angle between the fire direction and the direction to the
  // target, and on which side of the target that deviation lies.
  struct AimControlPoint {
    float deviation = 0.0f;
    float roll = 0.0f;
  };

  FireController();
  virtual ~FireController() = default;

  // Stores the soldier and draws the first control points of the aim path.
  void Init(SoldierAI* soldier);
  // Every frame: the aim path advances; a burst counts the weapon's shots and ends with the last
  // one or an empty clip.
  void Update(float frames);
  // A thrown projectile at the soldier's last computed target gets its speed from the distance,
  // and a throw whose rising arc is blocked is called off at once. An empty slot fires nothing:
  // the burst ends at once.
  void StartFiring(int bullets, int slot, AI::Weapon::EFireDirectionBase base);
  // A grenade that was shown for the throw is hidden again.
  void StopFiring();
  bool IsFiring() const { return m_firing != 0; }
  // The soldier's accuracy angle, radians; 0 without a soldier.
  float GetCurrentAccuracy() const;
  // Where the soldier actually aims this frame: the target direction with the aim error, at the
  // target's distance from the emitter.
  void GetAccuracyOffsetTargetPosition(CVector3& out);
  // Mounted guns slew toward their target; set while a soldier holds one.
  void SetApproach(bool on) { m_approach = on ? 1 : 0; }
  // Where the weapon points now: a mounted gun slews from there towards its target.
  void SetFireDirection(const CVector3& direction) {
    m_fireDirection = direction;
    m_approachedDirection = direction;
  }
  bool IsApproaching() const { return m_approach != 0; }

  void UpdateFiringWeapon();
  void UpdateAim(float frames);
  // At most once a frame.
  void UpdateCurrentVectors();
  void UpdateTargetApproach();
  void ComputeTargetDirection(const CMatrix& emitter, CVector3& direction, float& distance) const;
  // `base` turned away by `deviation`, on the side that `roll` picks around it. A base of
  // (nearly) zero length is returned as it is.
  static void ComputeFireVectorLinear(const CVector3& base, CVector3& out, float deviation, float roll);
  AimControlPoint GenerateNextAimControlPoint(const AimControlPoint& previous) const;
  // Drops the oldest point.
  void PushAimControlPoint(const AimControlPoint& point);
  // In age order: 0 is the oldest, 3 the newest.
  const AimControlPoint& GetAimControlPoint(int i) const;
  void NormalizeAimControlPointAngles();
  AimControlPoint ComputeCurrentAimPoint() const;
  // The uniform Catmull-Rom spline between p1 and p2 at t.
  static CVector3 CatmullRom(const CVector3& p0, const CVector3& p1, const CVector3& p2, const CVector3& p3, float t);

  int GetBulletsToFire() const { return m_bulletsToFire; }
  int GetBulletsFired() const { return m_bulletsFired; }
  int GetWeaponSlot() const { return m_weaponSlot; }
  float GetSplineParameter() const { return m_splineParameter; }
  const CVector3& GetTargetDirection() const { return m_targetDirection; }
  const CVector3& GetFireDirection() const { return m_fireDirection; }
  const CVector3& GetApproachedDirection() const { return m_approachedDirection; }

 private:
  CSoldierObject* GetSoldierObject() const;
  CWeapon* GetFiringWeapon() const;
  // True when the soldier has a last computed target and the weapon throws its bullets.
  bool ThrowsAtTarget(const CWeapon& weapon) const;

  SoldierAI* m_pSoldier = nullptr;
  int32_t m_firing = 0;
  int32_t m_bulletsFired = 0;
  int32_t m_bulletsToFire = 0;
  int32_t m_weaponSlot = kSlotPrimary;
  AI::Weapon::EFireDirectionBase m_fireDirectionBase = AI::Weapon::FIRE_DIRECTION_BASE_TARGET;
  int32_t m_approach = 0;
  AimControlPoint m_aimControlPoints[kNumAimControlPoints];
  int32_t m_ringHead = 0;
  float m_splineParameter = 0.0f;
  int32_t m_vectorsComputed = 0;
  CMatrix m_emitterMatrix;
  CVector3 m_targetDirection{0.0f, 1.0f, 0.0f};
  float m_targetDistance = 1.0f;
  CVector3 m_fireDirection{0.0f, 1.0f, 0.0f};
  CVector3 m_aimedTargetPosition{0.0f, 1.0f, 0.0f};
  CVector3 m_approachedDirection{0.0f, 1.0f, 0.0f};
};
