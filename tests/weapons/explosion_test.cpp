// Explosions over a physics world: who the blast reaches through the sphere and the three
// line-of-sight rays, how much damage it does with distance, and what players, soldiers and
// grenades do about it.

#include "weapons/explosion.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ai/damageevent.h"
#include "ai/soldierai.h"
#include "ai_script/gagactor.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/scriptedgag.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "object/soldierobject.h"
#include "platform/os/persistent.h"
#include "player/avatarbody.h"
#include "player/player.h"
#include "scene/bullet.h"
#include "statemachine/eventreceiver.h"
#include "testing/avatarbodies.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "tests/ai_script/fixture.h"
#include "tests/physics/testworld.h"
#include "tests/scene/scene_fixture.h"
#include "weapons/thrownbullet.h"
#include "writers/propertyblock.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace {

constexpr hkUint32 kTargetId = 2;  // ray-mask row 1 passes it, the blast sphere finds it
constexpr hkUint32 kWallId = 1;    // level geometry: blocks line of sight

// One recorded ApplyForceTo call. Direction and magnitude are kept apart because the tests compare
// the direction with unit vectors and check the strength separately.
struct Push {
  CVector3 direction;
  float magnitude;
};

// Takes damage and records what it was given.
class Target : public LogNode {
 public:
  explicit Target(const CVector3& at) : LogNode("target") { SetTMLocalToWorld(Translation(at.x, at.y, at.z)); }
  // Opts the node in to damage. A plain LogNode, such as the bystander further down, stands for an
  // owner that takes none.
  bool CanHandleDamage() const override { return true; }
  // The event is copied into the vector, so tests can read it after Activate has returned.
  void HandleDamage(const DamageEvent& event) override { events.push_back(event); }
  void ApplyForceTo(const CVector3& direction, float magnitude) override { pushes.push_back({direction, magnitude}); }
  std::vector<DamageEvent> events;
  std::vector<Push> pushes;
};

// A soldier at `at` whose brain's health takes the damage the soldier hears.
class Soldier : public CSoldierObject {
 public:
  // The base class is built before the brain member exists, so the base gets null and the brain is
  // hooked up here in the body. Each soldier starts with 100 health unless a test initializes it
  // again.
  explicit Soldier(const CVector3& at) : CSoldierObject(nullptr) {
    SetTMLocalToWorld(Translation(at.x, at.y, at.z));
    m_pAI = &brain;
    brain.GetHealthController()->Initialize(brain, 100.0f, 100.0f);
  }
  // Replaces the soldier's own reaction and does not call the base, so a push is recorded without
  // anything acting on it.
  void ApplyForceTo(const CVector3& direction, float magnitude) override { pushes.push_back({direction, magnitude}); }
  SoldierAI brain;
  std::vector<Push> pushes;
};

// A timed-fuse grenade lying at `at` with `fuse` frames left.
struct Grenade {
  Grenade(const CVector3& at, float fuse) {
    // The fuse is set after Init, so whatever Init leaves there cannot override the value a test
    // asked for.
    thrown.Init(1, 0, &def, at, CVector3(1.0f, 0.0f, 0.0f), 0.0f, static_cast<EClsnId>(0), 0.0f, nullptr, true);
    thrown.SetDetonationTime(fuse);
  }
  // Must stay declared before `thrown`: the bullet is handed this object's address, and members
  // are destroyed in reverse order, so the definition outlives it.
  ThrownBulletProperties def;
  CThrownBullet thrown;
};

