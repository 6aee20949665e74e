#pragma once
// The physics kit's start and stop, its allocation routing, the level's one physics world and
// the ray queries game code makes against it.

#include "corelib/math_vector.h"
#include "physics/collisionid.h"
#include "platform/physkit/hkraycast.h"

struct hkWorldCinfo;
class hkWorld;
class SceneNode;

namespace Physics {
// The one physics world of the level; null while no level is loaded. The scene steps it and
// casts the bullets' rays into it.
extern hkWorld* g_phkWorld;

// The level's world description: the kit defaults with a doubled collision tolerance, a halved
// manifold weld tolerance and a doubled manifold drift tolerance.
hkWorldCinfo LevelWorldCinfo();

// The three queries cast from-to into the level's world with shape-collection filtering and the
// given id as the ray's filter word. Without a world they miss and leave their outputs alone.

// The fraction (0..1 along from-to) of the nearest hit; on a miss false and `fraction` untouched.
bool CastRay(const CVector3& from, const CVector3& to, float& fraction, EClsnId id);
// True when something other than the two ignored nodes (null = none) blocks the line. A
// non-null `fraction` receives the nearest remaining hit's fraction, 1.0 when the line is clear.
bool CheckVisionLineToEnvironment(const CVector3& from, const CVector3& to, SceneNode* ignore1, float* fraction,
                                  SceneNode* ignore2, EClsnId id);
// Moves the position onto the nearest surface within `distance` straight below or above it (the
// one above on a tie). False, with the position unchanged, when neither ray hits.
bool SnapPositionToEnvironment(CVector3& position, float distance, EClsnId id);
}  // namespace Physics

// Keeps the nearest hit that is not on one of two excluded scene nodes (the owner property of
// the hit world object).
class SceneNodeExcludingHitCollector : public hkClosestRayHitCollector {
 public:
  void addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) override;
  // No hit, fraction 1.0, no excluded nodes.
  void reset() override;
  void SetExcludedNodes(const SceneNode* first, const SceneNode* second) {
    m_pExcluded[0] = first;
    m_pExcluded[1] = second;
  }

 private:
  const SceneNode* m_pExcluded[2] = {nullptr, nullptr};
};

// Routes the physics kit's allocations to the program's allocator; once at start-up, before
// the kit starts.
void FixPhysKitAlloc();
void* hkMyMalloc(int size, int alignment);
void hkMyFree(void* p);
void InitPhysKitBase();
void ShutdownPhysKitBase();
// Creates the level's physics world from the description (a world already there is released
// first) with the game's collision filter; false, with no world, when the kit cannot make one.
bool CreatePhysKitWorld(const hkWorldCinfo& info);
// Destroys the level's physics world with its filter; nothing without one.
void ReleasePhysKitWorld();
