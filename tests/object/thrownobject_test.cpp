// Thrown objects: lifetime, the ballistic step, bullet pushes in both modes, the contact
// listener's impact sounds and marking for destruction only once.
#include "object/thrownobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "object/staticobjectfactory.h"
#include "physics/collisionid.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "sound/impactsound.h"
#include "tests/object/prop_fixture.h"
#include "tests/physics/testworld.h"
#include "volume/collision.h"

namespace {

constexpr int kDef = 0x7107;
constexpr unsigned kHelmetCrc = 0x7d06eb90;

using prop_test::At;
using prop_test::PropTest;
using prop_test::StubBullet;

class ThrownObjects : public PropTest {
 protected:
  // As object creation makes them: from the thrown-object pool, set up and in the scene.
  static CThrownObject* Make(unsigned typeCrc = 0) {
    CStaticObject* object = Allocate(kDef, StaticObjectFactory::KIND_THROWN, -1);
    CThrownObject* thrown = object ? object->AsThrownObject() : nullptr;
    if (!thrown) return nullptr;
    thrown->SetTypeFromCRC(typeCrc);
    CScene::Add(*thrown);
    return thrown;
  }

  // A hit with one contact point, taken from the shared contact pool (a collision gives its
  // contacts back to that pool when it goes).
  struct Hit {
    explicit Hit(const CVector3& point) {
      collision.AddContact({CVector3(0.0f, 0.0f, 1.0f), point, 0.0f, 0, nullptr});
    }
    CCollision collision;
  };
};

TEST_F(ThrownObjects, AShellWithLifetimeZeroGoesInItsFirstPostUpdate) {
  const int allocated = StaticObjectFactory::GetNumAllocated();
  CThrownObject* shell = Make();
  ASSERT_NE(shell, nullptr);
  shell->m_lifetime = 0.0f;
  shell->PostUpdate(1.0f);
  EXPECT_TRUE(CDestructorQueue::IsQueued(shell));
  CDestructorQueue::Clear();
  EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), allocated);
}

TEST_F(ThrownObjects, ALongLifeRunsDownOnlyWhileMovingAndKeepsTheObject) {
  CThrownObject* shell = Make();
  ASSERT_NE(shell, nullptr);
  shell->m_lifetime = 3.0f;
  shell->BeginUpdate(2.0f);
  EXPECT_FLOAT_EQ(shell->m_lifetime, 3.0f);
  shell->SetVelocity(CVector3(0.0f, 0.0f, 0.0f));
  shell->BeginUpdate(2.0f);
  shell->PostUpdate(2.0f);
  EXPECT_FLOAT_EQ(shell->m_lifetime, 1.0f);
  EXPECT_FALSE(CDestructorQueue::IsQueued(shell));
  // Running out clamps at 0; the post-update then gives the object up.
  shell->BeginUpdate(2.0f);
  EXPECT_FLOAT_EQ(shell->m_lifetime, 0.0f);
  shell->PostUpdate(2.0f);
  EXPECT_TRUE(CDestructorQueue::IsQueued(shell));
}

TEST_F(ThrownObjects, TheBallisticStepFallsByGravityPerFrameAndMovesByVelocityTimesSeconds) {
  CThrownObject* shell = Make();
  ASSERT_NE(shell, nullptr);
  shell->SetVelocity(CVector3(60.0f, 0.0f, 0.0f));
  shell->BeginUpdate(1.0f);
  EXPECT_FLOAT_EQ(shell->m_vVelocity.z, -CThrownObject::kGravityPerFrame);
  const CMatrix& m = shell->GetTMLocalToWorld();
  EXPECT_NEAR(m.m[3][0], 60.0f * CThrownObject::kSecondsPerFrame, 1e-5f);
  EXPECT_NEAR(m.m[3][2], -CThrownObject::kGravityPerFrame * CThrownObject::kSecondsPerFrame, 1e-6f);
  // Frozen objects stay put.
  shell->m_thrownFlags |= CThrownObject::kFlagFrozen;
  shell->BeginUpdate(1.0f);
  EXPECT_FLOAT_EQ(shell->m_vVelocity.z, -CThrownObject::kGravityPerFrame);
}

