#pragma once
// Anything a weapon fires: a scene node that the scene's fast collision pass moves and tests, and
// a pooled game object. The pass reads the collision id and, for projectiles, the flight state
// below; bullet classes derive from CBullet and answer AsProjectile or AsThrown.

#include <cstdint>

#include "corelib/math_vector.h"
#include "object/gameobjectfactory.h"
#include "scene/scenenode.h"

class CDrawContext;
class CProjectileBullet;
class CThrownBullet;

class CBullet : public SceneNode, public IGameObject {
 public:
  // Slots of a thrown bullet's explosion particle systems.
  enum EXPLOSION_PARTICLE_TYPE : int32_t { EXPLOSION_PARTICLE_SLOTS = 8 };

  CBullet* AsBullet() override { return this; }
  const CBullet* AsBullet() const override { return this; }
  EClsnId GetCollisionId() const override { return m_eClsnId; }
  void SetCollisionId(EClsnId id) override { m_eClsnId = id; }
  bool IsVisible(CDrawContext& /*context*/) const override { return true; }
  CVector3 GetWorldLinearVelocity() const override {
    CVector3 v;
    GetVelocity(v);
    return v;
  }

  // World matrix to the identity, then the state Shutdown leaves. The no-scene flag is the
  // subclasses'.
  void Init(bool noScene);
  // Collision id 255 (the pass ignores the bullet), lifetime 0 and the second block word the
  // largest float.
  virtual void Shutdown();
  virtual void Draw(CDrawContext& /*context*/) {}
  virtual float GetDamage() const { return 0.0f; }
  virtual SceneNode* GetFiredBy() const { return nullptr; }
  virtual CThrownBullet* AsThrown() { return nullptr; }
  virtual CProjectileBullet* AsProjectile() { return nullptr; }
  virtual void GetVelocity(CVector3& out) const = 0;
  // Called by a struck node to let the bullet go on through it.
  virtual void Penetrate(const CCollision& /*collision*/) {}
  virtual void SetDamage(float /*damage*/) {}
  virtual void SetBlastRadius(float /*radius*/) {}
  virtual void SetExplosionParticleSystem(unsigned /*crc*/, EXPLOSION_PARTICLE_TYPE /*slot*/) {}
  // The kind of the weapon that fired the bullet, copied into its damage events (-1: none).
  virtual int32_t GetWeaponKind() const { return -1; }
  void IGO_Recycle() override {}

  // A projectile is in flight while neither flag is set.
  bool IsInFlight() const { return !m_bStopping && !m_bFinished; }

  EClsnId m_eClsnId = CLSN_ID_NONE;  // 255: nothing left to hit, no longer ray-tested
  uint32_t m_uWeaponKind = 0;        // CRC of the weapon kind that fired it
  // The block of three words whose use is the subclass's. A projectile keeps its remaining
  // lifetime in the first and its definition's spare word in the third (the whiz-by passes it
  // on); a thrown bullet its fuse and the fraction of its last bounce.
  float m_fLifetime = 0.0f;  // frames; the destination ray looks velocity x lifetime ahead
  float m_fBlockWord1 = 0.0f;
  uint32_t m_uBlockWord2 = 0;
  // Projectiles only: the flight state of the scene's pass.
  int32_t m_bStopping = 0;  // set while the struck node handles a hit; Penetrate clears it
  int32_t m_bFinished = 0;  // a hit stopped the bullet
  int32_t m_bDestinationValid = 0;
  int32_t m_bLaunched = 0;  // has flown through a frame in which it reached its destination
  CVector3 m_vLastHitPoint{0.0f, 0.0f, 0.0f};
  CVector3 m_vDestination{0.0f, 0.0f, 0.0f};
};
