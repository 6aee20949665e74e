// The gag trigger and the effects package over a recording gag: which events start the gag,
// where one-shot and waiting triggers end up, what "Deactivate" leaves behind, and the
// package's launch delay.
#include "gamescripts/gagtrigger_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/scriptedgag.h"
#include "corelib/crc32.h"
#include "gamescripts/scriptids.h"
#include "scene/scene.h"
#include "scriptlevel.h"

namespace gamescripts_test {
namespace {

using namespace ScriptEvent;

// Runs gag triggers and effects packages, each in a level of one record, with gags whose actions
// write their index to m_log. A test first loads its record, which also files the gags, then sends
// events straight to behaviour 0 or messages to its group, and moves time on with
// ESM::Timer::UpdateTimers. The log tells which actions ran and how often, and the state name and
// the number of registered effects tell what was left behind.
constexpr uint32_t kGagGroup = 300;
constexpr float kGagStepDelay = 30.0f;  // frames between the gag's two actions

// One action of the recording gag: notes its index, may register an effect on the actor and may
// make the actor wait before the next one.
class GagRecordingAction : public CScriptedGagAction {
 public:
  // The action keeps a reference to the caller's log, so the log must outlive the registered
  // actions.
  GagRecordingAction(std::vector<int>& log, int index, bool spawnEffect, bool wait)
      : m_log(log), m_index(index), m_spawnEffect(spawnEffect), m_wait(wait) {}
  void StartGagAction(IGagActor& actor, bool& doContinue) override {
    m_log.push_back(m_index);
    // The offset makes action 0 register sound 1, so no action registers a zero id.
    if (m_spawnEffect) actor.PreRegisterSound(uint32_t(m_index) + 1);
    if (m_wait) {
      // Clearing doContinue keeps the gag from running straight on, and the actor's timer brings
      // the next action after 30 frames.
      doContinue = false;
      actor.NextActionDelayed(kGagStepDelay);
    }
  }

 private:
  std::vector<int>& m_log;
  int m_index;
  bool m_spawnEffect, m_wait;
};

// The defaults describe a repeating trigger that needs no activation and starts "Intro" when the
// player enters; a test names just the options it changes.
struct GagOptions {
  int action = Gag::GagTrigger::kPlayerEnters;
  bool wait = false, oneShot = false;
  const char* gag = "Intro";
};

class GagFixture : public ::testing::Test {
 protected:
  void SetUp() override { CScene::Reset(); }
  void TearDown() override {
    // The level goes first because its actor may still be in the middle of a gag whose actions are
    // shut down next.
    m_level.reset();
    CScriptedGag::ShutdownGagActions();
    CScene::Reset();
  }
  // Loads the record, then files two gags of two actions, where action 0 waits and action 1 ends
  // the gag: in "Intro" action 0 also spawns an effect, in "Plain" nothing is spawned.
  void Load(tools::PropFieldRecord record) {
    tools::PropertyBlockWriter w;
    // Each record joins group 300, which is how Message() reaches it.
    w.AddFieldRecord(record.List(ScriptKey::kGroup, {kGagGroup}));
    // Without this reset, make_unique would build the new level while the old one still existed.
    m_level.reset();  // one level at a time
    m_level = std::make_unique<ScriptLevel>(w);
    ASSERT_TRUE(m_level->Loaded());
    CScriptedGag::InitGagActions();
    // The fixture keeps no pointer to the actions it registers; ShutdownGagActions in TearDown is
    // the counterpart of this setup.
    CScriptedGag::RegisterGagAction(new GagRecordingAction(m_log, 0, true, true), "Intro", 0);
    CScriptedGag::RegisterGagAction(new GagRecordingAction(m_log, 1, false, false), "Intro", 1);
    CScriptedGag::RegisterGagAction(new GagRecordingAction(m_log, 0, false, true), "Plain", 0);
    CScriptedGag::RegisterGagAction(new GagRecordingAction(m_log, 1, false, false), "Plain", 1);
  }
  void LoadTrigger(const GagOptions& o) {
    Load(tools::PropFieldRecord("Gag", "GagTrigger")
             .Int(Gag::GagTrigger::kActionKey, o.action)
             .Bool(Gag::GagTrigger::kWaitForMessageKey, o.wait)
             .Bool(ScriptKey::kOneShot, o.oneShot)
             .String(Gag::kGagNameKey, o.gag));
    m_trigger = dynamic_cast<Gag::GagTrigger*>(m_level->Behaviour(0));
    ASSERT_NE(m_trigger, nullptr);
  }
  void Event(uint32_t id) const { m_level->Trigger(0, id); }
  // Goes through the group and carries no data, unlike Event(), which addresses the behaviour by
  // its index. Messages with a payload are sent by the tests themselves.
  void Message(uint32_t id) const { BSSendMessageToGroup(id, int(kGagGroup), nullptr, nullptr, nullptr, nullptr); }
  const char* State() const { return m_level->Behaviour(0)->GetStateName(); }