TEST_F(ThrownObjects, TypesComeFromTheirCrcs) {
  struct Case {
    unsigned crc;
    int type;
  };
  const Case cases[] = {{0x18991a24, CThrownObject::TYPE_OTHER},  {0xa17ec151, CThrownObject::TYPE_OTHER},
                        {0xaa46eaa9, CThrownObject::TYPE_OTHER},  {0xf07e6dfc, CThrownObject::TYPE_OTHER},
                        {kHelmetCrc, CThrownObject::TYPE_HELMET}, {0x12345678, CThrownObject::TYPE_ORDINARY}};
  CThrownObject thrown;
  EXPECT_EQ(thrown.m_type, CThrownObject::TYPE_ORDINARY);
  for (const Case& c : cases) {
    thrown.SetTypeFromCRC(c.crc);
    EXPECT_EQ(thrown.m_type, c.type) << std::hex << c.crc;
  }
}

TEST_F(ThrownObjects, AHelmetHitByABulletInSimpleModeGainsThePushAndSounds) {
  CThrownObject* helmet = Make(kHelmetCrc);
  CThrownObject* shell = Make();
  ASSERT_NE(helmet, nullptr);
  ASSERT_NE(shell, nullptr);
  helmet->m_bulletPushFactor = shell->m_bulletPushFactor = 0.5f;
  StubBullet bullet(true, nullptr, CVector3(10.0f, 0.0f, -2.0f));
  const Hit hit(CVector3(1.0f, 2.0f, 3.0f));

  const int before = GetNumImpactSoundsRequested();
  helmet->HandleBulletCollision(bullet, hit.collision);
  EXPECT_FLOAT_EQ(helmet->m_vVelocity.x, 5.0f);
  EXPECT_FLOAT_EQ(helmet->m_vVelocity.z, -1.0f);
  EXPECT_EQ(helmet->m_motionMode, CThrownObject::MOTION_MOVING);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 1);
  EXPECT_EQ(bullet.penetrations, 0);

  // Anything else is pushed in silence; bullets that are no projectiles do nothing.
  shell->HandleBulletCollision(bullet, hit.collision);
  EXPECT_FLOAT_EQ(shell->m_vVelocity.x, 5.0f);
  StubBullet grenade(false, nullptr, CVector3(10.0f, 0.0f, 0.0f));
  helmet->HandleBulletCollision(grenade, hit.collision);
  EXPECT_FLOAT_EQ(helmet->m_vVelocity.x, 5.0f);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 1);
  EXPECT_EQ(bullet.penetrations + grenade.penetrations, 0);
}

// Marked stays marked until the object is destroyed: a second mark does nothing, even when the
// object is not (or no longer) in the destructor queue, so it is never taken out of the scene or
// queued twice.
TEST_F(ThrownObjects, MarkingARecycledObjectTwiceQueuesItOnce) {
  const int allocated = StaticObjectFactory::GetNumAllocated();
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  thrown->m_thrownFlags |= CThrownObject::kFlagRecycled;
  thrown->IGO_Recycle();
  EXPECT_TRUE(thrown->m_thrownFlags & CThrownObject::kFlagMarked);
  EXPECT_TRUE(CDestructorQueue::IsQueued(thrown));
  thrown->IGO_Recycle();
  thrown->MarkForDestruction(0);
  CDestructorQueue::Clear();
  EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), allocated);

  // The flag alone decides: an object carrying it, though in no queue, stays where it is.
  CThrownObject* marked = Make();
  ASSERT_NE(marked, nullptr);
  marked->m_thrownFlags |= CThrownObject::kFlagMarked;
  marked->IGO_Recycle();
  marked->MarkForDestruction(1);
  EXPECT_FALSE(CDestructorQueue::IsQueued(marked));
  EXPECT_TRUE(CScene::IsNodeInScene(*marked));
  CScene::Remove(*marked);
  marked->Destroy();
  EXPECT_EQ(StaticObjectFactory::GetNumAllocated(), allocated);
}

