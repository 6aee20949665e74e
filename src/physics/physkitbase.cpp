/*
 * Owns the level's single physics world and answers line queries against it. A new world is
 * published in g_phkWorld only once its filter and collision agents are in place, and releasing it
 * sets the pointer back to null. The queries all end in CastIntoWorld, which hands the hits to a
 * collector, and differ in how they choose and report a hit. The allocator hooks have to be set
 * before the kit is started.
 */
#include "physics/physkitbase.h"

#include <new>

#include "corelib/sysprint.h"
#include "physics/collisionfilter.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkworld.h"
#include "system/alloc.h"

hkWorld* Physics::g_phkWorld = nullptr;

// Sizes arrive signed; a negative one is refused before the casts, where -1 would turn into a huge
// unsigned request.
void* hkMyMalloc(int size, int alignment) {
  if (size < 0 || alignment < 0) return nullptr;
  return ZNK_allocalign(ZNK_LABEL, size_t(size), uint32_t(alignment), ZNK_ALLOC_STD);
}

void hkMyFree(void* p) { ZNK_free(p); }

void FixPhysKitAlloc() {
  hkSystemMalloc = hkMyMalloc;
  hkSystemFree = hkMyFree;
}

void InitPhysKitBase() { hkBaseSystem::init(); }
void ShutdownPhysKitBase() { hkBaseSystem::quit(); }

// Gravity runs along -z, so z is the height axis, and the broad phase spans 2500 units to each
// side of the origin.
hkWorldCinfo Physics::LevelWorldCinfo() {
  hkWorldCinfo info;
  info.m_gravity = hkVector4(0.0f, 0.0f, -9.8f);
  info.m_enableSimulationIslands = true;
  info.m_broadPhaseQuerySize = 1024;
  info.m_broadPhaseWorldMin = hkVector4(-2500.0f, -2500.0f, -2500.0f);
  info.m_broadPhaseWorldMax = hkVector4(2500.0f, 2500.0f, 2500.0f);
  info.m_broadPhaseNumMarkers = 0;
  info.m_solverTau = 0.6f;
  info.m_solverDamp = 1.0f;
  info.m_solverIterations = 4;
  info.m_enableBackstepping = false;
  info.m_backstepAllowPenetrationDepth = -0.03f;
  info.m_backstepIncrementalPenetration = 0.3f;
  info.m_minimumDivisibleDeltaTime = 0.001f;
  info.m_collisionTolerance = 0.2f;
  info.m_useTims = true;
  info.m_convexManifoldWeldTolerance = 0.025f;
  info.m_convexManifoldDriftTolerance = 0.4f;
  info.m_convexWelderCullingPlaneTolerance = 0.01f;
  info.m_convexWelderAcosTolerance = 0.999f;
  info.m_boxBoxUseAggresiveCompletion = true;
  info.m_iterativeLinearCastEarlyOutDistance = 0.01f;
  info.m_iterativeLinearCastMaxIterations = 20;
  info.m_enableDeactivation = true;
  info.m_highFrequencyDeactivationPeriod = 0.2f;
  info.m_lowFrequencyDeactivationPeriod = 10.0f;
  return info;
}

bool CreatePhysKitWorld(const hkWorldCinfo& info) {
  // The old world goes first, so g_phkWorld stays null if either allocation below fails.
  ReleasePhysKitWorld();
  hkWorld* world = new (std::nothrow) hkWorld(info);
  if (!world) {
    SysPrintMsg("CreatePhysKitWorld: no memory for the physics world\n");
    return false;
  }
  PrivateCollisionGroupFilter* filter = CollisionGroupFilter::CreateCollisionFilter();
  if (!filter) {
    SysPrintMsg("CreatePhysKitWorld: no memory for the collision filter\n");
    world->removeReference();
    return false;
  }
  world->setCollisionFilter(filter, false);
  // The world holds its own reference to the filter, so the one from creation is dropped here and
  // the filter then lives as long as the world keeps it.
  filter->removeReference();
  hkAgentRegisterUtil::registerAllAgents(world->getCollisionDispatcher());
  Physics::g_phkWorld = world;
  return true;
}

