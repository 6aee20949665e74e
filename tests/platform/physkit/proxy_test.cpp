// The character proxy: falling and standing, stopping at walls, support queries, listeners that
// add planes and that cancel pushes.
#include "physkit_fixture.h"
#include "platform/physkit/hkcharacterproxy.h"

namespace physkit_test {
namespace {

class Proxy : public PhysWorld {
 protected:
  void SetUp() override {
    PhysWorld::SetUp();
    m_scene.build(m_world);
  }
  void TearDown() override {
    if (m_proxy) m_proxy->removeReference();
    PhysWorld::TearDown();
  }

  // A soldier's capsule: feet at the proxy's position, 1.88 tall.
  hkCharacterProxy* makeProxy(const hkVector4& at) {
    auto* capsule = new hkCapsuleShape(hkVector4(0, 0, 0.39f), hkVector4(0, 0, 1.49f), 0.39f);
    auto* phantom = new hkSimpleShapePhantom(capsule, hkTransform::getIdentity(), 0);
    capsule->removeReference();
    m_world->addPhantom(phantom);
    hkCharacterProxyCinfo info;
    info.m_position = at;
    info.m_shapePhantom = phantom;
    info.m_keepDistance = 0.01f;
    info.m_userPlanes = 4;
    m_proxy = new hkCharacterProxy(info);
    phantom->removeReference();
    return m_proxy;
  }

  // Steps the world and the proxy together, the proxy wanting the given horizontal velocity
  // and falling under gravity while it has no support.
  void walk(int frames, const hkVector4& wanted) {
    const hkReal dt = 1.0f / 60.0f;
    for (int i = 0; i < frames; ++i) {
      hkSurfaceInfo support;
      m_proxy->checkSupport(hkVector4(0, 0, -1), support);
      hkVector4 v = wanted;
      if (support.m_supportedState != hkSurfaceInfo::SUPPORTED) {
        v(2) = m_proxy->getLinearVelocity()(2) - 9.8f * dt;
      }
      m_proxy->setLinearVelocity(v);
      hkStepInfo step;
      step.m_deltaTime = dt;
      step.m_invDeltaTime = 1.0f / dt;
      m_proxy->integrate(step);
      m_world->stepDeltaTime(dt);
    }
  }

