// The dialogue and gag dialogue triggers in a level written with the property block writer and
// loaded as the game loads one: soldiers and the player enter and leave through volume events,
// the triggers' lines are scheduled on named aliases, timers run by frames, and the messages they
// send are read off a receiver filed under the message groups.

#include "sound/dialoguetriggers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/gagactions.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/proximitytracker.h"
#include "ai_script/triggerobject.h"
#include "gameevents_fixture.h"
#include "object/soldierobject.h"
#include "statemachine/esmtimer.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace {

using namespace soundtest;
using namespace Sound;

// Loads a level of one trigger and two soldier records, sends the trigger volume events and checks
// who speaks, when, and which messages reach a listener. A matching soldier and a positive player
// count start a line or a gag, whichever comes first; a delay puts the line off by timer frames.
// While a line runs the trigger is Inactive, and at its end it goes back to Active or, as a
// one-shot, to Disabled. Timers move only when a test calls UpdateTimers.
constexpr uint32_t kSoldierGroup = 500, kOtherGroup = 501, kListenerGroup = 700;
constexpr int kTeam = 1;

// Hears the messages sent to the listener group.
class Listener : public IEventReceiver {
 public:
  // Filed for as long as the object lives. As a fixture member it outlasts TearDown, so a message
  // sent while the level is destroyed still finds a live receiver.
  Listener() { EventReceivers::Add(*this); }
  ~Listener() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent& event) override { heard.push_back(event.GetUID()); }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return kListenerGroup; }
  std::vector<uint32_t> heard;
};

// A soldier of the level: its own level object carries its groups.
struct Soldier {
  explicit Soldier(TriggerObject* record, int team = kTeam) : soldier(&script) {
    script.m_pTrigger = record;
    soldier.m_team = team;
    tracker.Set(&soldier, ProximityTracker::MSG_SOLDIER_OR_VEHICLE);
  }
  // Members are built in this order and destroyed in reverse: the soldier is given the script
  // object's address, and the tracker goes before the soldier it was set to.
  BSObject script;
  CSoldierObject soldier;
  ProximityTracker tracker;
};

struct TriggerOptions {
  const char* className = "SoundDialogueTrigger";
  uint32_t alias = 0;
  float delay = 0.0f;
  bool oneShot = false;
  bool startActive = true;
  int team = kTeam;
  std::vector<uint32_t> filter;  // TargetFilter or Filter
  int headTurn = 0;
  bool lipSync = false;
};

