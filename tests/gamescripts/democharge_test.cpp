// The demolition charge in a written level, with a player in the scene and its sounds, particles
// and blast recorded: the meter of 90 updates whatever their length, a release one update early,
// leaving while charging, a timed charge's danger spot, fuse and detonation, an untimed charge
// waiting for "Deactivate", a charge taken with nobody inside sleeping until "Activate", and the
// prompt a missing string gives; on an active HUD, the stopwatch through charging and the fuse, and the
// detonation's scripted effect.
#include "gamescripts/democharge_local.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ai/hotspotmanager.h"
#include "ai/hotspotpoint.h"
#include "ai_script/bsgo.h"
#include "ai_script/bsmessage.h"
#include "ai_script/objectcreation.h"
#include "ai_script/scriptedgag.h"
#include "ai_script/triggerobject.h"
#include "corelib/sysprint_host.h"
#include "gamerecords/gamesettings.h"
#include "gamerecords/level.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/weaponscript.h"
#include "object/meshactormanager.h"
#include "object/staticobject.h"
#include "object/staticobjectfactory.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "statemachine/esmtimer.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/staticobjects.h"
#include "testing/testplayer.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/stopwatchtimer.h"
#include "writers/resourcestream/staticobjecttype.h"

namespace gamescripts_test {
namespace demo {
namespace {

using namespace ScriptEvent;

// The charge sends both its planted and its detonated message to this group, so one RecordingBus
// sees them in order.
constexpr uint32_t kDcGroup = 0x7070;
constexpr uint32_t kDcPlanted = 0x3001, kDcDetonated = 0x3002;
constexpr uint32_t kDcChargingSound = 0x11, kDcPlacedSound = 0x12, kDcBlastSound = 0x13;
constexpr int32_t kDcBlastType = 2;

// Stands in for the real sounds, particles and blasts and keeps what the charge asked for, in call
// order.
class DcEffects : public DemoChargeEffects {
 public:
  uint32_t PlaySound(uint32_t alias, const CVector3&) override {
    sounds.push_back(alias);
    // Only the charging sound gets a handle other than 0. A stopped list of exactly {77} therefore
    // shows that this loop was ended once and that no other handle was stopped.
    return alias == kDcChargingSound ? 77u : 0u;
  }
  void StopSound(uint32_t handle) override { stopped.push_back(handle); }
  void CreateParticles(uint32_t id, const CMatrix&) override { particles.push_back(id); }
  // Keeps x alone from the position, which is enough to recognise a charge placed at x = 5.
  void Explode(int32_t type, const CVector3& position) override { blasts.push_back({type, position.x}); }
  std::vector<uint32_t> sounds, stopped, particles;
  std::vector<std::pair<int32_t, float>> blasts;
};

// The player as his level object sends the action's events; what he is told is kept.
class DcPlayer : public tools::TestPlayer {
 public:
  // Records the event without passing it on to the base class, so the player's own reaction to it
  // does not run.
  void TriggerScriptEvent(int event, void*) override { told.push_back(event); }
  std::vector<int> told;
};

// Designated initializers must follow this order. A null effect leaves the key out of the record.
struct DcOptions {
  bool timed = true;
  int32_t seconds = 4;
  bool showOnHud = true;
  const char* effect = nullptr;
};

// Where the detonation effect's gag played.
std::vector<CVector3> s_dcEffectPlayed;

class DcEffectAction : public CScriptedGagAction {
 public:
  // Gag actions are registered globally and outside the fixture's reach, so the position goes to a
  // file-level list that the HUD fixture clears before each test.
  void StartGagAction(IGagActor& actor, bool& /*doContinue*/) override {
    CVector3 at;
    actor.GetPosition(at);
    s_dcEffectPlayed.push_back(at);
  }
};

class DemoChargeTest : public ::testing::Test {
 protected:
  // Brings up the parts of the engine a charge touches. The persistent block is mapped first and
  // unmapped last in TearDown, and the models are loaded here because Load expects to find them.
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    // Flags and difficulty are global, so they are set to known values to keep one test's settings
    // out of the next.
    g_GameSettings.Core()->m_gameFlags = 0;
    g_GameSettings.SetDifficulty(1);
    GameScripts_ReferenceClasses();
    CDestructorQueue::InitClass();
    CScene::Reset();
    Level::InitClass();
    ESM::Timer::Init();
    ASSERT_TRUE(InitObjectCreators(1));
    std::vector<tools::StreamResource> models;
    for (const char* name : {"Ghost", "Placed"}) {
      models.push_back(tools::StaticObjectResource({.name = name}));
      // Resources are registered under the CRC of their base name. The record's "models/Ghost.mdl"
      // reduces to the same "Ghost", which is how the charge finds its model.
      models.back().id = GetBaseNameCRC(name);
    }
    ASSERT_TRUE(tools::LoadStaticObjects(models));
    // Links object, owner and player so that events sent with m_playerObject as sender are traced
    // back to m_player.
    m_owner.node = &m_player;
    m_playerObject.m_pOwner = &m_owner;
    CScene::AddAvatar(&m_player);
  }
  void TearDown() override {
    HotSpotManager::Reset();  // the danger spots a test made go with it
    // The level is dropped while the scene, the model factory and the timers still exist, since
    // the charge uses them. The destructor queue is emptied after the scene reset and before the
    // factory shuts down.
    m_level.reset();
    CScene::Reset();
    CDestructorQueue::Clear();
    StaticObjectFactory::Shutdown();
    ShutdownObjectCreators();
    ESM::Timer::Shutdown();
    OSHostUnmapPersistent();
  }