void ReleasePhysKitWorld() {
  if (!Physics::g_phkWorld) return;
  Physics::g_phkWorld->removeReference();
  Physics::g_phkWorld = nullptr;
}

namespace {

hkWorldRayCastInput RayInput(const CVector3& from, const CVector3& to, EClsnId id) {
  hkWorldRayCastInput input;
  input.m_from = Physics::ToKit(from);
  input.m_to = Physics::ToKit(to);
  input.m_enableShapeCollectionFilter = 1;
  input.m_filterInfo = id;
  return input;
}

// Without a world the collector keeps its empty hit.
void CastIntoWorld(const CVector3& from, const CVector3& to, EClsnId id, hkRayHitCollector& collector) {
  if (hkWorld* world = Physics::g_phkWorld) world->castRay(RayInput(from, to, id), collector);
}

CVector3 PointAlong(const CVector3& from, const CVector3& to, float fraction) {
  return CVector3(from.x + (to.x - from.x) * fraction, from.y + (to.y - from.y) * fraction,
                  from.z + (to.z - from.z) * fraction);
}

}  // namespace

bool Physics::CastRay(const CVector3& from, const CVector3& to, float& fraction, EClsnId id) {
  hkClosestRayHitCollector collector;
  CastIntoWorld(from, to, id, collector);
  if (!collector.hasHit()) return false;
  fraction = collector.getHit().m_hitFraction;
  return true;
}

bool Physics::CheckVisionLineToEnvironment(const CVector3& from, const CVector3& to, SceneNode* ignore1,
                                           float* fraction, SceneNode* ignore2, EClsnId id) {
  // Tested here although CastIntoWorld copes with a null world: otherwise the empty hit's fraction
  // would overwrite the caller's variable.
  if (!g_phkWorld) return false;
  SceneNodeExcludingHitCollector collector;
  collector.reset();
  // Must follow reset, which also clears the excluded nodes.
  collector.SetExcludedNodes(ignore1, ignore2);
  CastIntoWorld(from, to, id, collector);
  if (fraction) *fraction = collector.getHit().m_hitFraction;
  return collector.hasHit();
}

// Both rays are `distance` long, so their fractions compare directly as distances. At z 10 with
// distance 2, a floor at 9.5 gives down 0.25 and a ceiling at 11 gives up 0.5; the floor wins and
// z becomes 10 - 2 * 0.25 = 9.5.
bool Physics::SnapPositionToEnvironment(CVector3& position, float distance, EClsnId id) {
  const CVector3 below(position.x, position.y, position.z - distance);
  const CVector3 above(position.x, position.y, position.z + distance);
  float down = 1.0f;
  float up = 1.0f;
  const bool hitDown = CastRay(position, below, down, id);
  const bool hitUp = CastRay(position, above, up, id);
  if (!hitDown && !hitUp) return false;
  const bool upWins = hitUp && (!hitDown || up <= down);
  position = upWins ? PointAlong(position, above, up) : PointAlong(position, below, down);
  return true;
}

void SceneNodeExcludingHitCollector::reset() {
  hkClosestRayHitCollector::reset();
  m_pExcluded[0] = nullptr;
  m_pExcluded[1] = nullptr;
}

// Hits on an excluded node are dropped before the base collector sees them, so a wall behind such
// a node can still be the nearest hit. An object without an owner property is never excluded.
void SceneNodeExcludingHitCollector::addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) {
  const hkCollidable* root = cdBody.getRootCollidable();
  const hkWorldObject* owner = root ? root->getOwner() : nullptr;
  if (owner && owner->hasProperty(Physics::kOwnerProperty)) {
    const void* node = owner->getProperty(Physics::kOwnerProperty).getPtr();
    // A null slot excludes nothing; without that test an object whose stored owner is null would
    // match an empty slot.
    for (const SceneNode* excluded : m_pExcluded)
      if (excluded && node == excluded) return;
  }
  hkClosestRayHitCollector::addRayHit(cdBody, hitInfo);
}
