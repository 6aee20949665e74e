// The game-script class registry and its create and destroy protocol: objects made by name and
// by fixed key, no behaviour for unknown names or for multiplayer-only objects outside the map
// variation, SendMessages over the object's groups, lean tables running every matching row, and
// event-state objects.
#include "gamescripts/scriptclass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/lsmcontextbase.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "ai_script/triggerobject.h"
#include "corelib/crc32.h"
#include "gamerecords/gamesettings.h"
#include "gamescripts/astardisable_local.h"
#include "gamescripts/scriptids.h"
#include "platform/os/persistent.h"
#include "scriptlevel.h"

namespace gamescripts_test {
namespace {

uint32_t Crc(const char* text) { return Qel::CRC32::CalcString(text); }

// Collects what the handlers of both probes did, in order. It is global because the lean actions
// are static functions without an object of their own; the fixture clears it before each test.
std::vector<std::string> g_log;

// A lean probe: in Waiting, event 0x77 has an unguarded bookkeeping row and a guarded row that
// moves on; both run, in table order.
constexpr uint32_t kPoke = 0x77;

// Stands in for a real lean script. It starts in Waiting, and its actions only write to the log,
// so a test can read off which rows ran and in what order.
class Probe : public LSMContextBase<LeanStateMachine> {
 public:
  static const LeanStateMachine::State s_state_Waiting, s_state_Poked;
  static const LeanStateMachine::Transition s_transitions_Waiting[];

  explicit Probe(BSObject* object) : LSMContextBase(object, &s_state_Waiting) {}
  static void Count(LeanStateMachine::IContext&, const IEvent&, const LeanStateMachine::Transition&) {
    g_log.push_back("count");
  }
  static void Move(LeanStateMachine::IContext&, const IEvent&, const LeanStateMachine::Transition&) {
    g_log.push_back("move");
  }
  static bool Allowed(LeanStateMachine::IContext&, const IEvent&, const LeanStateMachine::Transition&) { return true; }
};

// Row order matters. The first row leads back to Waiting, so the machine is still in that state
// when the guarded row is tried and moves it to Poked. The row with event 0 ends the table.
const LeanStateMachine::Transition Probe::s_transitions_Waiting[] = {
    {kPoke, nullptr, &Probe::s_state_Waiting, Probe::Count, nullptr},
    {kPoke, Probe::Allowed, &Probe::s_state_Poked, Probe::Move, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr},
};
const LeanStateMachine::State Probe::s_state_Waiting = {"Waiting", nullptr, Probe::s_transitions_Waiting,
                                                        nullptr,   nullptr, nullptr};
// Has no transitions, so once poked the probe ignores further events.
const LeanStateMachine::State Probe::s_state_Poked = {"Poked", nullptr, nullptr, nullptr, nullptr, nullptr};

// An event-state probe: the root answers kRootEvent, its ActiveState answers kActiveEvent.
constexpr uint32_t kRootEvent = 0x61, kActiveEvent = 0x62, kNobodysEvent = 0x63;

// The child state of EventProbe. Its name must match the probe's kInitialState, because the CRC of
// that name is what identifies the state.
class ProbeActiveState : public FlexPropertyState {
 public:
  static constexpr const char* kName = "ActiveState";
  uint32_t GetCRC() const override { return Qel::CRC32::CalcString(kName); }
  void RegisterEventHandlers() override { RegisterEventHandlerArray(s_event_handlers); }
  void OnActive(IEvent*) { g_log.push_back("active"); }
  static const ESM::EventHandlerTemplate<ProbeActiveState> s_event_handlers[];
};
const ESM::EventHandlerTemplate<ProbeActiveState> ProbeActiveState::s_event_handlers[] = {
    {kActiveEvent, &ProbeActiveState::OnActive}, {0, nullptr}};

class EventProbe : public EventStateScript {
 public:
  static constexpr const char* kInitialState = "ActiveState";
  // Init attaches the state to this probe as its parent. The state is a plain member, so it lives
  // exactly as long as the probe does.
  explicit EventProbe(BSObject* object) : EventStateScript(object) { m_active.Init(this); }
  ESM_STATE_CRC(EventProbe)
  void RegisterEventHandlers() override { RegisterEventHandlerArray(s_event_handlers); }
  // Logs the object's name as well, which shows that the handler ran for the right object.
  void OnRoot(IEvent*) { g_log.push_back(std::string("root ") + GetName()); }
  static const ESM::EventHandlerTemplate<EventProbe> s_event_handlers[];