class Explosions : public SceneTest {
 protected:
  // A small box body of the node at the node's position.
  void Body(SceneNode& node, hkUint32 id = kTargetId) {
    // The position is read once, here. The body is fixed and does not follow the node, so a test
    // has to place the node before calling Body.
    const CVector3 at = PositionOf(node);
    m_physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(at.x, at.y, at.z), id,
                          static_cast<const SceneNode*>(&node));
  }
  // Takes half extents: a wall at x 2 with a half extent of 0.1 spans 1.9 to 2.1. The body gets no
  // owner node, so it can block rays but never take damage.
  void Wall(const CVector3& centre, const CVector3& halfExtents) {
    m_physics.AddFixedBox(hkVector4(halfExtents.x, halfExtents.y, halfExtents.z),
                          hkVector4(centre.x, centre.y, centre.z), kWallId);
  }
  // The constructor fills radius and damage from the type, and both are then overwritten. The type
  // passed here therefore matters for the other things that depend on it, such as the overhead
  // line-of-sight check. Source and damage kind keep their defaults of null and -1.
  static CExplosion Blast(float radius, float damage, CExplosion::ExplosionType type = CExplosion::ExplosionType(0),
                          const CVector3& at = CVector3(0.0f, 0.0f, 0.0f)) {
    CExplosion e(type, at);
    e.m_fBlastRadius = radius;
    e.m_fDamage = damage;
    return e;
  }

  PhysicsTestWorld m_physics;
};

