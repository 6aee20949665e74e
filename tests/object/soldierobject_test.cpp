// Soldiers: the see-through fade near the player, the proxy's state from the brain's life and
// rig, the team's collision ids, the health icon's colours and when the nemesis shows it, the
// billboard, the helmet, the drops, the save record and the weapons in the hands.
#include "object/soldierobject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ai/aiaction.h"
#include "ai/aiactionlist.h"
#include "ai/archetypemanager.h"
#include "ai/damageevent.h"
#include "ai/health.h"
#include "ai/npcdiedevent.h"
#include "ai/runtimerig.h"
#include "ai/soldierai.h"
#include "ai_script/bsobject.h"
#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "character/collisiondata.h"
#include "character/skeleton.h"
#include "corelib/crc32.h"
#include "display/camera.h"
#include "game_logic/bitbuffer.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/psmanager.h"
#include "object/lodmanager.h"
#include "object/soldierobjectfactory_local.h"
#include "object/thrownobject.h"
#include "physics/characterdefinition.h"
#include "physics/characterproxy.h"
#include "prop_fixture.h"
#include "scene/scene.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/low_memory.h"
#include "testing/particlesystemdouble.h"
#include "tests/physics/testworld.h"
#include "weapons/weapon.h"
#include "writers/charcollision.h"
#include "writers/propertyblock.h"
#include "writers/skeleton.h"
#include "writers/staticmesh.h"

namespace {

using Physics::Character::MotionState;
using Physics::Character::Proxy;

// Updates in these tests are counted in ticks and the timers under test run in seconds, so
// expected values multiply a tick count by this second constant; 60 ticks are about 1.001 s.
constexpr float kTick = 1.0f;
constexpr float kSecondsPerTick = 0.016683351f;

// Shared ground for the soldier tests. SetUp gives a soldier with a script object and a collision
// proxy but no brain, so a test that needs health, a team or a nemesis calls GiveBrain first. The
// soldier holds plain pointers to the fixture's script and brain, which therefore have to outlive
// it.
class SoldierTest : public prop_test::PropTest {
 protected:
  void SetUp() override {
    PropTest::SetUp();
    // The heap has to be ready before the soldier is built, and the collision set up after it,
    // because InitCollision is what gives the soldier the proxy that several tests read.
    mallocinit();
    m_soldier = std::make_unique<CSoldierObject>(&m_script);
    m_soldier->InitCollision(true);
  }
  void TearDown() override {
    // The soldier goes first, while the script and brain it points to and the base fixture's world
    // still exist.
    m_soldier.reset();
    PropTest::TearDown();
  }

  // A brain of 100 health; the nemesis archetype when asked.
  void GiveBrain(bool nemesis = false) {
    m_archetype.m_bIsNemesis = nemesis ? 1 : 0;
    // The brain keeps a pointer to the fixture's archetype, so a test may flip m_bIsNemesis later
    // without calling GiveBrain again.
    m_ai.m_pArchetype = &m_archetype;
    m_ai.GetHealthController()->Initialize(m_ai, 100.0f, 100.0f);
    m_soldier->m_pAI = &m_ai;
  }
  // ModifyHealth takes a change, not a level, so the wanted health is turned into a difference:
  // going from 100 to 66 passes -34, and going from 0 back to 100 passes +100. That lets a table
  // of cases kill and revive the same brain. GiveBrain must have run before.
  void SetHealth(float health) {
    AI::Life::Health* h = m_ai.GetHealthController();
    h->ModifyHealth(health - h->GetHealth(), m_ai);
  }

  SceneNode m_player;
  BSObject m_script;
  Archetype m_archetype;
  SoldierAI m_ai;
  std::unique_ptr<CSoldierObject> m_soldier;
};

// An action that runs until it is interrupted.
class SoldierLODBusyAction : public AIAction {
 public:
  unsigned GetType() override { return 0; }
  // The action gives the same answer on each run and does not end by itself, so an empty action
  // list afterwards can be put down to the interrupt.
  int Run(float /*frames*/, AI::IAIObject* /*agent*/) override { return 1; }
};

// A soldier's level-of-detail controller interrupts the brain only when it is procedural and its
// new AI level is finer than the one the brain runs at.
TEST_F(SoldierTest, TheDetailControllerInterruptsABrainRunningCoarserThanItsLevel) {
  // The brain runs at level 2 in these cases. Level 1 is finer and interrupts, level 2 is equal
  // and does not, and level 0 is finer still but is held back because the controller is not
  // procedural.
  struct Case {
    const char* what;
    bool procedural;
    int newLevel;
    bool interrupted;
  } const cases[] = {
      {"finer level", true, 1, true},
      {"same level", true, 2, false},
      {"not procedural", false, 0, false},
  };
  GiveBrain();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SoldierLODController controller(*m_soldier);
    controller.SetProceduralLOD(c.procedural);
    controller.UpdateAILOD(c.newLevel, nullptr);
    // The brain's level is set after the controller has been given its own, so the comparison in
    // Interrupt is between newLevel and 2 whatever the earlier call did.
    m_ai.SetAILOD(AI::IAIObject::AI_LOD_2);
    m_ai.Actions()->AddAction(new SoldierLODBusyAction);
    controller.Interrupt();
    EXPECT_EQ(m_ai.Actions()->IsEmpty(), c.interrupted);
    // Cases that expect no interrupt leave their action in the list. Clearing it here lets the
    // next case start empty, so IsEmpty speaks for that case alone.
    m_ai.InterruptAI();
  }
}

