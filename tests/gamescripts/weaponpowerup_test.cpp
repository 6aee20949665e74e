// The weapon power-up over written static-object definitions: the difficulties it exists in, the
// item it lays and forgets, its respawns and the retries of a failed creation.
#include "gamescripts/weaponpowerup_local.h"

#include <gtest/gtest.h>

#include <memory>

#include "ai_script/dumpobject.h"
#include "ai_script/objectcreation.h"
#include "ai_script/triggerobject.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "platform/os/persistent.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"
#include "testing/staticobjects.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace gamescripts_test {
namespace powerup {
namespace {

using namespace ScriptEvent;

// The same name goes into the power-up's type field and, as a CRC, into the id of the loaded
// definition. Both must agree for an item to be created.
constexpr const char* kWpItemName = "Medkit";
constexpr float kWpFramesPerSecond = ESM::Timer::kFramesPerSecond;

// By default the power-up starts active, is not a one-shot, respawns after two seconds and exists
// in every difficulty.
struct WpSetup {
  bool oneShot = false;
  bool startActive = true;
  float respawnTime = 2.0f;
  const char* item = kWpItemName;
  // Indexed by difficulty, in the order of WeaponPowerup::kDifficultyKeys.
  bool flags[4] = {true, true, true, true};
};

class WeaponPowerupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // The difficulty has to be set before a level is loaded, since loading decides whether the
    // power-up exists at all.
    g_GameSettings.SetDifficulty(1);
    GameScripts_ReferenceClasses();
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    ESM::Timer::Init();
    ASSERT_TRUE(InitObjectCreators(1));
    LoadDefinitions();
    ASSERT_TRUE(g_DumpObjectContainer.Reset());
  }
  void TearDown() override {
    // The level is dropped first, because destroying its items needs the item container, the
    // definitions and the timers that are shut down below.
    DropLevel();
    g_DumpObjectContainer.Release();
    StaticObjectFactory::Shutdown();
    ShutdownObjectCreators();
    CScene::Reset();
    ESM::Timer::Shutdown();
    OSHostUnmapPersistent();
  }

  static void LoadDefinitions() {
    tools::StreamResource item = tools::StaticObjectResource({.name = kWpItemName});
    item.id = GetBaseNameCRC(kWpItemName);
    ASSERT_TRUE(tools::LoadStaticObjects({item}));
  }

  // The items tell their power-up that they went, so they go first.
  void DropLevel() {
    while (DumpObject* dump = g_DumpObjectContainer.GetFirstDumpObject()) DestroyDumpObject(dump->m_pStaticObject);
    // Flushing the queue while the level still exists lets any pending destruction finish before
    // the power-up it may report to is gone.
    CDestructorQueue::Clear();
    m_level.reset();
  }
  WeaponPowerup* Load(const WpSetup& s) {
    tools::PropFieldRecord r("Supply", "WeaponPowerup");
    r.At(4.0f, 5.0f, 0.0f)
        .Bool(ScriptKey::kOneShot, s.oneShot)
        .Bool(ScriptKey::kStartActive, s.startActive)
        .Float(WeaponPowerup::kRespawnTimeKey, s.respawnTime)
        .String(WeaponPowerup::kPowerupTypeKey, s.item)
        .Bool(WeaponPowerup::kStaticKey, true)
        .Int(WeaponPowerup::kAmmoKey, 3);
    for (int i = 0; i < 4; ++i) r.Bool(WeaponPowerup::kDifficultyKeys[i], s.flags[i]);
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(r);
    // Removing the old items as well as the old level lets a test load twice and still count the
    // items in the container from zero. Pointers from an earlier Load are dead after this.
    DropLevel();
    m_level = std::make_unique<ScriptLevel>(w);
    EXPECT_TRUE(m_level->Loaded());
    return dynamic_cast<WeaponPowerup*>(m_level->Behaviour(0));
  }
  // Level start, then the first timer update takes the start decision.
  WeaponPowerup* Start(const WpSetup& s) {
    WeaponPowerup* p = Load(s);
    if (!p) return nullptr;
    m_level->Trigger(0, kLevelStart);
    ESM::Timer::UpdateTimers(1.0f);
    return p;
  }
  void Event(uint32_t id) const { m_level->Trigger(0, id); }
  // The half frame makes up for rounding in the product, so that a wait of exactly the timer's
  // length is not left a hair short. It is far less than the tenth of a second by which the tests
  // stay under a limit.
  static void Seconds(float s) { ESM::Timer::UpdateTimers(s * kWpFramesPerSecond + 0.5f); }
  // The player takes the item: the power-up hears of it, then the item goes.
  void Take(WeaponPowerup& p) const {
    DumpObject* item = p.GetItem();
    ASSERT_NE(item, nullptr);
    // The order tells the two cases apart. An item that goes without this event first counts as
    // destroyed, and then even a one-shot power-up respawns it.
    Event(WeaponPowerup::kItemTaken);
    MarkDumpObjectForDestruction(item);
  }

