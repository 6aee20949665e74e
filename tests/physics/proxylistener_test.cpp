/*
 * Feeds hand-made contacts and solver constraints to the base and the player's proxy listeners and
 * checks what they change. Contacts fills a manifold and a solver input side by side, and Run
 * passes both to the listener, which may rewrite constraints or append more; the tests then read
 * the constraints, the surface sound, the grace time and the on-character flag. The fixture
 * supplies a physics world whose bodies serve as the contacts' other side. A listener keeps its
 * state between runs, so the order of the runs inside a test matters.
 */
#include "physics/proxylistener.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "object/soldierobject.h"
#include "physics/physkitbase.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "proxyworld.h"
#include "scene/scene.h"
#include "testing/testplayer.h"

namespace {

using Physics::Character::PlayerProxyListener;
using Physics::Character::ProxyListener;
using proxy_test::ProxyWorld;

// The normal of a 60 degree slope rising along +x, as a contact on it points at the proxy.
const hkVector4 kSlopeNormal(-0.8660254f, 0.0f, 0.5f);
const hkVector4 kUp(0.0f, 0.0f, 1.0f);

// A manifold and the solver input the kit hands the listeners: constraint i belongs to point i.
class Contacts {
 public:
  // The storage and the limit told to the listener are the same size, so a listener that respects
  // m_maxNumConstraints stays inside the vector.
  explicit Contacts(int room = 16) : m_constraints(size_t(room)) { m_input.m_maxNumConstraints = room; }

  // A contact with the collidable's leaf `key` whose plane has this normal and distance.
  void Add(const hkCollidable* other, const hkVector4& normal, float distance = 0.0f, hkShapeKey key = 0) {
    hkRootCdPoint& p = m_manifold.expandOne();
    p.m_contact.m_normal = normal;
    p.m_rootCollidableB = other;
    p.m_shapeKeyB = key;
    // The distance goes into the constraint's plane and not into the manifold point. Adding both
    // together keeps their indices equal, provided no AddPlane call came before.
    AddPlane(normal, distance);
  }
  // A constraint without a manifold point.
  void AddPlane(const hkVector4& normal, float distance = 0.0f) {
    // The caller must leave room: nothing here checks the count against the size. Five contacts in
    // a room of 5 fill it exactly.
    hkSurfaceConstraintInfo& c = m_constraints[size_t(m_input.m_numConstraints++)];
    c.m_plane = normal;
    // Has to follow the copy of the normal, which overwrites the fourth component too.
    c.m_plane(3) = distance;
    // Velocity and priority are nonzero so that a wall appended with zeros can be told from a copy
    // of its contact.
    c.m_velocity.set(1, 2, 3);
    c.m_priority = 5;
  }
  void Run(hkCharacterProxyListener& listener, float dt = 1.0f / 60.0f) {
    m_input.m_constraints = m_constraints.data();
    m_input.m_deltaTime = dt;
    listener.processConstraintsCallback(m_manifold, m_input);
  }
  // Only the counts go back to zero; the old slots keep their values until AddPlane or a listener
  // writes them again.
  void Clear() {
    m_manifold.clear();
    m_input.m_numConstraints = 0;
  }

  int Count() const { return m_input.m_numConstraints; }
  const hkSurfaceConstraintInfo& Constraint(int i) const { return m_constraints[size_t(i)]; }

 private:
  hkArray<hkRootCdPoint> m_manifold;
  std::vector<hkSurfaceConstraintInfo> m_constraints;
  hkSimplexSolverInput m_input;
};

class ListenerTest : public ::testing::Test {
 protected:
  ListenerTest() { m_steepFloor = m_world.AddMesh(proxy_test::kSteep, -50.0f)->getCollidable(); }
  const hkCollidable* Floor() const { return m_world.Floor()->getCollidable(); }
  const hkCollidable* FixedBox(const hkVector4& at, SceneNode* owner = nullptr) {
    return m_world.Fixture().AddFixedBox(hkVector4(0.5f, 0.5f, 0.5f), at, CLSN_ID_ALL, owner)->getCollidable();
  }
  const hkCollidable* Phantom(SceneNode* owner) {
    auto* sphere = new hkSphereShape(0.4f);
    hkSimpleShapePhantom* phantom = m_world.Fixture().AddPhantom(sphere, hkVector4(0, 0, 0), CLSN_ID_ALL, owner);
    sphere->removeReference();
    return phantom->getCollidable();
  }