// The two distances form a hysteresis: coming nearer than 0.65 switches see-through on, going
// beyond 1 switches it off, and in between the last state holds. The test visits the middle band
// from both sides, since a single threshold would pass the near and far checks alone.
TEST_F(SoldierTest, ThePlayerWithinPointSixFiveMakesTheSoldierSeeThroughUntilBeyondOne) {
  CScene::AddAvatar(&m_player);
  // The soldier is not moved in this test, so x is the player's distance from it.
  auto standAt = [&](float x) { m_player.SetTMLocalToWorld(prop_test::At(x, 0.0f, 0.0f)); };
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) m_soldier->PostUpdate(kTick);
  };
  // 0.7 is inside the far limit but outside the near one, so a soldier that was solid stays solid.
  standAt(0.7f);
  frames(1);
  EXPECT_FALSE(m_soldier->IsSeeingThrough());
  EXPECT_FLOAT_EQ(m_soldier->PenetrationFadeValue(), 1.0f);

  standAt(0.6f);
  frames(1);
  EXPECT_TRUE(m_soldier->IsSeeingThrough());
  frames(6);
  // Seven updates have run, but the one that switches the state does not move the fade yet, so six
  // steps count: 6 x 0.016683351 x 4 is about 0.40, leaving about 0.60.
  EXPECT_NEAR(m_soldier->PenetrationFadeValue(), 1.0f - 6 * kSecondsPerTick * 4.0f, 1e-4f);
  // From 1.0 down to 0.2 takes about 12 ticks at this rate, so 60 more are plenty to show that the
  // fade stops at its floor.
  frames(60);
  EXPECT_FLOAT_EQ(m_soldier->PenetrationFadeValue(), 0.2f) << "never below 0.2";

  // Between the two distances nothing changes.
  standAt(0.9f);
  frames(3);
  EXPECT_TRUE(m_soldier->IsSeeingThrough());
  standAt(1.1f);
  frames(1);
  EXPECT_FALSE(m_soldier->IsSeeingThrough());
  frames(6);
  // The way back has the same one-update lag and the same rate, starting from the floor: 0.2 +
  // 0.40 is about 0.60.
  EXPECT_NEAR(m_soldier->PenetrationFadeValue(), 0.2f + 6 * kSecondsPerTick * 4.0f, 1e-4f);
  // Back in the middle band, this time with see-through off: the fade still runs on to 1, so the
  // band freezes the state and not the fade.
  standAt(0.9f);
  frames(60);
  EXPECT_FALSE(m_soldier->IsSeeingThrough());
  EXPECT_FLOAT_EQ(m_soldier->PenetrationFadeValue(), 1.0f);
}

// Two separate answers are checked after each call to SetWorldRegistrationPolicy: the motion
// state, which follows the rig, and the collision state, which follows life first and then the
// rig's flag.
TEST_F(SoldierTest, TheProxyStateFollowsLifeAndRig) {
  ASSERT_NE(m_soldier->GetProxy(), nullptr);
  Proxy& proxy = *m_soldier->GetProxy();
  // Without a brain the state stays as the proxy started.
  MotionState* const initial = proxy.GetMotionState();
  const Proxy::CollisionState initialCollision = proxy.GetCollisionState();
  m_soldier->SetWorldRegistrationPolicy();
  EXPECT_EQ(proxy.GetMotionState(), initial);
  EXPECT_EQ(proxy.GetCollisionState(), initialCollision);

  GiveBrain();
  // Both rigs live on this test's stack and the brain is handed their addresses. The gun's type is
  // simply one that differs from kMeleeRigType.
  AI::RuntimeRig::IRigInstance melee(CSoldierObject::kMeleeRigType, 0);
  AI::RuntimeRig::IRigInstance gun(0x12345678, 0);
  // A rig other than the melee one makes the proxy key framed; no rig or the melee rig leaves it
  // snapping to the terrain. Death gives COLLISION_NONE even when the rig has flag 0x80 set. While
  // alive, a melee rig without that flag also gives COLLISION_NONE, and a soldier with no rig
  // collides with the player.
  const struct {
    const char* name;
    AI::RuntimeRig::IRigInstance* rig;
    unsigned flags;
    bool dead;
    MotionState* state;
    Proxy::CollisionState collision;
  } cases[] = {
      {"free", nullptr, 0, false, &Proxy::sm_stateSnapToTerrain, Proxy::COLLISION_PLAYER_ONLY},
      {"free and dead", nullptr, 0, true, &Proxy::sm_stateSnapToTerrain, Proxy::COLLISION_NONE},
      {"melee", &melee, 0, false, &Proxy::sm_stateSnapToTerrain, Proxy::COLLISION_NONE},
      {"melee colliding", &melee, 0x80, false, &Proxy::sm_stateSnapToTerrain, Proxy::COLLISION_PLAYER_ONLY},
      {"gun colliding", &gun, 0x80, false, &Proxy::sm_stateKeyFramed, Proxy::COLLISION_PLAYER_ONLY},
      {"gun and dead", &gun, 0x80, true, &Proxy::sm_stateKeyFramed, Proxy::COLLISION_NONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.rig) c.rig->SetFlags(c.flags);
    m_ai.GetRigController()->SetRig(c.rig);
    // Health is written in both directions because the cases share one brain, and a dead case is
    // followed by a living one.
    SetHealth(c.dead ? 0.0f : 100.0f);
    m_soldier->SetWorldRegistrationPolicy();
    EXPECT_EQ(proxy.GetMotionState(), c.state);
    EXPECT_EQ(proxy.GetCollisionState(), c.collision);
  }
  // The brain outlives the local rigs, so it must let go of them before they leave scope.
  m_ai.GetRigController()->SetRig(nullptr);
}