  ProbeActiveState m_active;
};
const ESM::EventHandlerTemplate<EventProbe> EventProbe::s_event_handlers[] = {{kRootEvent, &EventProbe::OnRoot},
                                                                              {0, nullptr}};

// Level data must carry a name whose CRC-32 is a fixed key: this one's is that of the A* blocker.
// TerritoryTrigger, not built yet, is multiplayer-only.
constexpr const char* kFixedKeyName = "AStarDisable42sW7r";
// Registers the probe under the CRC of its name, so a level record whose class is "Probe" creates
// one.
const BSObjectClassInfo s_probeClass(Crc("Probe"), ScriptObjectLifeManager<Probe>, BSObject::TYPE_STATE_MACHINES);
// The same probe class under the name of a multiplayer-only script. Whether an object comes into
// play is thus decided by the registry entry for its key and not by the C++ class behind it.
const BSObjectClassInfo s_multiplayerClass(Crc("TerritoryTrigger"), ScriptObjectLifeManager<Probe>,
                                           BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_eventProbeClass(Crc("EventProbe"), EventStateLifeManager<EventProbe>,
                                          BSObject::TYPE_STATE_MACHINES);

// The record field that names the map variation an object belongs to; a multiplayer-only object
// gets a behaviour only if it matches the current one.
constexpr uint32_t kVariationField = 0x642b7628;

class ScriptClasses : public ::testing::Test {
 protected:
  // The map variation is read from the settings in the persistent block: variation 0.
  void SetUp() override {
    // The block has to be mapped before the settings inside it can be written. Clearing them sets
    // the variation to 0 whatever an earlier test left there.
    ASSERT_TRUE(OSHostMapPersistent(nullptr));
    std::memset(static_cast<void*>(g_GameSettings.Core()), 0, sizeof(SCoreGameSettings));
    g_log.clear();
  }
  void TearDown() override { OSHostUnmapPersistent(); }
};

// Checks the table in both directions: a row with a name must have that name's CRC as its key, and
// the rows without a name must be exactly the three fixed keys.
TEST(ScriptClassTable, EveryKeyIsTheCRCOfItsNameOrAFixedKey) {
  const std::set<uint32_t> fixed = {ScriptClassKey::kSpawnNpc, ScriptClassKey::kCommandIconScript,
                                    ScriptClassKey::kAStarDisable};
  std::set<uint32_t> keys, fixedSeen;
  // A fixed count, so adding or removing a script class means changing this number too.
  ASSERT_EQ(GetScriptClasses().size(), 72u);
  for (const ScriptClassInfo& c : GetScriptClasses()) {
    if (c.name)
      EXPECT_EQ(c.key, Crc(c.name)) << c.name;
    else
      fixedSeen.insert(c.key);
    // The insertion fails for a key already seen, which catches two rows that share a key; the
    // lookup could return only one of them.
    EXPECT_TRUE(keys.insert(c.key).second) << std::hex << c.key;
    // Compares addresses, so the lookup must return the table's own row and not a copy.
    EXPECT_EQ(FindScriptClass(c.key), &c);
  }
  EXPECT_EQ(fixedSeen, fixed);
  EXPECT_EQ(Crc(kFixedKeyName), ScriptClassKey::kAStarDisable);
  EXPECT_EQ(FindScriptClass(Crc("NoSuchScript")), nullptr);
  EXPECT_TRUE(FindScriptClass(Crc("TerritoryTrigger"))->multiplayerOnly);
  EXPECT_EQ(FindScriptClass(Crc("Dispatcher"))->style, EScriptStyle::kDynamic);
  EXPECT_EQ(FindScriptClass(Crc("BroadcastZone"))->style, EScriptStyle::kEventState);
}

TEST_F(ScriptClasses, ObjectsAreMadeByNameAndByFixedKeyAndUnknownNamesGetNone) {
  // The second record has a class name whose CRC equals a fixed key, so it finds a table row that
  // has no name of its own.
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("ByName", "Probe"));
  w.AddFieldRecord(tools::PropFieldRecord("ByKey", kFixedKeyName));
  w.AddFieldRecord(tools::PropFieldRecord("Unknown", "NoSuchScript"));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  for (int i : {0, 1}) {
    ASSERT_NE(level.Behaviour(i), nullptr) << i;
    // Each behaviour must point back to the level object it was made for.
    EXPECT_EQ(level.Behaviour(i)->GetBSObject(), level.Object(i));
  }
  EXPECT_NE(dynamic_cast<Probe*>(level.Behaviour(0)), nullptr);
  EXPECT_NE(dynamic_cast<AStarDisable*>(level.Behaviour(1)), nullptr);
  // An unknown class costs only its own record: it gets no level object, while the level loads and
  // the others are made.
  EXPECT_EQ(level.Object(2), nullptr);
}

// Irradiance nodes are data for the lighting: their class has a creation callback that does
// nothing, so their records get no level object and are not refused as unknown scripts.
TEST_F(ScriptClasses, IrradianceNodesAreTakenByTheirCreationCallback) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Node", "IrradianceNode"));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  // An unknown class would look the same here, with no object. The callback's result on the next
  // line is what tells the two apart.
  EXPECT_EQ(level.Object(0), nullptr);
  EXPECT_TRUE(PropertyCreationCallbackObject::CallPropertyCreateCallback("IrradianceNode", GetTrigger(0)));
}

TEST_F(ScriptClasses, AMultiplayerOnlyObjectOutsideTheVariationGetsNoBehaviourAndNothingToDestroy) {
  tools::PropertyBlockWriter w;
  // Variation 1 differs from the current variation 0, so this object stays out of play; the second
  // record matches it and gets its behaviour.
  w.AddFieldRecord(tools::PropFieldRecord("Elsewhere", "TerritoryTrigger").Int(kVariationField, 1));
  w.AddFieldRecord(tools::PropFieldRecord("Here", "TerritoryTrigger").Int(kVariationField, 0));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  ASSERT_NE(level.Object(0), nullptr);  // the create callback still succeeded
  EXPECT_EQ(level.Behaviour(0), nullptr);
  EXPECT_NE(level.Behaviour(1), nullptr);
  EXPECT_FALSE(IsScriptObjectInPlay(*level.Object(0), Crc("TerritoryTrigger")));
  // The same object passes under a key that is not multiplayer-only, since its variation is then
  // not considered.
  EXPECT_TRUE(IsScriptObjectInPlay(*level.Object(0), Crc("Probe")));  // not multiplayer-only

  // Destroying has to succeed even though no behaviour was ever made for this object; the later
  // poke then finds nobody to log it.
  EXPECT_TRUE(ScriptObjectLifeManager<Probe>(level.Object(0), Crc("TerritoryTrigger"), BSOBJECT_DESTROY, nullptr));
  level.Trigger(0, kPoke);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(ScriptClasses, SendMessagesSendsEachIdToTheObjectsGroupsAndNothingForAnEmptyList) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Sender", "Probe")
                       .List(ScriptKey::kGroup, {5, 9})
                       .Names(ScriptKey::kOnPlayerEnter, {"Open", "Ring"}));
  w.AddFieldRecord(tools::PropFieldRecord("Loner", "Probe").Names(ScriptKey::kOnPlayerEnter, {"Open"}));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  // One listener for each of the sender's groups, to see what reaches either of them.
  RecordingBus five({5}), nine({9});
  BSObject& sender = *level.Object(0);
  BSObject entering;
  int data = 0;