// The rigid-body cases run in the level's physics world, against a world floor (a body with
// triangle records) and a prop body (without).
class ThrownBodies : public ThrownObjects {
 protected:
  void SetUp() override {
    ThrownObjects::SetUp();
    m_world = std::make_unique<PhysicsTestWorld>();
    m_floor = m_world->AddFixedBox(hkVector4(10.0f, 10.0f, 1.0f), hkVector4(0.0f, 0.0f, -1.0f), 0);
    m_floor->addProperty(Physics::kWorldTriangleProperty, hkPropertyValue(static_cast<const void*>(nullptr)));
    m_prop = m_world->AddFixedBox(hkVector4(1.0f, 1.0f, 1.0f), hkVector4(20.0f, 0.0f, 0.0f), 0);
  }
  void TearDown() override {
    CDestructorQueue::Clear();
    m_world.reset();
    ThrownObjects::TearDown();
  }

  CThrownObject* MakeBody(unsigned typeCrc) {
    CThrownObject* thrown = Make(typeCrc);
    if (!thrown) return nullptr;
    thrown->SetTMLocalToWorld(At(0.0f, 0.0f, 2.0f));
    thrown->SetupPhysKitBodyAndListener();
    return thrown;
  }

  std::unique_ptr<PhysicsTestWorld> m_world;
  hkRigidBody* m_floor = nullptr;
  hkRigidBody* m_prop = nullptr;
};

TEST_F(ThrownBodies, OneImpactSoundPerStepOnlyFromTheWorldAndOnlyWhenFastEnough) {
  CThrownObject* helmet = MakeBody(kHelmetCrc);
  ASSERT_NE(helmet, nullptr);
  ASSERT_NE(helmet->m_collision.GetBody(), nullptr);
  ASSERT_NE(helmet->m_pListener, nullptr);
  CHKThrownObjCollisionListener& listener = *helmet->m_pListener;

  hkContactPoint point;
  hkContactPointAddedEvent added;
  added.m_bodyA = helmet->m_collision.GetBody()->getCollidable();
  added.m_bodyB = m_floor->getCollidable();
  added.m_contactPoint = &point;
  added.m_projectedVelocity = -3.0f;
  hkContactProcessEvent process;

  const int before = GetNumImpactSoundsRequested();
  listener.contactPointAddedCallback(added);
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 1);
  listener.contactProcessCallback(process);
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 2);

  listener.contactProcessCallback(process);
  added.m_projectedVelocity = -0.5f;
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 2);

  // Props are no world; the listener hears its own body only.
  listener.contactProcessCallback(process);
  added.m_projectedVelocity = -3.0f;
  added.m_bodyB = m_prop->getCollidable();
  listener.contactPointAddedCallback(added);
  added.m_bodyB = m_floor->getCollidable();
  added.m_bodyA = m_prop->getCollidable();
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 2);
}

// A box landing flat touches the floor at several points in one step; the landing sounds once.
TEST_F(ThrownBodies, AHelmetDroppedOnTheWorldSoundsItsLandingOnce) {
  CThrownObject* helmet = Make(kHelmetCrc);
  ASSERT_NE(helmet, nullptr);
  helmet->SetTMLocalToWorld(At(0.0f, 0.0f, 1.5f));
  helmet->SetupPhysKitBodyAndListener();
  ASSERT_NE(helmet->m_collision.GetBody(), nullptr);
  const int before = GetNumImpactSoundsRequested();
  for (int step = 0; step < 60; ++step) m_world->World()->stepDeltaTime(1.0f / 60.0f);
  EXPECT_EQ(GetNumImpactSoundsRequested(), before + 1);
  helmet->PhysKitUpdate();
  EXPECT_NEAR(helmet->GetTMLocalToWorld().m[3][2], 1.0f, 0.1f);
}