  std::unique_ptr<ScriptLevel> m_level;
  Gag::GagTrigger* m_trigger = nullptr;
  std::vector<int> m_log;
};

using GagTriggerTest = GagFixture;

TEST_F(GagTriggerTest, EachActionValueListensToItsOwnVolumeEvent) {
  const uint32_t events[] = {kNPCEnter, kNPCLeave, kPlayerEnter, kPlayerLeave, kActivateEngine};
  for (int action = 0; action < 5; ++action) {
    LoadTrigger({.action = action});
    // No time passes between the five events, so action 1 cannot run and each start would add
    // another 0. A single 0 means that just one event was heeded.
    for (uint32_t id : events) Event(id);
    EXPECT_EQ(m_log, std::vector<int>{0}) << "action " << action;
    // Called by hand so that the next pass can load a level and file the gags anew. The framework
    // calls it once more after the test, so it has to bear running twice. It leaves the log alone,
    // hence the clear below.
    TearDown();
    m_log.clear();
  }
}

TEST_F(GagTriggerTest, WithoutWaitingEveryEntryRestartsTheGagFromItsFirstAction) {
  LoadTrigger({});
  Event(kPlayerEnter);
  EXPECT_EQ(m_trigger->GetCurrentIndex(), 0);
  Event(kPlayerEnter);  // still waiting after action 0
  EXPECT_EQ(m_log, (std::vector<int>{0, 0}));
  // The second entry replaced the delay of the first, so 30 frames bring one action 1 and not two.
  ESM::Timer::UpdateTimers(kGagStepDelay);
  EXPECT_EQ(m_log, (std::vector<int>{0, 0, 1}));
  EXPECT_STREQ(State(), "Active");
  Event(kPlayerEnter);
  EXPECT_EQ(m_log, (std::vector<int>{0, 0, 1, 0}));
  EXPECT_TRUE(m_trigger->HasStarted());
}

TEST_F(GagTriggerTest, OneShotIsDoneAsItStartsAndItsGagRunsOnThere) {
  LoadTrigger({.oneShot = true});
  Event(kPlayerEnter);
  EXPECT_STREQ(State(), "Done");
  EXPECT_EQ(m_log, std::vector<int>{0});
  Message(kDeactivate);  // changes nothing in Done
  EXPECT_STREQ(State(), "Done");
  // The gag still finishes although the trigger is in Done and was sent a deactivation.
  ESM::Timer::UpdateTimers(kGagStepDelay);
  EXPECT_EQ(m_log, (std::vector<int>{0, 1}));
  // A further entry is ignored in Done, so the log stays as it was.
  Event(kPlayerEnter);
  EXPECT_EQ(m_log, (std::vector<int>{0, 1}));
  Message(kDisablePermanently);
  EXPECT_STREQ(State(), "Complete");
}

TEST_F(GagTriggerTest, WaitingTriggerStartsOnActivateAndReturnsToInactive) {
  LoadTrigger({.wait = true});
  EXPECT_STREQ(State(), "Inactive");
  Event(kPlayerEnter);
  EXPECT_TRUE(m_log.empty());
  Message(kActivate);
  EXPECT_STREQ(State(), "Active");
  EXPECT_EQ(m_log, std::vector<int>{0});

  // Deactivated mid-gag: the sequence stops (its pending delay too), its effect stays.
  Message(kDeactivate);
  EXPECT_STREQ(State(), "Inactive");
  EXPECT_EQ(m_trigger->GetCurrentGag(), nullptr);
  EXPECT_FALSE(m_trigger->GetTimer().IsLinked());
  EXPECT_EQ(m_trigger->GetNumRegistered(), 1);
  // Long enough for action 1 to have run, had the delay survived the deactivation.
  ESM::Timer::UpdateTimers(kGagStepDelay);
  EXPECT_EQ(m_log, std::vector<int>{0});
  Message(kActivate);
  EXPECT_EQ(m_log, (std::vector<int>{0, 0}));
}

TEST_F(GagTriggerTest, WaitingTriggerReturnsToInactiveWhenItsGagCompletes) {
  // "Plain" registers no effect, and the trigger is back in Inactive once action 1 has run,
  // without a message.
  LoadTrigger({.wait = true, .gag = "Plain"});
  Message(kActivate);
  ESM::Timer::UpdateTimers(kGagStepDelay);
  EXPECT_EQ(m_log, (std::vector<int>{0, 1}));
  EXPECT_STREQ(State(), "Inactive");
}

TEST_F(GagTriggerTest, GagsAreFoundByNameOrNotAtAll) {
  LoadTrigger({.gag = "NoSuchGag"});
  Event(kPlayerEnter);
  EXPECT_TRUE(m_log.empty());
  EXPECT_EQ(m_trigger->GetCurrentGag(), nullptr);

  // The message carries a pointer to the CRC of the gag's name. An unknown CRC starts nothing, and
  // neither does a null pointer, which also leaves the gag already waiting without a restart.
  const uint32_t unknown = Qel::CRC32::CalcString("Elsewhere"), intro = Qel::CRC32::CalcString("Intro");
  BSSendMessageToGroup(Gag::kStartScriptedGag, int(kGagGroup), nullptr, nullptr, nullptr,
                       const_cast<uint32_t*>(&unknown));
  EXPECT_TRUE(m_log.empty());
  BSSendMessageToGroup(Gag::kStartScriptedGag, int(kGagGroup), nullptr, nullptr, nullptr,
                       const_cast<uint32_t*>(&intro));
  EXPECT_EQ(m_log, std::vector<int>{0});
  BSSendMessageToGroup(Gag::kStartScriptedGag, int(kGagGroup), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(m_log, std::vector<int>{0});
}

class EffectsPackageTest : public GagFixture {
 protected:
  void LoadPackage(float delay, bool startActive = false, bool oneShot = false) {
    // The gag is filed as "Intro" but named here with a folder and an extension, and the launches
    // below show that it is still found.
    Load(tools::PropFieldRecord("Package", "EffectsPackage")
             .String(Gag::kGagNameKey, "fx/Intro.gag")
             .Float(Gag::EffectsPackage::kDelayKey, delay)
             .Bool(Gag::EffectsPackage::kStartActiveKey, startActive)
             .Bool(ScriptKey::kOneShot, oneShot));
    m_package = dynamic_cast<Gag::EffectsPackage*>(m_level->Behaviour(0));
    ASSERT_NE(m_package, nullptr);
  }
  Gag::EffectsPackage* m_package = nullptr;
};

TEST_F(EffectsPackageTest, LaunchesAfterItsDelayInFrames) {
  LoadPackage(2.5f);
  Event(kLevelStart);  // not StartActive: the level start launches nothing
  EXPECT_TRUE(m_log.empty());
  Message(kActivate);
  EXPECT_TRUE(m_log.empty());
  // The delay is 2.5 seconds, 2.5 * 59.94 = 149.85 frames, so 149.8 falls just short and the next
  // 0.1 passes it. The package enters the scene only at the launch.
  ESM::Timer::UpdateTimers(149.8f);
  EXPECT_TRUE(m_log.empty());
  EXPECT_FALSE(CScene::IsNodeInScene(*m_package));
  ESM::Timer::UpdateTimers(0.1f);
  EXPECT_EQ(m_log, std::vector<int>{0});
  EXPECT_TRUE(CScene::IsNodeInScene(*m_package));
  // The gag's own delay runs on the same timer.
  ESM::Timer::UpdateTimers(kGagStepDelay);
  EXPECT_EQ(m_log, (std::vector<int>{0, 1}));
}

TEST_F(EffectsPackageTest, WithoutDelayLaunchesInTheSameDispatch) {
  LoadPackage(0.0f);
  // No timer update follows, so the first action must have run inside this call.
  m_level->Trigger(0, kStart);
  EXPECT_EQ(m_log, std::vector<int>{0});
  EXPECT_STREQ(State(), "Active");
}

TEST_F(EffectsPackageTest, StartActiveLaunchesOnLevelStart) {
  LoadPackage(0.0f, true);
  // Loading alone launches nothing even with StartActive set; the level start does it.
  EXPECT_TRUE(m_log.empty());
  Event(kLevelStart);
  EXPECT_EQ(m_log, std::vector<int>{0});
}

TEST_F(EffectsPackageTest, DeactivateKillsWhatItsGagSpawned) {
  LoadPackage(0.0f, false, true);
  Message(kActivate);
  EXPECT_EQ(m_package->GetNumRegistered(), 1);
  // Unlike the gag trigger, whose effect stays registered after a deactivation, the package drops
  // its count from 1 to 0. Being one-shot, it ends in Done.
  Message(kDeactivate);
  EXPECT_EQ(m_package->GetNumRegistered(), 0);
  EXPECT_EQ(m_package->GetCurrentGag(), nullptr);
  EXPECT_STREQ(State(), "Done");
}

}  // namespace
}  // namespace gamescripts_test