  TestWorld m_scene;
  hkCharacterProxy* m_proxy = nullptr;
};

TEST_F(Proxy, FallsAndStandsOnTheFloor) {
  makeProxy(hkVector4(1, 1, 3));
  hkSurfaceInfo support;
  m_proxy->checkSupport(hkVector4(0, 0, -1), support);
  EXPECT_EQ(support.m_supportedState, hkSurfaceInfo::UNSUPPORTED);

  walk(120, hkVector4());
  EXPECT_NEAR(m_proxy->getPosition()(2), 0.01f, 0.01f);
  EXPECT_NEAR(m_proxy->getPosition()(0), 1.0f, 1e-4);
  m_proxy->checkSupport(hkVector4(0, 0, -1), support);
  EXPECT_EQ(support.m_supportedState, hkSurfaceInfo::SUPPORTED);
  EXPECT_NEAR(support.m_surfaceNormal(2), 1.0f, 1e-3);
  // Nothing above it.
  m_proxy->checkSupport(hkVector4(0, 0, 1), support);
  EXPECT_EQ(support.m_supportedState, hkSurfaceInfo::UNSUPPORTED);
}

// A square plane of side 10 through the point, facing along the unit normal (taken in the
// x-z plane), as a fixed mesh body.
void addPlane(hkWorld* world, const hkVector4& at, const hkVector4& normal) {
  hkVector4 u(0, 1, 0);
  hkVector4 w;
  w.setCross(u, normal);
  std::vector<float> vertices;
  for (int k = 0; k < 4; ++k) {
    hkVector4 p = at;
    p.addMul4((k & 1) ? 5.0f : -5.0f, u);
    p.addMul4((k & 2) ? 5.0f : -5.0f, w);
    vertices.insert(vertices.end(), {p(0), p(1), p(2)});
  }
  TriangleRecord triangles[2] = {{{0, 1, 3}, 0}, {{0, 3, 2}, 0}};
  hkMeshShape::Subpart part;
  part.m_vertexBase = vertices.data();
  part.m_numVertices = 4;
  part.m_indexBase = triangles;
  part.m_numTriangles = 2;
  auto* mesh = new hkMeshShape(0.01f);
  EXPECT_TRUE(mesh->addSubpart(part));
  static int s_plane;
  addFixedBody(world, mesh, &s_plane, nullptr);
  mesh->removeReference();
}

struct SlopeCase {
  float m_degrees;  // from level
  hkSurfaceInfo::SupportedState m_state;
};

// Planes high above the floor, the capsule's lower sphere 0.005 away from each.
TEST_F(Proxy, SupportFollowsTheSurfaceUnderneath) {
  const SlopeCase cases[] = {{0.0f, hkSurfaceInfo::SUPPORTED},
                             {30.0f, hkSurfaceInfo::SUPPORTED},
                             {80.0f, hkSurfaceInfo::SUPPORTED},
                             {87.0f, hkSurfaceInfo::SLIDING}};
  float y = -40.0f;
  for (const SlopeCase& c : cases) {
    SCOPED_TRACE(c.m_degrees);
    float a = c.m_degrees * 3.14159265f / 180.0f;
    hkVector4 normal(-std::sin(a), 0, std::cos(a));
    hkVector4 at(0, y, 20);
    addPlane(m_world, at, normal);
    // Lower sphere centre = feet + (0, 0, 0.39), placed 0.395 from the plane along its normal.
    hkVector4 centre = at;
    centre.addMul4(0.395f, normal);
    makeProxy(hkVector4(centre(0), centre(1), centre(2) - 0.39f));
    hkSurfaceInfo support;
    m_proxy->checkSupport(hkVector4(0, 0, -1), support);
    EXPECT_EQ(support.m_supportedState, c.m_state);
    EXPECT_NEAR(support.m_surfaceNormal(0), normal(0), 0.02f);
    EXPECT_NEAR(support.m_surfaceNormal(2), normal(2), 0.02f);
    m_world->removePhantom(m_proxy->getShapePhantom());
    m_proxy->removeReference();
    m_proxy = nullptr;
    y += 20.0f;
  }
}

TEST_F(Proxy, StopsAtAWallAndSlidesAlongIt) {
  addBox(m_world, hkVector4(4.5f, 0, 2), 2.0f, 0, HK_MOTION_FIXED);  // its face at x = 2.5
  makeProxy(hkVector4(0, 0, 0.01f));
  walk(90, hkVector4(2, 0.5f, 0));
  // The capsule's radius and the keep distance short of the wall's face at x = 2.5.
  EXPECT_NEAR(m_proxy->getPosition()(0), 2.5f - 0.39f - 0.01f, 0.02f);
  EXPECT_NEAR(m_proxy->getPosition()(1), 0.75f, 0.02f);
  EXPECT_NEAR(m_proxy->getPosition()(2), 0.01f, 0.015f);
}

// Adds a wall plane facing -x at the proxy, as the player's listener turns slopes into walls.
struct WallAdder : hkCharacterProxyListener {
  void processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput& input) override {
    m_manifoldSizes += manifold.getSize();
    EXPECT_EQ(input.m_numConstraints, manifold.getSize());
    // Room for the manifold and the proxy's four user planes.
    EXPECT_EQ(input.m_maxNumConstraints, manifold.getSize() + 4);
    for (int i = 0; i < manifold.getSize(); ++i) {
      EXPECT_EQ(input.m_constraints[i].m_plane(2), manifold[i].m_contact.m_normal(2));
      EXPECT_EQ(manifold[i].m_rootCollidableB->getOwner()->getProperty(kOwnerProperty).getPtr(), m_floor);
    }
    hkSurfaceConstraintInfo& wall = input.m_constraints[input.m_numConstraints++];
    wall.m_plane.set(-1, 0, 0, 0);
    wall.m_velocity.setZero4();
  }
  const void* m_floor = nullptr;
  int m_manifoldSizes = 0;
};

TEST_F(Proxy, ListenerSeesTheManifoldAndAddsPlanes) {
  makeProxy(hkVector4(0, 0, 0.01f));
  WallAdder listener;
  listener.m_floor = &m_scene.m_floor;
  m_proxy->addCharacterProxyListener(&listener);
  walk(30, hkVector4(2, 0, 0));
  EXPECT_GT(listener.m_manifoldSizes, 0);
  EXPECT_NEAR(m_proxy->getPosition()(0), 0.0f, 1e-4);

  m_proxy->removeCharacterProxyListener(&listener);
  walk(30, hkVector4(2, 0, 0));
  EXPECT_NEAR(m_proxy->getPosition()(0), 1.0f, 0.02f);
}

struct PushCanceller : hkCharacterProxyListener {
  void objectInteractionCallback(hkCharacterProxy*, const hkCharacterObjectInteractionEvent& event,
                                 hkCharacterObjectInteractionResult& result) override {
    ++m_calls;
    EXPECT_NE(event.m_body, nullptr);
    EXPECT_GT(event.m_objectImpulse, 0.0f);
    EXPECT_GT(result.m_objectImpulse(0), 0.0f);  // the push is along +x
    if (m_cancel) {
      result.m_objectImpulse.setZero4();
      result.m_impulsePosition.setZero4();
    }
  }
  bool m_cancel = false;
  int m_calls = 0;
};

TEST_F(Proxy, PushesBodiesUnlessTheListenerCancels) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "pushed");
    hkRigidBody* crate = addBox(m_world, hkVector4(2, 0, 0.5f));
    makeProxy(hkVector4(0, 0, 0.01f));
    PushCanceller listener;
    listener.m_cancel = cancel;
    m_proxy->addCharacterProxyListener(&listener);
    walk(60, hkVector4(2, 0, 0));
    EXPECT_GT(listener.m_calls, 0);
    if (cancel) {
      EXPECT_NEAR(crate->getPosition()(0), 2.0f, 0.02f);
      EXPECT_LT(m_proxy->getPosition()(0), 1.2f);
    } else {
      EXPECT_GT(crate->getPosition()(0), 2.3f);
    }
    m_world->removePhantom(m_proxy->getShapePhantom());
    m_proxy->removeReference();
    m_proxy = nullptr;
    m_world->removeEntity(crate);
  }
}

