#pragma once
// The level's physics world as the game makes it, for as long as the fixture lives, and the
// fixed bodies a test puts in it.

#include <vector>

#include "physics/collisionfilter.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"

class PhysicsTestWorld {
 public:
  explicit PhysicsTestWorld(const hkWorldCinfo& info = Physics::LevelWorldCinfo()) {
    InitPhysKitBase();
    CreatePhysKitWorld(info);
    m_world = Physics::g_phkWorld;
  }
  ~PhysicsTestWorld() {
    for (hkRigidBody* body : m_bodies) body->removeReference();
    for (hkPhantom* phantom : m_phantoms) phantom->removeReference();
    // A test that took the world away from the level (no level loaded) leaves it to us.
    if (Physics::g_phkWorld == m_world)
      ReleasePhysKitWorld();
    else if (m_world)
      m_world->removeReference();
    ShutdownPhysKitBase();
  }
  PhysicsTestWorld(const PhysicsTestWorld&) = delete;
  PhysicsTestWorld& operator=(const PhysicsTestWorld&) = delete;

  hkWorld* World() const { return m_world; }

  // A fixed body of the shape at the position (the fixture takes its own reference on the
  // shape); `owner`, when set, is the scene node that ray hits on the body report.
  hkRigidBody* AddFixedBody(hkShape* shape, const hkVector4& position, hkUint32 filterInfo,
                            const void* owner = nullptr, const hkQuaternion& rotation = hkQuaternion(0, 0, 0, 1)) {
    hkRigidBodyCinfo info;
    info.m_shape = shape;
    info.m_position = position;
    info.m_rotation = rotation;
    info.m_motionType = HK_MOTION_FIXED;
    info.m_collisionFilterInfo = filterInfo;
    hkRigidBody* body = new hkRigidBody(info);
    if (owner) body->addProperty(Physics::kOwnerProperty, hkPropertyValue(owner));
    m_world->addEntity(body);
    m_bodies.push_back(body);
    return body;
  }

  // A fixed box of those half extents centred at the position (turned by `rotation`).
  hkRigidBody* AddFixedBox(const hkVector4& halfExtents, const hkVector4& position, hkUint32 filterInfo,
                           const void* owner = nullptr, const hkQuaternion& rotation = hkQuaternion(0, 0, 0, 1)) {
    hkBoxShape* box = new hkBoxShape(halfExtents, 0.0f);
    hkRigidBody* body = AddFixedBody(box, position, filterInfo, owner, rotation);
    box->removeReference();
    return body;
  }

  // A phantom of the shape at the position (the fixture takes its own reference on the shape),
  // as characters and triggers stand in the world; `owner` as for bodies.
  hkSimpleShapePhantom* AddPhantom(hkShape* shape, const hkVector4& position, hkUint32 filterInfo,
                                   const void* owner = nullptr) {
    hkTransform at;
    at.setIdentity();
    at.setTranslation(position);
    hkSimpleShapePhantom* phantom = new hkSimpleShapePhantom(shape, at, filterInfo);
    if (owner) phantom->addProperty(Physics::kOwnerProperty, hkPropertyValue(owner));
    m_world->addPhantom(phantom);
    m_phantoms.push_back(phantom);
    return phantom;
  }

 private:
  hkWorld* m_world = nullptr;
  std::vector<hkRigidBody*> m_bodies;
  std::vector<hkPhantom*> m_phantoms;
};