TEST(ExplosionTypes, GiveTheirRadiusDamageAndShake) {
  // Types 0 to 5 have rows of their own. 6, -1 and 22 check that a type outside those, even a
  // negative one, gets the same values as type 0.
  const struct {
    int type;
    float radius, damage;
    int shake;
  } cases[] = {{0, 5.0f, 100.0f, 0},  {1, 7.5f, 150.0f, 3},  {2, 10.0f, 200.0f, 4},
               {3, 15.0f, 250.0f, 5}, {4, 25.0f, 500.0f, 5}, {5, 50.0f, 1000.0f, 5},
               {6, 5.0f, 100.0f, 0},  {-1, 5.0f, 100.0f, 0}, {22, 5.0f, 100.0f, 0}};
  for (const auto& c : cases) {
    const CExplosion e(CExplosion::ExplosionType(c.type), CVector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(e.m_fBlastRadius, c.radius) << c.type;
    // The static lookup has to agree with what the constructor stores, so both are held to the
    // same table value.
    EXPECT_EQ(CExplosion::GetBlastRadiusForExplosionType(CExplosion::ExplosionType(c.type)), c.radius) << c.type;
    EXPECT_EQ(e.m_fDamage, c.damage) << c.type;
    EXPECT_EQ(e.m_cameraShakeType, c.shake) << c.type;
    EXPECT_EQ(e.m_damageKind, -1);
    EXPECT_EQ(e.m_pSource, nullptr);
    EXPECT_EQ(e.m_position.z, 3.0f);
  }
  // A default-constructed explosion also has type 0 but radius and damage 0, unlike one
  // constructed from type 0, which gets 5 and 100.
  const CExplosion none;
  EXPECT_EQ(none.m_type, 0);
  EXPECT_EQ(none.m_fBlastRadius, 0.0f);
  EXPECT_EQ(none.m_fDamage, 0.0f);
  EXPECT_EQ(none.m_damageKind, -1);
  EXPECT_EQ(none.m_cameraShakeType, 0);
}

TEST_F(Explosions, DamageIsFullToAQuarterOfTheRadiusThenFallsToNone) {
  // Beyond a quarter of the radius the expected values fit damage * (1 - distance / radius): 80 *
  // (1 - 5/10) = 40 and 80 * (1 - 10/10) = 0. At 2.5, exactly the quarter, the same formula would
  // give 60, but the full 80 is expected.
  const struct { float distance, damage; } cases[] = {{0.0f, 80.0f}, {2.5f, 80.0f}, {5.0f, 40.0f}, {10.0f, 0.0f}};
  // Held by pointer because each body keeps its target's address as owner, and a growing vector of
  // plain Targets would move them.
  std::vector<std::unique_ptr<Target>> targets;
  for (const auto& c : cases) {
    targets.push_back(std::make_unique<Target>(CVector3(c.distance, 0.0f, 0.0f)));
    Body(*targets.back());
  }
  LogNode source("source");
  CExplosion blast = Blast(10.0f, 80.0f);
  blast.m_pSource = &source;
  blast.m_damageKind = 3;
  blast.Activate();
  for (size_t i = 0; i < targets.size(); ++i) {
    // The target at distance 10 also gets its event, with damage 0: its box reaches in to 9.9, so
    // the sphere finds it. The assertion also guards the access to events[0] below.
    ASSERT_EQ(targets[i]->events.size(), 1u) << cases[i].distance;
    const DamageEvent& e = targets[i]->events[0];
    EXPECT_FLOAT_EQ(e.GetDamage(), cases[i].damage) << cases[i].distance;
    EXPECT_TRUE(e.IsExplosion());
    EXPECT_EQ(e.GetSource(), &source);
    EXPECT_EQ(e.m_projectileType, 3);
    // The event carries the blast's position, not the node's; the targets at 2.5, 5 and 10 would
    // fail otherwise.
    EXPECT_EQ(e.m_vPosition.x, 0.0f);
    EXPECT_TRUE(targets[i]->pushes.empty());  // only players and soldiers are pushed
  }
}

TEST_F(Explosions, TheSourceTakesFullDamageWhenTheGrenadeWentOffInItsHand) {
  Target thrower(CVector3(6.0f, 0.0f, 0.0f));
  Body(thrower);
  CExplosion blast = Blast(10.0f, 80.0f);
  blast.m_pSource = &thrower;
  // At distance 6 of 10 the normal falloff would leave about 32 of the 80, so the full 80 can come
  // only from this flag.
  blast.m_bFullDamageToSource = 1;
  blast.Activate();
  ASSERT_EQ(thrower.events.size(), 1u);
  EXPECT_FLOAT_EQ(thrower.events[0].GetDamage(), 80.0f);
}

TEST_F(Explosions, ANodeIsVisitedOncePerRootBodyInTheSphere) {
  // Two separate fixed bodies name this node as owner, so it is expected to be hit twice, once for
  // each.
  Target twoBodies(CVector3(2.0f, 0.0f, 0.0f));
  Body(twoBodies);
  m_physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(2.0f, 1.0f, 0.0f), kTargetId,
                        static_cast<const SceneNode*>(&twoBodies));
  // One body of two boxes touches the sphere twice but is one root.
  Target oneBody(CVector3(-2.0f, 0.0f, 0.0f));
  // One box shape is shared by two transform shapes, offset by 0.5 to either side in y, and a list
  // shape joins them into a single body.
  hkBoxShape* box = new hkBoxShape(hkVector4(0.1f, 0.1f, 0.1f), 0.0f);
  hkTransformShape* left =
      new hkTransformShape(box, hkTransform(hkQuaternion(0.0f, 0.0f, 0.0f, 1.0f), hkVector4(0.0f, 0.5f, 0.0f)));
  hkTransformShape* right =
      new hkTransformShape(box, hkTransform(hkQuaternion(0.0f, 0.0f, 0.0f, 1.0f), hkVector4(0.0f, -0.5f, 0.0f)));
  const hkShape* parts[2] = {left, right};
  hkListShape* list = new hkListShape(parts, 2);
  m_physics.AddFixedBody(list, hkVector4(-2.0f, 0.0f, 0.0f), kTargetId, static_cast<const SceneNode*>(&oneBody));
  // Havok shapes are reference counted and start with one reference belonging to whoever created
  // them. The body and the parent shapes hold their own, so dropping these four leaves the shapes
  // to live as long as the body.
  for (hkShape* s : {static_cast<hkShape*>(list), static_cast<hkShape*>(left), static_cast<hkShape*>(right),
                     static_cast<hkShape*>(box)})
    s->removeReference();
  // A body without an owner and an owner that takes no damage are passed over.
  m_physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(0.0f, 2.0f, 0.0f), kTargetId);
  LogNode bystander("bystander");
  m_physics.AddFixedBox(hkVector4(0.1f, 0.1f, 0.1f), hkVector4(0.0f, -2.0f, 0.0f), kTargetId,
                        static_cast<const SceneNode*>(&bystander));

  // The ownerless body and the bystander have no expectation of their own; the blast just has to
  // get past them and still reach the other two nodes.
  Blast(10.0f, 100.0f).Activate();
  EXPECT_EQ(twoBodies.events.size(), 2u);
  EXPECT_EQ(oneBody.events.size(), 1u);
}

