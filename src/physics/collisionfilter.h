#pragma once
// The one collision filter of the physics world: decides from two collision filter words
// whether two collidables may collide, and whether a ray may hit a collidable.

#include "physics/collisionid.h"
#include "platform/physkit/hkcollisionfilter.h"

class PrivateCollisionGroupFilter : public hkCollisionFilter {
 public:
  // The pair rule. Collision ids above 31 (outside the tables) collide with nothing.
  bool isCollisionEnabled(EClsnId a, EClsnId b) const;
  // The ray rule for ray-mask row `rayMask`; rows outside 1..6 hit nothing.
  bool isRaycastCollisionEnabled(unsigned rayMask, EClsnId b) const;

  bool isCollisionEnabled(const hkCollidable& a, const hkCollidable& b) const override;
  bool isCollisionEnabled(const hkCollisionInput& input, const hkCdBody& a, const hkCdBody& b,
                          const hkShapeCollection& bCollection, hkShapeKey bKey) const override;
  bool isCollisionEnabled(const hkShapeRayCastInput& input, const hkShapeCollection& collection,
                          hkShapeKey key) const override;
  bool isCollisionEnabled(const hkWorldRayCastInput& input, const hkCollidable& collidable) const override;

 private:
  // A ray's word against an object's word: the ray rule when the ray names a mask row.
  bool isRayEnabled(uint32_t rayWord, uint32_t objectWord) const;
};

namespace CollisionGroupFilter {
// A new filter holding one reference (the caller's); the world takes its own.
PrivateCollisionGroupFilter* CreateCollisionFilter();

// The serial of the next ragdoll. A ragdoll's capsules carry it as their collision group
// (serial << 16), so the parts of one ragdoll never collide with each other.
extern uint16_t m_FilterCount;
// The current serial, then counts up. The count starts again at 0 once its top bit is set:
// that bit would turn a filter word into a surface-mode word.
uint16_t TakeRagdollSerial();
}  // namespace CollisionGroupFilter