TEST_F(SoldierTest, ACollisionIdComesWithTheProxyAndOffIsTwoFiftyFive) {
  // SetUp has already run InitCollision(true), so this also shows that a second call replaces the
  // id and still leaves a proxy in place.
  m_soldier->InitCollision(false);
  ASSERT_NE(m_soldier->GetProxy(), nullptr);
  EXPECT_EQ(m_soldier->GetCollisionId(), EClsnId(255));
  // No level object: neither team.
  m_soldier->InitCollision(true);
  // The script object has no trigger here, so no team can be read and the id falls to 0. The
  // soldier and its proxy hold separate ids, and both are checked.
  EXPECT_EQ(m_soldier->GetCollisionId(), EClsnId(0));
  EXPECT_EQ(m_soldier->GetProxy()->GetCollisionId(), EClsnId(0));
}

// The icon is updated in PostUpdate from the brain's health. The case values sit on both sides of
// the colour steps: 66 is still green and 65 is not, 33 keeps the middle colour and 32 turns red.
TEST_F(SoldierTest, SquadIconsShowHealthInThreeColoursAndTheNemesisInRed) {
  GiveBrain();
  // This soldier is no nemesis, so the test asks for the icon by hand, and PostUpdate carries the
  // wish over to the icon's draw flag.
  m_soldier->m_hudIconWanted = 1;
  const struct {
    float health;
    unsigned char r, g, b;
  } cases[] = {{100.0f, 32, 128, 32},
               {66.0f, 32, 128, 32},
               {65.0f, 253, 204, 132},
               {33.0f, 253, 204, 132},
               {32.0f, 128, 32, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    SetHealth(c.health);
    m_soldier->PostUpdate(kTick);
    EXPECT_EQ(m_soldier->GetIcon().m_bDrawEnabled, 1);
    // The icon holds health as a fraction of the full 100, so 65 is expected as 0.65.
    EXPECT_NEAR(m_soldier->GetIcon().GetHealth(), c.health / 100.0f, 1e-6f);
    unsigned char r, g, b;
    m_soldier->GetIcon().GetColor(r, g, b);
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
  }
  m_soldier->m_hudIconWanted = 0;
  m_soldier->PostUpdate(kTick);
  EXPECT_EQ(m_soldier->GetIcon().m_bDrawEnabled, 0);

  m_archetype.m_bIsNemesis = 1;
  SetHealth(100.0f);
  // For a nemesis BeginUpdate works out whether the icon is wanted and PostUpdate then applies it,
  // so the two run in that order. Health is full, where another soldier would be green (32, 128,
  // 32), so red here can come from the archetype alone.
  m_soldier->BeginUpdate(kTick);
  m_soldier->PostUpdate(kTick);
  unsigned char r, g, b;
  m_soldier->GetIcon().GetColor(r, g, b);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(g, 32);
}

// Levels 2 and 3 mark the edge between shown and hidden. The death case uses visual level 1, at
// which a living nemesis would be shown, so that health is the one reason left for hiding.
TEST_F(SoldierTest, TheNemesisIconHidesAtVisualLevelsThreeAndFourAndOnDeath) {
  GiveBrain(true);
  const struct {
    int visual;
    float health;
    int shown;
  } cases[] = {{0, 100.0f, 1}, {2, 100.0f, 1}, {3, 100.0f, 0}, {4, 100.0f, 0}, {1, 0.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.visual);
    // The level is written straight into the field, so no detail controller or camera distance is
    // needed.
    m_soldier->m_visualLOD = c.visual;
    SetHealth(c.health);
    m_soldier->BeginUpdate(kTick);
    m_soldier->PostUpdate(kTick);
    EXPECT_EQ(m_soldier->m_hudIconWanted, c.shown);
    EXPECT_EQ(m_soldier->GetIcon().m_bDrawEnabled, c.shown);
  }
}

TEST_F(SoldierTest, CreateSimNodeGivesNullWhileTheMapIsEmpty) {
  // The definitions are static and could have been filled elsewhere, so they are cleared first.
  // Zero, a small id and a large one must then all miss and give null.
  SoldierObjectFactory::s_definitions.clear();
  for (unsigned id : {0u, 1u, 0x0E95B93Du}) EXPECT_EQ(g_SoldierObjectFactory.CreateSimNode(id), nullptr) << id;
}

// A fading body lets go of its items once, at the first post-update past the fade's half way
// (with the fade-out's delay of half its time, three quarters of the fade).
TEST_F(SoldierTest, AFadingBodyDropsItsItemsOnceAtTheFadesHalfWay) {
  ASSERT_TRUE(InitObjectCreators(0));  // the dump objects' container and volumes
  // One scripted item and no weapon in the slots, so exactly one dump object is expected once the
  // body lets go.
  m_soldier->m_onDeathDrop = prop_test::kPropDef;
  m_soldier->SetTMLocalToWorld(prop_test::At(4.0f, 0.0f, 0.0f));
  // The death notice records the place at x = 4. The body is moved to 9 afterwards so that the
  // drop shows which of the two places was used.
  AI::NpcDiedEvent died;
  m_soldier->HandleEventOrMessage(died);
  m_soldier->SetTMLocalToWorld(prop_test::At(9.0f, 0.0f, 0.0f));  // the body slides on

  // Three quarters of a 2 s fade is 1.5 s. The first step reaches 1.4 s and must drop nothing, the
  // second reaches 1.6 s and must drop the item, and a third to 1.8 s must not drop it again.
  m_soldier->FadeOut(2.0f);
  m_soldier->GetFadeManager().Update(1.4f);
  m_soldier->PostUpdate(kTick);
  EXPECT_FALSE(m_soldier->HasDroppedItems());
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 0);
  m_soldier->GetFadeManager().Update(0.2f);
  m_soldier->PostUpdate(kTick);
  EXPECT_TRUE(m_soldier->HasDroppedItems());
  EXPECT_LT(m_soldier->FadeValue(), 1.0f);
  ASSERT_EQ(g_DumpObjectContainer.GetNumInUse(), 1);
  const DumpObject* drop = g_DumpObjectContainer.GetFirstDumpObject();
  ASSERT_NE(drop->m_pStaticObject, nullptr);
  EXPECT_EQ(drop->m_pStaticObject->GetTMLocalToWorld().m[3][0], 4.0f) << "where the body fell";

  m_soldier->GetFadeManager().Update(0.2f);
  m_soldier->PostUpdate(kTick);
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 1) << "the items drop once";

  while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
  // The loop above has emptied the container, so no dump object is left when the creators shut
  // down.
  ShutdownObjectCreators();
}