  // Builds a one-record level, connects the recorder and starts the level. The reference returned
  // belongs to m_level and is dead once that is reset. A test that loads twice should reset
  // m_level first, because the assignment below builds the new level before it drops the old one.
  DemoCharge& Load(const DcOptions& o) {
    // Particle keys 0 and 2 are filled and 1 is left out, so the detonation has a gap to skip. The
    // charge stands at (5, 6, 0), the position that the blast, stopwatch and effect checks look
    // for.
    tools::PropFieldRecord r("Charge", "DemoCharge");
    r.At(5.0f, 6.0f, 0.0f)
        .Bool(DemoCharge::kHasTimerKey, o.timed)
        .Int(DemoCharge::kDurationKey, o.seconds)
        .Int(DemoCharge::kAliasKey, 0x7777)  // no such string
        .String(DemoCharge::kGhostModelKey, "models/Ghost.mdl")
        .String(DemoCharge::kPlacedModelKey, "models/Placed.mdl")
        .String(DemoCharge::kParticleKeys[0], "fx/Smoke.ps")
        .String(DemoCharge::kParticleKeys[2], "fx/Fire.ps")
        .Bool(ScriptKey::kStartActive, true)
        .Int(DemoCharge::kChargingSoundKey, int32_t(kDcChargingSound))
        .Int(DemoCharge::kPlacedSoundKey, int32_t(kDcPlacedSound))
        .Int(DemoCharge::kExplosionSoundKey, int32_t(kDcBlastSound))
        .Int(ExplosionSizeCRC, kDcBlastType)
        .Bool(DemoCharge::kShowOnHudKey, o.showOnHud)
        .List(DemoCharge::kOnPlantedKey, {kDcPlanted})
        .List(DemoCharge::kPlantedGroupsKey, {kDcGroup})
        .List(DemoCharge::kOnDetonatedKey, {kDcDetonated})
        .List(DemoCharge::kDetonatedGroupsKey, {kDcGroup});
    if (o.effect) r.String(DemoCharge::kExplosionEffectKey, o.effect);
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(r);
    m_level = std::make_unique<ScriptLevel>(w);
    EXPECT_TRUE(m_level->Loaded());
    auto* charge = dynamic_cast<DemoCharge*>(m_level->Behaviour(0));
    EXPECT_NE(charge, nullptr);
    // The recorder has to be in place before kLevelStart, so that whatever the charge does from
    // its start onwards is captured.
    charge->SetEffects(m_fx);
    m_level->Trigger(0, kLevelStart);
    return *charge;
  }
  // The cast is needed because this helper is const while the level takes a sender it may modify.
  void FromPlayer(uint32_t id) const { m_level->Trigger(0, id, nullptr, const_cast<BSObject*>(&m_playerObject)); }
  // Hands the charge a message directly, with a broadcast group as target, instead of an event
  // through the level. Nothing in it refers to the player, so it stands for another script's
  // "Activate" or "Deactivate".
  static void Message(DemoCharge& c, uint32_t id) {
    BSMessageEvent message(id, 1, nullptr, nullptr, nullptr, nullptr);
    message.AddTargetBroadcastGroup(0);
    c.HandleEventOrMessage(message);
  }
  // In the volume with the action taken: the weapon is down and the meter starts.
  void StartCharging(DemoCharge& c) {
    FromPlayer(kPlayerEnter);
    FromPlayer(DemoCharge::kActionTaken);
    // A failed ASSERT inside a helper leaves the helper only; the calling test carries on.
    ASSERT_STREQ(c.GetStateName(), "Charging");
  }
  // One script update of `frames` with the control held.
  void HeldUpdate(float frames) {
    // Time passes before the hold event arrives. The update that completes the meter therefore
    // uses up none of the fuse, which starts with the planting that follows.
    ESM::Timer::UpdateTimers(frames);
    FromPlayer(DemoCharge::kActionHeld);
  }
  bool PromptOffered(const DemoCharge& c) const { return m_player.GetCSAList().FindEntry(c.GetEntryId()) != nullptr; }
  // Counts over everything the player was told so far, so a test that repeats the sequence has to
  // clear the list in between.
  int Raises() const {
    return int(std::count(m_player.told.begin(), m_player.told.end(), int(WeaponScriptEvent::kRaiseAfterDemoCharge)));
  }

