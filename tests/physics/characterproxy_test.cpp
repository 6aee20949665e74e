/*
 * Drives a character proxy through its motion states in a physics world and compares what it
 * reports with what its kit objects hold. SetState picks a motion state together with a collision
 * state, and Update then moves the proxy toward a target over a time step. The helpers read
 * position and filter word back, so a stored state that never reached the phantom shows up as a
 * mismatch. The last test builds its own world, because it needs the global world pointer to be
 * null while the proxy is constructed.
 */
#include "physics/characterproxy.h"

#include <gtest/gtest.h>

#include "physics/physkitbase.h"
#include "physics/proxylistener.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkworld.h"
#include "proxyworld.h"

namespace {

using Physics::Character::MotionState;
using Physics::Character::Proxy;
using Physics::Character::ProxyCinfo;
using proxy_test::ProxyWorld;

// A team's soldier: collides as id 3 while its collision is enabled.
constexpr EClsnId kSoldierId = EClsnId(3);
// Feet resting on the floor mesh (its surface is 0.01 thick) at the keep distance.
constexpr float kOnTheFloor = 0.02f;

// Reads the word on the phantom's own collidable, the one the kit filters by, which can differ
// from what GetCollisionState suggests.
hkUint32 FilterOf(const Proxy& proxy) {
  return proxy.GetKitProxy()->getShapePhantom()->getCollidable()->getCollisionFilterInfo();
}

CVector3 PositionOf(const Proxy& proxy) {
  CVector3 p;
  proxy.GetPosition(p);
  return p;
}

// Update is empty, so this state never moves the proxy, and m_entered alone shows whether SetState
// entered it again.
struct CountingState : MotionState {
  void OnEnter(Proxy&) override { ++m_entered; }
  void Update(Proxy&, float, const CVector3&) override {}
  int m_entered = 0;
};

class ProxyTest : public ::testing::Test {
 protected:
  // The fixture keeps ownership: the returned pointer dies with the next Make or at the end of the
  // test.
  Proxy* Make(EClsnId id) {
    ProxyCinfo info;
    info.m_clsnId = id;
    m_proxy = std::make_unique<Proxy>(info);
    return m_proxy.get();
  }

  // Declared before m_proxy because members are destroyed in reverse order: the proxy goes first,
  // while its world still exists.
  ProxyWorld m_world;
  std::unique_ptr<Proxy> m_proxy;
};

TEST_F(ProxyTest, StartsKeyFramedCollidingWithThePlayerOnly) {
  Proxy& proxy = *Make(kSoldierId);
  EXPECT_EQ(proxy.GetCollisionState(), Proxy::COLLISION_PLAYER_ONLY);
  EXPECT_EQ(FilterOf(proxy), hkUint32(CLSN_ID_PLAYER_ONLY));
  EXPECT_EQ(proxy.GetMotionState(), &Proxy::sm_stateKeyFramed);
  EXPECT_EQ(proxy.GetKitProxy()->getShapePhantom()->getWorld(), m_world.World());
  // The capsule spans heights 0 to 1.88 above the feet.
  CVector3 centre;
  proxy.GetCentroid(centre);
  EXPECT_NEAR(centre.z, 0.94f, 1e-3f);
  EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
}

TEST_F(ProxyTest, TheSameMotionStateChangesOnlyTheCollision) {
  Proxy& proxy = *Make(kSoldierId);
  CountingState counting;
  proxy.SetState(counting, Proxy::COLLISION_PLAYER_ONLY);
  EXPECT_EQ(counting.m_entered, 1);
  proxy.SetState(counting, Proxy::COLLISION_ENVIRONMENT_ONLY);
  EXPECT_EQ(counting.m_entered, 1);
  EXPECT_EQ(proxy.GetCollisionState(), Proxy::COLLISION_ENVIRONMENT_ONLY);
  EXPECT_EQ(FilterOf(proxy), hkUint32(CLSN_ID_ENVIRONMENT_ONLY));
  proxy.SetState(counting, Proxy::COLLISION_NONE);
  EXPECT_EQ(FilterOf(proxy), hkUint32(CLSN_ID_NONE));
  // The solver state collides with the stored id.
  proxy.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_NONE);
  EXPECT_EQ(FilterOf(proxy), hkUint32(kSoldierId));
  proxy.SetCollisionId(EClsnId(7));
  EXPECT_EQ(FilterOf(proxy), 7u);
  // Turning collision off and on must bring back 7, the id set last, not the 3 the proxy was made
  // with.
  proxy.DisableCollision();
  proxy.EnableCollision();
  EXPECT_EQ(FilterOf(proxy), 7u);
}

TEST_F(ProxyTest, IdSixDisablesCollisionOnEveryChangeAndKeepsItsState) {
  Proxy& proxy = *Make(Proxy::kNeverCollidingId);
  EXPECT_EQ(proxy.GetCollisionState(), Proxy::COLLISION_NONE);
  EXPECT_EQ(FilterOf(proxy), hkUint32(CLSN_ID_NONE));
  // The requested collision state is overruled: id 6 ends in COLLISION_NONE under the solver and,
  // below, under the key-framed state.
  proxy.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_ENVIRONMENT_ONLY);
  EXPECT_EQ(FilterOf(proxy), hkUint32(CLSN_ID_NONE));
  EXPECT_EQ(proxy.GetCollisionState(), Proxy::COLLISION_NONE);
  proxy.SetState(Proxy::sm_stateKeyFramed, Proxy::COLLISION_PLAYER_ONLY);
  EXPECT_EQ(FilterOf(proxy), hkUint32(CLSN_ID_NONE));
  EXPECT_EQ(proxy.GetCollisionState(), Proxy::COLLISION_NONE);
}

