// The level-flow triggers and the small single-player objects over levels written with the
// property block writer: the end-of-level trigger and the switch-level trigger (what they leave
// in the settings and the game flow), the broadcast zone (what its insiders hear), the irradiance
// trigger (the light volume handed to what enters), the tutorial text object and the revive
// point.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/proximitytracker.h"
#include "corelib/crc32.h"
#include "game_logic/game.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/endleveltrigger_local.h"
#include "gamescripts/eventstatetriggers_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "gamescripts/tutorialtextobject_local.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/testplayer.h"
#include "userinterface/pausemenu.h"
#include "userinterface/tutorialtextmanager.h"

namespace gamescripts_test {
namespace leveltriggers {
namespace {

using namespace ScriptEvent;

uint32_t LtCrc(const char* text) { return Qel::CRC32::CalcString(text); }

// Hears what is handed to its level object's state machines, and nothing through the registry.
struct LtHeard {
  BSObject* object;
  uint32_t id;
  uint32_t firstGroup;
  BSObject* from;
};
std::vector<LtHeard> g_ltHeard;

class LtListener : public IEventReceiver {
 public:
  explicit LtListener(BSObject* object) : m_object(object) {}
  void HandleEventOrMessage(IEvent& event) override {
    const BSMessageEvent* m = event.AsBSMessageEvent();
    g_ltHeard.push_back({m_object, event.GetUID(),
                         m && m->GetNumTargetBroadcastGroups() ? m->GetTargetBroadcastGroup(0) : ~0u,
                         m ? m->m_pFrom : nullptr});
  }
  BSObject* GetBSObject() const override { return m_object; }

 private:
  BSObject* m_object;
};
const BSObjectClassInfo s_ltListenerClass(LtCrc("LtListener"), ScriptObjectLifeManager<LtListener>,
                                          BSObject::TYPE_STATE_MACHINES);

class LtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    GameScripts_ReferenceClasses();
    CScene::Reset();
    g_ltHeard.clear();
    Game::s_Game.GetGameFlow() = GameFlow();
    g_GameSettings.m_nextLevelId = 0;
  }
  void TearDown() override {
    m_level.reset();
    Game::s_Game.GetGameFlow() = GameFlow();
    g_GameSettings.m_nextLevelId = 0;
    CScene::Reset();
    OSHostUnmapPersistent();
  }
  void Load(std::vector<tools::PropFieldRecord> records) {
    m_level.reset();
    tools::PropertyBlockWriter writer;
    for (tools::PropFieldRecord& r : records) writer.AddFieldRecord(std::move(r));
    m_level = std::make_unique<ScriptLevel>(writer);
    ASSERT_TRUE(m_level->Loaded());
  }
  // A message to the group from nobody (group 0: to everyone).
  static void ToGroup(uint32_t id, uint32_t group, BSObject* from = nullptr) {
    BSSendMessageToGroup(id, int(group), from, nullptr, nullptr, nullptr);
  }
  const char* State(int i) const { return m_level->Behaviour(i)->GetStateName(); }

