// What objects and characters rely on of the physics glue: the ragdoll serial kept with the
// collision filter, a static object's body moved by SetTransform, a key-framed character proxy
// left where it was put, and a blast's line-of-sight ray.
#include <gtest/gtest.h>

#include <cmath>

#include "physics/characterproxy.h"
#include "physics/collisionfilter.h"
#include "physics/collisioninstance.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkraycast.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkworld.h"
#include "proxyworld.h"
#include "scene/scenenode.h"
#include "testworld.h"

namespace {

using Physics::Character::Proxy;
using Physics::Character::ProxyCinfo;
using Physics::StaticObject::CollisionInstance;

EClsnId ServicesId(uint32_t v) { return static_cast<EClsnId>(v); }

// CollisionGroupFilter::m_FilterCount with TakeRagdollSerial: the current value, then one up;
// the count starts again at 0 once its top bit is set, so a serial never reaches bit 15.
TEST(PhysicsServices, TheRagdollSerialCountsUpInSixteenBits) {
  struct Case {
    uint16_t start;
    uint16_t taken[3];
    uint16_t after;
  };
  const Case cases[] = {
      {0, {0, 1, 2}, 3},
      {0x7ffe, {0x7ffe, 0x7fff, 0}, 1},
      {0x8000, {0, 1, 2}, 3},
      {0xffff, {0, 1, 2}, 3},
  };
  const uint16_t saved = CollisionGroupFilter::m_FilterCount;
  for (const Case& c : cases) {
    CollisionGroupFilter::m_FilterCount = c.start;
    for (uint16_t expected : c.taken) EXPECT_EQ(CollisionGroupFilter::TakeRagdollSerial(), expected) << c.start;
    EXPECT_EQ(CollisionGroupFilter::m_FilterCount, c.after) << c.start;
  }
  CollisionGroupFilter::m_FilterCount = saved;
}

// A ragdoll's capsules carry (serial << 16) | 19: parts of one ragdoll pass through each other,
// parts of two ragdolls collide as ids 19 and 1 do.
TEST(PhysicsServices, TheSerialKeepsOneRagdollsPartsApart) {
  PrivateCollisionGroupFilter filter;
  const uint16_t saved = CollisionGroupFilter::m_FilterCount;
  CollisionGroupFilter::m_FilterCount = 0x7fff;
  const uint32_t first = uint32_t(CollisionGroupFilter::TakeRagdollSerial()) << 16;
  const uint32_t second = uint32_t(CollisionGroupFilter::TakeRagdollSerial()) << 16;
  CollisionGroupFilter::m_FilterCount = saved;
  EXPECT_FALSE(filter.isCollisionEnabled(ServicesId(first | 19), ServicesId(first | 1)));
  EXPECT_TRUE(filter.isCollisionEnabled(ServicesId(first | 19), ServicesId(second | 1)));
  EXPECT_TRUE(filter.isCollisionEnabled(ServicesId(first | 19), ServicesId(1)));
}

// Physics::StaticObject::CollisionInstance::Create and SetTransform: the body stands for its
// scene node (property key 1) and takes the whole matrix, turn and position.
TEST(PhysicsServices, AStaticObjectBodyIsMovedBySetTransform) {
  PhysicsTestWorld world;
  SceneNode owner;
  CollisionInstance body;
  const CollisionInstance::Extents box{CVector3(0, 0, 0), CVector3(0.5f, 0, 0), CVector3(0, 1, 0), CVector3(0, 0, 2)};
  const CollisionInstance::Attributes attributes{4.0f, 0.5f, 0.2f, 0};
  CMatrix at;
  at.BuildTrans(CVector3(1, 2, 3));
  ASSERT_TRUE(body.Create(box, attributes, CollisionInstance::SHAPE_BOX, at, 0, &owner));
  EXPECT_EQ(body.GetBody()->getProperty(Physics::kOwnerProperty).getPtr(), &owner);
  EXPECT_EQ(body.GetBody()->getWorld(), world.World());

  CMatrix moved;
  moved.BuildRot(CVector3(0, 0, 1), float(M_PI / 2));
  moved.SetPos(CVector3(-4, 5, 6));
  body.SetTransform(moved);
  CMatrix m;
  body.GetTransform(m);
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) EXPECT_NEAR(m.m[row][col], moved.m[row][col], 1e-5f) << row << " " << col;
  // The box turned with it: its long side now runs along x.
  CVector3 min, max;
  body.GetAabb(min, max);
  EXPECT_NEAR(max.x - min.x, 2.0f, 1e-4f);
  EXPECT_NEAR(max.y - min.y, 1.0f, 1e-4f);
}

// Physics::Character::Proxy in sm_stateKeyFramed: updates and world steps leave the capsule
// where it was put, whatever the target and even in the air; sm_stateSnapToTerrain takes it to
// the ground below its target.
TEST(PhysicsServices, AKeyFramedProxyStaysWhereItIsPut) {
  proxy_test::ProxyWorld world;
  Proxy proxy(ProxyCinfo{nullptr, EClsnId(3)});
  proxy.SetState(Proxy::sm_stateKeyFramed, Proxy::COLLISION_PLAYER_ONLY);
  proxy.GetKitProxy()->setPosition(hkVector4(2, 1, 5));
  for (int i = 0; i < 10; ++i) {
    proxy.Update(0.1f, CVector3(8, 8, 0));
    world.World()->stepDeltaTime(0.1f);
  }
  CVector3 p;
  proxy.GetPosition(p);
  EXPECT_FLOAT_EQ(p.x, 2.0f);
  EXPECT_FLOAT_EQ(p.y, 1.0f);
  EXPECT_FLOAT_EQ(p.z, 5.0f);

  proxy.SetState(Proxy::sm_stateSnapToTerrain, Proxy::COLLISION_PLAYER_ONLY);
  proxy.Update(0.1f, CVector3(2, 1, 0.5f));
  proxy.GetPosition(p);
  EXPECT_NEAR(p.z, 0.0f, 1e-3f);
}

// Physics::g_phkWorld ray casts as a blast looks for cover: filter word 0x4001 (ray row 1)
// meets the world (id 1) and passes soldiers (id 3), reporting the hit and its fraction.
TEST(PhysicsServices, ABlastsLineOfSightMeetsOnlyTheWorld) {
  PhysicsTestWorld world;
  SceneNode wall, soldier;
  world.AddFixedBox(hkVector4(0.5f, 5, 5), hkVector4(6, 0, 0), 1, &wall);
  world.AddFixedBox(hkVector4(0.5f, 1, 1), hkVector4(3, 0, 0), 3, &soldier);
  const struct {
    float toX;
    bool hit;
    float fraction;
  } cases[] = {{10, true, 0.55f}, {4, false, 1.0f}};
  for (const auto& c : cases) {
    hkWorldRayCastInput ray;
    ray.m_from = hkVector4(0, 0, 0);
    ray.m_to = hkVector4(c.toX, 0, 0);
    ray.m_filterInfo = 0x4001;
    hkClosestRayHitCollector collector;
    Physics::g_phkWorld->castRay(ray, collector);
    EXPECT_EQ(collector.hasHit(), c.hit) << c.toX;
    EXPECT_NEAR(collector.getHit().m_hitFraction, c.fraction, 1e-3f) << c.toX;
  }
}

}  // namespace
