/*
 * Fires test bullets at walls and phantoms in a physics test world and checks what the scene's
 * updates make of them. CScene::Update launches and moves a bullet and casts its rays; a hit
 * reaches the bullet's OnCollision, which records it and asks the struck node whether the bullet
 * may go on. The last test skips the update and hands ResolveCollision a ray result built by hand.
 * A bullet's collision id has to be set before its first update, because the launch already uses
 * it.
 */
#include <cmath>
#include <memory>

#include "physics/collisionfilter.h"
#include "physics/physkitbase.h"
#include "platform/physkit/hkworld.h"
#include "scene/bullet.h"
#include "scene_fixture.h"
#include "tests/physics/testworld.h"
#include "volume/collision.h"

namespace {

// Values copied out during the callback, because the contacts go back to a shared pool afterwards.
// info holds an address or a shape key, depending on whether the body has a surface table.
struct Hit {
  SceneNode* node;
  float fraction;
  CVector3 normal;
  CVector3 point;
  uintptr_t info;
  float time;
  bool ray;
  uint32_t result;
  uint32_t shapeData;
};

class TestBullet : public CBullet {
 public:
  explicit TestBullet(bool projectile, const CVector3& velocity) : m_projectile(projectile), m_velocity(velocity) {}
  ~TestBullet() override {
    // The bullet must leave the scene before its memory goes. The check covers a bullet that was
    // never added, as in the ResolveCollision test.
    if (CScene::IsNodeInScene(*this)) CScene::Remove(*this);
  }
  CProjectileBullet* AsProjectile() override {
    return m_projectile ? reinterpret_cast<CProjectileBullet*>(this) : nullptr;
  }
  CThrownBullet* AsThrown() override { return m_projectile ? nullptr : reinterpret_cast<CThrownBullet*>(this); }
  void GetVelocity(CVector3& out) const override { out = m_velocity; }
  void Penetrate(const CCollision&) override { m_bStopping = 0; }
  // As a projectile reacts: the struck node decides whether the bullet goes on.
  void OnCollision(const CCollision& c) override {
    const SClsnContact* contact = c.GetContact(0);
    // Recorded before m_bFinished is looked at, so a hit handed to an already finished bullet
    // still shows up in m_hits.
    m_hits.push_back(Hit{c.m_pNodeA, c.m_fFraction, contact->m_vNormal, contact->m_vPoint, contact->m_uInfo, c.m_fTime,
                         c.m_bRayTest != 0, c.m_eResult, c.m_uShapeData});
    EXPECT_EQ(c.m_pNodeB, this);
    if (m_bFinished) return;
    // Set before the node is asked: if the flag survives HandleBulletCollision, Penetrate was not
    // called and the bullet stops here. A projectile is then finished, while a thrown bullet keeps
    // m_bFinished as it was.
    m_bStopping = 1;
    c.m_pNodeA->HandleBulletCollision(*this, c);
    if (m_bStopping) {
      m_bStopping = 0;
      if (m_projectile) m_bFinished = 1;
    }
  }
  bool m_projectile;
  CVector3 m_velocity;
  std::vector<Hit> m_hits;
};

class Target : public LogNode {
 public:
  Target(std::string name, bool letThrough) : LogNode(std::move(name)), m_letThrough(letThrough) {}
  void HandleBulletCollision(CBullet& bullet, const CCollision& c) override {
    ++m_struck;
    if (m_letThrough) bullet.Penetrate(c);
  }
  CAvatarBody* AsAvatarBody() override { return m_avatarBody ? reinterpret_cast<CAvatarBody*>(this) : nullptr; }
  bool m_letThrough;
  bool m_avatarBody = false;
  int m_struck = 0;
};

class FastBulletTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    m_physics = std::make_unique<PhysicsTestWorld>();
  }
  void TearDown() override {
    m_physics.reset();
    SceneTest::TearDown();
  }

  // A thin wall across the y axis at y, owned by `owner` (null: no owning node).
  hkRigidBody* AddWall(float y, SceneNode* owner, hkUint32 filterInfo = 0) {
    // The box takes half extents, so the face towards a bullet coming from y = 0 lies at y - 0.1:
    // a wall at 2 is hit at 1.9.
    return m_physics->AddFixedBox(hkVector4(2.0f, 0.1f, 2.0f), hkVector4(0.0f, y, 0.0f), filterInfo, owner);
  }

  // Gives back a bullet that is already in the scene, heading along +y with collision id 1. The
  // caller owns it and must hold it while updates run.
  static std::unique_ptr<TestBullet> Projectile(float speed, float lifetime) {
    auto b = std::make_unique<TestBullet>(true, CVector3(0.0f, speed, 0.0f));
    b->m_fLifetime = lifetime;
    b->SetCollisionId(static_cast<EClsnId>(1));
    CScene::Add(*b);
    return b;
  }

  std::unique_ptr<PhysicsTestWorld> m_physics;
};