TEST_F(Proxy, StepsThatAreNotPositiveDoNothing) {
  makeProxy(hkVector4(0, 0, 5));
  m_proxy->setLinearVelocity(hkVector4(1, 0, 0));
  for (hkReal dt : {0.0f, -1.0f, NAN}) {
    hkStepInfo step;
    step.m_deltaTime = dt;
    m_proxy->integrate(step);
  }
  EXPECT_EQ(m_proxy->getPosition()(0), 0.0f);
}

TEST_F(Proxy, WalksAtTheAskedVelocityOnOpenFloor) {
  makeProxy(hkVector4(0, 3, 0.01f));
  walk(60, hkVector4(2, 0, 0));
  EXPECT_NEAR(m_proxy->getPosition()(0), 2.0f, 0.02f);
  EXPECT_NEAR(m_proxy->getPosition()(1), 3.0f, 1e-4);
  EXPECT_NEAR(m_proxy->getPosition()(2), 0.01f, 0.015f);
  EXPECT_NEAR(m_proxy->getLinearVelocity()(0), 2.0f, 1e-3);
}

struct ClimbCase {
  const char* m_name;
  float m_lane;
  float m_startX;
  float m_minX;  // where the feet end, after two seconds at 2 m/s
  float m_maxX;
  float m_minHeight;
  float m_maxHeight;
};