TEST_F(Explosions, AWallBlockingAllThreeRaysSavesTheNodeAndOneGapLetsTheBlastThrough) {
  Target behindWall(CVector3(4.0f, 0.0f, 0.0f));
  Body(behindWall);
  tools::TestPlayer player;
  player.SetTMLocalToWorld(Translation(4.0f, 6.0f, 0.0f));
  Body(player);
  player.GetShellShockManager().Init(&player);
  // Spans y -10 to 10 and z -3 to 3, so it covers both nodes behind it: the line from the origin
  // to the player at (4, 6) crosses x 2 at y 3.
  Wall(CVector3(2.0f, 0.0f, 0.0f), CVector3(0.1f, 10.0f, 3.0f));
  // Over this one the low ray passes: the node is reached.
  Target underBeam(CVector3(-4.0f, 0.0f, 0.0f));
  Body(underBeam);
  // The underside is at 1.5 - 1.4 = 0.1, which leaves a gap just above z 0, the height of both the
  // blast and the node.
  Wall(CVector3(-2.0f, 0.0f, 1.5f), CVector3(0.1f, 1.0f, 1.4f));

  Blast(10.0f, 100.0f).Activate();
  EXPECT_TRUE(behindWall.events.empty());
  EXPECT_EQ(player.GetExplosionDisturbanceTime(), 0.0f);
  EXPECT_EQ(player.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
  EXPECT_EQ(underBeam.events.size(), 1u);
}

TEST_F(Explosions, ABlastFromWellAboveLooksDownwardForLineOfSight) {
  // A roof between a high blast and the node: rays from above it are cut, rays starting
  // below it (overhead types only) are not.
  Wall(CVector3(0.0f, 0.0f, 4.0f), CVector3(10.0f, 10.0f, 0.2f));
  Target node(CVector3(3.0f, 0.0f, 0.0f));
  Body(node);
  // Both blasts go off at this same point, about 5.8 from the node and so within the radius of 10.
  // Only the type differs, so the different outcome comes from the type alone.
  const CVector3 above(0.0f, 0.0f, 5.0f);
  Blast(10.0f, 100.0f, CExplosion::ExplosionType(0), above).Activate();
  EXPECT_TRUE(node.events.empty());
  CExplosion overhead = Blast(10.0f, 100.0f, CExplosion::ExplosionType(21), above);
  EXPECT_TRUE(overhead.ShouldHeightCheckBeFlipped(node));
  overhead.Activate();
  // The count covers both blasts, so 1 also confirms that the first one added nothing.
  EXPECT_EQ(node.events.size(), 1u);
  // Not more than 2 above: not flipped.
  EXPECT_FALSE(
      Blast(10.0f, 100.0f, CExplosion::ExplosionType(23), CVector3(0.0f, 0.0f, 2.0f)).ShouldHeightCheckBeFlipped(node));
}

TEST_F(Explosions, APlayerIsShakenPushedAndShellShockedByDistance) {
  // The shell shock reads the number of players from the settings in the persistent block.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // The four stand in different directions from the blast, so none is behind another. Near,
  // blocked and watching share the distance 4, which leaves the block and the static camera as the
  // difference between them.
  tools::TestPlayer nearPlayer, farPlayer, blocked, watching;
  nearPlayer.SetTMLocalToWorld(Translation(4.0f, 0.0f, 0.0f));  // ratio 0.4
  farPlayer.SetTMLocalToWorld(Translation(0.0f, 6.0f, 0.0f));   // ratio 0.6
  blocked.SetTMLocalToWorld(Translation(-4.0f, 0.0f, 0.0f));    // ratio 0.4, reactions blocked
  watching.SetTMLocalToWorld(Translation(0.0f, -4.0f, 0.0f));   // ratio 0.4, on a static camera
  for (Player* p : {&nearPlayer, &farPlayer, &blocked, &watching}) {
    Body(*p);
    p->GetShellShockManager().Init(p);
  }
  blocked.SetReactionBlock(1);
  watching.SetStaticCameraInUse(true, 0);
  Blast(10.0f, 100.0f).Activate();
  // The blast starts each reachable player's shell shock: type 1 within half the radius, else type 0.
  EXPECT_EQ(nearPlayer.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  EXPECT_EQ(nearPlayer.GetShellShockManager().GetType(), ShellShockManager::SHELLSHOCK_TYPE_1);
  EXPECT_EQ(farPlayer.GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_ACTIVE);
  EXPECT_EQ(farPlayer.GetShellShockManager().GetType(), ShellShockManager::SHELLSHOCK_TYPE_0);
  // The force reaches the player's accuracy: a short disturbance and a slow recovery.
  EXPECT_FLOAT_EQ(nearPlayer.GetExplosionDisturbanceTime(), 0.2f * 0.4f);
  // Both times scale with distance over radius, so they grow with distance: the disturbance is
  // 0.08 at distance 4 and 0.12 at distance 6.
  EXPECT_FLOAT_EQ(nearPlayer.GetSlowRecoveryTime(), 2.0f * 0.4f);
  EXPECT_FLOAT_EQ(farPlayer.GetExplosionDisturbanceTime(), 0.2f * 0.6f);
  for (Player* p : {&blocked, &watching}) {
    EXPECT_EQ(p->GetShellShockManager().GetState(), ShellShockManager::SHELLSHOCK_INACTIVE);
    // A zero recovery time shows that the force was held back as well as the shell shock.
    EXPECT_EQ(p->GetSlowRecoveryTime(), 0.0f);
  }
  // The damage itself is not blocked: every player hears of it.
  for (Player* p : {&nearPlayer, &farPlayer, &blocked, &watching}) {
    EXPECT_EQ(p->GetNumEventsReceived(), 1);
    EXPECT_EQ(p->GetLastDamageKind(), DamageEvent::kExplosion);
  }
  OSHostUnmapPersistent();
}

TEST_F(Explosions, AMultiplayerPlayerInTheRadiusLosesHisBodysHelmet) {
  // The players' bodies are built from the skin in their settings slot.
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // Clears all the core settings, so that slot 0's skin, set below, is the only one that is not
  // zero.
  std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  constexpr int kExplosionMpHelmetDef = 0x4e2;
  tools::StreamResource helmetDef =
      tools::StaticObjectResource({.name = "MpHelmet", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000});
  // The same number is given to the avatar bodies as their helmet, and it is how the helmet that
  // flies off is matched to this definition.
  helmetDef.id = uint32_t(kExplosionMpHelmetDef);
  {
    // The nested scopes fix the order of teardown: first the players, then the scene and the
    // object factory, then these bodies, and last the persistent block.
    testing_support::AvatarBodyWorld bodies({.skin = "ExplosionMpSkin", .helmet = kExplosionMpHelmetDef});
    ASSERT_TRUE(tools::LoadStaticObjects({helmetDef}));
    // Has to be set before LoadAvatarModel, which builds the body from the skin in the slot.
    g_GameSettings.Core()->m_slots[0].m_skin = bodies.GetSkin();
    {
      PlayerMP inside, outside;
      inside.SetTMLocalToWorld(Translation(0.0f, 3.0f, 0.0f));
      // Its body reaches into the sphere while the player stands beyond the radius.
      outside.SetTMLocalToWorld(Translation(0.0f, -10.05f, 0.0f));
      for (PlayerMP* p : {&inside, &outside}) {
        p->LoadAvatarModel();
        ASSERT_TRUE(p->IsAvatarLoaded());
        Body(*p);
      }
      // The outside player's box spans y -10.15 to -9.95, so the sphere touches it although the
      // player's own distance of 10.05 is beyond the radius.
      Blast(10.0f, 100.0f).Activate();
      EXPECT_TRUE(inside.GetAvatarBodyPair().GetCurrentBody()->IsHelmetOff());
      EXPECT_EQ(StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(), 1) << "the helmet flew off";
      EXPECT_FALSE(outside.GetAvatarBodyPair().GetCurrentBody()->IsHelmetOff());
      EXPECT_EQ(outside.GetSlowRecoveryTime(), 0.0f);
    }  // the players give their bodies back
    // The scene is reset before the factory shuts down, since the helmet that flew off is still
    // one of the factory's objects in use.
    CScene::Reset();
    StaticObjectFactory::Shutdown();
  }
  OSHostUnmapPersistent();
}

TEST_F(Explosions, APushHasMagnitudeTenAnywhereAndTwentyStraightUpAtTheCentre) {
  constexpr int kExplosionHelmetDef = 0x4e1;
  tools::StreamResource helmetDef =
      tools::StaticObjectResource({.name = "Helmet", .flags = StaticObjectFactory::kFlagThrown, .lifetime = 1000});
  helmetDef.id = uint32_t(kExplosionHelmetDef);
  ASSERT_TRUE(tools::LoadStaticObjects({helmetDef}));
  Soldier aside(CVector3(3.0f, 4.0f, 0.0f));
  Soldier atCentre(CVector3(0.0f, 0.0f, 0.0f));
  // Only this soldier is given a helmet, so the one thrown object counted at the end must be his.
  aside.m_helmetCrc = kExplosionHelmetDef;
  Body(aside);
  Body(atCentre);
  Blast(10.0f, 100.0f).Activate();

  ASSERT_EQ(aside.pushes.size(), 1u);
  EXPECT_FLOAT_EQ(aside.pushes[0].magnitude, 10.0f);
  // The offset (3, 4, 0) is scaled to unit length, (0.6, 0.8, 0), then 0.5 is added upward and the
  // sum normalized again; n is about 1.118. Because the force always starts from a unit vector
  // here, its strength is 20 / (1 + 1) = 10 at any distance except zero.
  const float n = std::sqrt(0.6f * 0.6f + 0.8f * 0.8f + 0.5f * 0.5f);
  EXPECT_NEAR(aside.pushes[0].direction.x, 0.6f / n, 1e-5f);
  EXPECT_NEAR(aside.pushes[0].direction.y, 0.8f / n, 1e-5f);
  EXPECT_NEAR(aside.pushes[0].direction.z, 0.5f / n, 1e-5f);
  ASSERT_EQ(atCentre.pushes.size(), 1u);
  EXPECT_FLOAT_EQ(atCentre.pushes[0].magnitude, 20.0f);
  EXPECT_FLOAT_EQ(atCentre.pushes[0].direction.z, 1.0f);

  // The soldiers lost their health, and the helmeted one his helmet.
  EXPECT_FLOAT_EQ(aside.brain.GetHealthController()->m_fHealth, 100.0f - 50.0f);
  // The centre is within a quarter of the radius, so the full 100 damage takes all of the 100
  // health.
  EXPECT_FLOAT_EQ(atCentre.brain.GetHealthController()->m_fHealth, 0.0f);
  EXPECT_TRUE(aside.HasLostHelmet());
  EXPECT_FALSE(atCentre.HasLostHelmet());
  EXPECT_EQ(StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(), 1);
  CScene::Reset();
  StaticObjectFactory::Shutdown();
}

TEST_F(Explosions, AnEnemySoldierKilledByThePlayersBlastCountsForThePlayer) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
  GameplayStatManager::Startup();
  // Starts the count from zero, so the exact comparisons below measure this test's kills alone.
  GetLevelStats(0).Reset();
  PlayerSP player;
  CScene::AddAvatar(&player);
  ASSERT_EQ(CScene::GetAvatarPlayer(0), &player);

  Soldier enemy(CVector3(1.0f, 0.0f, 0.0f)), friendly(CVector3(-1.0f, 0.0f, 0.0f));
  Soldier survivor(CVector3(0.0f, 1.0f, 0.0f));
  enemy.brain.m_team = SoldierAI::kAxis;
  friendly.brain.m_team = SoldierAI::kAllied;
  survivor.brain.m_team = SoldierAI::kAxis;
  // At distance 1 each soldier takes the full 100. With 1000 health this one lives with 900, while
  // the friendly one dies but is on the wrong team, so exactly one kill may count.
  survivor.brain.GetHealthController()->Initialize(survivor.brain, 1000.0f, 1000.0f);
  for (Soldier* s : {&enemy, &friendly, &survivor}) Body(*s);
  CExplosion blast = Blast(10.0f, 100.0f);
  blast.m_pSource = &player;
  blast.Activate();
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_KILLS, KILLS_STICK_GRENADES), 1);

  // Not by the player: nothing more is counted.
  enemy.brain.GetHealthController()->m_fHealth = 100.0f;
  // This blast has no source. The enemy was put back to 100 health first so that it can be killed
  // again, yet the count has to stay at 1.
  Blast(10.0f, 100.0f).Activate();
  EXPECT_EQ(GetLevelStats(0).GetStatValue(STAT_KILLS, KILLS_STICK_GRENADES), 1);
  CScene::Reset();
  OSHostUnmapPersistent();
}

