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

}  // namespace
}  // namespace physkit_test