  struct Owner : BSGO_Basic {
    SceneNode* GetSceneNode() const override { return node; }
    SceneNode* node = nullptr;
  };
  DcPlayer m_player;
  Owner m_owner;
  BSObject m_playerObject;
  // Declared before m_level, so the recorder outlives the charge that was given it.
  DcEffects m_fx;
  std::unique_ptr<ScriptLevel> m_level;
};

TEST_F(DemoChargeTest, TheMeterIsFullAfter90UpdatesWhateverTheirLength) {
  // With 1 frame per update the meter takes 90 frames, with 6 it takes 540. Both must need the
  // same 90 updates, which shows that progress counts hold events and not elapsed time.
  for (float frames : {1.0f, 6.0f}) {
    SCOPED_TRACE(frames);
    DemoCharge& c = Load({});
    ASSERT_STREQ(c.GetStateName(), "Ready") << "StartActive";
    StartCharging(c);
    EXPECT_TRUE(m_player.IsEnabled(DemoCharge::kPlantingFlag));
    EXPECT_EQ(m_fx.sounds.back(), kDcChargingSound);
    // Leaves the meter at 89/90, about 0.989, so the next update is the one that must plant.
    for (int update = 0; update < 89; ++update) HeldUpdate(frames);
    EXPECT_STREQ(c.GetStateName(), "Charging") << "one step short";
    HeldUpdate(frames);
    EXPECT_NEAR(c.GetProgress(), 0.0f, 1e-6f) << "planted: the meter is cleared";
    EXPECT_STREQ(c.GetStateName(), "Active");
    EXPECT_FALSE(m_player.IsEnabled(DemoCharge::kPlantingFlag));
    EXPECT_EQ(Raises(), 1);
    EXPECT_EQ(m_fx.stopped, (std::vector<uint32_t>{77})) << "the charging loop ends at the planting";
    m_player.told.clear();
    // Assigning a fresh recorder empties the lists in place; the object the charge was given stays
    // the same.
    m_fx = DcEffects();
    // The old level must be gone before the second round calls Load.
    m_level.reset();
  }
}

TEST_F(DemoChargeTest, ReleasingOneUpdateEarlyResetsTheMeter) {
  DemoCharge& c = Load({});
  StartCharging(c);
  for (int update = 0; update < 89; ++update) HeldUpdate(1.0f);
  EXPECT_GT(c.GetProgress(), 0.95f);
  // The player is still in the volume, so the charge returns to Ready and a new attempt can start
  // without another enter event.
  FromPlayer(DemoCharge::kActionReleased);
  EXPECT_STREQ(c.GetStateName(), "Ready");
  EXPECT_EQ(c.GetProgress(), 0.0f);
  EXPECT_EQ(Raises(), 1);
  FromPlayer(DemoCharge::kActionTaken);
  // If the 89 earlier steps had been kept, this single update would have planted the charge. A
  // reset meter stands at 1/90, about 0.011.
  HeldUpdate(1.0f);
  EXPECT_NEAR(c.GetProgress(), 1.0f / 90.0f, 1e-6f) << "the next attempt starts from 0";
}

TEST_F(DemoChargeTest, LeavingWhileChargingReturnsToReadyWithdrawsThePromptAndRaisesTheWeapon) {
  DemoCharge& c = Load({});
  StartCharging(c);
  ASSERT_TRUE(PromptOffered(c));
  HeldUpdate(1.0f);
  // Leaving does all that a release does and also withdraws the prompt, since the player can no
  // longer reach the charge.
  FromPlayer(kPlayerLeave);
  EXPECT_STREQ(c.GetStateName(), "Ready");
  EXPECT_FALSE(PromptOffered(c));
  EXPECT_EQ(c.GetProgress(), 0.0f);
  EXPECT_EQ(Raises(), 1);
  EXPECT_EQ(m_fx.stopped, (std::vector<uint32_t>{77}));
}

TEST_F(DemoChargeTest, ATimedChargeMarksItsDangerSpotCountsDownAndDetonates) {
  // Created before Load so that it is already listening when the charge sends its planted message.
  RecordingBus bus({kDcGroup});
  DemoCharge& c = Load({.timed = true, .seconds = 4});
  ASSERT_NE(c.GetGhostModel(), nullptr);
  ASSERT_NE(c.GetPlacedModel(), nullptr);
  EXPECT_TRUE(c.GetGhostModel()->IsDrawEnabled());
  StartCharging(c);
  for (int update = 0; update < 90; ++update) HeldUpdate(1.0f);
  ASSERT_STREQ(c.GetStateName(), "Active");
  // Planting swaps the two models: the ghost that marked the place is hidden and the placed one is
  // drawn.
  EXPECT_FALSE(PromptOffered(c));
  EXPECT_FALSE(c.GetGhostModel()->IsDrawEnabled());
  EXPECT_TRUE(c.GetPlacedModel()->IsDrawEnabled());
  HotSpotPoint* spot = c.GetDangerSpot();
  ASSERT_NE(spot, nullptr);
  EXPECT_EQ(spot->m_type, DemoCharge::kClassKey);
  // The danger spot lives as long as the fuse, 4 seconds, and belongs to the placed model. The
  // player's HUD timer is given the same number.
  EXPECT_EQ(spot->m_fLifetime, 4.0f);
  EXPECT_EQ(spot->GetOwner(), c.GetPlacedModel());
  EXPECT_EQ(m_player.GetHudTimer(), 4.0f);
  EXPECT_EQ(m_fx.sounds.back(), kDcPlacedSound);
  ASSERT_EQ(bus.heard.size(), 1u);
  EXPECT_EQ(bus.heard[0].id, kDcPlanted);

  // Runs the fuse to one frame before its end, and the charge must still be waiting. The single
  // frame after that sets it off, which pins the length exactly.
  ESM::Timer::UpdateTimers(4.0f * ESM::Timer::kFramesPerSecond - 1.0f);
  EXPECT_STREQ(c.GetStateName(), "Active");
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_STREQ(c.GetStateName(), "Inactive");
  ASSERT_EQ(bus.heard.size(), 2u);
  EXPECT_EQ(bus.heard[1].id, kDcDetonated);
  // Slots 0 and 2 play in slot order, and the unfilled slot 1 adds no entry.
  EXPECT_EQ(m_fx.particles, (std::vector<uint32_t>{GetBaseNameCRC("Smoke"), GetBaseNameCRC("Fire")}));
  EXPECT_EQ(m_fx.sounds.back(), kDcBlastSound);
  ASSERT_EQ(m_fx.blasts.size(), 1u);
  // The type is the one written in the record, and 5 is the charge's x.
  EXPECT_EQ(m_fx.blasts[0], (std::pair<int32_t, float>{kDcBlastType, 5.0f}));
  EXPECT_FALSE(c.GetPlacedModel()->IsDrawEnabled());
  EXPECT_EQ(c.GetDangerSpot(), nullptr) << "given up with the blast";
}

TEST_F(DemoChargeTest, AnUntimedChargeStaysActiveUntilDeactivate) {
  DemoCharge& c = Load({.timed = false});
  StartCharging(c);
  for (int update = 0; update < 90; ++update) HeldUpdate(1.0f);
  ASSERT_STREQ(c.GetStateName(), "Active");
  EXPECT_EQ(c.GetDangerSpot(), nullptr);
  // Far longer than the default 4 seconds, which the record still contains. The duration has no
  // effect when the timer flag is off.
  ESM::Timer::UpdateTimers(100000.0f);
  EXPECT_STREQ(c.GetStateName(), "Active");
  // Deactivation ends the charge quietly: both models vanish and there is no blast. It must not be
  // confused with detonation, which also ends in Inactive.
  Message(c, kDeactivate);
  EXPECT_STREQ(c.GetStateName(), "Inactive");
  EXPECT_FALSE(c.GetGhostModel()->IsDrawEnabled());
  EXPECT_FALSE(c.GetPlacedModel()->IsDrawEnabled());
  EXPECT_TRUE(m_fx.blasts.empty());
}

TEST_F(DemoChargeTest, AChargeTakenWithNobodyInsideSleepsUntilActivate) {
  RecordingBus bus({kDcGroup});
  DemoCharge& c = Load({});
  // No enter event came first, so there is no player inside to charge with. The charge skips the
  // meter, shows the placed model and goes to Sleeping.
  FromPlayer(DemoCharge::kActionTaken);
  EXPECT_STREQ(c.GetStateName(), "Sleeping");
  EXPECT_TRUE(c.GetPlacedModel()->IsDrawEnabled());
  // The record asks for a timer, but a sleeping charge runs no fuse, however long it waits.
  ESM::Timer::UpdateTimers(100000.0f);
  EXPECT_STREQ(c.GetStateName(), "Sleeping");
  // Here "Activate" is the detonator. The bus then holds two messages, and the second is the one
  // for the detonation.
  Message(c, kActivate);
  EXPECT_STREQ(c.GetStateName(), "Inactive");
  EXPECT_EQ(m_fx.blasts.size(), 1u);
  ASSERT_EQ(bus.heard.size(), 2u);
  EXPECT_EQ(bus.heard[1].id, kDcDetonated);
}

TEST_F(DemoChargeTest, DeactivationWhileChargingHidesBothModelsAndRaisesTheWeapon) {
  DemoCharge& c = Load({});
  StartCharging(c);
  // Cutting the charging short has to undo what it began: the looping sound is stopped, the prompt
  // withdrawn and the weapon raised once.
  Message(c, kDeactivate);
  EXPECT_STREQ(c.GetStateName(), "Inactive");
  EXPECT_FALSE(c.GetGhostModel()->IsDrawEnabled());
  EXPECT_FALSE(c.GetPlacedModel()->IsDrawEnabled());
  EXPECT_EQ(Raises(), 1);
  EXPECT_FALSE(PromptOffered(c));
  EXPECT_EQ(m_fx.stopped, (std::vector<uint32_t>{77})) << "the charging loop does not outlive the charge";
}

// A restart sets the charge up again: the same two models come back hidden, none are made anew.
TEST_F(DemoChargeTest, ARestartSetsUpTheSameModelsAgain) {
  DemoCharge& c = Load({});
  CStaticObject* ghost = c.GetGhostModel();
  CStaticObject* placed = c.GetPlacedModel();
  ASSERT_NE(ghost, nullptr);
  Message(c, kDeactivate);
  // Load already sent one kLevelStart, so this is the second. Equal pointers before and after show
  // that the models were reused.
  m_level->Trigger(0, kLevelStart);
  EXPECT_EQ(c.GetGhostModel(), ghost);
  EXPECT_EQ(c.GetPlacedModel(), placed);
  EXPECT_STREQ(c.GetStateName(), "Ready");
  // The ghost is drawn again because StartActive takes the restarted charge on to Ready; the
  // placed model waits for a planting.
  EXPECT_TRUE(ghost->IsDrawEnabled());
  EXPECT_FALSE(placed->IsDrawEnabled());
}

TEST_F(DemoChargeTest, AMissingPromptTextGivesAnEmptyPromptAndAWarning) {
  DemoCharge& c = Load({});
  SysPrintMsgSetVerbose(true);
  // Capturing starts after Load, so the warning found below was printed on the player's entry,
  // when the prompt text is looked up.
  testing::internal::CaptureStderr();
  FromPlayer(kPlayerEnter);
  const std::string printed = testing::internal::GetCapturedStderr();
  SysPrintMsgSetVerbose(false);
  // The missing text does not cost the player the action: the entry is offered with its usual type
  // and priority.
  const CSAEntry* entry = m_player.GetCSAList().FindEntry(c.GetEntryId());
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->m_promptText, "");
  EXPECT_EQ(entry->m_type, DemoCharge::kEntryType);
  EXPECT_EQ(entry->m_priority, DemoCharge::kEntryPriority);
  EXPECT_NE(printed.find("String table found no match for crc of 0x7777"), std::string::npos) << printed;
}

// With a view's HUD active: its stopwatch shows the meter while charging and the fuse once planted,
// both at the charge; the detonation's scripted effect plays where the placed model stands.
class DemoChargeOnAHud : public DemoChargeTest {
 protected:
  // The base fixture comes up first. The gag action is registered under "Blast" before a charge is
  // loaded, so the name in the record can be resolved.
  void SetUp() override {
    DemoChargeTest::SetUp();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    ASSERT_TRUE(System::AssetTable::InitClass());
    MeshActor::Manager::InitClass();
    CScriptedGag::InitGagActions();
    CScriptedGag::RegisterGagAction(new DcEffectAction, "Blast", 0);
    // The list is shared by the whole program and would still hold positions from an earlier test.
    s_dcEffectPlayed.clear();
    m_hud.SetStopWatchTimer(&m_stopwatch);
    // The active HUD is a plain static pointer to a fixture member, so TearDown has to clear it
    // before the fixture is destroyed.
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
  }
  void TearDown() override {
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    m_hud.SetStopWatchTimer(nullptr);
    // The base TearDown destroys the level while gag actions and mesh actors still exist, as the
    // charge's effect may be using them. The destructor queue is then emptied once more before the
    // mesh actor manager and the asset table go.
    DemoChargeTest::TearDown();
    CScriptedGag::ShutdownGagActions();
    CDestructorQueue::Clear();
    MeshActor::Manager::Shutdown();
    System::AssetTable::Shutdown();
  }
  CHeadsUpDisplay m_hud;
  hud::StopWatchTimer m_stopwatch;
};

TEST_F(DemoChargeOnAHud, TheStopwatchShowsTheMeterThenTheFuseAndTheEffectPlaysAtTheBlast) {
  DemoCharge& c = Load({.timed = true, .seconds = 4, .effect = "Blast"});
  StartCharging(c);
  EXPECT_EQ(m_stopwatch.GetTime(), 0.0f) << "the meter starts empty";
  // After 45 of 90 updates the stopwatch reads 45/90 = 0.5. The charge sets that value itself at
  // each update, so the watch is not running on its own.
  for (int update = 0; update < 45; ++update) HeldUpdate(1.0f);
  EXPECT_NEAR(m_stopwatch.GetTime(), 0.5f, 1e-4f) << "half the meter";
  EXPECT_FALSE(m_stopwatch.IsRunning());
  EXPECT_EQ(m_stopwatch.GetSoundPosition().x, 5.0f);
  EXPECT_EQ(m_stopwatch.GetSoundPosition().y, 6.0f);
  // Continues from 45, so both loops together make the 90 updates of a planting.
  for (int update = 45; update < 90; ++update) HeldUpdate(1.0f);
  ASSERT_STREQ(c.GetStateName(), "Active");
  // The same watch now reads seconds instead of a fraction of the meter.
  EXPECT_EQ(m_stopwatch.GetTime(), 4.0f) << "the fuse";
  EXPECT_FALSE(m_stopwatch.IsRunning());
  // The hand turns 360 degrees in the 4 seconds of the fuse, which gives 90 degrees per second.
  EXPECT_FLOAT_EQ(m_stopwatch.GetDegreesPerSecond(), 90.0f) << "one turn in the fuse's 4 s";
  EXPECT_TRUE(s_dcEffectPlayed.empty());

  ESM::Timer::UpdateTimers(4.0f * ESM::Timer::kFramesPerSecond);
  ASSERT_STREQ(c.GetStateName(), "Inactive");
  // The effect plays once, at the charge's x and y.
  ASSERT_EQ(s_dcEffectPlayed.size(), 1u);
  EXPECT_EQ(s_dcEffectPlayed[0].x, 5.0f);
  EXPECT_EQ(s_dcEffectPlayed[0].y, 6.0f);
}

TEST_F(DemoChargeOnAHud, AnEffectThatNamesNoGagTakesNoActorAndAChargeNotOnTheHudLeavesTheStopwatch) {
  DemoCharge& c = Load({.timed = true, .seconds = 4, .showOnHud = false, .effect = "NoSuchGag"});
  // No mesh actor is taken from the pool for a gag that cannot be found, and this is already
  // settled once Load returns.
  EXPECT_EQ(MeshActor::Manager::GetPool()->GetNumUsed(), 0);
  StartCharging(c);
  for (int update = 0; update < 90; ++update) HeldUpdate(1.0f);
  ASSERT_STREQ(c.GetStateName(), "Active");
  // The other HUD test sees exactly 4 here after planting, so a different value shows that the
  // fuse was not written to the watch.
  EXPECT_NE(m_stopwatch.GetTime(), 4.0f) << "the fuse is not shown";
  // The fuse itself does not depend on the HUD or the effect, and the charge still goes off on
  // time.
  ESM::Timer::UpdateTimers(4.0f * ESM::Timer::kFramesPerSecond);
  EXPECT_STREQ(c.GetStateName(), "Inactive");
  EXPECT_TRUE(s_dcEffectPlayed.empty());
}

}  // namespace
}  // namespace demo
}  // namespace gamescripts_test