// Damage reaches the brain's health; the death notice keeps where the body fell for its drops.
TEST_F(SoldierTest, DamageReachesTheBrainAndTheDeathNoticeKeepsTheDropMatrix) {
  GiveBrain();
  DamageEvent hit;
  // The check below asks just for less than 100, not for 70: it proves that the event reaches the
  // brain without fixing how the damage is scaled.
  hit.InitializeAsGenericDamage(nullptr, m_soldier.get(), 30.0f);
  m_soldier->HandleEventOrMessage(hit);
  EXPECT_LT(m_ai.GetHealthController()->GetHealth(), 100.0f);

  m_soldier->SetTMLocalToWorld(prop_test::At(4.0f, 0.0f, 0.0f));
  // The notice is sent directly and health is not brought to zero, so the drop matrix is shown to
  // come from the event itself.
  AI::NpcDiedEvent died;
  m_soldier->HandleEventOrMessage(died);
  EXPECT_EQ(m_soldier->GetDropMatrix().m[3][0], 4.0f);
}

// The level's head particle puffs at the head after 3 s, then every 1 to 2.5 s, until death;
// a level that names none gets none.
TEST_F(SoldierTest, HeadParticlesPuffWhileAliveAndOnlyWhenTheLevelNamesOne) {
  constexpr uint32_t kHeadPuff = 0x4ead;
  GiveBrain();
  Level::InitClass();
  auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) m_soldier->PostUpdate(kTick);
  };
  // The create counter is static and keeps what earlier work added, so the checks compare against
  // this starting value.
  const int before = CPSManager::s_numCreateCalls;
  // 400 ticks are about 6.7 s, more than twice the first wait of 3 s, so a puff that ignored the
  // missing key would have shown up.
  frames(400);
  EXPECT_EQ(CPSManager::s_numCreateCalls, before) << "no level particle";

  Level::GetLevelData()->m_soldierHeadParticle = kHeadPuff;
  // A new soldier is made after the level names its particle, so its wait starts from zero;
  // m_soldier has already run through 400 updates.
  CSoldierObject fresh(nullptr);
  fresh.m_pAI = &m_ai;
  tools::ParticleSystemDouble puff;
  // The manager hands this double back for one create call, which lets the test look at the very
  // object that was attached.
  CPSManager::s_pHandBackOnce = &puff;
  for (int i = 0; i < 180; ++i) fresh.PostUpdate(kTick);  // 180 ticks fall just short of 3 s
  EXPECT_EQ(CPSManager::s_numCreateCalls, before);
  fresh.PostUpdate(kTick);
  EXPECT_EQ(CPSManager::s_numCreateCalls, before + 1);
  EXPECT_EQ(CPSManager::s_lastEffectKey, kHeadPuff);
  EXPECT_TRUE(CPSManager::s_lastAddToScene);
  EXPECT_EQ(puff.GetParent(), &fresh) << "attached at the head";
  // The puff was put in the scene but lives on this stack, so it has to be taken out before the
  // test ends.
  CScene::Remove(puff);

  // The next comes between 1.0 s (61 ticks) and 2.5 s (151 ticks) later.
  int wait = 0;
  // The wait is random, so updates run until the counter moves. The cap of 200 keeps the loop
  // finite, and reaching it fails the upper bound of 151 below.
  while (wait < 200 && CPSManager::s_numCreateCalls == before + 1) {
    fresh.PostUpdate(kTick);
    ++wait;
  }
  EXPECT_GE(wait, 61);
  EXPECT_LE(wait, 151);
  EXPECT_EQ(CPSManager::s_numCreateCalls, before + 2);

  SetHealth(0.0f);
  // 400 ticks are well beyond the longest gap of 2.5 s, so a timer still running after death would
  // be caught.
  for (int i = 0; i < 400; ++i) fresh.PostUpdate(kTick);
  EXPECT_EQ(CPSManager::s_numCreateCalls, before + 2) << "none after death";
  Level::ShutdownClass();
}