  // A missing list comes back as an empty list and not as null, so callers can pass it straight
  // on. SendMessages then sends nothing and returns false.
  const FlexPropList* missing = sender.m_pTrigger->GetList(ScriptKey::kOnPlayerExit);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GetCount(), 0);
  EXPECT_FALSE(SendMessages(missing, &entering, &data, sender));
  EXPECT_TRUE(five.heard.empty());

  EXPECT_TRUE(SendMessages(sender.m_pTrigger->GetList(ScriptKey::kOnPlayerEnter), &entering, &data, sender));
  // Two names and two groups give two messages, not four: each id goes out once and carries both
  // groups. A listener in either group therefore hears each id once, with the sender, the entering
  // object and the data pointer passed along.
  const std::vector<Heard> expected = {{Crc("Open"), {5, 9}, &sender, &entering, &data},
                                       {Crc("Ring"), {5, 9}, &sender, &entering, &data}};
  EXPECT_EQ(five.heard, expected);
  EXPECT_EQ(nine.heard, expected);

  // An object without groups has a list but nowhere to send it.
  BSObject& loner = *level.Object(1);
  // The messages from the sender above are still recorded and would otherwise count against the
  // loner.
  five.heard.clear();
  // This listener has no groups, to show that a message from an object without groups does not
  // turn into a broadcast to everyone.
  RecordingBus everyone({});
  // The result is true although nobody is reached: it says that the list had entries and not that
  // anything was delivered.
  EXPECT_TRUE(SendMessages(loner.m_pTrigger->GetList(ScriptKey::kOnPlayerEnter), nullptr, nullptr, loner));
  EXPECT_TRUE(five.heard.empty());
  EXPECT_TRUE(everyone.heard.empty());
}

