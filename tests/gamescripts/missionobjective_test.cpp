// Mission objectives and their beads over levels written with the property block writer: the
// numbers they take in the player's objective list, what activation puts on the compass and the
// special text display, the sub-objective progress a counter drives, success and failure (the
// entry, the messages on a recording bus, the player's script event, the secondary statistic),
// and beads that hand their place to smart objects. Sounds and the statistic go to a recording
// table; the list, the compass and the special text display are the game's own.
#include "gamescripts/missionobjective_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/counter_local.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "platform/os/persistent.h"
#include "player/player.h"
#include "player/playerobjectives.h"
#include "scene/scene.h"
#include "scriptlevel.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/testplayer.h"
#include "userinterface/compass.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudspecialtextobject.h"

namespace gamescripts_test {
namespace mission {
namespace {

using namespace ScriptEvent;
using MO = MissionObjective;

constexpr uint32_t kMoAddedGroup = 801, kMoSuccessGroup = 802, kMoFailedGroup = 803, kMoPrimaryGroup = 804;
constexpr uint32_t kMoCounterGroup = 805, kMoBeadGroup = 806, kMoLinkedGroup = 807;
constexpr uint32_t kMoAddedLine = 0x111, kMoSucceededLine = 0x222, kMoFailedLine = 0x333;
constexpr uint32_t kMoPrimaryTitle = 0x77388a5b, kMoSecondaryTitle = 0x5631464f;

uint32_t MoCrc(const char* text) { return Qel::CRC32::CalcString(text); }

struct MoSounds {
  std::vector<uint32_t> ui;
  std::vector<std::pair<uint32_t, CVector3>> lines;
  int secondaries = 0;
};
MoSounds g_moSounds;

const MissionServices kMoRecording = {
    .playSound = [](uint32_t alias) { g_moSounds.ui.push_back(alias); },
    .playDialogue =
        [](uint32_t alias, const CVector3& at, BSObject*) {
          g_moSounds.lines.push_back({alias, at});
          return 1;
        },
    .countSecondaryObjective = [](SceneNode*) { ++g_moSounds.secondaries; },
};

struct MoOptions {
  bool primary = false;
  bool startActive = false;
  std::vector<uint32_t> beadGroups = {};
  std::vector<uint32_t> groups = {};
};

tools::PropFieldRecord MoObjective(const std::string& name, const MoOptions& o) {
  tools::PropFieldRecord r(name, "MissionObjective");
  r.At(1.0f, 2.0f, 3.0f)
      .Bool(MO::kIsPrimaryObjective, o.primary)
      .Bool(ScriptKey::kStartActive, o.startActive)
      .String(MO::kPauseScreenText, "mo_pause")
      .String(MO::kAddedPrompt, "mo_added")
      .String(MO::kSuccessPrompt, "mo_done")
      .String(MO::kFailedPrompt, "mo_failed")
      .String(MO::kSubObjectivePrompt, "mo_sub")
      .String(MO::kMiscPrompt, "mo_misc")
      .Int(MO::kObjectiveAddedSound, int32_t(kMoAddedLine))
      .Int(MO::kObjectiveSucceededSound, int32_t(kMoSucceededLine))
      .Int(MO::kObjectiveFailedSound, int32_t(kMoFailedLine))
      .Names(MO::kOnObjectiveAdded, {"Added"})
      .List(MO::kObjectiveAddedGroup, {kMoAddedGroup})
      .Names(MO::kOnObjectiveSuccess, {"Won"})
      .List(MO::kObjectiveSuccessGroup, {kMoSuccessGroup})
      .Names(MO::kOnObjectiveFailed, {"Lost"})
      .List(MO::kObjectiveFailedGroup, {kMoFailedGroup})
      .Names(MO::kOnPrimarySuccess, {"PrimaryWon"})
      .List(MO::kObjectivePrimaryGroup, {kMoPrimaryGroup})
      .List(MO::kBeadGroup, o.beadGroups)
      .List(ScriptKey::kGroup, o.groups);
  return r;
}

// A place marked by a plain bead: a trigger of a class without behaviour.
tools::PropFieldRecord MoSpot(const std::string& name, float x, uint32_t beadGroup) {
  tools::PropFieldRecord r(name, "BeadSpot");
  r.At(x, 0.0f, 0.0f).List(MO::kBeadGroup, {beadGroup});
  return r;
}

int MoCountHeard(const RecordingBus& bus, uint32_t id) {
  int n = 0;
  for (const Heard& h : bus.heard) n += h.id == id;
  return n;
}

class MissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    GameScripts_ReferenceClasses();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    const std::pair<int32_t, const char*> texts[] = {
        {int32_t(MoCrc("mo_pause")), "Cross the yard"}, {int32_t(MoCrc("mo_added")), "Reach the far end"},
        {int32_t(MoCrc("mo_done")), "Yard crossed"},    {int32_t(MoCrc("mo_failed")), "Yard lost"},
        {int32_t(MoCrc("mo_sub")), "%1 of %2 crates"},  {int32_t(MoCrc("mo_misc")), "Hurry"},
        {int32_t(kMoPrimaryTitle), "PRIMARY"},          {int32_t(kMoSecondaryTitle), "SECONDARY"},
        {int32_t(MO::kCompleteTitle), "COMPLETE"},
    };
    for (const auto& [id, text] : texts)
      ASSERT_NE(System::StringTable::AddCopy(id, text, System::StringTable::GAME_GLOBAL_TABLE), 0);
    PlayerObjectives::Reset();
    g_moSounds = {};
    MissionServices::Set(kMoRecording);
    m_hud.SetCompass(&m_compass);
    m_hud.SetSpecialTextObject(&m_special);
    CHeadsUpDisplay::ms_pActiveHUD = &m_hud;
    CScene::Reset();
    CScene::AddAvatar(&m_player);
  }
  void TearDown() override {
    m_level.reset();
    CHeadsUpDisplay::ms_pActiveHUD = nullptr;
    MissionServices::Reset();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
    PlayerObjectives::Reset();
    CScene::Reset();
    OSHostUnmapPersistent();
  }

