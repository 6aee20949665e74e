// The area-triggered effect over a physics world with real projectiles: its phantom lets every
// bullet through and plays the impact effect only while active, entry effects by the two
// switches, the events that switch it, the shapes from absolute sizes and its pool.
#include "gamescripts/areatriggeredeffect_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/scriptedgag.h"
#include "gamescripts/scriptids.h"
#include "loading/resourcemanager/defaulttype.h"
#include "object/meshactormanager.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "scriptlevel.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "tests/weapons/bullet_fixture.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

constexpr uint32_t kAteGroup = 430;
// Rays of this id strike the phantom's filter 27 and the wall's filter 0.
const EClsnId kAteRayId = static_cast<EClsnId>(5);

// Where each played effect stood, by gag.
struct AtePlayed {
  // Crc of the name the gag was registered under, which Played compares with.
  uint32_t gag;
  CVector3 at;
};
// Filled by the recording actions and shared by the tests, so SetUp clears it, and the entry test
// clears it again before each case.
std::vector<AtePlayed> s_atePlayed;

class AteRecordingAction : public CScriptedGagAction {
 public:
  explicit AteRecordingAction(uint32_t gag) : m_gag(gag) {}
  void StartGagAction(IGagActor& actor, bool& /*doContinue*/) override {
    CVector3 at;
    actor.GetPosition(at);
    s_atePlayed.push_back({m_gag, at});
  }

 private:
  uint32_t m_gag;
};

// Stops every bullet and counts the hits that reach it.
class AteWall : public LogNode {
 public:
  AteWall() : LogNode("wall") {}
  void HandleBulletCollision(CBullet& /*bullet*/, const CCollision& /*collision*/) override { ++hits; }
  int hits = 0;
};

// The defaults describe an active sphere of radius 1 centred at y = 3, so a test names only what
// it changes. Type 0 is a sphere, 1 a capsule using radius, top and bottom, and 2 a box using the
// three sizes. Designated initialisers must follow the order of declaration, so reordering these
// fields breaks the tests that use them.
struct AteOptions {
  bool startActive = true, bulletCollision = true, onPlayer = true;
  int onNpc = 0;
  int type = 0;
  float radius = 1.0f, top = 0.0f, bottom = 0.0f, sizeX = 0.0f, sizeY = 0.0f, sizeZ = 0.0f;
  float y = 3.0f;
};

class AteFixture : public BulletTest {
 protected:
  void SetUp() override {
    BulletTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    Loading::ResourceManager::DefaultType::InitClass();
    MeshActor::Manager::InitClass();
    LoadProjectileDefs();
    s_atePlayed.clear();
  }
  // The level goes first so that its effect is back in the pool when the leak check runs. The
  // destructor queue is emptied before the mesh actor manager shuts down, because actors still
  // waiting in it belong to that manager's pool.
  void TearDown() override {
    m_level.reset();
    EXPECT_EQ(g_areaTriggeredEffectPool.in_use(), 0u);
    CScriptedGag::ShutdownGagActions();
    CDestructorQueue::Clear();  // the bullets and the actors whose gags completed
    MeshActor::Manager::Shutdown();
    System::AssetTable::Shutdown();
    Loading::ResourceManager::DefaultType::Shutdown();
    BulletTest::TearDown();
  }