class DialogueTriggers : public GameEventsFixture {
 protected:
  void SetUp() override {
    GameEventsFixture::SetUp();
    ESM::Timer::Init();
    LoadAliases({{"Line_Hello", {{COL_CATEGORY, 2}}}});
  }
  void TearDown() override {
    // The soldiers go while the triggers still exist. The level is torn down only if it loaded and
    // the test has not done so itself, and its block is freed after the objects made from it.
    m_soldiers.clear();
    if (m_loaded) {
      BSFreeAllBSObject();
      BSUtilShutdownScriptingSystem();
      ShutdownAllTriggers();
    }
    ZNK_free(m_block);
    ESM::Timer::Shutdown();
    GameEventsFixture::TearDown();
  }
  // Record 0 the trigger, 1 a soldier of the soldier group, 2 one of another group.
  void Load(const TriggerOptions& o) {
    // The two trigger classes take their filter under different keys, so the class name picks the
    // key. The other properties are written alike for both.
    const bool gag = std::strcmp(o.className, "GagDialogueTrigger") == 0;
    tools::PropertyBlockWriter w;
    tools::PropFieldRecord trigger("Talk", o.className);
    trigger.Bool(ScriptKey::kOneShot, o.oneShot)
        .Bool(ScriptKey::kStartActive, o.startActive)
        .Int(DialogueKey::kTeam, o.team)
        .Int(DialogueKey::kSoundAlias, int32_t(o.alias))
        .Float(DialogueKey::kDelay, o.delay)
        .Int(DialogueKey::kHeadTurn, o.headTurn)
        .Bool(DialogueKey::kLipSync, o.lipSync)
        .List(gag ? DialogueKey::kFilter : DialogueKey::kTargetFilter, o.filter)
        .String(DialogueKey::kGagScript, "NoSuchGag")
        .Names(DialogueKey::kStartMessages, {"LineStarted"})
        .List(DialogueKey::kStartGroups, {kListenerGroup})
        .Names(DialogueKey::kEndMessages, {"LineEnded"})
        .List(DialogueKey::kEndGroups, {kListenerGroup});
    w.AddFieldRecord(trigger);
    w.AddFieldRecord(tools::PropFieldRecord("Sgt", "Soldier").List(ScriptKey::kGroup, {kSoldierGroup}));
    w.AddFieldRecord(tools::PropFieldRecord("Pte", "Soldier").List(ScriptKey::kGroup, {kOtherGroup}));
    const std::vector<uint8_t> bytes = w.Build();
    // The built bytes die with this function, while the block has to last until TearDown, which
    // returns it with ZNK_free; hence the copy in memory from the matching allocator.
    m_block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    ASSERT_NE(m_block, nullptr);
    std::memcpy(m_block, bytes.data(), bytes.size());
    PropertyCreationCallbackObject::InitClass();
    m_loaded = BSUtilInitScriptingSystem(false) && LoadPropertyBPD(m_block, int(bytes.size()), nullptr, 0, false);
    ASSERT_TRUE(m_loaded);
    Send(ScriptEvent::kLevelStart);
  }
  BSObject* Object() const { return GetTrigger(0)->m_pBSObject; }
  IEventReceiver* Behaviour() const { return Object()->m_pStateMachines->GetStateMachine(0); }
  // Usable only while the level exists and was loaded with the matching class name, since
  // dynamic_cast gives null for another behaviour. The same holds for Gag.
  SoundDialogTrigger& Line() const { return *dynamic_cast<SoundDialogTrigger*>(Behaviour()); }
  GagDialogueTrigger& Gag() const { return *dynamic_cast<GagDialogueTrigger*>(Behaviour()); }
  std::string State() const { return Behaviour()->GetStateName(); }
  void Send(uint32_t id, void* data = nullptr) const { BSObjectTriggerEvent(Object(), int(id), data, nullptr); }
  // Each soldier has an allocation of its own, so the returned reference and the addresses sent to
  // the trigger stay valid when the vector grows.
  Soldier& NewSoldier(int record = 1, int team = kTeam) {
    m_soldiers.push_back(std::make_unique<Soldier>(GetTrigger(record), team));
    return *m_soldiers.back();
  }
  void Enter(Soldier& s) const { Send(ScriptEvent::kNPCEnter, &s.tracker); }
  void PlayerEnters() const { Send(ScriptEvent::kPlayerEnter); }
  void PlayerLeaves() const { Send(ScriptEvent::kPlayerLeave); }
  // Ends the playing line as the schedule does, with its end notice.
  void EndLine() { SoundMan::Instance().RemoveSoundWithCallback(Line().GetLineId()); }

  uint8_t* m_block = nullptr;
  bool m_loaded = false;
  std::vector<std::unique_ptr<Soldier>> m_soldiers;
  Listener m_listener;
};

TEST_F(DialogueTriggers, ALineWithoutDelaySpeaksAsTheLastConditionIsMetAndEndsBackInActive) {
  TriggerOptions o;
  o.alias = Crc("Line_Hello");
  o.lipSync = true;
  Load(o);
  EXPECT_EQ(State(), "Active");
  Soldier& sgt = NewSoldier();
  Enter(sgt);
  EXPECT_EQ(Line().GetLineId(), 0u) << "no player yet";
  PlayerEnters();
  const uint32_t id = Line().GetLineId();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(PlayedAlias(id), Crc("Line_Hello"));
  EXPECT_TRUE(Entries(id).front()->IsVocal());
  EXPECT_EQ(State(), "Inactive");
  EXPECT_EQ(sgt.soldier.m_dialogMode, 2);
  EXPECT_EQ(sgt.soldier.m_pDialogTrigger, &Line());
  EXPECT_EQ(m_listener.heard, std::vector<uint32_t>{Crc("LineStarted")});

  EndLine();
  EXPECT_EQ(State(), "Active");
  EXPECT_EQ(sgt.soldier.m_dialogMode, 0);
  EXPECT_EQ(sgt.soldier.m_pDialogTrigger, nullptr);
  EXPECT_EQ(Line().GetSpeaker(), nullptr);
  EXPECT_TRUE(Line().IsPlayPending());
  EXPECT_EQ(m_listener.heard, (std::vector<uint32_t>{Crc("LineStarted"), Crc("LineEnded")}));
}

