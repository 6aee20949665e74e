#pragma once
// The bullet factory (g_BulletFactory): the level's bullet definitions and the two bullet pools,
// and the turning of a weapon's shot into a projectile or a thrown bullet.

#include <cstdint>

#include "corelib/math_vector.h"
#include "object/gameobjectfactory.h"
#include "physics/collisionid.h"

class CBullet;
class SceneNode;
struct ProjectileBulletProperties;
struct ThrownBulletProperties;

class CBulletFactory {
 public:
  // Passed to the definition searches, which do not read it.
  enum BulletRequestType : int32_t { BULLET_REQUEST_DEFAULT = 0 };

  static constexpr int kNumProjectileBullets = 128;
  static constexpr float kProjectileRecycleRatio = 0.84375f;
  static constexpr int kNumThrownBullets = 16;
  static constexpr float kThrownRecycleRatio = 0.875f;

  CBulletFactory() = default;
  ~CBulletFactory();
  CBulletFactory(const CBulletFactory&) = delete;
  CBulletFactory& operator=(const CBulletFactory&) = delete;

  // Level start (sixth fix-up phase): the tracer texture and both pools.
  void Init();
  // Level restart: every live bullet destroyed, both pools empty.
  void Reset();
  // Level end: both pools and both definition arrays freed.
  void Shutdown();

  // n definitions with their defaults, replacing any earlier array; the filled count restarts.
  void AllocateProjectileDefsArray(unsigned n);
  void AllocateThrownDefsArray(unsigned n);
  // The next definition of the array, or null (debug print) when the array is full.
  ProjectileBulletProperties* AddProjectileDef();
  ThrownBulletProperties* AddThrownDef();
  // The first filled definition of that name, or null.
  ProjectileBulletProperties* FindBullet(unsigned crc, BulletRequestType type) const;
  ThrownBulletProperties* FindThrown(unsigned crc, BulletRequestType type) const;

  // A bullet of the definition `defCrc` from the pool of its kind, initialised and in the scene;
  // null when that pool is full or the definition is missing (then the slot is given back at
  // once). The last argument is not read.
  CBullet* CreateBullet(unsigned defCrc, unsigned kindCrc, bool projectile, const CVector3& pos, const CVector3& dir,
                        float speed, EClsnId id, float param, SceneNode* firedBy, unsigned unused);
  // Shuts the bullet down and gives its slot back; null does nothing.
  static void DestroyBullet(CBullet* bullet);

  GameObjectFactory& GetProjectilePool() { return m_projectilePool; }
  GameObjectFactory& GetThrownPool() { return m_thrownPool; }
  unsigned GetNumProjectileDefs() const { return m_numProjectileDefs; }
  unsigned GetNumThrownDefs() const;
  bool IsInitialised() const { return m_bInitialised; }

 private:
  void FreeDefinitions();

  ProjectileBulletProperties* m_pProjectileDefs = nullptr;
  unsigned m_numProjectileDefs = 0;
  unsigned m_projectileCapacity = 0;
  GameObjectFactory m_projectilePool;
  GameObjectFactory m_thrownPool;
  bool m_bInitialised = false;
};

extern CBulletFactory g_BulletFactory;