  void Load(std::vector<tools::PropFieldRecord> records) {
    m_level.reset();  // a level's end takes every object down
    tools::PropertyBlockWriter writer;
    m_count = int(records.size());
    for (tools::PropFieldRecord& r : records) writer.AddFieldRecord(std::move(r));
    m_level = std::make_unique<ScriptLevel>(writer);
    ASSERT_TRUE(m_level->Loaded());
  }
  // Engine event 1 to every object, in record order, as the level's start sends it.
  void LevelStart() const {
    for (int i = 0; i < m_count; ++i) m_level->Trigger(i, kLevelStart);
  }
  MO* Objective(int i) const { return dynamic_cast<MO*>(m_level->Behaviour(i)); }
  void Send(int i, uint32_t id) const { m_level->Trigger(i, id); }
  // The special text slot that shows the text, or null.
  const hud::HudSpecialTextObject::Slot* Shown(const char* text) const {
    for (int i = 0; i < hud::HudSpecialTextObject::kNumSlots; ++i)
      if (!std::strcmp(m_special.GetSlot(i).text, text)) return &m_special.GetSlot(i);
    return nullptr;
  }
  std::vector<std::string> HudMessages() {
    std::vector<std::string> out;
    const TextMessageHandler& messages = m_hud.GetTextMessageHandler();
    for (int i = 1; i <= 4; ++i)
      if (messages.GetNthCurrentMessage(i)->active) out.push_back(messages.GetNthCurrentMessage(i)->text);
    return out;
  }