// The body is centred on the mesh centre, which lies off the object's origin in the object's own
// axes: whichever way the object or its body faces, the mesh centre stays on the body.
TEST_F(ThrownBodies, AnOffCentreMeshStaysOnItsBodyAsTheBodyTurns) {
  const CVector3 centre(1.0f, 0.0f, 0.5f);
  auto meshCentre = [&](const CMatrix& m) {
    return CVector3(m.m[3][0] + centre.x * m.m[0][0] + centre.y * m.m[1][0] + centre.z * m.m[2][0],
                    m.m[3][1] + centre.x * m.m[0][1] + centre.y * m.m[1][1] + centre.z * m.m[2][1],
                    m.m[3][2] + centre.x * m.m[0][2] + centre.y * m.m[1][2] + centre.z * m.m[2][2]);
  };
  auto expectOnBody = [&](const CThrownObject& thrown, const char* when) {
    CMatrix body;
    thrown.m_collision.GetTransform(body);
    const CVector3 c = meshCentre(thrown.GetTMLocalToWorld());
    EXPECT_NEAR(c.x, body.m[3][0], 1e-4f) << when;
    EXPECT_NEAR(c.y, body.m[3][1], 1e-4f) << when;
    EXPECT_NEAR(c.z, body.m[3][2], 1e-4f) << when;
  };

  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  thrown->m_vMeshCenter = centre;
  CMatrix placed;
  placed.BuildRot(CVector3(0.0f, 0.0f, 1.0f), float(M_PI / 2));
  placed.SetPos(CVector3(3.0f, 0.0f, 2.0f));
  thrown->SetTMLocalToWorld(placed);
  thrown->SetupPhysKitBody();
  ASSERT_NE(thrown->m_collision.GetBody(), nullptr);
  expectOnBody(*thrown, "made");
  // A body at rest leaves the object where it was placed.
  thrown->PhysKitUpdate();
  EXPECT_NEAR(thrown->GetTMLocalToWorld().m[3][0], 3.0f, 1e-4f);
  EXPECT_NEAR(thrown->GetTMLocalToWorld().m[3][1], 0.0f, 1e-4f);
  EXPECT_NEAR(thrown->GetTMLocalToWorld().m[3][2], 2.0f, 1e-4f);
  expectOnBody(*thrown, "at rest");

  const struct {
    CVector3 axis;
    float angle;
  } turns[] = {{{0.0f, 0.0f, 1.0f}, float(M_PI)}, {{1.0f, 0.0f, 0.0f}, float(M_PI / 2)}, {{0.0f, 1.0f, 1.0f}, 0.7f}};
  for (const auto& turn : turns) {
    CMatrix body;
    thrown->m_collision.GetTransform(body);
    CMatrix turned;
    CVector3 axis = turn.axis;
    axis.SetLength(1.0f);
    turned.BuildRot(axis, turn.angle);
    turned.SetPos(CVector3(body.m[3][0], body.m[3][1], body.m[3][2]));
    thrown->m_collision.SetTransform(turned);
    thrown->PhysKitUpdate();
    expectOnBody(*thrown, "turned");
  }
}

TEST_F(ThrownBodies, OnlyHelmetsSoundTheirLandings) {
  CThrownObject* shell = MakeBody(0);
  ASSERT_NE(shell, nullptr);
  const int before = GetNumImpactSoundsRequested();
  shell->CollisionListenerCallback(0, 5.0f, CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(GetNumImpactSoundsRequested(), before);
}

TEST_F(ThrownBodies, ABulletPushesABodyAlongItsPath) {
  CThrownObject* thrown = MakeBody(0);
  ASSERT_NE(thrown, nullptr);
  ASSERT_NE(thrown->m_collision.GetBody(), nullptr);
  StubBullet bullet(true, nullptr, CVector3(0.0f, 30.0f, 0.0f));
  const Hit hit(CVector3(0.0f, 0.0f, 2.0f));
  thrown->HandleBulletCollision(bullet, hit.collision);
  EXPECT_GT(thrown->m_collision.GetLinearVelocity().y, 0.0f);
  // The simple step's velocity is left alone.
  EXPECT_FLOAT_EQ(thrown->m_vVelocity.y, 0.0f);
}

TEST_F(ThrownBodies, AnImpulseWithoutABodyDoesNothing) {
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  thrown->m_physicsMode = CThrownObject::PHYSICS_RIGID_BODY;
  thrown->AddPhysKitImpulse(CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
  EXPECT_EQ(thrown->m_collision.GetBody(), nullptr);
}

}  // namespace