  ProxyWorld m_world;
  // A mesh of a non-climbable material, far below the floor.
  const hkCollidable* m_steepFloor = nullptr;
};

TEST(ProxyListenerUp, ComesFromTheWorldsGravity) {
  {
    // The listener is handed no world, so it has to be built while the world it reads is alive.
    // The braces end this world before the weightless one starts.
    PhysicsTestWorld level;
    ProxyListener listener;
    EXPECT_EQ(listener.GetUp()(2), 1.0f);
  }
  hkWorldCinfo still = Physics::LevelWorldCinfo();
  still.m_gravity.setZero4();
  PhysicsTestWorld weightless(still);
  ProxyListener floating;
  // Zero gravity has to give a zero up vector; normalising it blindly would give NaN, which fails
  // this comparison.
  EXPECT_EQ(floating.GetUp().lengthSquared3(), 0.0f);
}

TEST_F(ListenerTest, BaseListenerTakesTheSurfaceFacingMostUpward) {
  ProxyListener listener;
  Contacts contacts;
  contacts.Add(FixedBox(hkVector4(5, 5, 0)), hkVector4(1, 0, 0));
  contacts.Add(Floor(), kUp);
  contacts.Add(FixedBox(hkVector4(5, -5, 0)), kUp);  // a tie: the first wins
  contacts.Run(listener);
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), proxy_test::kClimbableSound);

  contacts.Clear();
  contacts.Add(FixedBox(hkVector4(-5, 5, 0)), kUp);
  contacts.Run(listener);
  // Sound 0 means that there is ground but it carries no surface sound; -1 below means that no
  // ground was found.
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), 0);

  // Nothing facing up, or nothing at all.
  contacts.Clear();
  contacts.Add(Floor(), hkVector4(0, 0, -1));
  contacts.Run(listener);
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), -1);
  contacts.Clear();
  // The run before already left -1, so a different value is set first to prove that an empty
  // manifold writes -1 itself.
  listener.SetSurfaceSoundIndex(3);
  contacts.Run(listener);
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), -1);
}

TEST_F(ListenerTest, UpwardContactOnAClimbableTriangleIsWalkableGround) {
  PlayerProxyListener listener(nullptr);
  // About the cosine of 50 degrees. The slope normal's z of 0.5 lies below it, so the 60 degree
  // slope is not walkable.
  EXPECT_NEAR(listener.GetWalkableCosine(), 0.6428f, 1e-4f);
  Contacts contacts;
  contacts.Add(Floor(), kUp);
  contacts.Run(listener);
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), proxy_test::kClimbableSound);
  EXPECT_EQ(contacts.Count(), 1);

  // A climbable slope stays a slope for ever.
  for (int i = 0; i < 100; ++i) {
    contacts.Clear();
    contacts.Add(Floor(), kSlopeNormal);
    // A hundred steps of 0.1 s make 10 s, far beyond the 0.7 s after which a steep slope would
    // gain a wall.
    contacts.Run(listener, 0.1f);
    ASSERT_EQ(contacts.Count(), 1);
  }
  EXPECT_EQ(listener.GetSteepGraceTime(), PlayerProxyListener::kSteepGraceTime);
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), -1);
}