// Walking +x for two seconds into the lane's object: up the ramp and onto the step, slowed by
// the climb; the 60 degree slope holds the proxy near its foot (how steep is too steep to stand
// on is the listeners' judgement, so it still creeps up).
TEST_F(Proxy, ClimbsTheRampAndTheStepAndCreepsUpTheSlope) {
  const ClimbCase cases[] = {
      {"ramp", TestLayout::kRampLane, 2.0f, 5.2f, 6.0f, 0.8f, 1.2f},
      {"step", TestLayout::kStepLane, 2.0f, 5.3f, 6.0f, TestLayout::kStepHeight, TestLayout::kStepHeight + 0.02f},
      {"slope", TestLayout::kSlopeLane, 2.0f, 3.9f, 4.6f, 0.5f, 1.2f}};
  for (const ClimbCase& c : cases) {
    SCOPED_TRACE(c.m_name);
    makeProxy(hkVector4(c.m_startX, c.m_lane, 0.01f));
    walk(120, hkVector4(2, 0, 0));
    EXPECT_GE(m_proxy->getPosition()(0), c.m_minX);
    EXPECT_LE(m_proxy->getPosition()(0), c.m_maxX);
    EXPECT_GE(m_proxy->getPosition()(2), c.m_minHeight);
    EXPECT_LE(m_proxy->getPosition()(2), c.m_maxHeight);
    m_world->removePhantom(m_proxy->getShapePhantom());
    m_proxy->removeReference();
    m_proxy = nullptr;
  }
}

TEST_F(Proxy, FallsOffAnEdgeAndLands) {
  makeProxy(hkVector4(6, TestLayout::kStepLane, TestLayout::kStepHeight + 0.01f));
  walk(30, hkVector4(2, 0, 0));
  EXPECT_NEAR(m_proxy->getPosition()(2), TestLayout::kStepHeight + 0.01f, 0.015f);  // still on top
  walk(60, hkVector4(2, 0, 0));
  EXPECT_GT(m_proxy->getPosition()(0), 8.5f);
  EXPECT_NEAR(m_proxy->getPosition()(2), 0.01f, 0.015f);

  // Thrown down: lands on the floor and stays there.
  m_proxy->removeReference();
  makeProxy(hkVector4(0, 3, 2));
  m_proxy->setLinearVelocity(hkVector4(0, 0, -6));
  hkStepInfo step{1.0f / 60.0f, 60.0f};
  for (int i = 0; i < 60; ++i) m_proxy->integrate(step);
  EXPECT_NEAR(m_proxy->getPosition()(2), 0.01f, 0.015f);
}

TEST_F(Proxy, InNoWorldMovesByItsVelocity) {
  auto* capsule = new hkCapsuleShape(hkVector4(0, 0, 0.39f), hkVector4(0, 0, 1.49f), 0.39f);
  auto* phantom = new hkSimpleShapePhantom(capsule, hkTransform::getIdentity(), 0);
  capsule->removeReference();
  hkCharacterProxyCinfo info;
  info.m_position.set(0, 0, 5);
  info.m_shapePhantom = phantom;
  auto* proxy = new hkCharacterProxy(info);
  phantom->removeReference();
  proxy->setLinearVelocity(hkVector4(1, 2, -3));
  hkStepInfo step{0.5f, 2.0f};
  proxy->integrate(step);
  EXPECT_NEAR(proxy->getPosition()(0), 0.5f, 1e-6);
  EXPECT_NEAR(proxy->getPosition()(1), 1.0f, 1e-6);
  EXPECT_NEAR(proxy->getPosition()(2), 3.5f, 1e-6);
  hkSurfaceInfo support;
  proxy->checkSupport(hkVector4(0, 0, -1), support);
  EXPECT_EQ(support.m_supportedState, hkSurfaceInfo::UNSUPPORTED);
  // Released with its phantom never added.
  proxy->removeReference();
}

TEST_F(Proxy, TheSameWalkTwiceGivesTheSamePositions) {
  auto run = [this](hkWorld* world) {
    std::swap(world, m_world);
    makeProxy(hkVector4(0, TestLayout::kBoxLane, 0.01f));
    std::vector<float> track;
    const hkVector4 moves[] = {hkVector4(2, 0, 0), hkVector4(1, 1, 0), hkVector4(-2, 0.5f, 0)};
    for (const hkVector4& v : moves) {
      walk(100, v);
      for (int i = 0; i < 3; ++i) track.push_back(m_proxy->getPosition()(i));
    }
    m_proxy->removeReference();
    m_proxy = nullptr;
    std::swap(world, m_world);
    return track;
  };
  std::vector<float> first = run(m_world);
  hkWorld* other = new hkWorld(hkWorldCinfo());
  TestWorld again;
  again.build(other);
  std::vector<float> second = run(other);
  other->removeReference();
  EXPECT_EQ(first, second);
  EXPECT_GT(first[0], 2.5f);  // it reached and pushed the loose box
}