TEST_F(Explosions, AGrenadeWithinHalfTheRadiusGoesOffFiveFramesLater) {
  Grenade nearGrenade(CVector3(4.0f, 0.0f, 0.0f), 150.0f);
  Grenade farGrenade(CVector3(6.0f, 0.0f, 0.0f), 150.0f);
  // At distance 2 it is well within half the radius, so its fuse of 0 is what keeps it from being
  // set to 5.
  Grenade spent(CVector3(-2.0f, 0.0f, 0.0f), 0.0f);
  for (Grenade* g : {&nearGrenade, &farGrenade, &spent}) Body(g->thrown);
  Blast(10.0f, 100.0f).Activate();
  EXPECT_EQ(nearGrenade.thrown.GetFuse(), 5.0f);
  EXPECT_EQ(farGrenade.thrown.GetFuse(), 150.0f);
  EXPECT_EQ(spent.thrown.GetFuse(), 0.0f);
}

// The expected strength follows 20 / (1 + length squared): 20 for a zero vector and 20 / (1 + 9) =
// 2 for length 3. Calling ApplyBlastForce directly passes vectors that are not unit length, which
// the explosions above do not do.
TEST(BlastForce, IsTiltedUpAndWeakensWithTheSquaredLength) {
  Target t(CVector3(0.0f, 0.0f, 0.0f));
  ApplyBlastForce(t, CVector3(0.0f, 0.0f, 0.0f));
  ApplyBlastForce(t, CVector3(3.0f, 0.0f, 0.0f));
  ASSERT_EQ(t.pushes.size(), 2u);
  EXPECT_FLOAT_EQ(t.pushes[0].magnitude, 20.0f);
  EXPECT_FLOAT_EQ(t.pushes[0].direction.z, 1.0f);
  EXPECT_FLOAT_EQ(t.pushes[1].magnitude, 2.0f);
  // The upward 0.5 is added to the vector as given, so (3, 0, 0) becomes (3, 0, 0.5) with length
  // sqrt(9.25), and a longer vector is tilted less.
  EXPECT_NEAR(t.pushes[1].direction.x, 3.0f / std::sqrt(9.25f), 1e-6f);
  EXPECT_NEAR(t.pushes[1].direction.z, 0.5f / std::sqrt(9.25f), 1e-6f);
}

