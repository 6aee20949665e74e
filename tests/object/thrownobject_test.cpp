// Thrown objects: lifetime, the ballistic step, bullet pushes in both modes, the contact
// listener's impact sounds and marking for destruction only once.
#include "object/thrownobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "corelib/sysprint_host.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "object/staticobjectfactory.h"
#include "physics/collisionid.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "scene/destructorqueue.h"
#include "scene/rendernodefactory.h"
#include "scene/rigidrendernode.h"
#include "scene/scene.h"
#include "tests/object/prop_fixture.h"
#include "tests/physics/proxyworld.h"
#include "tools/testing/records/sound.h"
#include "volume/collision.h"

namespace {

using prop_test::kThrownDef;
constexpr unsigned kHelmetCrc = 0x7d06eb90;

using prop_test::At;
using prop_test::PropTest;
using prop_test::StubBullet;

class ThrownObjects : public PropTest {
 protected:
  // As object creation makes them: from the thrown-object pool, set up and in the scene.
  static CThrownObject* Make(unsigned typeCrc = 0) {
    CStaticObject* object = Allocate(kThrownDef, StaticObjectFactory::KIND_THROWN, -1);
    CThrownObject* thrown = object ? object->AsThrownObject() : nullptr;
    if (!thrown) return nullptr;
    thrown->SetTypeFromCRC(typeCrc);
    CScene::Add(*thrown);
    return thrown;
  }