TEST_F(ProxyTest, SnapToTerrainStandsOnTheGroundBelowOrAtTheTarget) {
  Proxy& proxy = *Make(kSoldierId);
  proxy.SetState(Proxy::sm_stateSnapToTerrain, Proxy::COLLISION_PLAYER_ONLY);
  // The floor carries triangle records: the sound of its climbable material.
  proxy.Update(0.1f, CVector3(1, 1, 0.5f));
  EXPECT_NEAR(PositionOf(proxy).z, 0.0f, 1e-3f);
  EXPECT_EQ(proxy.GetSurfaceSoundIndex(), proxy_test::kClimbableSound);
  EXPECT_EQ(proxy.GetListener()->GetSurfaceSoundIndex(), proxy_test::kClimbableSound);

  // A box without records: sound 0.
  m_world.Fixture().AddFixedBox(hkVector4(1, 1, 0.5f), hkVector4(8, 8, 0.5f), CLSN_ID_ALL);
  proxy.Update(0.1f, CVector3(8, 8, 1.2f));
  // The box top is at 0.5 + 0.5 = 1.0, which is 0.2 below the target.
  EXPECT_NEAR(PositionOf(proxy).z, 1.0f, 1e-3f);
  EXPECT_EQ(proxy.GetSurfaceSoundIndex(), 0);

  // Ground more than 0.9 above the target does not count, nor ground 100 below it.
  const CVector3 cases[] = {CVector3(8, 8, -1.0f), CVector3(1, 1, 100.5f)};
  // At -1 the floor is 1.0 and the box top 2.0 above the target, both past 0.9. With no ground
  // accepted the proxy takes the target's own height and the sound becomes -1, distinct from 0 for
  // ground without records.
  for (const CVector3& target : cases) {
    proxy.Update(0.1f, target);
    EXPECT_NEAR(PositionOf(proxy).z, target.z, 1e-3f);
    EXPECT_EQ(proxy.GetSurfaceSoundIndex(), -1);
    EXPECT_EQ(proxy.GetListener()->GetSurfaceSoundIndex(), -1);
  }
}

TEST_F(ProxyTest, SolverWithoutTimeAsksForNoVelocityOnTheGround) {
  Proxy& proxy = *Make(kSoldierId);
  proxy.GetKitProxy()->setPosition(hkVector4(0, 0, kOnTheFloor));
  proxy.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_PLAYER_ONLY);
  // The target is 5 away but the step is zero, where distance over time has no finite value, so
  // the proxy must stay at rest.
  proxy.Update(0.0f, CVector3(5, 0, kOnTheFloor));
  EXPECT_EQ(proxy.GetKitProxy()->getLinearVelocity().lengthSquared3(), 0.0f);
  EXPECT_NEAR(PositionOf(proxy).x, 0.0f, 1e-6f);
}

TEST_F(ProxyTest, SolverKeepsTheSpeedOfAWalkOnFlatGround) {
  Proxy& proxy = *Make(kSoldierId);
  proxy.GetKitProxy()->setPosition(hkVector4(0, 0, kOnTheFloor));
  proxy.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_PLAYER_ONLY);
  const float dt = 1.0f / 60.0f;
  proxy.Update(dt, CVector3(0.02f, 0.01f, kOnTheFloor));
  const hkVector4& v = proxy.GetKitProxy()->getLinearVelocity();
  // Distance over time: 0.02 * 60 = 1.2 and 0.01 * 60 = 0.6.
  EXPECT_NEAR(v(0), 1.2f, 1e-3f);
  EXPECT_NEAR(v(1), 0.6f, 1e-3f);
  EXPECT_NEAR(v(2), 0.0f, 1e-3f);
  EXPECT_NEAR(PositionOf(proxy).x, 0.02f, 1e-3f);
}

TEST_F(ProxyTest, SolverFallsWhenNothingHoldsTheProxy) {
  Proxy& proxy = *Make(kSoldierId);
  proxy.GetKitProxy()->setPosition(hkVector4(0, 0, 5));
  proxy.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_PLAYER_ONLY);
  // Each target repeats the current height, so gravity alone builds the vertical speed: 9.8 * 0.1
  // * 2 = 1.96.
  for (int i = 0; i < 2; ++i) proxy.Update(0.1f, CVector3(0, 0, PositionOf(proxy).z));
  // Gravity over two steps, the first step's velocity carried into the second.
  EXPECT_NEAR(proxy.GetKitProxy()->getLinearVelocity()(2), -1.96f, 1e-3f);
}

TEST(ProxyWithoutWorld, LeavesALaterWorldAlone) {
  PhysicsTestWorld fixture;
  hkWorld* world = Physics::g_phkWorld;
  Physics::g_phkWorld = nullptr;
  auto proxy = std::make_unique<Proxy>(ProxyCinfo{});
  EXPECT_EQ(proxy->GetKitProxy()->getShapePhantom()->getWorld(), nullptr);
  // The world is restored before the proxy dies, so its destructor runs with a valid global world
  // that its phantom never joined.
  Physics::g_phkWorld = world;
  const int phantoms = world->getNumPhantoms();
  // Collision changes touch no world either.
  proxy->SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_ENVIRONMENT_ONLY);
  proxy.reset();
  EXPECT_EQ(world->getNumPhantoms(), phantoms);
}

}  // namespace