  std::unique_ptr<ScriptLevel> m_level;
};

TEST_F(WeaponPowerupTest, ExistsOnlyInTheDifficultiesItsFlagsAllow) {
  WpSetup s;
  s.flags[1] = false;
  s.flags[3] = false;
  for (int difficulty = 0; difficulty < 4; ++difficulty) {
    g_GameSettings.SetDifficulty(difficulty);
    Load(s);
    // With flags 1 and 3 off, the object is there in difficulties 0 and 2 only. The level itself
    // loads in all four cases.
    EXPECT_EQ(m_level->Object(0) != nullptr, s.flags[difficulty]) << "difficulty " << difficulty;
  }
}

TEST_F(WeaponPowerupTest, TheStartDecisionWaitsForTheFirstTimerUpdate) {
  WeaponPowerup* p = Load({});
  ASSERT_NE(p, nullptr);
  Event(kLevelStart);
  // The level start alone lays nothing. The decision between Active and Inactive is taken in the
  // timer update below.
  EXPECT_STREQ(p->GetStateName(), "Uninitialized");
  EXPECT_EQ(p->GetItem(), nullptr);
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_STREQ(p->GetStateName(), "Active");
  ASSERT_NE(p->GetItem(), nullptr);
  EXPECT_EQ(p->GetItem()->m_pickup.m_notify, m_level->Object(0)) << "the item reports back to the power-up";
  EXPECT_EQ(p->GetItem()->m_pickup.m_value, 3);
  // Row 3 of the matrix holds the translation, so this is the x of 4 at which Load placed the
  // power-up.
  EXPECT_FLOAT_EQ(p->GetItem()->m_pStaticObject->GetTMLocalToWorld().m[3][0], 4.0f);

  WpSetup inactive;
  inactive.startActive = false;
  p = Start(inactive);
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetStateName(), "Inactive");
  EXPECT_EQ(p->GetItem(), nullptr);
  Event(kLevelStart);  // a restart changes nothing from here
  EXPECT_STREQ(p->GetStateName(), "Inactive");
}

TEST_F(WeaponPowerupTest, AOneShotEndsWhenTakenButADestroyedItemStillRespawns) {
  WpSetup s;
  s.oneShot = true;
  WeaponPowerup* p = Start(s);
  ASSERT_NE(p, nullptr);
  Take(*p);
  EXPECT_STREQ(p->GetStateName(), "Terminal");
  EXPECT_EQ(p->GetItem(), nullptr);
  // Five times the respawn time passes, so a respawn that was still pending would show.
  Seconds(10.0f);
  EXPECT_EQ(p->GetItem(), nullptr);

  p = Start(s);
  ASSERT_NE(p, nullptr);
  // The item goes without kItemTaken, as if something other than the player had removed it.
  MarkDumpObjectForDestruction(p->GetItem());
  EXPECT_STREQ(p->GetStateName(), "WaitingToRespawn");
  EXPECT_EQ(p->GetItem(), nullptr);
  // 1.9 seconds is short of the respawn time of 2, and the further 0.2 makes 2.1, which is past
  // it.
  Seconds(1.9f);
  EXPECT_STREQ(p->GetStateName(), "WaitingToRespawn");
  Seconds(0.2f);
  EXPECT_STREQ(p->GetStateName(), "Active");
  EXPECT_NE(p->GetItem(), nullptr);
}