// A gag's explosion action, read from a written property block, sets off a blast at its actor.
class GagExplosion : public Explosions {
 protected:
  // Record words are 32-bit integers, so a float is stored as its bit pattern rather than
  // converted.
  static uint32_t F(float f) { return std::bit_cast<uint32_t>(f); }
  static std::vector<uint8_t> Level() {
    constexpr uint32_t kTypeString = 2, kTypeInt = 1;
    tools::PropertyBlockWriter w;
    // The last number of each field is its byte offset. The base class takes 0 and 4, so the
    // derived class has to go on at 8.
    w.AddClass({"ActionBase", "", {{int32_t(0x2b2fed0f), kTypeString, 0}, {int32_t(0xecea0cc7), kTypeInt, 4}}});
    w.AddClass({"Action_Explosion",
                "ActionBase",
                {{int32_t(0x3cd06b6c), kTypeInt, 8},
                 {int32_t(0x1664515a), kTypeInt, 12},
                 {int32_t(0xbd50b5ed), kTypeInt, 16}}});
    tools::PropRecordDef r{"a", "Action_Explosion"};
    // Words follow the field order, base class first: the gag's name, 0, radius 6, damage 60 and
    // damage kind 2. The two floats sit in fields declared as integers.
    r.words = {w.String("boom"), 0, F(6.0f), F(60.0f), 2};
    w.AddRecord(r);
    return w.Build();
  }
  // The block is loaded last, once the physics world, the property classes and the gag actions are
  // in place for its explosion record.
  void SetUp() override {
    Explosions::SetUp();
    PropertyCreationCallbackObject::InitClass();
    CScriptedGag::InitGagActions();
    ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));
  }
  void TearDown() override {
    // The actions shut down before the property memory is freed, and the base fixture goes last.
    CScriptedGag::ShutdownGagActions();
    FreePropertyMemory();
    Explosions::TearDown();
  }
  // Built with the fixture, so the bytes exist before SetUp loads them and stay valid through
  // TearDown.
  ArenaBlock m_block{Level()};
};