TEST_F(ListenerTest, SteepSlopesBecomeWallsAfterTheGraceTime) {
  PlayerProxyListener listener(nullptr);
  Contacts contacts;
  auto stepOnSlope = [&] {
    contacts.Clear();
    contacts.Add(m_steepFloor, kSlopeNormal, 0.2f);
    contacts.Run(listener, 0.25f);
  };
  // 0.7 s counted down in steps of 0.25 s: no wall for three steps.
  for (int i = 0; i < 3; ++i) {
    stepOnSlope();
    EXPECT_EQ(contacts.Count(), 1) << i;
  }
  // The time runs 0.7, 0.45, 0.2 and then stops at 0 instead of -0.05. The third step still began
  // with 0.2 s left, so the wall first appears on the fourth.
  EXPECT_EQ(listener.GetSteepGraceTime(), 0.0f);
  stepOnSlope();
  ASSERT_EQ(contacts.Count(), 2);
  const hkSurfaceConstraintInfo& wall = contacts.Constraint(1);
  EXPECT_NEAR(wall.m_plane(0), -1.0f, 1e-5f);
  EXPECT_EQ(wall.m_plane(2), 0.0f);
  // Dropping z from the normal leaves a length of 0.866, and the distance is divided by it as
  // well: 0.2 becomes about 0.231. The wall then meets the slope's plane at height zero.
  EXPECT_NEAR(wall.m_plane(3), 0.2f / 0.8660254f, 1e-5f);
  EXPECT_EQ(wall.m_velocity.lengthSquared3(), 0.0f);
  EXPECT_EQ(wall.m_priority, 0);
  EXPECT_EQ(contacts.Constraint(0).m_plane(2), 0.5f);  // the contact itself stays

  // Stepping off onto flat ground resets the grace time.
  contacts.Clear();
  contacts.Add(Floor(), kUp);
  contacts.Run(listener);
  EXPECT_EQ(listener.GetSteepGraceTime(), PlayerProxyListener::kSteepGraceTime);
  stepOnSlope();
  EXPECT_EQ(contacts.Count(), 1);
}

TEST_F(ListenerTest, AtMostThreeWallsAndNoneBeyondTheRoom) {
  struct Case {
    int room;
    int walls;
  };
  // Five contacts come first, so a room of 16 allows the full three walls, 7 leaves space for two
  // and 5 for none.
  for (Case c : {Case{16, 3}, Case{7, 2}, Case{5, 0}}) {
    SCOPED_TRACE(c.room);
    PlayerProxyListener listener(nullptr);
    Contacts contacts(c.room);
    for (int pass = 0; pass < 2; ++pass) {
      contacts.Clear();
      for (int i = 0; i < 5; ++i) contacts.Add(m_steepFloor, kSlopeNormal);
      contacts.Run(listener, 1.0f);  // the first pass uses up the grace time
    }
    EXPECT_EQ(contacts.Count(), 5 + c.walls);
  }
}

TEST_F(ListenerTest, ConstraintsPastTheManifoldHaveNoBody) {
  ProxyListener base;
  PlayerProxyListener player(nullptr);
  for (hkCharacterProxyListener* listener :
       {static_cast<hkCharacterProxyListener*>(&base), static_cast<hkCharacterProxyListener*>(&player)}) {
    Contacts contacts;
    contacts.Add(FixedBox(hkVector4(5, 5, 0)), hkVector4(1, 0, 0));
    // The manifold has one point but there are four constraints, so a listener must not look up a
    // point for indices 1 to 3. The upward plane among them is the ground.
    contacts.AddPlane(kUp);
    contacts.AddPlane(kSlopeNormal);
    contacts.AddPlane(hkVector4(-1, 0, 0));
    contacts.Run(*listener, 1.0f);
    // There is no Clear in between, so the second pass starts from whatever the first left in the
    // input.
    contacts.Run(*listener, 1.0f);
  }
  // The ground was a plane of no body: no surface records, sound 0.
  EXPECT_EQ(base.GetSurfaceSoundIndex(), 0);
  EXPECT_EQ(player.GetSurfaceSoundIndex(), 0);
}

TEST_F(ListenerTest, StandingOnACharacterSetsTheFlag) {
  CSoldierObject soldier(nullptr);
  SceneNode prop;
  PlayerProxyListener listener(nullptr);
  Contacts contacts;
  auto standOn = [&](const hkCollidable* ground) {
    contacts.Clear();
    contacts.Add(ground, kUp);
    contacts.Run(listener);
  };
  standOn(Phantom(&soldier));
  EXPECT_TRUE(listener.IsOnCharacter());
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), 0);
  // The floor changes the sound but not the flag, so the two are updated independently.
  standOn(Floor());
  EXPECT_TRUE(listener.IsOnCharacter());
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), proxy_test::kClimbableSound);
  standOn(FixedBox(hkVector4(5, 5, 0)));  // no owner: unchanged
  EXPECT_TRUE(listener.IsOnCharacter());
  standOn(FixedBox(hkVector4(-5, 5, 0), &prop));
  EXPECT_FALSE(listener.IsOnCharacter());
  // Sets the flag again, so that the empty manifold after it is what clears it.
  standOn(Phantom(&soldier));
  contacts.Clear();
  contacts.Run(listener);
  EXPECT_FALSE(listener.IsOnCharacter());
  EXPECT_EQ(listener.GetSurfaceSoundIndex(), -1);
}

