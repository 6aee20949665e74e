// The context-sensitive action trigger with split-screen players: who is offered the action and
// with which prompt, what using it sends, and how deactivation, one-shot use and permanent
// disabling withdraw the prompts.
#include "gamescripts/csatrigger_local.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ai_script/bsgo.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "player/csaentry.h"
#include "player/player.h"
#include "scriptlevel.h"
#include "system/registry.h"
#include "system/stringtable.h"
#include "testing/testplayer.h"

namespace gamescripts_test {
namespace csa {
namespace {

using namespace ScriptEvent;

// The trigger's record targets this group and the recording bus listens on it, so whatever the
// trigger sends ends up in m_bus.
constexpr uint32_t kCsaGroup = 610;
// The record lists this id and the next one, so a single use of the trigger shows up as two
// entries in Sent().
constexpr uint32_t kCsaMessage = 0x1234;
constexpr int32_t kCsaAlias = 0x5150;
constexpr int32_t kCsaType = 3;

// A player reached from its level object, as proximity tracking and the player's state machine
// send their events.
class CsaPlayer {
 public:
  // The trigger is handed a BSObject as sender and has to find the player through it, from the
  // object to its owner to the owner's scene node. These links are raw pointers to sibling
  // members, so a CsaPlayer must stay where it was built; a copy would still point into the
  // original. The index decides the split-screen slot.
  explicit CsaPlayer(int index) {
    m_player.SetPlayerIndex(index);
    m_owner.node = &m_player;
    m_object.m_pOwner = &m_owner;
  }
  Player& Get() { return m_player; }
  BSObject* Object() { return &m_object; }
  // Null means this player has no prompt from the trigger at the moment. The tests rely on that to
  // tell an offer from a withdrawal.
  const CSAEntry* Entry(int32_t id) const { return m_player.GetCSAList().FindEntry(id); }

 private:
  struct Owner : BSGO_Basic {
    SceneNode* GetSceneNode() const override { return node; }
    SceneNode* node = nullptr;
  };
  tools::TestPlayer m_player;
  Owner m_owner;
  BSObject m_object;
};

// Tests fill this with designated initializers, which must follow the declaration order. A null
// fallback or promptText leaves the key out of the record altogether, which is a different case
// from writing an empty string.
struct CsaSetup {
  bool startActive = true;
  bool oneShot = false;
  int32_t alias = kCsaAlias;
  const char* fallback = "Press to pull";
  const char* promptText = nullptr;
};

class CSATriggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameScripts_ReferenceClasses();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
  }
  // The level goes first, then the strings. The global table outlives a test, so text left under
  // kCsaAlias would hide the fallback prompt that other tests expect.
  void TearDown() override {
    m_level.reset();
    System::StringTable::RemoveAll(System::StringTable::GAME_GLOBAL_TABLE);
  }

  // Builds a level from a single record, so the trigger is behaviour 0 and object 0. The old level
  // is destroyed before the new one is constructed, because make_unique alone would have both
  // alive for a while. A pointer from an earlier Load is dead afterwards. Returns null if the
  // behaviour is not a CSATrigger.
  CSATrigger* Load(const CsaSetup& s) {
    tools::PropFieldRecord r("Lever", "CSATrigger");
    r.At(7.0f, 8.0f, 1.0f)
        .Bool(ScriptKey::kStartActive, s.startActive)
        .Bool(ScriptKey::kOneShot, s.oneShot)
        .Int(CSATrigger::kAliasKey, s.alias)
        .Int(CSATrigger::kTypeKey, kCsaType)
        .List(CSATrigger::kMessagesKey, {kCsaMessage, kCsaMessage + 1})
        .List(CSATrigger::kTargetGroupKey, {kCsaGroup});
    if (s.fallback) r.String(CSATrigger::kFallbackPromptKey, s.fallback);
    if (s.promptText) r.String(CSATrigger::kPromptTextKey, s.promptText);
    tools::PropertyBlockWriter w;
    w.AddFieldRecord(r);
    m_level.reset();
    m_level = std::make_unique<ScriptLevel>(w);
    EXPECT_TRUE(m_level->Loaded());
    m_trigger = dynamic_cast<CSATrigger*>(m_level->Behaviour(0));
    return m_trigger;
  }
  // Sends the event with the player's object as sender, which is how the trigger learns whose slot
  // is meant. Event() below names no sender and suits state changes such as kActivate.
  void From(CsaPlayer& p, uint32_t id) const { m_level->Trigger(0, id, nullptr, p.Object()); }
  void Event(uint32_t id) const { m_level->Trigger(0, id); }
  int32_t Id() const { return m_trigger->GetEntryId(); }
  // Lists ids in the order they were heard. The fixture does not clear the bus between steps, so
  // the counts add up over a whole test.
  std::vector<uint32_t> Sent() const {
    std::vector<uint32_t> ids;
    for (const Heard& h : m_bus.heard) ids.push_back(h.id);
    return ids;
  }