// The level object's team picks the proxy's id (6 allied, 3 axis, 0 other) and the hit boxes'
// (17, 14, 18).
TEST_F(SoldierTest, TheLevelTeamChoosesTheProxyAndHitBoxIds) {
  // The physics world is local to this test while the soldier belongs to the fixture, so the
  // soldier has to be destroyed by hand before the test returns.
  PhysicsTestWorld world;
  Physics::Character::CollisionDefinition::InitClass();
  g_GameSettings.SetDifficulty(1);
  Dornal::Character::SkeletonData::Reset();
  // One joint is enough: the hit box below names JO_pelvis, and binding needs a joint of that name
  // in the soldier's skeleton.
  std::span<uint8_t> skeleton = tools::LowCopy(tools::WriteSkeleton({{"JO_pelvis", prop_test::At(0, 0, 1), -1}}));
  m_soldier->GetAnimationController().GetSkeleton()->Bind(
      Dornal::Character::Skeleton::Load(skeleton.data(), int(skeleton.size())));
  const std::vector<uint8_t> hitBoxes = tools::WriteCharCollision({{.size = {0.3f, 0.3f, 0.3f}, .joint = "JO_pelvis"}});
  // The record is copied into the engine's own heap, and the copy is kept until the soldier and
  // its hit boxes are gone.
  auto* hitBoxBytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, hitBoxes.size(), ZNK_ALLOC_STD));
  std::memcpy(hitBoxBytes, hitBoxes.data(), hitBoxes.size());
  Dornal::Character::CollisionData* data = Dornal::Character::CollisionData::Load(hitBoxBytes, int(hitBoxes.size()));
  ASSERT_NE(data, nullptr);

  // Three soldier records that differ in their team value, loaded as a property block so that the
  // level object gets its team by the usual lookup.
  tools::PropertyBlockWriter writer;
  for (int team : {1, 2, 3})
    writer.AddFieldRecord(tools::PropFieldRecord("soldier" + std::to_string(team), "Soldier")
                              .Int(int32_t(CSoldierObject::kTeamKey), team));
  const std::vector<uint8_t> bytes = writer.Build();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_TRUE(LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false));

  const struct { int team, proxyId, hitBoxId; } cases[] = {{1, 6, 17}, {2, 3, 14}, {3, 0, 18}};
  TriggerObject levelObject;
  // The team is read along a chain: the soldier's script object, its trigger, the trigger's
  // property record, and there the value under kTeamKey.
  m_script.m_pTrigger = &levelObject;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.team);
    // The wanted record is searched for by its team value, so the test does not depend on the
    // order in which the database keeps its records.
    for (int i = 0; i < FlexPropDatabase::GetNumProperties(); ++i) {
      FlexProp record;
      FlexPropDatabase::GetPropertyByIndex(i, record);
      if (record.GetInt(int(CSoldierObject::kTeamKey)) == c.team) levelObject.m_prop = record;
    }
    ASSERT_EQ(m_soldier->GetLevelTeam(), c.team);
    // Changing the record does not touch ids already given out, so both the proxy and the hit
    // boxes are set up again for each team.
    m_soldier->InitCollision(true);
    EXPECT_EQ(m_soldier->GetCollisionId(), EClsnId(c.proxyId));
    EXPECT_EQ(m_soldier->GetProxy()->GetCollisionId(), EClsnId(c.proxyId));
    m_soldier->BindLocationCollision(data);
    ASSERT_NE(m_soldier->GetCharacterCollision(), nullptr);
    EXPECT_EQ(m_soldier->GetCharacterCollision()->GetPhantom()->getCollidable()->getCollisionFilterInfo(),
              hkUint32(c.hitBoxId));
  }
  // The hit boxes leave the world before it goes.
  m_soldier.reset();
  // The trigger is a local object, while the script object belongs to the fixture and would keep
  // pointing to it.
  m_script.m_pTrigger = nullptr;
  Physics::Character::CollisionDefinition::ShutdownClass();
  Dornal::Character::SkeletonData::Reset();
  // The property database is released before the block it was loaded from is freed.
  FreePropertyMemory();
  ZNK_free(block);
  ZNK_free(hitBoxBytes);
}

// The far billboard stands at the soldier facing the camera, and is drawn only while the soldier
// draws it: a soldier back at its mesh never hides it again.
// A skeleton without eyelid joints: the soldier looks out from its eye height above its place,
// not from the root joint the attach-point search would fall back to.
TEST_F(SoldierTest, WithoutEyelidsTheSoldierLooksFromItsEyeHeight) {
  Dornal::Character::SkeletonData::Reset();
  std::span<uint8_t> skeleton = tools::LowCopy(tools::WriteSkeleton(
      {{"character_root", prop_test::At(0, 0, 0), -1}, {"JO_head", prop_test::At(0, 0, 1.62f), 0}}));
  m_soldier->GetAnimationController().GetSkeleton()->Bind(
      Dornal::Character::Skeleton::Load(skeleton.data(), int(skeleton.size())));
  m_soldier->SetPosition(CVector3(3.0f, 4.0f, 5.0f));
  CMatrix look;
  // The expected height is the soldier's position plus its own m_eyeHeight. The head joint at 1.62
  // is there to show that the skeleton is not what decides it.
  m_soldier->GetLookMatrix(look);
  EXPECT_EQ(look.m[3][0], 3.0f);
  EXPECT_EQ(look.m[3][1], 4.0f);
  EXPECT_EQ(look.m[3][2], 5.0f + m_soldier->m_eyeHeight);
}