  // A hit with one contact point, taken from the shared contact pool (a collision gives its
  // contacts back to that pool when it goes).
  struct Hit {
    explicit Hit(const CVector3& point) { collision.AddContact({CVector3(0.0f, 0.0f, 1.0f), point, 0.0f, 0, nullptr}); }
    CCollision collision;
  };
};

TEST_F(ThrownObjects, AShellWithLifetimeZeroGoesInItsFirstPostUpdate) {
  const int allocated = tools::LiveStaticObjects();
  CThrownObject* shell = Make();
  ASSERT_NE(shell, nullptr);
  shell->m_lifetime = 0.0f;
  shell->PostUpdate(1.0f);
  EXPECT_TRUE(CDestructorQueue::IsQueued(shell));
  CDestructorQueue::Clear();
  EXPECT_EQ(tools::LiveStaticObjects(), allocated);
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

// Init starts the object over: resting, simple, falling, unmarked, not fading; only where it came
// from (the recycled flag) stays, and a mass that is not positive becomes the default.
TEST_F(ThrownObjects, InitStartsOverKeepingOnlyTheRecycledFlag) {
  constexpr uint32_t kCleared = CThrownObject::kFlagFrozen | CThrownObject::kFlagMarked | CThrownObject::kFlagFadeOut;
  struct Case {
    float mass;
    uint32_t flags;
    float massAfter;
    uint32_t flagsAfter;
  };
  const Case cases[] = {
      {0.0f, kCleared | CThrownObject::kFlagRecycled, 5.0f, CThrownObject::kFlagGravity | CThrownObject::kFlagRecycled},
      {-1.0f, kCleared, 5.0f, CThrownObject::kFlagGravity},
      {2.5f, 0, 2.5f, CThrownObject::kFlagGravity},
  };
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  for (const Case& c : cases) {
    thrown->m_mass = c.mass;
    thrown->m_thrownFlags = c.flags;
    thrown->m_motionMode = CThrownObject::MOTION_FADING;
    thrown->m_physicsMode = CThrownObject::PHYSICS_RIGID_BODY;
    thrown->m_spinSpeed = 3.0f;
    thrown->SetCollisionId(EClsnId(1));
    thrown->Init();
    EXPECT_FLOAT_EQ(thrown->m_mass, c.massAfter) << c.mass;
    EXPECT_EQ(thrown->m_thrownFlags, c.flagsAfter) << std::hex << c.flags;
    EXPECT_EQ(thrown->m_motionMode, CThrownObject::MOTION_RESTING);
    EXPECT_EQ(thrown->m_physicsMode, CThrownObject::PHYSICS_SIMPLE);
    EXPECT_EQ(thrown->m_spinSpeed, 0.0f);
    EXPECT_EQ(thrown->GetCollisionId(), EClsnId(19));
  }
}

// Without gravity the object keeps its velocity; with a spin it turns about the spin axis by the
// spin speed each second.
TEST_F(ThrownObjects, ASpinningObjectWithoutGravityTurnsAndKeepsItsVelocity) {
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  thrown->m_thrownFlags &= ~CThrownObject::kFlagGravity;
  thrown->m_vSpinAxis = CVector3(0.0f, 0.0f, 1.0f);
  thrown->m_spinSpeed = float(M_PI / 2);
  thrown->SetVelocity(CVector3(0.0f, 0.0f, 3.0f));
  thrown->BeginUpdate(1.0f / CThrownObject::kSecondsPerFrame);  // one second
  EXPECT_FLOAT_EQ(thrown->m_vVelocity.z, 3.0f);
  const CMatrix& m = thrown->GetTMLocalToWorld();
  EXPECT_NEAR(m.m[3][2], 3.0f, 1e-4f);
  // A quarter turn about z takes x to y.
  EXPECT_NEAR(m.m[0][0], 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(m.m[0][1]), 1.0f, 1e-4f);
  EXPECT_NEAR(m.m[2][2], 1.0f, 1e-4f);
  // Without a spin it keeps its heading.
  thrown->m_spinSpeed = 0.0f;
  const CMatrix before = thrown->GetTMLocalToWorld();
  thrown->BeginUpdate(10.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(thrown->GetTMLocalToWorld().m[i][j], before.m[i][j]);
}

// With the fade flag, the end of its life starts a two-second fade; the object goes once the
// fade is through, and moves no more meanwhile.
TEST_F(ThrownObjects, AFadingObjectGoesWhenItsFadeReachesZero) {
  // The fade runs on the object's rigid render node, which needs the node pool.
  struct RenderNodes {
    RenderNodes() {
      Level::InitClass();
      Level::GetLevelData()->m_rigidRenderNodeCount = 1;
      RenderNodeFactory::Init();
    }
    ~RenderNodes() {
      CDestructorQueue::Clear();
      RenderNodeFactory::Shutdown();
      Level::ShutdownClass();
    }
  } renderNodes;
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  ASSERT_NE(thrown->m_pRenderNode, nullptr);
  thrown->m_thrownFlags |= CThrownObject::kFlagFadeOut;
  thrown->m_lifetime = 1.0f;
  thrown->SetVelocity(CVector3(60.0f, 0.0f, 0.0f));
  thrown->BeginUpdate(1.0f);
  EXPECT_EQ(thrown->m_motionMode, CThrownObject::MOTION_FADING);
  EXPECT_EQ(thrown->m_pRenderNode->m_fader.GetState(), CObjectFadeManager::FADE_OUT);
  EXPECT_FLOAT_EQ(thrown->FadeValue(), 1.0f);
  thrown->PostUpdate(1.0f);
  EXPECT_FALSE(CDestructorQueue::IsQueued(thrown));

  const float x = thrown->GetTMLocalToWorld().m[3][0];
  const float oneSecond = 1.0f / CThrownObject::kSecondsPerFrame;
  thrown->BeginUpdate(oneSecond);
  EXPECT_NEAR(thrown->FadeValue(), 0.5f, 1e-3f);
  EXPECT_FLOAT_EQ(thrown->GetTMLocalToWorld().m[3][0], x);
  thrown->PostUpdate(oneSecond);
  EXPECT_FALSE(CDestructorQueue::IsQueued(thrown));

  thrown->BeginUpdate(oneSecond);
  EXPECT_FLOAT_EQ(thrown->FadeValue(), 0.0f);
  thrown->PostUpdate(oneSecond);
  EXPECT_TRUE(CDestructorQueue::IsQueued(thrown));
}

TEST_F(ThrownObjects, AHelmetHitByABulletInSimpleModeGainsThePushAndSounds) {
  CThrownObject* helmet = Make(kHelmetCrc);
  CThrownObject* shell = Make();
  ASSERT_NE(helmet, nullptr);
  ASSERT_NE(shell, nullptr);
  helmet->m_bulletPushFactor = shell->m_bulletPushFactor = 0.5f;
  StubBullet bullet(true, nullptr, CVector3(10.0f, 0.0f, -2.0f));
  const Hit hit(CVector3(1.0f, 2.0f, 3.0f));

  // Surface 1, a bullet, not the player's.
  records::sound::LoadAliasNames({"ProjType_Bullet_MetalLight"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Bullet_MetalLight");
  const int before = 0;
  helmet->HandleBulletCollision(bullet, hit.collision);
  EXPECT_FLOAT_EQ(helmet->m_vVelocity.x, 5.0f);
  EXPECT_FLOAT_EQ(helmet->m_vVelocity.z, -1.0f);
  EXPECT_EQ(helmet->m_motionMode, CThrownObject::MOTION_MOVING);
  ASSERT_EQ(records::sound::StartedSince(mark), before + 1);
  EXPECT_EQ(records::sound::Scheduled("ProjType_Bullet_MetalLight"), 1);
  EXPECT_EQ(bullet.penetrations, 0);

  // Anything else is pushed in silence; bullets that are no projectiles do nothing.
  shell->HandleBulletCollision(bullet, hit.collision);
  EXPECT_FLOAT_EQ(shell->m_vVelocity.x, 5.0f);
  StubBullet grenade(false, nullptr, CVector3(10.0f, 0.0f, 0.0f));
  helmet->HandleBulletCollision(grenade, hit.collision);
  EXPECT_FLOAT_EQ(helmet->m_vVelocity.x, 5.0f);
  EXPECT_EQ(records::sound::StartedSince(mark), before + 1);
  EXPECT_EQ(bullet.penetrations + grenade.penetrations, 0);
}

// Marked stays marked until the object is destroyed: a second mark does nothing, even when the
// object is not (or no longer) in the destructor queue, so it is never taken out of the scene or
// queued twice.
TEST_F(ThrownObjects, MarkingARecycledObjectTwiceQueuesItOnce) {
  const int allocated = tools::LiveStaticObjects();
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  thrown->m_thrownFlags |= CThrownObject::kFlagRecycled;
  thrown->IGO_Recycle();
  EXPECT_TRUE(thrown->m_thrownFlags & CThrownObject::kFlagMarked);
  EXPECT_TRUE(CDestructorQueue::IsQueued(thrown));
  thrown->IGO_Recycle();
  thrown->MarkForDestruction(0);
  CDestructorQueue::Clear();
  EXPECT_EQ(tools::LiveStaticObjects(), allocated);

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
  EXPECT_EQ(tools::LiveStaticObjects(), allocated);
}

// The rigid-body cases run in the level's physics world, against a world floor at z 0 (a mesh
// with triangle records, whose surface sounds as kClimbableSound) and a prop body (without).
class ThrownBodies : public ThrownObjects {
 protected:
  void SetUp() override {
    ThrownObjects::SetUp();
    m_world = std::make_unique<proxy_test::ProxyWorld>();
    m_floor = m_world->Floor();
    m_prop = m_world->Fixture().AddFixedBox(hkVector4(1.0f, 1.0f, 1.0f), hkVector4(20.0f, 0.0f, 0.0f), 0);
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

  void Step(int steps) {
    for (int step = 0; step < steps; ++step) m_world->World()->stepDeltaTime(1.0f / 60.0f);
  }

  std::unique_ptr<proxy_test::ProxyWorld> m_world;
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

  records::sound::LoadAliasNames({"ProjType_Helmet"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Helmet");
  const int before = 0;
  listener.contactPointAddedCallback(added);
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(records::sound::StartedSince(mark), before + 1);
  listener.contactProcessCallback(process);
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(records::sound::StartedSince(mark), before + 2);

  // Only a speed above 1 sounds.
  const struct {
    float velocity;
    int sounds;
  } speeds[] = {{-0.5f, 0}, {-1.0f, 0}, {-std::nextafter(1.0f, 2.0f), 1}};
  for (const auto& speed : speeds) {
    const int now = records::sound::StartedSince(mark);
    listener.contactProcessCallback(process);
    added.m_projectedVelocity = speed.velocity;
    listener.contactPointAddedCallback(added);
    EXPECT_EQ(records::sound::StartedSince(mark), now + speed.sounds) << speed.velocity;
  }

  // Props are no world; the listener hears its own body only.
  const int heard = records::sound::StartedSince(mark);
  listener.contactProcessCallback(process);
  added.m_projectedVelocity = -3.0f;
  added.m_bodyB = m_prop->getCollidable();
  listener.contactPointAddedCallback(added);
  added.m_bodyB = m_floor->getCollidable();
  added.m_bodyA = m_prop->getCollidable();
  listener.contactPointAddedCallback(added);
  EXPECT_EQ(records::sound::StartedSince(mark), heard);
}

// A box landing flat touches the floor at several points in one step; the landing sounds once,
// as the floor's surface, where it touched.
TEST_F(ThrownBodies, AHelmetDroppedOnTheWorldSoundsItsLandingOnce) {
  CThrownObject* helmet = Make(kHelmetCrc);
  ASSERT_NE(helmet, nullptr);
  helmet->SetTMLocalToWorld(At(0.0f, 0.0f, 1.5f));
  helmet->SetupPhysKitBodyAndListener();
  ASSERT_NE(helmet->m_collision.GetBody(), nullptr);
  // The floor's surface (7), a helmet (4), not the player's.
  records::sound::LoadAliasNames({"ProjType_Helmet_Concrete"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Helmet_Concrete");
  const int before = 0;
  Step(60);
  ASSERT_EQ(records::sound::StartedSince(mark), before + 1);
  EXPECT_EQ(records::sound::Scheduled("ProjType_Helmet_Concrete"), 1);
  helmet->PhysKitUpdate();
  EXPECT_NEAR(helmet->GetTMLocalToWorld().m[3][2], 1.0f, 0.1f);
}

// The body is centred on the mesh centre, which lies off the object's origin in the object's own
// axes: whichever way the object or its body faces, the mesh centre stays on the body.
TEST_F(ThrownBodies, AnOffCentreMeshStaysOnItsBodyAsTheBodyTurns) {
  const CVector3 centre(1.0f, 0.0f, 0.5f);
  auto meshCentre = [&](const CMatrix& m) { return TransformPoint(centre, m); };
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
  records::sound::LoadAliasNames({"ProjType_Helmet"});
  const uint32_t mark = records::sound::MarkIds("ProjType_Helmet");
  const int before = 0;
  shell->CollisionListenerCallback(0, 5.0f, CVector3(0.0f, 0.0f, 0.0f));
  EXPECT_EQ(records::sound::StartedSince(mark), before);
}

// A bullet wakes a sleeping body and pushes it with 8 times its velocity, turning it about the
// level axis across its path with twice the unit spin.
TEST_F(ThrownBodies, ABulletWakesASleepingBodyAndPushesItAlongItsPath) {
  CThrownObject* thrown = MakeBody(0);
  ASSERT_NE(thrown, nullptr);
  hkRigidBody* body = thrown->m_collision.GetBody();
  ASSERT_NE(body, nullptr);
  ASSERT_FLOAT_EQ(body->getMass(), 5.0f);
  Step(600);
  ASSERT_FALSE(body->isActive());

  StubBullet bullet(true, nullptr, CVector3(15.0f, 20.0f, 0.0f));
  const Hit hit(CVector3(0.0f, 0.0f, 1.0f));
  thrown->HandleBulletCollision(bullet, hit.collision);
  EXPECT_TRUE(body->isActive());
  const hkVector4 v = body->getLinearVelocity();
  EXPECT_NEAR(v(0), 15.0f * 8.0f / 5.0f, 1e-3f);
  EXPECT_NEAR(v(1), 20.0f * 8.0f / 5.0f, 1e-3f);
  EXPECT_NEAR(v(2), 0.0f, 1e-3f);
  // n x z for n = (0.6, 0.8, 0) is (0.8, -0.6, 0): the hit turns the body as twice that
  // impulse does.
  const hkVector4 spun = body->getAngularVelocity();
  body->setAngularVelocity(hkVector4(0.0f, 0.0f, 0.0f));
  body->applyAngularImpulse(hkVector4(0.8f, -0.6f, 0.0f));
  const hkVector4 unit = body->getAngularVelocity();
  ASSERT_GT(unit(0), 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(spun(i), 2.0f * unit(i), 1e-4f) << i;
  // The simple step's velocity is left alone.
  EXPECT_FLOAT_EQ(thrown->m_vVelocity.y, 0.0f);
  EXPECT_EQ(bullet.penetrations, 0);
}

TEST_F(ThrownBodies, AnImpulseWithoutABodyIsReportedAndDoesNothing) {
  CThrownObject* thrown = Make();
  ASSERT_NE(thrown, nullptr);
  thrown->m_physicsMode = CThrownObject::PHYSICS_RIGID_BODY;
  const bool verbose = SysPrintMsgIsVerbose();
  SysPrintMsgSetVerbose(true);
  testing::internal::CaptureStderr();
  thrown->AddPhysKitImpulse(CVector3(1.0f, 0.0f, 0.0f), CVector3(0.0f, 0.0f, 1.0f));
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(verbose);
  EXPECT_NE(printed.find("THROWNOBJ: You attempted to add an impulse to a physics body that doesn't exist\n"),
            std::string::npos);
  EXPECT_EQ(thrown->m_collision.GetBody(), nullptr);
}

}  // namespace
