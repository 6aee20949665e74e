#pragma once
// The part of a bullet that the scene's fast collision pass moves and tests: its collision id
// and, for projectiles, the flight state. Bullet classes derive from CBullet and answer
// AsProjectile or AsThrown.

#include "corelib/math_vector.h"
#include "scene/scenenode.h"

class CProjectileBullet;
class CThrownBullet;

class CBullet : public SceneNode {
 public:
  CBullet* AsBullet() override { return this; }
  const CBullet* AsBullet() const override { return this; }
  EClsnId GetCollisionId() const override { return m_eClsnId; }
  void SetCollisionId(EClsnId id) override { m_eClsnId = id; }

  virtual CProjectileBullet* AsProjectile() { return nullptr; }
  virtual CThrownBullet* AsThrown() { return nullptr; }
  virtual void GetVelocity(CVector3& out) const = 0;
  virtual float GetDamage() const { return 0.0f; }
  virtual SceneNode* GetFiredBy() const { return nullptr; }
  // The kind of the weapon that fired the bullet, copied into its damage events (-1: none).
  virtual int32_t GetWeaponKind() const { return -1; }
  // Called by a struck node to let the bullet go on through it.
  virtual void Penetrate(const CCollision& /*collision*/) {}

  // A projectile is in flight while neither flag is set.
  bool IsInFlight() const { return !m_bStopping && !m_bFinished; }

  EClsnId m_eClsnId = CLSN_ID_NONE;  // 255: nothing left to hit, no longer ray-tested
  // Projectiles only.
  float m_fLifetime = 0.0f;  // frames; the destination ray looks velocity x lifetime ahead
  int32_t m_bStopping = 0;   // set while the struck node handles a hit; Penetrate clears it
  int32_t m_bFinished = 0;   // a hit stopped the bullet
  int32_t m_bDestinationValid = 0;
  int32_t m_bLaunched = 0;  // has flown through a frame in which it reached its destination
  CVector3 m_vLastHitPoint{0.0f, 0.0f, 0.0f};
  CVector3 m_vDestination{0.0f, 0.0f, 0.0f};
};