TEST_F(SoldierTest, TheBillboardFacesTheCameraAndIsEnabledOnlyForItsOwnDraw) {
  m_soldier->SetupNPCBillboardMesh(uint32_t(prop_test::kPropDef));
  CStaticObject* billboard = m_soldier->GetBillboard();
  ASSERT_NE(billboard, nullptr);
  // The billboard starts disabled, so the same check after the draw shows that drawing put the
  // flag back.
  EXPECT_FALSE(billboard->IsDrawEnabled());
  m_soldier->SetTMLocalToWorld(prop_test::At(3.0f, 4.0f, 0.0f));
  CCamera camera;
  camera.SetTMLocalToWorld(prop_test::At(0.0f, 0.0f, 0.0f));  // looking along +Y
  tools::TestDrawContext context(camera);

  m_soldier->DrawNPCBillboard(context);
  EXPECT_FALSE(billboard->IsDrawEnabled());
  // The matrix rows are right, front and up, then the position. The camera looks along (0, 1, 0),
  // so the front is (0, -1, 0); with up at (0, 0, 1), front x up gives (-1, 0, 0) as the right.
  const CMatrix& m = billboard->GetTMLocalToWorld();
  EXPECT_FLOAT_EQ(m.m[3][0], 3.0f);
  EXPECT_FLOAT_EQ(m.m[3][1], 4.0f);
  EXPECT_FLOAT_EQ(m.m[1][1], -1.0f) << "front: against the camera's forward";
  EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
  EXPECT_FLOAT_EQ(m.m[0][0], -1.0f) << "right: front x up";
  CDestructorQueue::Clear();
}

// The helmet flies once, as a thrown object at the head; a soldier without a helmet loses none.
TEST_F(SoldierTest, AHelmetFliesOffOnceAsAThrownObject) {
  const CVector3 impact(3.0f, 0.0f, 0.0f);
  // With no helmet definition the call returns 0, makes no object and leaves the lost flag unset,
  // so a helmet set afterwards can still fly.
  EXPECT_EQ(m_soldier->EjectHelmet(impact), 0);
  EXPECT_FALSE(m_soldier->HasLostHelmet());
  EXPECT_EQ(tools::LiveStaticObjects(), 0);

  m_soldier->m_helmetCrc = prop_test::kThrownDef;
  m_soldier->SetTMLocalToWorld(prop_test::At(2.0f, 0.0f, 0.0f));
  EXPECT_EQ(m_soldier->EjectHelmet(impact), CThrownObject::TYPE_ORDINARY);
  EXPECT_TRUE(m_soldier->HasLostHelmet());
  // The count is taken from the thrown objects' pool, so a second helmet would show here even if
  // the return value hid it.
  ASSERT_EQ(StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(), 1);
  EXPECT_EQ(m_soldier->EjectHelmet(impact), 0) << "only once";
  EXPECT_EQ(StaticObjectFactory::m_ThrownObjectFactory.GetNumUsed(), 1);
}

// A dead soldier's drops lie 0.1 above the drop point: the scripted item, then its gun, which
// falls from the hand unless the hand is below the drop point.
TEST_F(SoldierTest, TheDropsLieAboveTheDropPointAndTheGunFallsFromTheHandOrThere) {
  ASSERT_TRUE(InitObjectCreators(0));
  WeaponProperties properties;
  CWeapon::InitStruct init;
  init.properties = &properties;
  init.owner = m_soldier.get();
  init.weaponCrc = uint32_t(prop_test::kPropDef);
  // The drop point is at height 0. A hand at -1 lies below it, so the gun lands at the drop point,
  // (4, 0, 0.1); a hand at 1.5 lets it start from the hand itself, (4.5, 0, 1.5).
  for (const float handHeight : {-1.0f, 1.5f}) {
    SCOPED_TRACE(handHeight);
    // Each height gets its own soldier, so nothing already dropped carries over to the second
    // case.
    CSoldierObject soldier(nullptr);
    CWeapon gun(init);
    soldier.m_weaponSlots[0] = &gun;
    soldier.m_onDeathDrop = uint32_t(prop_test::kThrownDef);
    soldier.SetTMLocalToWorld(prop_test::At(4.0f, 0.0f, 0.0f));
    // The weapon's matrix and its fire position are given the same place, so the result is the
    // same whichever of them stands for the hand.
    gun.SetTMLocalToWorld(prop_test::At(4.5f, 0.0f, handHeight));
    gun.SetFirePosition(CVector3(4.5f, 0.0f, handHeight));
    soldier.DropDumpObject();
    ASSERT_EQ(g_DumpObjectContainer.GetNumInUse(), 2);
    // The container lists the drops in the order they were made, so the scripted item comes first
    // and the gun follows it.
    const DumpObject* item = g_DumpObjectContainer.GetFirstDumpObject();
    const DumpObject* dropped = item->m_pNext;
    EXPECT_NEAR(item->m_pStaticObject->GetTMLocalToWorld().m[3][2], 0.1f, 1e-6f);
    EXPECT_EQ(item->m_pStaticObject->GetTMLocalToWorld().m[3][0], 4.0f);
    const CMatrix& at = dropped->m_pStaticObject->GetTMLocalToWorld();
    if (handHeight < 0.0f) {
      EXPECT_EQ(at.m[3][0], 4.0f) << "below the drop point: dropped there";
      EXPECT_NEAR(at.m[3][2], 0.1f, 1e-6f);
    } else {
      EXPECT_EQ(at.m[3][0], 4.5f) << "from the hand";
      EXPECT_EQ(at.m[3][2], 1.5f);
    }
    EXPECT_EQ(dropped->m_pickup.m_type, int32_t(POWERUP_WEAPON));
    // The gun is destroyed before the soldier at the end of this pass, since it was declared
    // later, so the slot must not keep its address.
    soldier.m_weaponSlots[0] = nullptr;
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
  }
  ShutdownObjectCreators();
}

