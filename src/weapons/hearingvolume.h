#pragma once
// An invisible sphere that travels with a character and is struck by bullets before they reach
// its body: each projectile passing close by is reported to the owner and let fly on, so the
// owner can react to near misses (the player hears the whiz-by). With the hearing-volume cheat
// on, the sphere stops every bullet instead and shows a deflection effect where it struck.
//
// The volume is not in the scene graph: the owner calls its BeginUpdate from its own.

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "scene/scenenode.h"

class CBullet;
class CCollision;
class hkSimpleShapePhantom;

class CHearingVolume : public SceneNode {
 public:
  using BulletCallback = void (*)(SceneNode& owner, CBullet& bullet);

  // The cheat word that makes the volume stop bullets.
  static constexpr int kStopBulletsCheat = 3;
  // The deflection effect shown where a stopped bullet struck.
  static constexpr unsigned kDeflectionEffect = 0x7f2ce42a;

  CHearingVolume() = default;
  // Takes the phantom out of the world it is in, then drops it.
  ~CHearingVolume() override;
  CHearingVolume(const CHearingVolume&) = delete;
  CHearingVolume& operator=(const CHearingVolume&) = delete;

  // Makes the sphere phantom of `radius` with collision filter `id` (which it keeps whatever
  // SetCollisionId says later) and puts it in the physics world when there is one; without a
  // world it is never struck. `unused` is not read. A second Init replaces the first phantom.
  void Init(SceneNode* owner, EClsnId id, float radius, float unused, BulletCallback callback);

  // Follows the owner's centroid (the origin without an owner).
  void BeginUpdate(float frames) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  EClsnId GetCollisionId() const override { return m_eClsnId; }
  void SetCollisionId(EClsnId id) override { m_eClsnId = id; }

  SceneNode* GetOwner() const { return m_pOwner; }
  BulletCallback GetCallback() const { return m_pfnCallback; }
  const hkSimpleShapePhantom* GetPhantom() const { return m_pPhantom; }

  // Where the deflection effect goes: up along the bullet's forward vector reflected about the
  // contact plane of `normal`, at `point`. A reflection along x takes its basis from z.
  static CMatrix DeflectionMatrix(const CVector3& forward, const CVector3& normal, const CVector3& point);

 private:
  void ReleasePhantom();
  void StopBullet(CBullet& bullet, const CCollision& collision);
  void LetProjectileThrough(CBullet& bullet, const CCollision& collision);

  SceneNode* m_pOwner = nullptr;
  hkSimpleShapePhantom* m_pPhantom = nullptr;  // our own reference; the world holds another
  EClsnId m_eClsnId = CLSN_ID_NONE;
  BulletCallback m_pfnCallback = nullptr;
};

// The player's callback: the bullet's whiz-by for the avatar closest to it. The owner is not
// read; nothing is played without an avatar in the scene.
void PlayBulletWhizBys(SceneNode& owner, CBullet& bullet);