TEST_F(DialogueTriggers, ADelayedLineSpeaksAbout120FramesLaterAndADeadSpeakerIsDropped) {
  TriggerOptions o;
  o.alias = Crc("Line_Hello");
  o.delay = 2.0f;
  Load(o);
  Soldier& sgt = NewSoldier();
  PlayerEnters();
  Enter(sgt);
  EXPECT_EQ(Line().GetDelayedSpeaker(), &sgt.soldier);
  ESM::Timer::UpdateTimers(119.0f);
  EXPECT_EQ(Line().GetLineId(), 0u);
  // A delay of 2.0 at 60 frames a second makes 120 frames: nothing at 119, the line on the next
  // one.
  ESM::Timer::UpdateTimers(1.0f);
  ASSERT_NE(Line().GetLineId(), 0u);
  EXPECT_EQ(Line().GetSpeaker(), &sgt.soldier);
  // Player and soldier are still inside, so the end of the line arms a new delay at once with the
  // same soldier. The second soldier's entry below therefore does not change the delayed speaker.
  EndLine();

  // Delayed again (the trigger re-armed at the end); the speaker dies meanwhile.
  Soldier& pte = NewSoldier();
  Enter(pte);
  EXPECT_EQ(Line().GetDelayedSpeaker(), &sgt.soldier);
  // The data travels as a void pointer, so the cast settles which base address is sent; the
  // soldier's own address could differ from that of its SceneNode part.
  Send(DialogueEvent::kIDied, static_cast<SceneNode*>(&sgt.soldier));
  EXPECT_EQ(Line().GetDelayedSpeaker(), nullptr);
  // The death clears the speaker but not the running delay. When that runs out nobody speaks and a
  // second delay starts with the other soldier, whose line comes after 240 frames in all.
  ESM::Timer::UpdateTimers(120.0f);
  EXPECT_EQ(Line().GetLineId(), 0u) << "no delayed speaker: the trigger re-arms";
  EXPECT_EQ(Line().GetDelayedSpeaker(), &pte.soldier);
  ESM::Timer::UpdateTimers(120.0f);
  ASSERT_NE(Line().GetLineId(), 0u);
  EXPECT_EQ(Line().GetSpeaker(), &pte.soldier);
}

TEST_F(DialogueTriggers, ALineThatDoesNotPlayEndsAfter600FramesAndAOneShotDisablesItself) {
  TriggerOptions o;
  o.alias = Crc("Line_Missing");
  o.oneShot = true;
  Load(o);
  PlayerEnters();
  Enter(NewSoldier());
  EXPECT_EQ(State(), "Inactive");
  // No alias of this name is loaded, so no sound can report its end and a timer has to: 599 frames
  // leave the trigger Inactive, the 600th ends the line. The listener still gets both messages.
  ESM::Timer::UpdateTimers(599.0f);
  EXPECT_EQ(State(), "Inactive");
  ESM::Timer::UpdateTimers(1.0f);
  EXPECT_EQ(State(), "Disabled");
  EXPECT_EQ(m_listener.heard, (std::vector<uint32_t>{Crc("LineStarted"), Crc("LineEnded")}));
}

TEST_F(DialogueTriggers, TheSeventeenthSoldierIsIgnoredAndOnlyMatchingSoldiersCount) {
  TriggerOptions o;
  o.alias = Crc("Line_Hello");
  o.startActive = false;
  Load(o);
  for (int i = 0; i < 17; ++i) Enter(NewSoldier());
  EXPECT_EQ(Line().GetNpcCount(), SoundDialogTrigger::kMaxSoldiers);
  Enter(NewSoldier(1, kTeam + 1));
  EXPECT_EQ(Line().GetNpcCount(), SoundDialogTrigger::kMaxSoldiers);
  // Index 16 is the seventeenth soldier, who found the list full, so his leaving must not lower
  // the count. Index 0 was taken in, and his leaving brings it from 16 to 15.
  Send(ScriptEvent::kNPCLeave, &m_soldiers[16]->tracker);  // never tracked
  EXPECT_EQ(Line().GetNpcCount(), SoundDialogTrigger::kMaxSoldiers);
  Send(ScriptEvent::kNPCLeave, &m_soldiers[0]->tracker);
  EXPECT_EQ(Line().GetNpcCount(), SoundDialogTrigger::kMaxSoldiers - 1);
}

TEST_F(DialogueTriggers, TeamThreeMatchesByTargetFilter) {
  TriggerOptions o;
  o.alias = Crc("Line_Hello");
  o.team = int(kTeamByFilter);
  o.filter = {kSoldierGroup};
  Load(o);
  PlayerEnters();
  // This soldier has team kTeam but the wrong group and does not count; the next has team 7 but
  // the right group and speaks at once, so the filter alone decides.
  Enter(NewSoldier(2));
  EXPECT_EQ(Line().GetNpcCount(), 0);
  Soldier& sgt = NewSoldier(1, 7);
  Enter(sgt);
  EXPECT_EQ(Line().GetSpeaker(), &sgt.soldier);
}

