// Holds only what start-up, the level and frame loops, the grenade script and the bullet factory call so far.
#pragma once

#include <cstdint>

#include "corelib/math_vector.h"
#include "scene/bullet.h"

// One "ThrownBulletType" definition; the factory keeps the array and finds it by name.
struct ThrownBulletProperties {
  uint32_t m_nameCrc = 0;
};

class CThrownBullet : public CBullet {
 public:
  static void InitClass();

  // Keeps the definition and the weapon kind, the collision id, and enters the scene unless
  // `noScene`. The thrown flight is not built yet: the bullet does not move.
  virtual void Init(int defCrc, unsigned kindCrc, ThrownBulletProperties* def, const CVector3& pos, const CVector3& dir,
                    float speed, EClsnId id, float param, SceneNode* firedBy, bool noScene);
  ~CThrownBullet() override;
  CThrownBullet* AsThrown() override { return this; }
  void GetVelocity(CVector3& out) const override { out = CVector3(0.0f, 0.0f, 0.0f); }
  // Acts once, as the pool's recycling may ask again.
  void MarkForDestruction(int frames) override;
  void Destroy() override;
  void IGO_Recycle() override { MarkForDestruction(1); }

  ThrownBulletProperties* m_pDef = nullptr;
  int32_t m_bMarked = 0;
  // Set when the grenade went off in the thrower's hand.
  int32_t m_bExplodedInHand = 0;
};