  void Load(const AteOptions& o) {
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(tools::PropFieldRecord("Splashes", "AreaTriggeredEffect")
                         .At(0.0f, o.y, 0.0f)
                         .List(ScriptKey::kGroup, {kAteGroup})
                         .Bool(ScriptKey::kStartActive, o.startActive)
                         .Bool(AreaTriggeredEffect::kBulletCollisionKey, o.bulletCollision)
                         .Bool(AreaTriggeredEffect::kSpawnOnPlayerEnterKey, o.onPlayer)
                         .Int(AreaTriggeredEffect::kSpawnOnNpcEnterKey, o.onNpc)
                         .String(AreaTriggeredEffect::kEnterEffectKey, "fx/Ripple.mat")
                         .String(AreaTriggeredEffect::kImpactEffectKey, "fx\\Splash.mat")
                         .Int(ScriptKey::kVolumeType, o.type)
                         .Float(ScriptKey::kRadius, o.radius)
                         .Float(ScriptKey::kTop, o.top)
                         .Float(ScriptKey::kBottom, o.bottom)
                         .Float(ScriptKey::kSizeX, o.sizeX)
                         .Float(ScriptKey::kSizeY, o.sizeY)
                         .Float(ScriptKey::kSizeZ, o.sizeZ));
    // Destroys the old level before the new one is built, so two effects never exist side by side
    // when a test calls Load repeatedly.
    m_level.reset();
    m_level = std::make_unique<ScriptLevel>(w);
    ASSERT_TRUE(m_level->Loaded());
    CScriptedGag::InitGagActions();
    // The effect is given the paths fx/Ripple.mat and fx\Splash.mat, while the gags are registered
    // under the bare names. Playing them therefore depends on the folder, with either kind of
    // slash, and the extension being stripped.
    CScriptedGag::RegisterGagAction(new AteRecordingAction(Crc("Ripple")), "Ripple", 0);
    CScriptedGag::RegisterGagAction(new AteRecordingAction(Crc("Splash")), "Splash", 0);
    m_effect = dynamic_cast<AreaTriggeredEffect*>(m_level->Behaviour(0));
    ASSERT_NE(m_effect, nullptr);
  }
  int Played(const char* gag) const {
    int n = 0;
    for (const AtePlayed& p : s_atePlayed) n += p.gag == Crc(gag) ? 1 : 0;
    return n;
  }
  // A projectile along y from the origin, 12 units a frame, for one frame.
  void FireThrough() {
    // One update carries the bullet past both the sphere, which spans y = 2 to 4 by default, and a
    // wall at y = 6, so the tests can check both straight after this call.
    ASSERT_NE(Fire("Rifle", kOrigin, kAlongY, 36.0f, nullptr, kAteRayId), nullptr);
    CScene::Update(1.0f);
  }
  static const hkShape* ShapeOf(const AreaTriggeredEffect& e) {
    return e.GetPhantom() ? e.GetPhantom()->getCollidable()->getShape() : nullptr;
  }

  std::unique_ptr<ScriptLevel> m_level;
  // Points into m_level and is not owned; it dangles once m_level is reset, until Load sets it
  // again.
  AreaTriggeredEffect* m_effect = nullptr;
};

using AreaTriggeredEffectTest = AteFixture;

TEST_F(AreaTriggeredEffectTest, AnInactiveEffectLetsBulletsThroughSilently) {
  AteWall wall;
  AddWall(6.0f, &wall);
  Load({.startActive = false});
  // The phantom exists even while the effect is inactive, so the silence below comes from the
  // state and not from a missing shape.
  ASSERT_NE(m_effect->GetPhantom(), nullptr);
  FireThrough();
  EXPECT_EQ(Played("Splash"), 0);
  EXPECT_EQ(wall.hits, 1);
}

TEST_F(AreaTriggeredEffectTest, AProjectileThroughAnActiveOnePlaysTheImpactOnceAndReachesTheWall) {
  AteWall wall;
  AddWall(6.0f, &wall);
  Load({});
  const hkCollidable* collidable = m_effect->GetPhantom()->getCollidable();
  EXPECT_EQ(collidable->getCollisionFilterInfo(), AreaTriggeredEffect::kPhantomFilter);
  FireThrough();
  ASSERT_EQ(Played("Splash"), 1);
  // The sphere's centre at y = 3 less its radius of 1 gives the entry point at 2.
  EXPECT_NEAR(s_atePlayed[0].at.y, 2.0f, 1e-3f) << "at the sphere's near side";
  EXPECT_EQ(wall.hits, 1);
  EXPECT_TRUE(CScene::IsNodeInScene(*m_effect));
  EXPECT_STREQ(m_effect->GetName(), "Splashes");
}