  CHeadsUpDisplay m_hud;
  hud::Compass m_compass;
  hud::HudSpecialTextObject m_special{1};
  tools::TestPlayer m_player;
  std::unique_ptr<ScriptLevel> m_level;
  int m_count = 0;
};

TEST_F(MissionTest, NumbersKeepSlotOneForAPrimaryObjective) {
  struct Case {
    const char* what;
    std::vector<bool> primary;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"two primaries: slot 1, then the next free number", {true, true}, {1, 2}},
      {"only secondaries start at 2", {false, false, false}, {2, 3, 4}},
      {"a primary after a secondary still takes slot 1", {false, true, false}, {2, 1, 3}},
  };
  for (const Case& c : cases) {
    PlayerObjectives::Reset();
    std::vector<tools::PropFieldRecord> records;
    for (size_t i = 0; i < c.primary.size(); ++i)
      records.push_back(MoObjective("Objective" + std::to_string(i), {.primary = c.primary[i]}));
    Load(std::move(records));
    LevelStart();
    const PlayerObjectives& list = PlayerObjectives::Instance();
    for (size_t i = 0; i < c.primary.size(); ++i) {
      const int number = Objective(int(i))->GetObjectiveNumber();
      EXPECT_EQ(number, c.numbers[i]) << c.what << ", objective " << i;
      EXPECT_EQ(list.GetObjectiveType(number),
                c.primary[i] ? PlayerObjectives::TYPE_PRIMARY : PlayerObjectives::TYPE_SECONDARY)
          << c.what;
      EXPECT_STREQ(list.GetObjectiveText(number), "Cross the yard") << c.what;
      EXPECT_FALSE(list.IsObjectiveVisible(number)) << c.what;
      EXPECT_STREQ(Objective(int(i))->GetStateName(), "Ready") << c.what;
    }
  }
}

TEST_F(MissionTest, ActivationShowsTheEntryUpToFiveBeadsAndTheText) {
  struct Case {
    const char* what;
    int spots;      // plain beads sharing the objective's bead group
    int beads;      // on the compass
    bool attached;  // the text follows the one bead
  };
  const Case cases[] = {
      {"no bead group: its own trigger is the bead", 0, 1, true},
      {"one bead elsewhere", 1, 1, true},
      {"six in the group: five are taken", 6, 5, false},
  };
  for (const Case& c : cases) {
    PlayerObjectives::Reset();
    m_special.SetDisplayMsg(nullptr, nullptr, 0, -1.0f, hud::ICON_NONE, nullptr);
    std::vector<tools::PropFieldRecord> records;
    MoOptions options{.primary = true};
    if (c.spots) options.beadGroups = {kMoBeadGroup};
    records.push_back(MoObjective("Yard", options));
    for (int i = 0; i < c.spots; ++i) records.push_back(MoSpot("Spot" + std::to_string(i), 10.0f + i, kMoBeadGroup));
    Load(std::move(records));
    RecordingBus added({kMoAddedGroup});
    LevelStart();
    g_moSounds = {};
    Send(0, MO::kObjectiveAdd);
    EXPECT_STREQ(Objective(0)->GetStateName(), "Active") << c.what;
    EXPECT_TRUE(PlayerObjectives::Instance().IsObjectiveVisible(1)) << c.what;
    ASSERT_EQ(m_compass.GetNumBeads(), c.beads) << c.what;
    const int firstSlot = m_compass.FindBeadByCRC(ObjectiveBeadId(Objective(0)->GetBead(0)));
    ASSERT_NE(firstSlot, hud::Compass::kNoSlot) << c.what;
    EXPECT_EQ(m_compass.GetBead(firstSlot)->kind, MO::kPrimaryBead) << c.what;
    EXPECT_EQ(m_compass.GetBead(firstSlot)->position.x, c.spots ? 10.0f : 1.0f) << c.what;
    const hud::HudSpecialTextObject::Slot* shown = Shown("Reach the far end");
    ASSERT_NE(shown, nullptr) << c.what;
    EXPECT_STREQ(shown->title, "PRIMARY") << c.what;
    EXPECT_EQ(shown->target, c.attached ? m_compass.GetBeadObject(firstSlot) : nullptr) << c.what;
    EXPECT_EQ(g_moSounds.ui, std::vector<uint32_t>{MO::kAddedSound}) << c.what;
    ASSERT_EQ(g_moSounds.lines.size(), 1u) << c.what;
    EXPECT_EQ(g_moSounds.lines[0].first, kMoAddedLine) << c.what;
    EXPECT_EQ(g_moSounds.lines[0].second.z, 3.0f) << "spoken at the objective's place";
    ASSERT_EQ(MoCountHeard(added, MoCrc("Added")), 1) << c.what;
    EXPECT_EQ(added.heard[0].from, m_level->Object(0)) << c.what;
    for (int i = 0; i < hud::Compass::kNumBeads; ++i)
      if (m_compass.GetBead(i)->kind >= 0) m_compass.RemoveCompassBead(m_compass.GetBead(i)->id);
  }
}

