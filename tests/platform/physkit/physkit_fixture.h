// Small worlds and meshes for the physics kit tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "physkit_testworld.h"
#include "platform/physkit/hkmeshshape.h"
#include "platform/physkit/hkworld.h"

namespace physkit_test {

// Same key value as TestWorld::kOwner, so propertyOf with this key also reads the owner of bodies
// built by TestWorld.
constexpr hkUint32 kOwnerProperty = 1;
constexpr hkUint32 kTriangleProperty = 3;

// A fixed body over the shape, added to the world, with the owner and triangle properties.
inline hkRigidBody* addFixedBody(hkWorld* world, const hkShape* shape, const void* owner, const void* triangles,
                                 hkUint32 filterInfo = 0) {
  hkRigidBodyCinfo info;
  info.m_shape = shape;
  info.m_motionType = HK_MOTION_FIXED;
  info.m_collisionFilterInfo = filterInfo;
  auto* body = new hkRigidBody(info);
  body->addProperty(kOwnerProperty, hkPropertyValue(owner));
  if (triangles) body->addProperty(kTriangleProperty, hkPropertyValue(triangles));
  world->addEntity(body);
  // The world's reference now keeps the body alive, so the returned pointer is borrowed: it must
  // not be released, nor used after the body leaves the world.
  body->removeReference();
  return body;
}

inline hkRigidBody* addBox(hkWorld* world, const hkVector4& position, hkReal half = 0.5f, hkUint32 filterInfo = 0,
                           hkMotionType type = HK_MOTION_DYNAMIC) {
  auto* box = new hkBoxShape(hkVector4(half, half, half), 0.05f);
  hkRigidBodyCinfo info;
  info.m_shape = box;
  info.m_position = position;
  info.m_motionType = type;
  info.m_collisionFilterInfo = filterInfo;
  // The mass is 10 whatever the half extent, and it has to be in the info before the body is
  // constructed from it.
  hkInertiaTensorComputer::setShapeVolumeMassProperties(box, 10.0f, info);
  auto* body = new hkRigidBody(info);
  box->removeReference();
  world->addEntity(body);
  body->removeReference();
  return body;
}

// A world as the level set-up makes it; released at the end of the test.
class PhysWorld : public ::testing::Test {
 protected:
  // A derived fixture that overrides this must call it first, as PairQuery does, because m_world
  // is null until it has run.
  void SetUp() override {
    hkBaseSystem::init();
    hkWorldCinfo info;
    info.m_collisionTolerance = 0.2f;
    m_world = new hkWorld(info);
  }
  void TearDown() override {
    // The world goes before the base system quits, so its bodies and shapes are torn down while
    // that system is still up.
    m_world->removeReference();
    hkBaseSystem::quit();
  }

  // Steps are of fixed length: 60 frames at the default make one simulated second.
  void step(int frames, hkReal seconds = 1.0f / 60.0f) {
    for (int i = 0; i < frames; ++i) m_world->stepDeltaTime(seconds);
  }

  hkWorldRayCastOutput castClosest(const hkVector4& from, const hkVector4& to, hkUint32 filterInfo = 0,
                                   bool filterLeaves = false) {
    hkWorldRayCastInput input;
    input.m_from = from;
    input.m_to = to;
    input.m_filterInfo = filterInfo;
    input.m_enableShapeCollectionFilter = filterLeaves ? 1 : 0;
    hkClosestRayHitCollector collector;
    collector.reset();
    m_world->castRay(input, collector);
    return collector.getHit();
  }

  hkWorld* m_world = nullptr;
};

// Needs an actual hit on a body that carries the key; the collidable and its owner are
// dereferenced unchecked.
inline void* propertyOf(const hkWorldRayCastOutput& hit, hkUint32 key) {
  return hit.m_rootCollidable->getOwner()->getProperty(key).getPtr();
}

}  // namespace physkit_test