TEST_F(AreaTriggeredEffectTest, EntryEffectsFollowTheTwoSwitches) {
  struct Case {
    bool onPlayer;
    int onNpc;
    uint32_t event;
    bool played;
  };
  // The player switch and the NPC switch each answer only to their own enter event, and any leave
  // event here plays nothing. The NPC switch is an integer, and 7 counts as on. The tracker says
  // MSG_PLAYER in each case, so it is the event that decides.
  const Case cases[] = {
      {true, 0, kPlayerEnter, true},  {false, 0, kPlayerEnter, false}, {false, 0, kNPCEnter, false},
      {false, 7, kNPCEnter, true},    {false, 7, kPlayerEnter, false}, {true, 0, kPlayerLeave, false},
  };
  LogNode walker("walker");
  CMatrix at;
  at.BuildTrans(CVector3(1.0f, 2.0f, 3.0f));
  walker.SetTMLocalToWorld(at);
  for (const Case& c : cases) {
    s_atePlayed.clear();
    Load({.bulletCollision = false, .onPlayer = c.onPlayer, .onNpc = c.onNpc});
    ProximityTracker tracker;
    tracker.Set(&walker, ProximityTracker::MSG_PLAYER);
    m_level->Trigger(0, c.event, &tracker);
    EXPECT_EQ(Played("Ripple"), c.played ? 1 : 0) << c.onPlayer << " " << c.onNpc << " " << c.event;
    if (c.played && !s_atePlayed.empty()) {
      // The walker stands at z = 3 and the effect at z = 0, so this shows that the entry effect
      // plays where the walker is.
      EXPECT_FLOAT_EQ(s_atePlayed[0].at.z, 3.0f);
    }
    m_level.reset();
    // Load initialises the gag actions and registers both names again, so the current set is
    // removed before the next case.
    CScriptedGag::ShutdownGagActions();
  }
}