// A StartActive objective activates as the level starts, before it knows its beads: the entry
// and the text show at once, with no bead to follow; the beads come when play begins.
TEST_F(MissionTest, AStartActiveObjectiveShowsItsBeadsWhenPlayBegins) {
  Load({MoObjective("Yard", {.startActive = true, .beadGroups = {kMoBeadGroup}}), MoSpot("Spot", 12.0f, kMoBeadGroup)});
  LevelStart();
  EXPECT_STREQ(Objective(0)->GetStateName(), "Active");
  EXPECT_TRUE(PlayerObjectives::Instance().IsObjectiveVisible(Objective(0)->GetObjectiveNumber()));
  EXPECT_EQ(m_compass.GetNumBeads(), 0);
  const hud::HudSpecialTextObject::Slot* shown = Shown("Reach the far end");
  ASSERT_NE(shown, nullptr);
  EXPECT_STREQ(shown->title, "SECONDARY");
  EXPECT_EQ(shown->target, nullptr);
  Send(0, kLevelStartMessage);
  ASSERT_EQ(m_compass.GetNumBeads(), 1);
  const int slot = m_compass.FindBeadByCRC(ObjectiveBeadId(GetTrigger(1)));
  ASSERT_NE(slot, hud::Compass::kNoSlot);
  EXPECT_EQ(m_compass.GetBead(slot)->kind, MO::kSecondaryBead);
  EXPECT_EQ(m_compass.GetBead(slot)->position.x, 12.0f);
}

TEST_F(MissionTest, ACounterOfThreeShowsProgressForOneAndTwoOnly) {
  tools::PropFieldRecord counter("Crates", "Counter");
  counter.Int(Counter::kTargetCount, 3).Bool(ScriptKey::kStartActive, true).List(ScriptKey::kGroup, {kMoCounterGroup});
  Load({MoObjective("Yard", {.primary = true, .groups = {kMoCounterGroup}}), counter});
  LevelStart();
  EXPECT_EQ(Objective(0)->GetNumSubObjectives(), 3);
  Send(0, MO::kObjectiveAdd);
  Send(1, Counter::kIncrement);
  Send(1, Counter::kIncrement);
  EXPECT_STREQ(PlayerObjectives::Instance().GetObjectiveText(1), "Cross the yard   2/3\n");
  Send(1, Counter::kIncrement);
  EXPECT_EQ(HudMessages(), (std::vector<std::string>{"2 of 3 crates", "1 of 3 crates"}));  // newest first
  int total = 0, done = 0;
  PlayerObjectives::Instance().GetSubObjectiveStatus(1, &total, &done);
  EXPECT_EQ(done, 3);
  EXPECT_STREQ(Objective(0)->GetStateName(), "Active") << "success comes from the success message only";
}