TEST_F(WeaponPowerupTest, WithoutARespawnTimeOnlyActivateLaysANewItem) {
  WpSetup s;
  s.respawnTime = 0.0f;
  WeaponPowerup* p = Start(s);
  ASSERT_NE(p, nullptr);
  Take(*p);
  // A respawn time of 0 means no timed respawn, not an immediate one: the state is
  // WaitingToRespawn, but a whole minute brings nothing.
  Seconds(60.0f);
  EXPECT_STREQ(p->GetStateName(), "WaitingToRespawn");
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 0);
  Event(kActivate);
  EXPECT_STREQ(p->GetStateName(), "Active");
  EXPECT_NE(p->GetItem(), nullptr);
}

TEST_F(WeaponPowerupTest, DeactivateDestroysTheLyingItemAndActivateLaysANewOne) {
  WeaponPowerup* p = Start({});
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->GetItem(), nullptr);
  Event(kDeactivate);
  EXPECT_STREQ(p->GetStateName(), "Inactive");
  EXPECT_EQ(p->GetItem(), nullptr);
  // GetItem() alone would show only that the power-up forgot its item. The container count shows
  // that the item itself has gone.
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 0);
  Event(kActivate);
  EXPECT_NE(p->GetItem(), nullptr);
  // Exactly one item lies, and it came without waiting for the respawn time.
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 1);
  Event(kDisablePermanently);
  EXPECT_STREQ(p->GetStateName(), "Terminal");
  EXPECT_EQ(g_DumpObjectContainer.GetNumInUse(), 0);
}

// No definition has the item's name until the second attempt: the first failure retries after a
// quarter second by way of WaitingToRespawn, which waits the respawn time before trying again.
TEST_F(WeaponPowerupTest, AFailedCreationRetriesAfterAQuarterSecondThenTheRespawnTime) {
  // Loading an empty set replaces the definitions from SetUp, so the first attempt finds nothing
  // to create.
  ASSERT_TRUE(tools::LoadStaticObjects({}));
  WeaponPowerup* p = Start({});
  ASSERT_NE(p, nullptr);
  // Active does not promise an item: after a failed creation the state stays Active with a null
  // item until the retry timer fires.
  EXPECT_STREQ(p->GetStateName(), "Active");
  EXPECT_EQ(p->GetItem(), nullptr);
  EXPECT_EQ(p->GetTimer().GetID(), WeaponPowerup::kSpawnFailed);
  // 0.2 seconds is under the quarter second, and the next 0.1 makes 0.3, which is over it.
  Seconds(0.2f);
  EXPECT_STREQ(p->GetStateName(), "Active");
  Seconds(0.1f);
  EXPECT_STREQ(p->GetStateName(), "WaitingToRespawn");

  // The definitions return during the wait, so the attempt at its end succeeds. That wait is the
  // full respawn time, counted from entering WaitingToRespawn: 1.9 seconds is too short and 2.1 is
  // enough.
  LoadDefinitions();
  Seconds(1.9f);
  EXPECT_STREQ(p->GetStateName(), "WaitingToRespawn");
  Seconds(0.2f);
  EXPECT_STREQ(p->GetStateName(), "Active");
  EXPECT_NE(p->GetItem(), nullptr);
}

}  // namespace
}  // namespace powerup
}  // namespace gamescripts_test