TEST_F(AreaTriggeredEffectTest, StopAndDeactivateSwitchItOffActivateAndStartOn) {
  Load({.bulletCollision = false});
  EXPECT_TRUE(m_effect->IsActive());
  for (uint32_t off : {kStop, kDeactivate}) {
    // The effect is on at the start of each round because the round before ended with an event
    // that switches it on; all four pairs of off and on events are covered.
    for (uint32_t on : {kActivate, kStart}) {
      m_level->Trigger(0, off);
      EXPECT_FALSE(m_effect->IsActive());
      EXPECT_STREQ(m_effect->GetStateName(), "Inactive");
      m_level->Trigger(0, on);
      EXPECT_TRUE(m_effect->IsActive());
    }
  }
  // Reaches the effect through its group number, whereas Trigger above addresses it by its index
  // in the level.
  BSSendMessageToGroup(kDeactivate, int(kAteGroup), nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(m_effect->IsActive());
}

TEST_F(AreaTriggeredEffectTest, NegativeSizesGiveTheSameShape) {
  struct Case {
    AteOptions positive, negative;
  };
  const Case cases[] = {
      {{.type = 0, .radius = 1.5f}, {.type = 0, .radius = -1.5f}},
      {{.type = 1, .radius = 0.5f, .top = 3.0f, .bottom = 1.0f}, {.type = 1, .radius = -0.5f, .top = -3.0f, .bottom = -1.0f}},
      {{.type = 2, .sizeX = 1.0f, .sizeY = 2.0f, .sizeZ = 3.0f}, {.type = 2, .sizeX = -1.0f, .sizeY = -2.0f, .sizeZ = -3.0f}},
  };
  // Turns a shape into numbers that can be compared: its type first, then its dimensions. No shape
  // gives an empty list and an unrecognised one only the type, so the check for more than one
  // number below rules out two failures that happen to match.
  auto describe = [](const hkShape* shape) {
    std::vector<float> d;
    if (!shape) return d;
    d.push_back(float(shape->getType()));
    if (auto* s = dynamic_cast<const hkSphereShape*>(shape)) d.push_back(s->getRadius());
    if (auto* b = dynamic_cast<const hkBoxShape*>(shape))
      for (int i = 0; i < 3; ++i) d.push_back(b->getHalfExtents()(i));
    if (auto* c = dynamic_cast<const hkCapsuleShape*>(shape))
      for (int v = 0; v < 2; ++v)
        for (int i = 0; i < 3; ++i) d.push_back(c->getVertex(v)(i));
    return d;
  };
  for (const Case& c : cases) {
    Load(c.positive);
    const std::vector<float> positive = describe(ShapeOf(*m_effect));
    Load(c.negative);
    EXPECT_EQ(describe(ShapeOf(*m_effect)), positive) << "type " << c.positive.type;
    EXPECT_GT(positive.size(), 1u);
  }
  Load({.type = 1, .radius = 0.5f, .top = 3.0f, .bottom = 1.0f});
  const auto* capsule = dynamic_cast<const hkCapsuleShape*>(ShapeOf(*m_effect));
  ASSERT_NE(capsule, nullptr);
  // The vertices are the centres of the capsule's round ends, so each is set in by the radius: 3 -
  // 0.5 = 2.5 at the top and 1 + 0.5 = 1.5 at the bottom.
  EXPECT_FLOAT_EQ(capsule->getVertex(0)(2), 2.5f);
  EXPECT_FLOAT_EQ(capsule->getVertex(1)(2), 1.5f);
}

TEST_F(AreaTriggeredEffectTest, WithoutAKnownShapeOrBulletCollisionThereIsNoPhantom) {
  Load({.type = 5});
  EXPECT_EQ(m_effect->GetPhantom(), nullptr);
  // The shape is a valid sphere again here, so the missing phantom is due to the bullet collision
  // switch alone.
  Load({.bulletCollision = false});
  EXPECT_EQ(m_effect->GetPhantom(), nullptr);
}

TEST_F(AreaTriggeredEffectTest, GoingAwayTakesThePhantomOutOfTheWorld) {
  // Compared with a count taken beforehand, so phantoms the world may already hold do not matter.
  const int before = m_physics->World()->getNumPhantoms();
  Load({});
  EXPECT_EQ(m_physics->World()->getNumPhantoms(), before + 1);
  m_level.reset();
  EXPECT_EQ(m_physics->World()->getNumPhantoms(), before);
  EXPECT_EQ(g_areaTriggeredEffectPool.in_use(), 0u);
}

TEST_F(AreaTriggeredEffectTest, AnEffectOutlivingTheWorldLeavesItsPhantomSafely) {
  Load({});
  // Reverses the usual order: the world goes first, and the effect is then destroyed while its
  // phantom no longer has a world to be removed from. The effect must still return to its pool.
  m_physics.reset();
  m_level.reset();
  EXPECT_EQ(g_areaTriggeredEffectPool.in_use(), 0u);
}

// An actor for a gag that does not exist would never complete and never go back to its pool.
TEST_F(AreaTriggeredEffectTest, AnEffectWithoutAGagTakesNoActor) {
  Load({.bulletCollision = false});
  // Removes the two gags Load has just registered, while the effect still names them.
  CScriptedGag::ShutdownGagActions();
  LogNode walker("walker");
  ProximityTracker tracker;
  tracker.Set(&walker, ProximityTracker::MSG_PLAYER);
  // Three entries, so that an actor taken on each would show up as a growing count in the pool.
  for (int i = 0; i < 3; ++i) m_level->Trigger(0, kPlayerEnter, &tracker);
  EXPECT_EQ(MeshActor::Manager::GetPool()->GetNumUsed(), 0);
  EXPECT_TRUE(s_atePlayed.empty());
}

}  // namespace
}  // namespace gamescripts_test