class Actor : public IGagActor {
 public:
  void StopGag() override {
    EndGag();
    KillAllRegistered();
  }
  void GagComplete() override {}
  IEventReceiver* GetEventReceiver() override { return nullptr; }
  // Must name the same place as GetMatrix. Being away from the origin, it also shows that the
  // blast follows the actor.
  void GetPosition(CVector3& out) override { out = CVector3(10.0f, 0.0f, 0.0f); }
  void GetMatrix(CMatrix& out) override { out = Translation(10.0f, 0.0f, 0.0f); }
  void NextActionDelayed(float) override {}
};

TEST_F(GagExplosion, ReachesANodeInItsRadius) {
  // 3 from the actor, half of the radius 6, which gives 60 * 0.5 = 30 damage. From the world
  // origin it would be 13 away and out of reach.
  Target inside(CVector3(13.0f, 0.0f, 0.0f));
  Target outside(CVector3(17.0f, 0.0f, 0.0f));
  Body(inside);
  Body(outside);
  Actor actor;
  // The blast goes off within this call: the events are checked straight after it, with no scene
  // update between.
  actor.StartGag("boom", 0);
  ASSERT_EQ(inside.events.size(), 1u);
  EXPECT_FLOAT_EQ(inside.events[0].GetDamage(), 60.0f * (1.0f - 0.5f));
  EXPECT_EQ(inside.events[0].m_projectileType, 2);
  EXPECT_EQ(inside.events[0].GetSource(), nullptr);
  EXPECT_TRUE(outside.events.empty());
}

}  // namespace