TEST_F(FastBulletTest, PenetratingProjectileCastsFourStepRaysAndHandsEachHitOver) {
  std::vector<std::unique_ptr<Target>> targets;
  for (int i = 0; i < 5; ++i) {
    targets.push_back(std::make_unique<Target>(std::string("t").append(std::to_string(i)), true));
    // Near faces at 1.9, 3.9, 5.9, 7.9 and 9.9, the last still inside the first step, which ends
    // at 11.75.
    AddWall(2.0f * float(i + 1), targets.back().get());
  }
  auto bullet = Projectile(36.0f, 10.0f);  // 12 units per frame
  CScene::Update(1.0f);

  ASSERT_EQ(bullet->m_hits.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const Hit& h = bullet->m_hits[size_t(i)];
    EXPECT_EQ(h.node, targets[size_t(i)].get());
    EXPECT_EQ(targets[size_t(i)]->m_struck, 1);
    EXPECT_NEAR(h.point.y, 2.0f * float(i + 1) - 0.1f, 1e-3f);
    EXPECT_NEAR(h.normal.y, -1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(h.time, 1.0f);
    EXPECT_TRUE(h.ray);
    EXPECT_EQ(h.result, 2u);
  }
  // The fifth wall lies in the step but behind the fourth hit: not tested this frame.
  EXPECT_EQ(targets[4]->m_struck, 0);
  EXPECT_TRUE(bullet->IsInFlight());
  EXPECT_EQ(bullet->m_bDestinationValid, 0);
  EXPECT_EQ(bullet->m_bLaunched, 1);
  // The launch pulls the bullet back by 0.25, and hits that let it through do not shorten the
  // step: -0.25 + 12 = 11.75.
  EXPECT_NEAR(PositionOf(*bullet).y, -0.25f + 12.0f, 1e-4f);
  EXPECT_EQ(CCollision::GetNumFreeContacts(), CCollision::kPoolSize);
}

TEST_F(FastBulletTest, StoppedProjectileIsFinishedAfterOneHit) {
  Target first("first", false), second("second", true);
  AddWall(2.0f, &first);
  AddWall(4.0f, &second);
  auto bullet = Projectile(36.0f, 10.0f);
  CScene::Update(1.0f);
  EXPECT_EQ(bullet->m_hits.size(), 1u);
  EXPECT_EQ(first.m_struck, 1);
  EXPECT_EQ(second.m_struck, 0);
  EXPECT_EQ(bullet->m_bFinished, 1);
  // A finished bullet is left alone.
  CScene::Update(1.0f);
  EXPECT_EQ(bullet->m_hits.size(), 1u);
}

TEST_F(FastBulletTest, ClearPathGivesCollisionIdNoneAtLaunch) {
  auto bullet = Projectile(36.0f, 10.0f);
  // With nothing in the way, the launch drops the collision id and sets the destination at speed
  // times lifetime: 36 * 10 = 360.
  CScene::Update(1.0f);
  EXPECT_EQ(bullet->GetCollisionId(), CLSN_ID_NONE);
  EXPECT_EQ(bullet->m_bDestinationValid, 1);
  EXPECT_NEAR(bullet->m_vDestination.y, 360.0f, 1e-3f);  // from the unpulled position
  CScene::Update(1.0f);
  EXPECT_NEAR(PositionOf(*bullet).y, -0.25f + 24.0f, 1e-3f);
}

TEST_F(FastBulletTest, NoStepRayUntilTheStepReachesTheDestination) {
  Target wall("wall", false);
  AddWall(30.0f, &wall);
  auto bullet = Projectile(36.0f, 10.0f);
  // These two updates bring the bullet to 11.75 and 23.75, short of the wall's face at 29.9. The
  // third step would end at 35.75, so it is the first that needs a ray.
  CScene::Update(1.0f);
  CScene::Update(1.0f);
  EXPECT_EQ(wall.m_struck, 0);
  EXPECT_EQ(bullet->m_bDestinationValid, 1);
  EXPECT_NEAR(bullet->m_vDestination.y, 29.9f, 1e-3f);
  CScene::Update(1.0f);
  EXPECT_EQ(wall.m_struck, 1);
}

TEST_F(FastBulletTest, WallsTheFilterRefusesAreNotHit) {
  Target ghost("ghost", false), wall("wall", false);
  AddWall(2.0f, &ghost, CLSN_ID_NONE);
  AddWall(4.0f, &wall);
  auto bullet = Projectile(36.0f, 10.0f);
  CScene::Update(1.0f);
  EXPECT_EQ(ghost.m_struck, 0);
  EXPECT_EQ(wall.m_struck, 1);
}

struct PhantomCase {
  unsigned m_bulletId;
  bool m_phantomStruck;  // else the wall behind it is
};

// A character's capsule phantom (id 27) before a wall: the mask table lets rays of id 4 meet it
// and keeps rays of id 1 from it. The struck phantom's owner node gets the hit.
TEST_F(FastBulletTest, RaysMeetPhantomsAsTheTableSaysAndHandTheHitToTheOwner) {
  const PhantomCase cases[] = {{4, true}, {1, false}};
  for (const PhantomCase& c : cases) {
    SCOPED_TRACE(c.m_bulletId);
    Target soldier("soldier", false), wall("wall", false);
    hkCapsuleShape* capsule = new hkCapsuleShape(hkVector4(0, 0, -0.5f), hkVector4(0, 0, 0.5f), 0.4f);
    hkSimpleShapePhantom* phantom =
        m_physics->AddPhantom(capsule, hkVector4(0.0f, 2.0f, 0.0f), static_cast<hkUint32>(27), &soldier);
    capsule->removeReference();
    hkRigidBody* body = AddWall(4.0f, &wall);
    auto bullet = Projectile(36.0f, 10.0f);
    // Replaces the id 1 that Projectile set, in time for the launch in the update below.
    bullet->SetCollisionId(static_cast<EClsnId>(c.m_bulletId));
    CScene::Update(1.0f);
    EXPECT_EQ(soldier.m_struck, c.m_phantomStruck ? 1 : 0);
    EXPECT_EQ(wall.m_struck, c.m_phantomStruck ? 0 : 1);
    ASSERT_EQ(bullet->m_hits.size(), 1u);
    // 2 - 0.4, the capsule's radius, is 1.6; 4 - 0.1 is 3.9.
    EXPECT_NEAR(bullet->m_hits[0].point.y, c.m_phantomStruck ? 1.6f : 3.9f, 0.01f);
    // The nodes die with this pass of the loop, so the bodies that name them as owners go first.
    // Left in place, they would also stand in the next case's way.
    m_physics->World()->removePhantom(phantom);
    m_physics->World()->removeEntity(body);
  }
}

TEST_F(FastBulletTest, ThrownBulletStopsJustBeforeItsFirstHit) {
  AddWall(2.0f, nullptr);  // no owning node: no collision, but the walk ends
  Target behind("behind", false);
  AddWall(4.0f, &behind);
  TestBullet thrown(false, CVector3(0.0f, 10.0f, 0.0f));
  thrown.SetCollisionId(static_cast<EClsnId>(1));
  CScene::Add(thrown);
  CScene::Update(1.0f);
  EXPECT_TRUE(thrown.m_hits.empty());
  EXPECT_EQ(behind.m_struck, 0);
  // The step covers 10 units, so the face at 1.9 is met at fraction 0.19. The bullet stops 0.01 of
  // a step earlier, at 1.8.
  EXPECT_NEAR(PositionOf(thrown).y, 10.0f * (0.19f - 0.01f), 1e-3f);
}

TEST_F(FastBulletTest, ThrownBulletPassesAnAvatarBodyItMissesInMultiplayer) {
  Target body("body", false), behind("behind", false);
  body.m_avatarBody = true;
  AddWall(2.0f, &body);
  AddWall(4.0f, &behind);
  SSceneHooks hooks;
  hooks.m_pfnIsMultiplayer = [] { return true; };
  // Answers that the thrown bullet misses the body, so the walk goes on to the wall behind and the
  // body gets no collision.
  hooks.m_pfnThrownHitsAvatarBody = [](CBullet&, SceneNode&, const CVector3&, const CVector3&) { return false; };
  CScene::SetHooks(hooks);
  TestBullet thrown(false, CVector3(0.0f, 10.0f, 0.0f));
  thrown.SetCollisionId(static_cast<EClsnId>(1));
  CScene::Add(thrown);
  CScene::Update(1.0f);
  ASSERT_EQ(thrown.m_hits.size(), 1u);
  EXPECT_EQ(thrown.m_hits[0].node, &behind);
  EXPECT_NEAR(PositionOf(thrown).y, 10.0f * (0.39f - 0.01f), 1e-3f);
}

TEST_F(FastBulletTest, ResolveCollisionReadsOwnerSurfaceTableAndShapeData) {
  Target target("t", false);
  hkRigidBody* body = AddWall(2.0f, &target);
  // Eight entries of 8 bytes; shape key 5 picks the one at byte 40.
  alignas(8) static uint8_t surfaces[8 * 8] = {};
  body->addProperty(3, hkPropertyValue(static_cast<const void*>(surfaces)));
  static const uint32_t shapeData[2] = {0xabcd1234u, 7};
  const_cast<hkShape*>(body->getCollidable()->getShape())->setUserData(reinterpret_cast<hkUlong>(shapeData));

  TestBullet bullet(true, CVector3(0, 1, 0));
  hkWorldRayCastOutput out;
  out.m_rootCollidable = body->getCollidable();
  out.m_shapeKey = 5;
  out.m_hitFraction = 0.5f;
  out.m_normal = hkVector4(0, -1, 0);
  hkVector4 point(0, 1.9f, 0);
  CScene::ResolveCollision(bullet, out, point, 2.0f);
  ASSERT_EQ(bullet.m_hits.size(), 1u);
  EXPECT_EQ(bullet.m_hits[0].info, reinterpret_cast<uintptr_t>(surfaces) + 5 * 8);
  EXPECT_FLOAT_EQ(bullet.m_hits[0].fraction, 0.5f);
  EXPECT_FLOAT_EQ(bullet.m_hits[0].time, 2.0f);
  EXPECT_NEAR(bullet.m_hits[0].point.y, 1.9f, 1e-6f);
  EXPECT_EQ(bullet.m_hits[0].shapeData, 0xabcd1234u);

  // Without the surface table the contact carries the shape key; without an owner nothing happens.
  body->removeProperty(3);
  // The first call has already finished the bullet, yet OnCollision records before it looks at
  // that, so a second hit appears.
  CScene::ResolveCollision(bullet, out, point, 2.0f);
  EXPECT_EQ(bullet.m_hits[1].info, 5u);
  // Property 1 leads to the owning node; without it the hit is dropped and the count stays at 2.
  body->removeProperty(1);
  CScene::ResolveCollision(bullet, out, point, 2.0f);
  EXPECT_EQ(bullet.m_hits.size(), 2u);
  const_cast<hkShape*>(body->getCollidable()->getShape())->setUserData(0);
}

}  // namespace