// Without a scripted item the side's drop table decides: here always ammunition, which an axis
// soldier's drop marks as his.
TEST_F(SoldierTest, WithoutAScriptedItemTheSidesDropTableGivesAmmunition) {
  ASSERT_TRUE(InitObjectCreators(0));
  Level::InitClass();
  DropItemTable& axis = Level::GetLevelData()->m_dropTables[0];
  // With the other weights at zero and ammunition at 1, the table's draw has one possible outcome
  // and the test does not depend on chance.
  for (float& weight : axis.m_weights) weight = 0.0f;
  axis.m_weights[DropItemTable::DROP_AMMO] = 1.0f;
  axis.m_ammo[0].objectDef = uint32_t(prop_test::kPropDef);
  // The side comes from the brain, so one is needed here. Team 2 is axis, which selects table 0
  // set up above.
  GiveBrain();
  m_ai.m_team = 2;
  m_soldier->SetTMLocalToWorld(prop_test::At(4.0f, 0.0f, 0.0f));

  m_soldier->DropDumpObject();
  ASSERT_EQ(g_DumpObjectContainer.GetNumInUse(), 1) << "no gun to drop";
  const DumpObject* ammo = g_DumpObjectContainer.GetFirstDumpObject();
  EXPECT_EQ(ammo->m_pickup.m_type, 3);
  EXPECT_NE(ammo->m_flags & DumpObject::kFlagAxisItem, 0u);

  while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
  Level::ShutdownClass();
  ShutdownObjectCreators();
}

// An object made for an attachment the soldier refuses (here: no mesh) goes back to its pool.
TEST_F(SoldierTest, ARefusedAttachmentGivesItsObjectBack) {
  // The count of living objects is compared before and after, because the false result alone would
  // not show an object left behind by the refused attachment.
  const int live = tools::LiveStaticObjects();
  EXPECT_FALSE(m_soldier->AttachObject(prop_test::kPropDef, "JO_prop", 0));
  EXPECT_EQ(tools::LiveStaticObjects(), live);
}

// A key soldier keeps its hard-coded ids; a soldier the level names nobody for is "Smith".
TEST_F(SoldierTest, AKeySoldierKeepsItsHardCodedNameAndOthersAreSmith) {
  m_soldier->SetDefaultName(0xaf48e054);
  EXPECT_EQ(m_soldier->GetNameId(), 0x6d55e219u);
  EXPECT_EQ(m_soldier->GetRankId(), 0xbb0f74fau);
  // A second soldier is used so that the ids given to the first cannot stand in for the fallback.
  // An unknown key leaves the name id at 0, the name reads "Smith" and the rank is empty.
  CSoldierObject other(nullptr);
  other.SetDefaultName(0x12345678);
  EXPECT_EQ(other.GetNameId(), 0u);
  EXPECT_STREQ(other.GetSoldierName(), "Smith");
  EXPECT_STREQ(other.GetSoldierRank(), "");
}

// ---- Weapons in the hands ----

// A weapon that counts its steps.
class CountingWeapon : public CWeapon {
 public:
  explicit CountingWeapon(InitStruct& init) : CWeapon(init) {}
  // The step is counted and then passed on to the real weapon, so its own behaviour stays as it
  // is.
  void BeginUpdate(float frames) override {
    ++steps;
    CWeapon::BeginUpdate(frames);
  }
  int steps = 0;
};

// Adds a skeleton with hand joints and three weapon slots: 0 the primary, 1 a grenade, 2 a further
// weapon. A test arms the slots it wants and then calls SetupNpcWeapons, which attaches the
// weapons found there.
class SoldierWeapons : public SoldierTest {
 protected:
  // The base SetUp comes first because it creates the soldier whose skeleton is bound here.
  void SetUp() override {
    SoldierTest::SetUp();
    Dornal::Character::SkeletonData::Reset();
    const std::vector<tools::SkeletonJointDesc> joints = {{"JO_pelvis", CMatrix(), -1},
                                                          {"rt_hand", CMatrix(), 0},
                                                          {"lt_hand", CMatrix(), 0},
                                                          {"JO_object_L", CMatrix(), 0}};
    m_block = tools::LowCopy(tools::WriteSkeleton(joints));
    m_soldier->GetAnimationController().GetSkeleton()->Bind(
        Dornal::Character::Skeleton::Load(m_block.data(), int(m_block.size())));
    tools::StaticMeshDesc mesh;
    // The mesh has one attach node, the muzzle, half a unit along Y from the weapon's origin.
    mesh.attachNodes = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0, 1}};
    mesh.attachNodeIds = {CSoldierObject::kMuzzleAttachPoint};
    m_meshRecord = tools::LowCopy(tools::WriteStaticMesh(mesh).record);
    m_mesh = std::make_unique<CStaticMesh>(m_meshRecord.data(), uint32_t(m_meshRecord.size()));
    for (WeaponProperties& p : m_properties) p.m_pMesh = m_mesh.get();
    // The kind is what makes slot 1 a throw weapon, which goes to JO_object_L and starts hidden.
    m_properties[1].m_kindCrc = CWeapon::kKindGrenade;
  }
  // Attached weapons are taken off the joints and out of the scene, the slots are cleared, and
  // then the weapons are destroyed, all while the soldier is still there. In another order the
  // soldier would be left holding pointers to dead weapons.
  void TearDown() override {
    for (const char* joint : {"rt_hand", "lt_hand", "JO_object_L"}) {
      if (CStaticObject* object = m_soldier->DetachObject(joint)) CScene::Remove(*object);
    }
    for (int i = 0; i < 3; ++i) m_soldier->m_weaponSlots[i] = nullptr;
    for (auto& weapon : m_weapons) weapon.reset();
    SoldierTest::TearDown();
  }
  // Properties are read from m_properties[slot], so a test that changes them does so before
  // arming. The fixture owns the weapon and the soldier's slot just points to it.
  CountingWeapon& Arm(int slot) {
    CWeapon::InitStruct init;
    init.properties = &m_properties[slot];
    init.owner = m_soldier.get();
    m_weapons[slot] = std::make_unique<CountingWeapon>(init);
    m_soldier->m_weaponSlots[slot] = m_weapons[slot].get();
    return *m_weapons[slot];
  }

  std::span<uint8_t> m_block, m_meshRecord;
  std::unique_ptr<CStaticMesh> m_mesh;
  WeaponProperties m_properties[3];
  std::unique_ptr<CountingWeapon> m_weapons[3];
};