TEST_F(MissionTest, SuccessAndFailureMarkTheEntryAndSendTheirLists) {
  struct Case {
    const char* what;
    bool primary;
    uint32_t result;
    std::vector<uint32_t> heard;
    bool completed;
    int secondaries;
    uint32_t line;
  };
  const Case cases[] = {
      {"primary success",
       true,
       MO::kObjectiveSucceeded,
       {MoCrc("Won"), MoCrc("PrimaryWon")},
       true,
       0,
       kMoSucceededLine},
      {"secondary success", false, MO::kObjectiveSucceeded, {MoCrc("Won")}, true, 1, kMoSucceededLine},
      {"failure", true, MO::kObjectiveFailed, {MoCrc("Lost")}, false, 0, kMoFailedLine},
  };
  for (const Case& c : cases) {
    PlayerObjectives::Reset();
    m_player.ClearScriptEvents();
    Load({MoObjective("Yard", {.primary = c.primary})});
    RecordingBus results({kMoSuccessGroup, kMoFailedGroup, kMoPrimaryGroup});
    LevelStart();
    Send(0, MO::kObjectiveAdd);
    ASSERT_EQ(m_compass.GetNumBeads(), 1) << c.what;
    g_moSounds = {};
    Send(0, c.result);
    EXPECT_STREQ(Objective(0)->GetStateName(), "Complete") << c.what;
    const int number = Objective(0)->GetObjectiveNumber();
    EXPECT_EQ(PlayerObjectives::Instance().GetObjectiveStatus(number), c.completed) << c.what;
    std::vector<uint32_t> heard;
    for (const Heard& h : results.heard) heard.push_back(h.id);
    EXPECT_EQ(heard, c.heard) << c.what;
    EXPECT_EQ(g_moSounds.secondaries, c.secondaries) << c.what;
    ASSERT_EQ(g_moSounds.lines.size(), 1u) << c.what;
    EXPECT_EQ(g_moSounds.lines[0].first, c.line) << c.what;
    EXPECT_EQ(g_moSounds.ui, std::vector<uint32_t>{MO::kCompleteSound}) << c.what;
    EXPECT_EQ(m_compass.GetNumBeads(), 0) << c.what;
    const hud::HudSpecialTextObject::Slot* shown = Shown(c.completed ? "Yard crossed" : "Yard lost");
    ASSERT_NE(shown, nullptr) << c.what;
    EXPECT_STREQ(shown->title, "COMPLETE") << c.what;
    // The player hears of a success only.
    const std::vector<int> told = c.completed ? std::vector<int>{int(MO::kObjectiveSucceeded)} : std::vector<int>{};
    EXPECT_EQ(m_player.GetScriptEvents(), told) << c.what;
    m_level.reset();
  }
}

TEST_F(MissionTest, ResultsBeforeActivationAndAfterCompletionAreIgnored) {
  Load({MoObjective("Yard", {.primary = true})});
  RecordingBus results({kMoSuccessGroup, kMoFailedGroup});
  LevelStart();
  Send(0, MO::kObjectiveSucceeded);
  Send(0, MO::kObjectiveFailed);
  EXPECT_STREQ(Objective(0)->GetStateName(), "Ready");
  EXPECT_TRUE(results.heard.empty());
  EXPECT_FALSE(PlayerObjectives::Instance().GetObjectiveStatus(1));
  Send(0, MO::kObjectiveAdd);
  Send(0, MO::kObjectiveFailed);
  Send(0, MO::kObjectiveSucceeded);
  EXPECT_EQ(MoCountHeard(results, MoCrc("Won")), 0);
  EXPECT_FALSE(PlayerObjectives::Instance().GetObjectiveStatus(1));
}

TEST_F(MissionTest, TheObjectivePromptShowsTheMiscText) {
  Load({MoObjective("Yard", {})});
  LevelStart();
  Send(0, MO::kObjectivePrompt);  // not yet active
  EXPECT_TRUE(HudMessages().empty());
  Send(0, MO::kObjectiveAdd);
  Send(0, MO::kObjectivePrompt);
  EXPECT_EQ(HudMessages(), std::vector<std::string>{"Hurry"});
}