TEST_F(ScriptClasses, TwoRowsOfOneStateForOneEventBothRunInTableOrder) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Poked", "Probe"));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  level.Trigger(0, kPoke);
  // The first match does not end the search through the table: one event runs the unguarded row
  // and then the guarded one, and the state is changed by the second.
  EXPECT_EQ(g_log, (std::vector<std::string>{"count", "move"}));
  EXPECT_STREQ(level.Behaviour(0)->GetStateName(), "Poked");
}

TEST_F(ScriptClasses, AnEventStateObjectAnswersByStateAndIgnoresEventsNobodyHandles) {
  tools::PropertyBlockWriter w;
  w.AddFieldRecord(tools::PropFieldRecord("Zone", "EventProbe").List(ScriptKey::kGroup, {7}).Int("Depth", 3));
  ScriptLevel level(w);
  ASSERT_TRUE(level.Loaded());
  auto* probe = dynamic_cast<EventProbe*>(level.Behaviour(0));
  ASSERT_NE(probe, nullptr);
  // The probe enters its child state on creation, so the innermost current state is that one and
  // not the root.
  EXPECT_EQ(probe->GetMostSpecificCurrentState(), &probe->m_active);
  EXPECT_EQ(probe->GetFlexProp().GetInt("Depth"), 3);
  EXPECT_EQ(probe->GetBSObject(), level.Object(0));

  // The first id is handled by nobody and leaves no entry. The second is answered by the active
  // state. The third is unknown to that state and goes to the root.
  for (uint32_t id : {kNobodysEvent, kActiveEvent, kRootEvent}) level.Trigger(0, id);
  // Filed under its object's group 7: a message there reaches it.
  BSObject other;
  BSSendMessageToGroup(kRootEvent, 7, &other, nullptr, nullptr, nullptr);
  // One "root Zone" comes from the direct event and the other from the message to group 7; the
  // unhandled event adds nothing.
  EXPECT_EQ(g_log, (std::vector<std::string>{"active", "root Zone", "root Zone"}));
}

}  // namespace
}  // namespace gamescripts_test