// Hiding acts on two things, the attachment slot and the weapon's own draw flag, and both are
// checked. The hidden grenade is also left out of WeaponUpdate, while the weapon in slot 2 is
// advanced although it is not drawn: 2 steps against 0.
TEST_F(SoldierWeapons, AThrowWeaponStartsHiddenAndIsNotAdvanced) {
  CountingWeapon& rifle = Arm(0);
  CountingWeapon& grenade = Arm(1);
  CountingWeapon& mounted = Arm(2);
  m_soldier->SetupNpcWeapons();
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("rt_hand"), &rifle) << "hand flags 1: the right hand";
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("JO_object_L"), &grenade);
  EXPECT_TRUE(m_soldier->IsThrowWeaponHidden());
  EXPECT_TRUE(m_soldier->GetSlot(m_soldier->GetAttachPoint("JO_object_L")).IsHidden());
  EXPECT_TRUE(rifle.IsDrawEnabled());
  EXPECT_FALSE(grenade.IsDrawEnabled());
  EXPECT_FALSE(mounted.IsDrawEnabled());
  // PostUpdate refreshes the draw state of attached objects, so it is run here to show that it
  // does not bring the hidden grenade back.
  m_soldier->PostUpdate(kTick);
  EXPECT_FALSE(grenade.IsDrawEnabled()) << "a hidden slot is not drawn";

  m_soldier->WeaponUpdate(kTick);
  m_soldier->WeaponUpdate(kTick);
  EXPECT_EQ(rifle.steps, 2);
  EXPECT_EQ(grenade.steps, 0);
  EXPECT_EQ(mounted.steps, 2);

  m_soldier->HideThrowWeapon(false);
  m_soldier->PostUpdate(kTick);
  EXPECT_TRUE(grenade.IsDrawEnabled());
}

// Slot 0 is empty, which stops the whole setup: even the grenade in slot 1 is not attached and the
// throw weapon is not marked hidden.
TEST_F(SoldierWeapons, ASoldierGivenNoWeaponIsNotSetUpAndStaysUnarmed) {
  CountingWeapon& grenade = Arm(1);
  m_soldier->SetupNpcWeapons();
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("rt_hand"), nullptr);
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("lt_hand"), nullptr);
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("JO_object_L"), nullptr);
  EXPECT_FALSE(m_soldier->IsThrowWeaponHidden());
  (void)grenade;
  // There is nothing to check afterwards; the two calls have to get through a soldier whose first
  // slot is null.
  m_soldier->WeaponUpdate(kTick);
  m_soldier->PostUpdate(kTick);
}

TEST_F(SoldierWeapons, ALeftHandedPrimaryGoesToTheLeftHand) {
  // The flags are cleared before the weapon is armed, so SetupNpcWeapons finds them at 0 and picks
  // the left hand instead of the right.
  m_properties[0].m_handFlags = 0;
  CountingWeapon& pistol = Arm(0);
  m_soldier->SetupNpcWeapons();
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("lt_hand"), &pistol);
  EXPECT_EQ(m_soldier->GetAttachedObjectAt("rt_hand"), nullptr);
}

// The save record brings back the place, the heading, the collision id (kept off the proxy) and
// whether the gun is drawn.
TEST_F(SoldierWeapons, ASaveRoundTripRestoresPlaceCollisionIdAndTheDrawnGun) {
  CountingWeapon& rifle = Arm(0);
  m_soldier->SetupNpcWeapons();
  m_soldier->SetPosition(CVector3(1.0f, 2.0f, 3.0f));
  m_soldier->SetOrientation(0.5f);
  m_soldier->SetCollisionId(EClsnId(3));
  std::vector<uint8_t> record(BitBuffer::kSize);
  // Saving and loading go through the same SerializeSaveData, and the global serialize mode
  // decides the direction. It is set back to idle after each pass so that it does not leak into
  // later code.
  BitBuffer::SaveBegin(record.data());
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_OUT);
  m_soldier->SerializeSaveData();
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  BitBuffer::SaveEnd();

  // Every value checked below is changed first, so that it can be right only if the record brought
  // it back.
  m_soldier->SetPosition(CVector3(9.0f, 9.0f, 9.0f));
  m_soldier->SetOrientation(-1.0f);
  // SetCollisionId also reaches the proxy, so both ids are 6 now. Loading then restores 3 on the
  // soldier alone and leaves the proxy at 6.
  m_soldier->SetCollisionId(EClsnId(6));
  rifle.StaticObjectSetDrawEnabled(false);
  BitBuffer::LoadBegin(record.data());
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  m_soldier->SerializeSaveData();
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);

  CVector3 position;
  m_soldier->GetPosition(position);
  EXPECT_FLOAT_EQ(position.x, 1.0f);
  EXPECT_FLOAT_EQ(position.z, 3.0f);
  EXPECT_FLOAT_EQ(m_soldier->GetOrientation(), 0.5f);
  EXPECT_EQ(m_soldier->GetCollisionId(), EClsnId(3));
  EXPECT_EQ(m_soldier->GetProxy()->GetCollisionId(), EClsnId(6)) << "the proxy keeps its id";
  EXPECT_TRUE(rifle.IsDrawEnabled());
}

}  // namespace
