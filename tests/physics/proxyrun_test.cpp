// Characters walking through the proxy world on the kit's proxy, with the game's listeners.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "physics/characterproxy.h"
#include "physics/physkitbase.h"
#include "physics/proxylistener.h"
#include "platform/physkit/hkcharacterproxy.h"
#include "platform/physkit/hkworld.h"
#include "proxyworld.h"

namespace {

using Physics::Character::PlayerProxyListener;
using Physics::Character::Proxy;
using Physics::Character::ProxyCinfo;
using Physics::Character::ProxyListener;
using proxy_test::ProxyWorld;

constexpr float kFrame = 1.0f / 60.0f;
// The single player's collision id.
constexpr EClsnId kPlayerId = EClsnId(2);

// The player's kit proxy as the player builds it: the characters' capsule and construction
// values, collision id 2.
hkCharacterProxy* MakePlayerProxy(const hkVector4& at) {
  auto* capsule = new hkCapsuleShape(hkVector4(0, 0, Proxy::kCapsuleBottom), hkVector4(0, 0, Proxy::kCapsuleTop),
                                     Proxy::kCapsuleRadius);
  auto* phantom = new hkSimpleShapePhantom(capsule, hkTransform::getIdentity(), kPlayerId);
  capsule->removeReference();
  Physics::g_phkWorld->addPhantom(phantom);
  hkCharacterProxyCinfo info;
  info.m_position = at;
  info.m_up.set(0, 0, 1);
  info.m_shapePhantom = phantom;
  info.m_keepDistance = 0.01f;
  info.m_userPlanes = 4;
  auto* proxy = new hkCharacterProxy(info);
  phantom->removeReference();
  return proxy;
}

// One frame of the player walking at the wanted horizontal velocity: on walkable ground the
// velocity is turned into the ground's plane, otherwise a frame of doubled gravity pulls (the
// player keeps no fall speed of its own from frame to frame).
void WalkPlayer(hkCharacterProxy& proxy, const PlayerProxyListener& listener, const hkVector4& wanted) {
  hkVector4 v = wanted;
  hkSurfaceInfo support;
  proxy.checkSupport(hkVector4(0, 0, -1), support);
  const bool walkable = support.m_supportedState == hkSurfaceInfo::SUPPORTED &&
                        support.m_surfaceNormal(2) >= listener.GetWalkableCosine();
  if (walkable) {
    const float speed = v.length3();
    hkVector4 d, across;
    d.setMul4(1.0f / speed, v);
    across.setCross(d, support.m_surfaceNormal);
    v.setCross(support.m_surfaceNormal, across);
    v.mul4(speed);
  } else {
    v(2) = -2.0f * 9.8f * kFrame;
  }
  proxy.setLinearVelocity(v);
  hkStepInfo step;
  step.m_deltaTime = kFrame;
  step.m_invDeltaTime = 1.0f / kFrame;
  proxy.integrate(step);
  Physics::g_phkWorld->stepDeltaTime(kFrame);
}

// The highest the player gets walking into the slope for four seconds, with the player's
// listener or a plain one.
float HighestOnTheSlope(bool playerListener, float* lastSecondClimb = nullptr) {
  ProxyWorld world;
  world.AddSlope();
  hkCharacterProxy* proxy = MakePlayerProxy(hkVector4(2, 0, 0.01f));
  PlayerProxyListener listener(proxy);
  ProxyListener plain;
  hkCharacterProxyListener* attached = playerListener ? static_cast<hkCharacterProxyListener*>(&listener) : &plain;
  proxy->addCharacterProxyListener(attached);
  float highest = 0.0f;
  float highestBeforeLastSecond = 0.0f;
  for (int frame = 0; frame < 240; ++frame) {
    WalkPlayer(*proxy, listener, hkVector4(2, 0, 0));
    highest = std::max(highest, proxy->getPosition()(2));
    if (frame < 180) highestBeforeLastSecond = highest;
  }
  if (lastSecondClimb) *lastSecondClimb = highest - highestBeforeLastSecond;
  proxy->removeCharacterProxyListener(attached);
  Physics::g_phkWorld->removePhantom(proxy->getShapePhantom());
  proxy->removeReference();
  return highest;
}

TEST(ProxyRun, ThePlayerClimbsASteepSlopeUntilItBecomesAWall) {
  float lastSecond = 1.0f;
  const float withWalls = HighestOnTheSlope(true, &lastSecond);
  // It creeps up for the grace time, then the slope holds it like a wall.
  EXPECT_GT(withWalls, 0.2f);
  EXPECT_LT(withWalls, 1.2f);
  EXPECT_LT(lastSecond, 0.01f);
  // Without the player's listener the same walk goes on climbing.
  EXPECT_GT(HighestOnTheSlope(false), 2.0f * withWalls);
}

// The soldier walks along +x from x = 0 for two seconds towards a crate at x = 2.
TEST(ProxyRun, ASoldierPushesOnlyThePushableCrate) {
  for (bool pushable : {true, false}) {
    SCOPED_TRACE(pushable ? "pushable" : "fixed in place");
    ProxyWorld world;
    hkRigidBody* crate = world.AddCrate(hkVector4(2, 0, 0.5f), pushable);
    ProxyCinfo info;
    info.m_clsnId = EClsnId(3);
    Proxy soldier(info);
    soldier.GetKitProxy()->setPosition(hkVector4(0, 0, 0.01f));
    soldier.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_PLAYER_ONLY);
    for (int frame = 0; frame < 120; ++frame) {
      CVector3 at;
      soldier.GetPosition(at);
      soldier.Update(kFrame, CVector3(at.x + 2.0f * kFrame, at.y, 0.01f));
      Physics::g_phkWorld->stepDeltaTime(kFrame);
    }
    CVector3 at;
    soldier.GetPosition(at);
    if (pushable) {
      EXPECT_GT(crate->getPosition()(0), 2.3f);
      EXPECT_GT(at.x, 1.0f);
    } else {
      EXPECT_NEAR(crate->getPosition()(0), 2.0f, 0.01f);
      // Stopped at the crate's face.
      EXPECT_LT(at.x, 2.0f - 0.5f - 0.39f + 0.02f);
    }
  }
}

}  // namespace