TEST_F(DialogueTriggers, MoreExitsThanEntersLeaveTheCountNegativeAndOnlyAPositiveCountSpeaks) {
  TriggerOptions o;
  o.alias = Crc("Line_Hello");
  Load(o);
  PlayerLeaves();
  PlayerLeaves();
  EXPECT_EQ(Line().GetPlayerCount(), -2);
  Enter(NewSoldier());
  // The soldier is in place, so only the count holds the line back: from -2 two entries bring it
  // to 0, and the third makes it 1 and starts the line.
  PlayerEnters();
  PlayerEnters();
  EXPECT_EQ(Line().GetPlayerCount(), 0);
  EXPECT_EQ(Line().GetLineId(), 0u);
  PlayerEnters();
  EXPECT_NE(Line().GetLineId(), 0u);
}

TEST_F(DialogueTriggers, AHeadTurningSpeakerLooksAtThePlayerAndTheTriggerGoesWithItsLine) {
  TriggerOptions o;
  o.alias = Crc("Line_Hello");
  o.headTurn = 1;
  Load(o);
  Soldier& sgt = NewSoldier();
  PlayerEnters();
  Enter(sgt);
  const uint32_t id = Line().GetLineId();
  ASSERT_NE(id, 0u);
  EXPECT_EQ(sgt.soldier.m_dialogLookAt, 1);
  // Destroying the level stops the line, so its end finds no trigger.
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  // Keeps TearDown from destroying the level a second time; it still frees the block and shuts the
  // timers down. The line id was copied earlier because the trigger that held it is gone.
  m_loaded = false;
  EXPECT_TRUE(Entries(id).empty());
}

// ---- the gag trigger

TEST_F(DialogueTriggers, AOneShotGagIsDisabledOnceItStartsButStillLendsSoldiersAndCounts) {
  TriggerOptions o;
  o.className = "GagDialogueTrigger";
  o.oneShot = true;
  Load(o);
  EXPECT_EQ(State(), "Active");
  PlayerEnters();
  Enter(NewSoldier(1, kTeam + 1));  // tracked, but not a match
  EXPECT_EQ(State(), "Active");
  Soldier& sgt = NewSoldier();
  Enter(sgt);
  EXPECT_EQ(State(), "Disabled");

  DialogueQueryEvent query(kTeam, nullptr);
  Behaviour()->HandleEventOrMessage(query);
  EXPECT_EQ(query.m_pAnswer, &sgt.soldier);
  EXPECT_EQ(Gag().GetLentSoldier(), &sgt.soldier);
  const FlexPropList* none = &g_EmptyFlexPropList;
  DialogueQueryEvent nobody(kTeam + 5, none);
  Behaviour()->HandleEventOrMessage(nobody);
  EXPECT_EQ(nobody.m_pAnswer, nullptr);

  PlayerEnters();
  EXPECT_EQ(Gag().GetPlayerCount(), 2);
  // Two soldiers are tracked already, so 30 of these 40 fill the list to 32 and the last 10 are
  // ignored.
  for (int i = 0; i < 40; ++i) Enter(NewSoldier());
  EXPECT_EQ(Gag().GetNpcCount(), GagDialogueTrigger::kMaxSoldiers) << "the 33rd soldier is ignored";
}

TEST_F(DialogueTriggers, ASoldierLentToAGagAndRemovedWithoutDyingLeavesNothingBehind) {
  TriggerOptions o;
  o.className = "GagDialogueTrigger";
  Load(o);
  PlayerEnters();
  Soldier& sgt = NewSoldier();
  Enter(sgt);
  EXPECT_EQ(State(), "Inactive") << "the gag runs";
  EXPECT_EQ(m_listener.heard, std::vector<uint32_t>{Crc("LineStarted")});
  DialogueQueryEvent query(kTeam, nullptr);
  Behaviour()->HandleEventOrMessage(query);
  ASSERT_EQ(Gag().GetLentSoldier(), &sgt.soldier);
  // From here sgt refers to a destroyed soldier and must not be used. The trigger is sent no
  // event, yet its lent soldier has to read as null and GetNPC must not find the old entry.
  m_soldiers.clear();  // gone without "IDied"
  EXPECT_EQ(Gag().GetLentSoldier(), nullptr);
  EXPECT_EQ(Gag().GetNPC(kTeam, nullptr), nullptr);
  Gag().StopGag();
  EXPECT_EQ(State(), "Active");
  EXPECT_EQ(m_listener.heard, (std::vector<uint32_t>{Crc("LineStarted"), Crc("LineEnded")}));
}

}  // namespace