  std::unique_ptr<ScriptLevel> m_level;
};

// ---- End of level

constexpr uint32_t kLtEndGroup = 950;

TEST_F(LtTest, EndLevelTriggerEndsTheLevelByEntryOrMessage) {
  constexpr uint32_t kEnter = kPlayerEnter, kEnd = EndLevelTrigger::kEndLevel;
  struct Case {
    const char* what;
    bool startInactive;
    std::vector<uint32_t> steps;  // kEnd is sent to the trigger's group, the rest to the trigger
    std::vector<bool> finishedAfter;
  };
  const Case cases[] = {
      {"StartInactive ignores the player until Activate", true, {kEnter, kActivate, kEnter}, {false, false, true}},
      {"EndLevel to its group ends it without an entry", false, {kEnd}, {true}},
      {"EndLevel while inactive does nothing", true, {kEnd, kStart, kEnd}, {false, false, true}},
      {"DisablePermanently first prevents the end for good",
       false,
       {kDisablePermanently, kEnter, kEnd, kActivate, kEnter},
       {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    Game::s_Game.GetGameFlow() = GameFlow();
    tools::PropFieldRecord r("Exit", "EndLevelTrigger");
    r.Bool(EndLevelTrigger::kStartInactive, c.startInactive)
        .Bool(EndLevelTrigger::kSuccess, true)
        .List(ScriptKey::kGroup, {kLtEndGroup});
    Load({r});
    for (size_t i = 0; i < c.steps.size(); ++i) {
      if (c.steps[i] == kEnd)
        ToGroup(kEnd, kLtEndGroup);
      else
        m_level->Trigger(0, c.steps[i]);
      EXPECT_EQ(Game::s_Game.GetGameFlow().m_levelFinished != 0, bool(c.finishedAfter[i])) << c.what << ", step " << i;
    }
  }
}

TEST_F(LtTest, EndLevelTriggerRecordsTheMissionOnlyOnSuccess) {
  for (bool success : {false, true}) {
    Game::s_Game.GetGameFlow() = GameFlow();
    g_GameSettings.SetMissionSuccess(!success);
    g_GameSettings.GetProfile()->m_lastCompletedMission = 77;
    tools::PropFieldRecord r("Exit", "EndLevelTrigger");
    r.Bool(EndLevelTrigger::kSuccess, success).Bool(EndLevelTrigger::kDisplayPrompt, true);
    Load({r});
    m_level->Trigger(0, kPlayerEnter);
    m_level->Trigger(0, kPlayerEnter);  // a second entry does nothing more
    EXPECT_TRUE(Game::s_Game.GetGameFlow().m_levelFinished);
    EXPECT_EQ(g_GameSettings.GetMissionSuccess(), success);
    EXPECT_EQ(int32_t(g_GameSettings.GetProfile()->m_lastCompletedMission) == 77, !success) << success;
    EXPECT_STREQ(State(0), "EndLevel");
  }
}

// ---- Switch level

TEST_F(LtTest, SwitchLevelTriggerNamesTheNextLevelOnEveryEntryUntilDisabled) {
  tools::PropFieldRecord r("Door", "SwitchLevelTrigger");
  r.Int(SwitchLevelTrigger::kNextLevel, int32_t(LtCrc("1_2")));
  Load({r});
  for (int entry = 0; entry < 2; ++entry) {
    g_GameSettings.m_nextLevelId = 0;
    Game::s_Game.GetGameFlow().m_changeLevel = 0;
    m_level->Trigger(0, kPlayerEnter);
    EXPECT_EQ(g_GameSettings.m_nextLevelId, LtCrc("1_2")) << entry;
    EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 1u) << entry;
  }
  g_GameSettings.m_nextLevelId = 0;
  Game::s_Game.GetGameFlow().m_changeLevel = 0;
  ToGroup(kDisablePermanently, 0);
  m_level->Trigger(0, kPlayerEnter);
  EXPECT_EQ(g_GameSettings.m_nextLevelId, 0u);
  EXPECT_EQ(Game::s_Game.GetGameFlow().m_changeLevel, 0u);
}

// ---- Broadcast zone

constexpr uint32_t kLtZoneGroup = 960, kLtInsiderGroup = 961;

TEST_F(LtTest, BroadcastZoneRelaysToEachRememberingOfItsInsiders) {
  tools::PropFieldRecord zone("Yard", "BroadcastZone");
  zone.List(ScriptKey::kGroup, {kLtZoneGroup});
  tools::PropFieldRecord insider("Crate", "LtListener");
  insider.List(ScriptKey::kGroup, {kLtInsiderGroup});
  tools::PropFieldRecord horn("Horn", "LtListener");
  horn.List(ScriptKey::kGroup, {kLtZoneGroup});
  tools::PropFieldRecord stranger("Stranger", "LtListener");
  stranger.List(ScriptKey::kGroup, {123});
  Load({zone, insider, horn, stranger});
  BSObject* crate = m_level->Object(1);
  BSObject* hornObject = m_level->Object(2);
  m_level->Trigger(0, kNPCEnter, nullptr, crate);
  m_level->Trigger(0, kNPCEnter, nullptr, crate);
  auto heardByCrate = [&](uint32_t id) {
    int n = 0;
    for (const LtHeard& h : g_ltHeard) n += h.object == crate && h.id == id;
    return n;
  };
  ToGroup(LtCrc("Alarm"), 0, hornObject);
  EXPECT_EQ(heardByCrate(LtCrc("Alarm")), 2) << "remembered twice, told twice";
  ASSERT_FALSE(g_ltHeard.empty());
  EXPECT_EQ(g_ltHeard.back().firstGroup, kLtInsiderGroup) << "addressed to the insider's own groups";
  EXPECT_EQ(g_ltHeard.back().from, nullptr);
  ToGroup(LtCrc("Siren"), kLtZoneGroup, hornObject);  // to a named group: the zone is filed under 0
  ToGroup(LtCrc("Chatter"), 0, m_level->Object(3));   // from outside the zone's groups
  ToGroup(LtCrc("Flare"), kLtZoneGroup);              // from nobody, first target one of the zone's groups
  EXPECT_EQ(heardByCrate(LtCrc("Siren")), 0);
  EXPECT_EQ(heardByCrate(LtCrc("Chatter")), 0);
  EXPECT_EQ(heardByCrate(LtCrc("Flare")), 0) << "filed under 0, the zone never hears it";
  m_level->Trigger(0, kNPCLeave, nullptr, crate);
  ToGroup(LtCrc("Alarm"), 0, hornObject);
  EXPECT_EQ(heardByCrate(LtCrc("Alarm")), 2) << "one leave forgets it completely";
  // A soldier that dies inside is forgotten.
  m_level->Trigger(0, kPlayerEnter, nullptr, crate);
  ToGroup(LtCrc("IDied"), 0, crate);
  ToGroup(LtCrc("Alarm"), 0, hornObject);
  EXPECT_EQ(heardByCrate(LtCrc("Alarm")), 2);
}

// ---- Irradiance volume

class LtLitNode : public SceneNode {
 public:
  void EnterLightVolume(unsigned short volume) override { entered.push_back(volume); }
  void ExitLightVolume(unsigned short volume) override { left.push_back(volume); }
  std::vector<unsigned short> entered, left;
};

TEST_F(LtTest, IrradianceTriggerHandsItsVolumeToEverythingThatEnters) {
  tools::PropFieldRecord r("Shed", "IrradianceVolumeTrigger");
  r.Int(IrradianceVolumeTrigger::kVolumeID, 0x10007);  // used as 16 bits
  Load({r, tools::PropFieldRecord("Probe", "AIComponentTest")});
  ASSERT_NE(m_level->Behaviour(1), nullptr) << "the component test exists and does nothing";
  struct Who {
    uint32_t enter, leave;
    ProximityTracker::MessageType type;
  };
  const Who kinds[] = {{kPlayerEnter, kPlayerLeave, ProximityTracker::MSG_PLAYER},
                       {kNPCEnter, kNPCLeave, ProximityTracker::MSG_SOLDIER_OR_VEHICLE},
                       {kWorldObjectEnter, kWorldObjectLeave, ProximityTracker::MSG_OTHER}};
  for (const Who& who : kinds) {
    LtLitNode node;
    ProximityTracker tracker;
    tracker.Set(&node, who.type);
    m_level->Trigger(0, who.enter, &tracker);
    m_level->Trigger(0, who.leave, &tracker);
    EXPECT_EQ(node.entered, std::vector<unsigned short>{7}) << who.enter;
    EXPECT_EQ(node.left, std::vector<unsigned short>{7}) << who.leave;
  }
  ToGroup(kDisablePermanently, 0);
  LtLitNode node;
  ProximityTracker tracker;
  tracker.Set(&node, ProximityTracker::MSG_PLAYER);
  m_level->Trigger(0, kPlayerEnter, &tracker);
  EXPECT_TRUE(node.entered.empty());
}

// ---- Tutorial text and revive points

TEST_F(LtTest, TutorialTextFiresOnceByItsOwnWay) {
  ASSERT_TRUE(System::Registry::Manager::InitClass());
  constexpr uint32_t kLtHintText = 0x7e5701;
  ASSERT_NE(System::StringTable::AddCopy(int32_t(kLtHintText), "Crouch with B", System::StringTable::GAME_GLOBAL_TABLE),
            0);
  tools::TestPlayer reader;  // a living player reads the box
  CScene::AddAvatar(&reader);
  struct Case {
    const char* what;
    bool waitForMessage;
    uint32_t event;
    bool shows;
  };
  const Case cases[] = {
      {"proximity: the player's entry fires it", false, kPlayerEnter, true},
      {"proximity ignores Activate", false, kActivate, false},
      {"message: Activate fires it", true, kActivate, true},
      {"message ignores the player", true, kPlayerEnter, false},
      {"Deactivate switches it off before it fires", true, kDeactivate, false},
      {"so does DisablePermanently", false, kDisablePermanently, false},
  };
  for (const Case& c : cases) {
    TutorialTextManager::ShutdownClass();  // a new level: nothing shown yet
    TutorialTextManager::GetSingleton()->SetDisabled(true);
    tools::PropFieldRecord r("Hint", "TutorialTextObject");
    r.Bool(TutorialTextObject::kWaitForMessage, c.waitForMessage).Int(TutorialTextObject::kTextPage1, int32_t(kLtHintText));
    Load({r});
    EXPECT_FALSE(TutorialTextManager::GetSingleton()->IsDisabled()) << "a level with one lets boxes show";
    m_level->Trigger(0, c.event);
    ASSERT_EQ(TutorialTextManager::IsShowing(), c.shows) << c.what;
    if (c.shows) {
      EXPECT_EQ(TutorialTextManager::GetSingleton()->GetBodyText(), "Crouch with B") << c.what;
      TutorialTextManager::GetSingleton()->EndTutorialMessage(TutorialTextManager::TUTORIAL_NEXT);
    }
    // Every way out is final: nothing brings it back to show its text again.
    const bool waits = !std::strcmp(State(0), "ActiveState");
    for (uint32_t again : {kActivate, kPlayerEnter, kStart}) m_level->Trigger(0, again);
    if (!waits) {
      EXPECT_STREQ(State(0), "InactiveState") << c.what;
      EXPECT_FALSE(TutorialTextManager::IsShowing()) << c.what;
    }
  }
  TutorialTextManager::ShutdownClass();
  g_PauseScreen.m_pauseType = 0;
  m_level.reset();
  CScene::Reset();
  System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
}

TEST_F(LtTest, RevivePointRegistersWhileActive) {
  tools::TestPlayer player;
  CScene::AddAvatar(&player);
  tools::PropFieldRecord r("Medic", "RevivePoint");
  r.At(3.0f, 4.0f, 5.0f).Bool(RevivePointScript::kPlayerEnterActivates, true).Bool(ScriptKey::kStartActive, true);
  Load({r});
  auto* point = dynamic_cast<RevivePointScript*>(m_level->Behaviour(0));
  ASSERT_NE(point, nullptr);
  m_level->Trigger(0, kLevelStartMessage);  // StartActive
  EXPECT_STREQ(State(0), "ActiveState");
  const int handle = point->GetHandle();
  ASSERT_GE(handle, 1);
  ASSERT_NE(player.GetReviveManager().GetRevivePoint(handle), nullptr);
  EXPECT_TRUE(player.GetReviveManager().GetRevivePoint(handle)->m_active);
  EXPECT_EQ(player.GetReviveManager().GetRevivePoint(handle)->m_position.z, 5.0f);
  m_level->Trigger(0, kActivate);  // no transition: nothing changes
  EXPECT_EQ(point->GetHandle(), handle);
  m_level->Trigger(0, kDeactivate);
  EXPECT_FALSE(player.GetReviveManager().GetRevivePoint(handle)->m_active);
  EXPECT_EQ(point->GetHandle(), 0);

  // All five in use: the point keeps handle 0 and its exit removes nothing.
  for (int i = 0; i < 5; ++i) player.AddRevivePoint(CVector3(float(i), 0.0f, 0.0f));
  m_level->Trigger(0, kPlayerEnter);
  EXPECT_STREQ(State(0), "ActiveState");
  EXPECT_EQ(point->GetHandle(), 0);
  m_level->Trigger(0, kDisablePermanently);
  EXPECT_STREQ(State(0), "PermanentlyDeactivatedState");
  for (int h = 1; h <= 5; ++h) EXPECT_TRUE(player.GetReviveManager().GetRevivePoint(h)->m_active) << h;
  m_level->Trigger(0, kActivate);
  EXPECT_STREQ(State(0), "PermanentlyDeactivatedState");
  m_level.reset();
  CScene::Reset();
}

}  // namespace
}  // namespace leveltriggers
}  // namespace gamescripts_test