  // Built with the fixture, before a level is loaded, and declared ahead of m_level so that it
  // would also be destroyed after it.
  RecordingBus m_bus{{kCsaGroup}};
  std::unique_ptr<ScriptLevel> m_level;
  CSATrigger* m_trigger = nullptr;
};

TEST_F(CSATriggerTest, EachPlayerInsideIsOfferedAndUsingTakesOnlyTheUsersPrompt) {
  ASSERT_NE(Load({}), nullptr);
  EXPECT_STREQ(m_trigger->GetStateName(), "Active") << "StartActive";
  CsaPlayer one(0), two(1);
  From(one, kPlayerEnter);
  From(two, kPlayerEnter);
  // Both players are looked up with the same entry id but in their own lists, so one trigger can
  // have several offers open at once.
  for (CsaPlayer* p : {&one, &two}) {
    const CSAEntry* entry = p->Entry(Id());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->m_priority, CSATrigger::kActionPriority);
    EXPECT_EQ(entry->m_type, kCsaType);
    EXPECT_EQ(entry->m_iconCrc, CSAEntry::CSAGetIconCRC(kCsaType));
    EXPECT_STREQ(entry->m_promptText, "Press to pull") << "no string-table entry: the fallback";
    EXPECT_FLOAT_EQ(entry->m_position.x, 7.0f);
    EXPECT_EQ(entry->m_pNotify, m_level->Object(0)) << "the player's use reaches the trigger";
  }

  // Both messages go out in list order with the trigger's object as sender. The trigger is not
  // one-shot, so it stays Active and the other player's prompt is left alone.
  From(one, kContextActionPerformed);
  EXPECT_EQ(Sent(), (std::vector<uint32_t>{kCsaMessage, kCsaMessage + 1}));
  EXPECT_EQ(m_bus.heard[0].from, m_level->Object(0));
  EXPECT_EQ(one.Entry(Id()), nullptr);
  EXPECT_NE(two.Entry(Id()), nullptr);
  EXPECT_STREQ(m_trigger->GetStateName(), "Active");

  // Leaving has to clear both sides: the entry in the player's list and the trigger's own record
  // for slot 1.
  From(two, kPlayerLeave);
  EXPECT_EQ(two.Entry(Id()), nullptr);
  EXPECT_EQ(m_trigger->GetOffered(1), nullptr);
}