TEST_F(MissionTest, ABeadWithAHandOverListNeverPlacesABeadItself) {
  tools::PropFieldRecord bead("Truck", "ObjectiveBead");
  bead.At(20.0f, 0.0f, 0.0f)
      .List(MO::kBeadGroup, {kMoBeadGroup})
      .Bool(ScriptKey::kStartActive, true)
      .List(ObjectiveBead::kLinkedGroup, {kMoLinkedGroup});
  Load({MoObjective("Yard", {.primary = true, .beadGroups = {kMoBeadGroup}}), bead});
  RecordingBus carriers({kMoLinkedGroup});
  LevelStart();
  Send(0, MO::kObjectiveAdd);
  EXPECT_EQ(m_compass.GetNumBeads(), 0);
  ASSERT_EQ(carriers.heard.size(), 1u);
  EXPECT_EQ(carriers.heard[0].id, ObjectiveBead::kShowCompassBead);
  EXPECT_EQ(carriers.heard[0].data, reinterpret_cast<const void*>(intptr_t(MO::kPrimaryBead)));
  EXPECT_STREQ(m_level->Behaviour(1)->GetStateName(), "Active");
  const hud::HudSpecialTextObject::Slot* shown = Shown("Reach the far end");
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->target, nullptr) << "no plain bead to follow";
  Send(0, MO::kObjectiveSucceeded);
  ASSERT_EQ(carriers.heard.size(), 2u);
  EXPECT_EQ(carriers.heard[1].id, ObjectiveBead::kRemoveCompassBead);
  EXPECT_STREQ(m_level->Behaviour(1)->GetStateName(), "Inactive");
  EXPECT_EQ(m_compass.GetNumBeads(), 0);
}

TEST_F(MissionTest, ABeadPlacesItselfAndGoesOnDeactivate) {
  tools::PropFieldRecord bead("Marker", "ObjectiveBead");
  bead.At(20.0f, 5.0f, 0.0f).List(MO::kBeadGroup, {kMoBeadGroup});
  Load({MoObjective("Yard", {.beadGroups = {kMoBeadGroup}}), bead});
  LevelStart();
  Send(0, MO::kObjectiveAdd);  // not taken along: the bead waits for its own start
  EXPECT_EQ(m_compass.GetNumBeads(), 0);
  Send(1, kActivate);
  const int slot = m_compass.FindBeadByCRC(ObjectiveBeadId(GetTrigger(1)));
  ASSERT_NE(slot, hud::Compass::kNoSlot);
  EXPECT_EQ(m_compass.GetBead(slot)->kind, MO::kSecondaryBead);
  EXPECT_EQ(m_compass.GetBead(slot)->position.y, 5.0f);
  Send(1, kDeactivate);
  EXPECT_EQ(m_compass.GetNumBeads(), 0);
}

// The list has ten entries: an eleventh objective registers nothing but still plays.
TEST_F(MissionTest, AnEleventhObjectiveRegistersNothingButStillShows) {
  std::vector<tools::PropFieldRecord> records;
  records.push_back(MoObjective("Objective0", {.primary = true}));
  for (int i = 1; i <= 10; ++i) records.push_back(MoObjective("Objective" + std::to_string(i), {}));
  Load(std::move(records));
  RecordingBus added({kMoAddedGroup});
  LevelStart();
  const PlayerObjectives& list = PlayerObjectives::Instance();
  EXPECT_EQ(list.GetNumTotalObjectives(), 10);
  EXPECT_EQ(Objective(9)->GetObjectiveNumber(), 10);
  EXPECT_EQ(Objective(10)->GetObjectiveNumber(), 11);
  EXPECT_EQ(list.GetObjectiveType(10), PlayerObjectives::TYPE_SECONDARY);
  Send(10, MO::kObjectiveAdd);
  EXPECT_NE(Shown("Reach the far end"), nullptr);
  EXPECT_EQ(MoCountHeard(added, MoCrc("Added")), 1);
  EXPECT_EQ(m_compass.GetNumBeads(), 1);
  EXPECT_FALSE(list.IsObjectiveVisible(10)) << "the tenth entry is not the eleventh objective's";
}

}  // namespace
}  // namespace mission
}  // namespace gamescripts_test
