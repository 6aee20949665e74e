#pragma once
// A physics world with the game's collision filter, installed as the level's world for as long
// as it lives, and the fixed boxes a test puts in it.

#include <vector>

#include "physics/collisionfilter.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"

class PhysicsTestWorld {
 public:
  PhysicsTestWorld() {
    hkBaseSystem::init();
    m_world = new hkWorld(hkWorldCinfo());
    PrivateCollisionGroupFilter* filter = CollisionGroupFilter::CreateCollisionFilter();
    m_world->setCollisionFilter(filter, false);
    filter->removeReference();
    Physics::g_phkWorld = m_world;
  }
  ~PhysicsTestWorld() {
    Physics::g_phkWorld = nullptr;
    for (hkRigidBody* body : m_bodies) body->removeReference();
    m_world->removeReference();
    hkBaseSystem::quit();
  }
  PhysicsTestWorld(const PhysicsTestWorld&) = delete;
  PhysicsTestWorld& operator=(const PhysicsTestWorld&) = delete;

  hkWorld* World() const { return m_world; }

  // A fixed box of those half extents centred at the position; `owner`, when set, is the scene
  // node that ray hits on the box report.
  hkRigidBody* AddFixedBox(const hkVector4& halfExtents, const hkVector4& position, hkUint32 filterInfo,
                           const void* owner = nullptr) {
    hkBoxShape* box = new hkBoxShape(halfExtents, 0.0f);
    hkRigidBodyCinfo info;
    info.m_shape = box;
    info.m_position = position;
    info.m_motionType = HK_MOTION_FIXED;
    info.m_collisionFilterInfo = filterInfo;
    hkRigidBody* body = new hkRigidBody(info);
    box->removeReference();
    if (owner) body->addProperty(1, hkPropertyValue(owner));
    m_world->addEntity(body);
    m_bodies.push_back(body);
    return body;
  }

 private:
  hkWorld* m_world = nullptr;
  std::vector<hkRigidBody*> m_bodies;
};