// Counts the contact events about one collidable, and what the proxy's manifold says about the
// other bodies: the floor is a fixed body, another proxy's capsule is a phantom.
struct ContactLog : hkCharacterProxyListener {
  void contactPointAddedCallback(const hkRootCdPoint& point) override {
    if (point.m_rootCollidableB == m_watched) ++m_added;
  }
  void contactPointRemovedCallback(const hkRootCdPoint& point) override {
    if (point.m_rootCollidableB == m_watched) ++m_removed;
  }
  void characterInteractionCallback(hkCharacterProxy* proxy, hkCharacterProxy* other,
                                    const hkContactPoint& contact) override {
    EXPECT_EQ(proxy, m_self);
    m_others.push_back(other);
    EXPECT_LT(contact.m_normal(0), -0.9f);  // from the other (ahead on +x) towards this proxy
  }
  void processConstraintsCallback(const hkArray<hkRootCdPoint>& manifold, hkSimplexSolverInput&) override {
    for (const hkRootCdPoint& p : manifold) {
      if (const hkRigidBody* body = hkGetRigidBody(p.m_rootCollidableB)) {
        if (body == m_floor) m_floorFixed = body->isFixed();
      } else if (hkGetPhantom(p.m_rootCollidableB)) {
        m_phantoms.push_back(hkGetPhantom(p.m_rootCollidableB));
      }
    }
  }
  const hkCollidable* m_watched = nullptr;
  const hkCharacterProxy* m_self = nullptr;
  const hkRigidBody* m_floor = nullptr;
  int m_added = 0;
  int m_removed = 0;
  bool m_floorFixed = false;
  std::vector<hkCharacterProxy*> m_others;
  std::vector<const hkPhantom*> m_phantoms;
};

TEST_F(Proxy, WallContactIsAddedOnceAndRemovedOnce) {
  makeProxy(hkVector4(4, TestLayout::kWallLane, 0.01f));
  ContactLog log;
  log.m_watched = m_scene.m_wall->getCollidable();
  log.m_floor = m_scene.m_floor;
  m_proxy->addCharacterProxyListener(&log);
  walk(60, hkVector4(2, 0, 0));
  EXPECT_EQ(log.m_added, 1);
  EXPECT_EQ(log.m_removed, 0);
  EXPECT_TRUE(log.m_floorFixed);
  walk(30, hkVector4(0, 0.5f, 0));  // along the wall
  EXPECT_EQ(log.m_added, 1);
  walk(30, hkVector4(-2, 0, 0));
  EXPECT_EQ(log.m_added, 1);
  EXPECT_EQ(log.m_removed, 1);
}

TEST_F(Proxy, TwoProxiesMeetAsCharactersAndPhantoms) {
  hkCharacterProxy* standing = makeProxy(hkVector4(2, 3, 0.01f));
  m_proxy = nullptr;
  makeProxy(hkVector4(0, 3, 0.01f));
  ContactLog log;
  log.m_self = m_proxy;
  log.m_watched = standing->getShapePhantom()->getCollidable();
  m_proxy->addCharacterProxyListener(&log);
  walk(60, hkVector4(2, 0, 0));
  // Held at two radii and the keep distance from the other's axis.
  EXPECT_NEAR(m_proxy->getPosition()(0), 2.0f - 2 * 0.39f - 0.01f, 0.02f);
  EXPECT_EQ(log.m_added, 1);
  ASSERT_FALSE(log.m_others.empty());
  EXPECT_EQ(log.m_others[0], standing);
  ASSERT_FALSE(log.m_phantoms.empty());
  EXPECT_EQ(log.m_phantoms[0], standing->getShapePhantom());

  // The other leaves the world: the point goes, and releasing it meanwhile harms nothing.
  m_world->removePhantom(standing->getShapePhantom());
  standing->removeReference();
  walk(2, hkVector4());
  EXPECT_EQ(log.m_removed, 1);
}

}  // namespace
}  // namespace physkit_test