TEST_F(ListenerTest, ACharacterPressingThePlayerIntoAFixedWallIsAFloor) {
  CSoldierObject soldier(nullptr);
  PlayerProxyListener listener(nullptr);
  Contacts contacts;
  contacts.Add(FixedBox(hkVector4(5, 5, 0)), hkVector4(1, 0, 0), 0.3f);
  // This normal is opposite to the wall's, so the player is squeezed between them. The constraint
  // is rewritten in place from (-1, 0, 0) at 0.2 to (0, 0, 1) at 0, while the wall's own stays as
  // it was.
  contacts.Add(Phantom(&soldier), hkVector4(-1, 0, 0), 0.2f);
  contacts.Add(Phantom(&soldier), hkVector4(0, 1, 0), 0.2f);  // from the side: stays
  contacts.Run(listener);
  EXPECT_EQ(contacts.Constraint(1).m_plane(2), 1.0f);
  EXPECT_EQ(contacts.Constraint(1).m_plane(0), 0.0f);
  EXPECT_EQ(contacts.Constraint(1).m_plane(3), 0.0f);
  EXPECT_EQ(contacts.Constraint(2).m_plane(1), 1.0f);
  EXPECT_EQ(contacts.Constraint(0).m_plane(0), 1.0f);

  // Without fixed geometry behind the player the character's contact stays.
  contacts.Clear();
  contacts.Add(Phantom(&soldier), hkVector4(-1, 0, 0), 0.2f);
  contacts.Run(listener);
  EXPECT_EQ(contacts.Constraint(0).m_plane(0), -1.0f);
}

TEST_F(ListenerTest, OnlyPushableBodiesArePushedUnlessThePlayerIsDead) {
  hkRigidBody* crate = m_world.AddCrate(hkVector4(3, 3, 0.5f), false);
  hkRigidBody* pushable = m_world.AddCrate(hkVector4(-3, 3, 0.5f), true);
  auto pushed = [](hkCharacterProxyListener& listener, hkRigidBody* body) {
    hkCharacterObjectInteractionEvent event;
    event.m_body = body;
    hkCharacterObjectInteractionResult result;
    result.m_objectImpulse.set(10, 0, 0);
    result.m_impulsePosition.set(1, 2, 3);
    listener.objectInteractionCallback(nullptr, event, result);
    const bool left = result.m_objectImpulse(0) == 10.0f && result.m_impulsePosition(2) == 3.0f;
    const bool zeroed =
        result.m_objectImpulse.lengthSquared3() == 0.0f && result.m_impulsePosition.lengthSquared3() == 0.0f;
    // The callback must either leave the impulse and its position alone or zero both; a partly
    // changed result fails here.
    EXPECT_TRUE(left || zeroed);
    return left;
  };
  ProxyListener soldier;
  EXPECT_FALSE(pushed(soldier, crate));
  EXPECT_TRUE(pushed(soldier, pushable));

  // The death sequence reads the game settings in the persistent block.
  struct Settings {
    Settings() { EXPECT_TRUE(OSHostMapPersistent(nullptr)); }
    ~Settings() { OSHostUnmapPersistent(); }
  } settings;
  // Declared after the settings, so it is destroyed before they are unmapped.
  tools::TestPlayer player;
  CScene::AddAvatar(&player);
  PlayerProxyListener listener(nullptr);
  EXPECT_FALSE(pushed(listener, crate));
  EXPECT_TRUE(pushed(listener, pushable));
  player.ModifyHealth(-1000.0f);
  player.UpdateHealth(1.0f);  // the post-update notices the death
  ASSERT_TRUE(player.IsDead());
  EXPECT_TRUE(pushed(listener, crate));
  // The player's death lifts the limit for the player's listener alone; the base listener still
  // refuses the plain crate.
  EXPECT_TRUE(pushed(soldier, pushable));
  EXPECT_FALSE(pushed(soldier, crate));
  // The scene was given a pointer to a local player, so it is reset before that player goes out of
  // scope.
  CScene::Reset();
}

}  // namespace