TEST_F(CSATriggerTest, PlayersInsideWhileInactiveAreOfferedOnEveryActivation) {
  CsaSetup s;
  s.startActive = false;
  ASSERT_NE(Load(s), nullptr);
  CsaPlayer stays(0), leaves(2);
  // Entering an inactive trigger offers nothing but is remembered. The leave event removes that
  // memory again, which is why the second player gets no prompt at activation.
  From(stays, kPlayerEnter);
  From(leaves, kPlayerEnter);
  From(leaves, kPlayerLeave);
  EXPECT_EQ(stays.Entry(Id()), nullptr);

  Event(kActivate);
  EXPECT_NE(stays.Entry(Id()), nullptr);
  EXPECT_EQ(leaves.Entry(Id()), nullptr);
  // Deactivation takes the prompt back but keeps the player as waiting in slot 0. Forgetting him
  // here would leave him without a prompt later, as he sends no second enter event while he stands
  // inside.
  Event(kDeactivate);
  EXPECT_EQ(stays.Entry(Id()), nullptr);
  EXPECT_EQ(m_trigger->GetWaiting(0), &stays.Get());
  From(stays, kContextActionPerformed);
  EXPECT_TRUE(Sent().empty()) << "inactive";
  // kStart activates the trigger just as kActivate did.
  Event(kStart);
  EXPECT_NE(stays.Entry(Id()), nullptr) << "still inside: offered again";
  From(stays, kContextActionPerformed);
  // Two ids are one use, so the attempt made while inactive was dropped and not queued for later.
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(CSATriggerTest, ThePromptComesFromTheStringTableTheFallbackOrPromptText) {
  // The strings go in before the first Load. The second one sits under the special alias, where it
  // serves as the default when a record has no PromptText.
  ASSERT_NE(System::StringTable::AddCopy(kCsaAlias, "Pull the lever", System::StringTable::GAME_GLOBAL_TABLE), 0);
  ASSERT_NE(System::StringTable::AddCopy(int32_t(CSATrigger::kPromptTextAlias), "Use",
                                         System::StringTable::GAME_GLOBAL_TABLE),
            0);
  struct Row {
    int32_t alias;
    const char* fallback;
    const char* promptText;
    const char* want;
  };
  const int32_t special = int32_t(CSATrigger::kPromptTextAlias);
  // A string found under an ordinary alias beats both other texts. With alias kCsaAlias + 1
  // nothing is found, so the fallback is used, or an empty prompt if there is none. Under the
  // special alias the record's PromptText wins, and without it the table's "Use" is shown rather
  // than the fallback.
  const Row rows[] = {
      {kCsaAlias, "Fallback", "Ignored", "Pull the lever"},  // PromptText only for the special alias
      {kCsaAlias + 1, "Fallback", nullptr, "Fallback"},          {kCsaAlias + 1, nullptr, nullptr, ""},
      {special, "Fallback", "Open the crate", "Open the crate"}, {special, "Fallback", nullptr, "Use"},
  };
  for (const Row& r : rows) {
    ASSERT_NE(Load({.alias = r.alias, .fallback = r.fallback, .promptText = r.promptText}), nullptr);
    // A new player for each row starts with an empty list, so the entry found must come from the
    // trigger just loaded.
    CsaPlayer p(0);
    From(p, kPlayerEnter);
    ASSERT_NE(p.Entry(Id()), nullptr);
    EXPECT_STREQ(p.Entry(Id())->m_promptText, r.want) << r.alias << " / " << (r.promptText ? r.promptText : "-");
  }
}

TEST_F(CSATriggerTest, AOneShotSendsOnceAndWithdrawsEveryPrompt) {
  ASSERT_NE(Load({.oneShot = true}), nullptr);
  CsaPlayer one(0), two(3);
  From(one, kPlayerEnter);
  From(two, kPlayerEnter);
  // The use comes from slot 3, yet the player in slot 0 loses his prompt too: completing the
  // trigger withdraws the offers in the other slots, not just the user's.
  From(two, kContextActionPerformed);
  EXPECT_STREQ(m_trigger->GetStateName(), "Complete");
  EXPECT_EQ(one.Entry(Id()), nullptr);
  EXPECT_EQ(two.Entry(Id()), nullptr);
  // Use, activation and a new entry are all tried on the completed trigger. The total stays at the
  // two messages of the first use, and no prompt comes back.
  From(one, kContextActionPerformed);
  Event(kActivate);
  From(one, kPlayerEnter);
  EXPECT_EQ(Sent().size(), 2u);
  EXPECT_EQ(one.Entry(Id()), nullptr);
}

// Without a player behind the sender there is no slot to choose: the event is ignored.
TEST_F(CSATriggerTest, EventsFromSendersThatAreNoPlayerAreIgnored) {
  ASSERT_NE(Load({}), nullptr);
  BSObject crate;      // a level object carried by nothing
  CsaPlayer fifth(4);  // no split-screen slot
  // The three senders fail at different points: there is no object, the object has no owner, or
  // the owner leads to a player whose index 4 is outside the slots.
  for (BSObject* sender : {static_cast<BSObject*>(nullptr), &crate, fifth.Object()}) {
    // The trigger is active here, so a use that was accepted would show up in Sent(). The leave at
    // the end covers a sender that was not taken in before.
    for (uint32_t id : {kPlayerEnter, kContextActionPerformed, kPlayerLeave}) m_level->Trigger(0, id, nullptr, sender);
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(fifth.Entry(Id()), nullptr);
  for (int i = 0; i < CSATrigger::kMaxPlayers; ++i) EXPECT_EQ(m_trigger->GetOffered(i), nullptr);
}

TEST_F(CSATriggerTest, DisablePermanentlyWithdrawsTheOfferedPrompts) {
  ASSERT_NE(Load({}), nullptr);
  CsaPlayer one(0), two(1);
  From(one, kPlayerEnter);
  From(two, kPlayerEnter);
  // The trigger ends in the same Complete state as a used one-shot, though nobody used it. Prompts
  // still open must go, since a later use could no longer be answered.
  Event(kDisablePermanently);
  EXPECT_STREQ(m_trigger->GetStateName(), "Complete");
  EXPECT_EQ(one.Entry(Id()), nullptr);
  EXPECT_EQ(two.Entry(Id()), nullptr);
  // Complete is final: activation does not lead out of it, so entering again offers nothing.
  Event(kActivate);
  From(one, kPlayerEnter);
  EXPECT_EQ(one.Entry(Id()), nullptr);
}

}  // namespace
}  // namespace csa
}  // namespace gamescripts_test