namespace {

// How far along +x the single player gets walking 1.5 s from x = 0 towards something at x = 2.
float PlayerReach() {
  hkCharacterProxy* proxy = MakePlayerProxy(hkVector4(0, 0, 0.02f));
  PlayerProxyListener listener(proxy);
  proxy->addCharacterProxyListener(&listener);
  for (int frame = 0; frame < 90; ++frame) WalkPlayer(*proxy, listener, hkVector4(2, 0, 0));
  const float reach = proxy->getPosition()(0);
  proxy->removeCharacterProxyListener(&listener);
  Physics::g_phkWorld->removePhantom(proxy->getShapePhantom());
  proxy->removeReference();
  return reach;
}

// A soldier's capsule stops the single player; the 1 m hit-test sphere around a soldier (hit
// ids 14, 17 and 18) does not hold the player off.
TEST(ProxyRun, ThePlayerMeetsASoldiersCapsuleButNotItsHitSphere) {
  for (EClsnId hitId : {EClsnId(14), EClsnId(17), EClsnId(18)}) {
    SCOPED_TRACE(hitId);
    ProxyWorld world;
    auto* sphere = new hkSphereShape(1.0f);
    world.Fixture().AddPhantom(sphere, hkVector4(2, 0, 1), hitId);
    sphere->removeReference();
    EXPECT_GT(PlayerReach(), 2.5f);
  }
  ProxyWorld world;
  ProxyCinfo info;
  info.m_clsnId = EClsnId(3);
  Proxy soldier(info);
  soldier.GetKitProxy()->setPosition(hkVector4(2, 0, 0.02f));
  soldier.SetState(Proxy::sm_stateSimplexSolver, Proxy::COLLISION_PLAYER_ONLY);
  EXPECT_LT(PlayerReach(), 2.0f - 2 * Proxy::kCapsuleRadius + 0.03f);
}

}  // namespace
