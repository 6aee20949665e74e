// Trigger objects made from a written property block: behaviour objects of the right class
// with their callbacks, creation callbacks by script-name prefix, events and group messages
// reaching the objects' state machines, restarts, and the capacity limits.

#include "ai_script/triggerobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/flexpropertystate.h"
#include "ai_script/lsmcontextbase.h"
#include "ai_script/propertyblock.h"
#include "ai_script/propertycreationcallbackobject.h"
#include "corelib/crc32.h"
#include "fixture.h"
#include "game_logic/bitbuffer.h"
#include "gamerecords/gamesettings.h"
#include "platform/os/persistent.h"
#include "writers/propertyblock.h"

namespace {

// Signed copy of the group-list key, because the written class tables and FlexProp lookups in this
// file take int32_t keys.
constexpr int32_t kTriggerGroups = int32_t(kBroadcastGroupsKey);
constexpr int32_t kTriggerScript = 0x58f42855;
constexpr uint32_t kActivate = 0x4f1066fb;

// Shared by every TestTrigger and compared whole, so the tests check the order of deliveries as
// well as who heard them. Clear it between steps.
std::vector<std::string> g_log;

using Log = std::vector<std::string>;
// Builds the text that TestTrigger::Log writes, with the id in decimal: message 0x51 from t0 reads
// "t0:81".
std::string Heard(const char* who, uint32_t id) { return std::string(who) + ":" + std::to_string(id); }

// A level object on a lean state machine: Idle, then Active on engine code 1 (initialise);
// logs every message it gets while active.
class TestTrigger : public LSMContextBase<LeanStateMachine> {
 public:
  // Idle has a transition for event 1 alone, so a trigger that was not initialised logs nothing,
  // whatever is sent to it.
  static const LeanStateMachine::State s_state_Idle, s_state_Active;
  static const LeanStateMachine::Transition s_transitions_Idle[], s_transitions_Active[];

  explicit TestTrigger(BSObject* object) : LSMContextBase(object, &s_state_Idle) {}

  static void Log(LeanStateMachine::IContext& c, const IEvent& e, const LeanStateMachine::Transition&) {
    auto& self = static_cast<TestTrigger&>(c);
    g_log.push_back(std::string(self.GetName()) + ":" + std::to_string(e.GetUID()));
  }
  // The save event: the object's state goes through the game settings' serialiser.
  static void Save(LeanStateMachine::IContext& c, const IEvent& e, const LeanStateMachine::Transition& t) {
    // Logged before the value is serialised, so a save shows up in g_log like any other message.
    Log(c, e, t);
    // The direction comes from the serialise mode of g_GameSettings, not from this handler: the
    // same call writes m_state on a store and overwrites it when the mode is SERIALIZE_IN.
    g_GameSettings.SerializeValue(static_cast<TestTrigger&>(c).m_state, 8);
  }

  // Set and read directly by the save-point test; the state machine itself does nothing with it.
  unsigned m_state = 0;
};

const LeanStateMachine::Transition TestTrigger::s_transitions_Idle[] = {
    {1, nullptr, &TestTrigger::s_state_Active, nullptr, nullptr}, {0, nullptr, nullptr, nullptr, nullptr}};
// Both entries lead back to Active, so the trigger keeps listening after each message. The entry
// with id 0 ends the table and must stay last.
const LeanStateMachine::Transition TestTrigger::s_transitions_Active[] = {
    {kActivate, nullptr, &TestTrigger::s_state_Active, TestTrigger::Log, nullptr},
    {0x51, nullptr, &TestTrigger::s_state_Active, TestTrigger::Save, nullptr},
    {0, nullptr, nullptr, nullptr, nullptr}};
const LeanStateMachine::State TestTrigger::s_state_Idle = {"Idle",  nullptr, s_transitions_Idle,
                                                           nullptr, nullptr, nullptr};
const LeanStateMachine::State TestTrigger::s_state_Active = {"Active", nullptr, s_transitions_Active,
                                                             nullptr,  nullptr, nullptr};

// Count calls of TestTriggerCallback only. Objects of the plain class have no callback and do not
// appear here.
int g_creates = 0, g_destroys = 0;

// Makes and destroys the state machine behind a TestTrigger object. The holder is given only a
// reference, so the machine made on create has to be deleted here. Any message other than
// BSOBJECT_CREATE takes the destroy path, so a further message kind would need its own branch.
bool TestTriggerCallback(BSObject* object, uint32_t, BSObjectCallbackMsg msg, void*) {
  if (msg == BSOBJECT_CREATE) {
    ++g_creates;
    auto* trigger = new TestTrigger(object);
    object->m_pStateMachines->AddStateMachineRef(*trigger);
    return true;
  }
  ++g_destroys;
  // Index 0 is the machine added on create, the only one the holder takes, which is what makes the
  // cast valid.
  delete static_cast<TestTrigger*>(object->m_pStateMachines->GetStateMachine(0));
  return true;
}

// Returning false on create makes the creation fail, so the trigger of record r0 ends up with a
// null m_pBSObject.
bool RefusingCallback(BSObject*, uint32_t, BSObjectCallbackMsg, void*) { return false; }

// Classes are found by the CRC of their name, so the text here must match the class name, or the
// script string, written in Level(). These file-scope objects take effect once SetUp calls
// RegisterAll.
const BSObjectClassInfo s_testTrigger(Qel::CRC32::CalcString("TestTrigger"), TestTriggerCallback,
                                      BSObject::TYPE_STATE_MACHINES);
const BSObjectClassInfo s_refuser(Qel::CRC32::CalcString("Refuser"), RefusingCallback, BSObject::TYPE_STATE_MACHINES);
// A plain object needs no callback and gets no StateMachines holder, so m_pStateMachines is null
// for it.
const BSObjectClassInfo s_plain(Qel::CRC32::CalcString("PlainThing"), nullptr, BSObject::TYPE_PLAIN);

std::vector<std::string> g_callbacks;
// The name is a prefix: it serves records of class "Action" and of class "Action_Extra" alike.
const PropertyCreationCallbackObject s_action("Action", [](TriggerObject* t) {
  g_callbacks.push_back(std::string("Action ") + t->GetName());
});
// Two callbacks with one prefix: only the one defined first runs. Swapping these two lines would
// change the expected "Dup first".
const PropertyCreationCallbackObject s_dupFirst("Dup", [](TriggerObject*) { g_callbacks.push_back("Dup first"); });
const PropertyCreationCallbackObject s_dupSecond("Dup", [](TriggerObject*) { g_callbacks.push_back("Dup second"); });

// The words follow the field offsets in Level(): word 0 is the group list at offset 0, filled in
// through lists, and word 1 is the script string at offset 4. Classes without a script field leave
// word 1 at 0.
tools::PropRecordDef Rec(const char* name, const char* cls, std::vector<uint32_t> groups, uint32_t script = 0) {
  tools::PropRecordDef r{name, cls};
  r.words = {0, script};
  r.lists = {{0, groups}};
  return r;
}

// Writes the property block the fixture loads. The order of the records is the trigger index used
// throughout the tests, so a new record belongs at the end. Each class derives directly or
// indirectly from TriggerBase and so has the group list.
std::vector<uint8_t> Level() {
  tools::PropertyBlockWriter w;
  w.AddClass({"TriggerBase", "", {{kTriggerGroups, 6, 0}}});
  w.AddClass({"TestTrigger", "TriggerBase", {}});
  w.AddClass({"SubTrigger", "TestTrigger", {}});
  w.AddClass({"Scripted", "TriggerBase", {{kTriggerScript, 2, 4}}});
  for (const char* data : {"Action", "Action_Extra", "Dup_x", "Unknown", "Refuser", "Player", "PlainThing"})
    w.AddClass({data, "TriggerBase", {}});
  // The string goes into the block first, because the record stores the value that String returns
  // for it.
  uint32_t scripted = w.String("TestTrigger");
  w.AddRecord(Rec("t0", "TestTrigger", {7}));         // 0
  w.AddRecord(Rec("t1", "SubTrigger", {7, 9}));       // 1: the parent's behaviour
  w.AddRecord(Rec("a0", "Action", {}));               // 2: creation callback
  w.AddRecord(Rec("a1", "Action_Extra", {}));         // 3: same callback, by prefix
  w.AddRecord(Rec("s0", "Scripted", {9}, scripted));  // 4: script field names the class
  w.AddRecord(Rec("u0", "Unknown", {}));              // 5: unregistered: no object
  w.AddRecord(Rec("r0", "Refuser", {}));              // 6: refused by its callback
  w.AddRecord(Rec("p0", "Player", {}));               // 7
  w.AddRecord(Rec("d0", "Dup_x", {}));                // 8
  w.AddRecord(Rec("n0", "PlainThing", {}));           // 9: plain object
  return w.Build();
}

class Triggers : public ::testing::Test {
 protected:
  // Callbacks, classes and the object pool have to be ready before LoadPropertyBPD, which makes
  // the objects while it loads. The state becomes RUNNING only after that.
  void SetUp() override {
    g_log.clear();
    g_callbacks.clear();
    g_creates = g_destroys = 0;
    PropertyCreationCallbackObject::InitClass();
    BSObjectClassInfo::RegisterAll(false);
    ASSERT_TRUE(BSUtilInitScriptingSystem(false));  // the pool and the classes; no level data here
    ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, false));  // makes the triggers
    BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  }
  // Objects are freed while the scripting system is still up. The last check catches a receiver
  // that was left in the static list, where it would go on hearing messages in later tests.
  void TearDown() override {
    BSFreeAllBSObject();
    BSUtilShutdownScriptingSystem();
    BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
    EXPECT_TRUE(EventReceivers::s_receivers.empty());
  }
  // Null for a trigger that has no behaviour object. The index itself must be valid, since the
  // trigger is dereferenced unchecked.
  BSObject* Obj(int i) { return GetTrigger(i)->m_pBSObject; }
  // Sends engine code 1 to every trigger, which takes each TestTrigger from Idle to Active. Null
  // and plain objects are passed too; BSObjectTriggerEvent ignores them.
  void InitialiseAll() {
    for (int i = 0; i < GetNumTriggers(); ++i) BSObjectTriggerEvent(Obj(i), 1, nullptr, nullptr);
  }

  // A fixture member, so the memory outlives the triggers that are read from it, up to the end of
  // TearDown.
  ArenaBlock m_block{Level()};
};

TEST_F(Triggers, ObjectsAreMadeForRegisteredClassesAndCallbacks) {
  ASSERT_EQ(GetNumTriggers(), 10);
  EXPECT_EQ(GetTriggersEnd() - GetTriggersBegin(), 10);
  EXPECT_EQ(GetTrigger(3)->m_flags, TriggerObject::kFlagCreated);

  struct Expect {
    int index;
    const char* gameClass;  // null: no behaviour object
  };
  // Index 9 is missing here because it has an object but no state machines; it is checked
  // separately below.
  const Expect expected[] = {{0, "TestTrigger"}, {1, "TestTrigger"}, {2, nullptr}, {3, nullptr}, {4, "TestTrigger"},
                             {5, nullptr},       {6, nullptr},       {7, nullptr}, {8, nullptr}};
  for (const Expect& e : expected) {
    BSObject* o = Obj(e.index);
    if (!e.gameClass) {
      EXPECT_EQ(o, nullptr) << e.index;
      continue;
    }
    ASSERT_NE(o, nullptr) << e.index;
    EXPECT_EQ(o->m_type, BSObject::TYPE_STATE_MACHINES);
    // SubTrigger is not registered itself, so trigger 1 falls back to its parent class and reports
    // "TestTrigger".
    EXPECT_STREQ(o->m_pStateMachines->GetGameClassName(), e.gameClass) << e.index;
    EXPECT_EQ(o->m_pTrigger, GetTrigger(e.index));
  }
  // The three are t0, t1 and s0. The refused and the plain object do not pass through
  // TestTriggerCallback.
  EXPECT_EQ(g_creates, 3);
  ASSERT_NE(Obj(9), nullptr);
  EXPECT_EQ(Obj(9)->m_type, BSObject::TYPE_PLAIN);
  EXPECT_EQ(Obj(9)->m_pStateMachines, nullptr);
  EXPECT_EQ(g_callbacks, (std::vector<std::string>{"Action a0", "Action a1", "Dup first"}));

  // With a script field, the string names the behaviour and GetChildScript gives the record's own
  // class. Without one, as in t0, GetChildScript is null.
  EXPECT_STREQ(GetTrigger(4)->GetScript(), "TestTrigger");
  EXPECT_STREQ(GetTrigger(4)->GetChildScript(), "Scripted");
  EXPECT_EQ(GetTrigger(0)->GetChildScript(), nullptr);
  EXPECT_TRUE(GetTrigger(7)->IsPlayerSpawnPoint());
  EXPECT_FALSE(GetTrigger(0)->IsPlayerSpawnPoint());
  EXPECT_FALSE(GetTrigger(0)->IsBasicTrigger());  // only a record of the class named "BasicTrigger"
  EXPECT_TRUE(GetTrigger(1)->IsInCategory(9));
  // A string field read as an enum gives the CRC of its text.
  EXPECT_EQ(GetTrigger(4)->GetEnum(uint32_t(kTriggerScript)), Qel::CRC32::CalcString("TestTrigger"));
}

TEST_F(Triggers, EventsAndGroupMessagesReachTheStateMachines) {
  // Without this the machines would still be in Idle and every log below would be empty.
  InitialiseAll();
  BSSendMessageToGroup(kActivate, 7, Obj(0), nullptr, nullptr, nullptr);  // t0's own group: not back to t0
  EXPECT_EQ(g_log, (Log{Heard("t1", kActivate)}));
  g_log.clear();
  BSSendMessageToGroup(kActivate, 0, Obj(1), nullptr, nullptr, nullptr);  // everyone but the sender
  // Receivers are reached in the order their objects were made: t0, t1, s0, here without the
  // sender t1.
  EXPECT_EQ(g_log, (Log{Heard("t0", kActivate), Heard("s0", kActivate)}));
  g_log.clear();
  BSSendMessageToList(kActivate, *Obj(4), nullptr, nullptr, kBroadcastGroupsKey);  // s0's groups: {9}
  EXPECT_EQ(g_log, (Log{Heard("t1", kActivate)}));
  g_log.clear();
  // No sender: t1 sits in both groups and hears each message once; the sending object hears
  // them too.
  int32_t words[] = {2, int32_t(kActivate), 0x51};
  int32_t groups[] = {2, 7, 9};
  // The arrays stand in for stored lists: a count, then that many values. Group 7 holds t0 and t1,
  // group 9 holds t1 and s0.
  BSSendMessagesToGroups(*Obj(0), reinterpret_cast<const FlexPropList*>(words),
                         reinterpret_cast<const FlexPropList*>(groups));
  // The first message reaches all three receivers before the second one is sent.
  EXPECT_EQ(g_log,
            (Log{Heard("t0", kActivate), Heard("t1", kActivate), Heard("s0", kActivate), "t0:81", "t1:81", "s0:81"}));
  g_log.clear();
  TriggerObject::Save();
  EXPECT_EQ(g_log, (Log{"t0:81", "t1:81", "s0:81"}));

  // t1 is in {7, 9} and s0 in {9}, so they share group 9. t0 is in {7} only and shares none with
  // s0.
  EXPECT_TRUE(BSMessageAreInSameGroup(Obj(1), Obj(4)));
  EXPECT_FALSE(BSMessageAreInSameGroup(Obj(0), Obj(4)));
  EXPECT_FALSE(BSMessageAreInSameGroup(Obj(0), nullptr));
}

// The save-point stream ends with every level object's own state, written on the save event and
// read back the same way.
TEST_F(Triggers, TheSavePointStreamCarriesEveryObjectsState) {
  ASSERT_TRUE(OSHostMapPersistent(nullptr));
  // Save events are handled in Active only; in Idle nothing would be written or read.
  InitialiseAll();
  // Returns a reference, so the same helper sets and checks the value. Valid only for the indices
  // in objects, whose triggers have a TestTrigger.
  auto state = [this](int i) -> unsigned& {
    return static_cast<TestTrigger*>(Obj(i)->m_pStateMachines->GetStateMachine(0))->m_state;
  };
  const int objects[] = {0, 1, 4};
  // Different values, 10, 11 and 14, so that states read back in the wrong order would be noticed.
  for (int i : objects) state(i) = 10u + unsigned(i);
  g_GameSettings.SetLevelFlags(1u << LEVELFLAG_SAVEPOINT_SHIFT);
  g_log.clear();
  g_GameSettings.StoreSaveData(true);
  EXPECT_EQ(g_log, (Log{"t0:81", "t1:81", "s0:81"}));

  // Cleared so that the values checked at the end can only have come from the stream.
  for (int i : objects) state(i) = 0;
  // The mode must be SERIALIZE_IN and the stream started for loading before the save event goes
  // out again, as the handlers then read instead of write. Idle is restored afterwards.
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IN);
  BitBuffer::LoadBegin(g_GameSettings.Core()->m_saveData.m_stream);
  g_GameSettings.SerializeSavePointStream();
  g_GameSettings.SetSerializeMode(CGameSettings::SERIALIZE_IDLE);
  for (int i : objects) EXPECT_EQ(state(i), 10u + unsigned(i)) << i;
  OSHostUnmapPersistent();
}

// An empty list must not be taken for group 0, which means everyone. The triggers are initialised
// first, so a stray broadcast would show in the log.
TEST_F(Triggers, EmptyGroupListSendsNothing) {
  InitialiseAll();
  BSObject* plain = Obj(9);
  BSSendMessageToList(kActivate, *plain, nullptr, nullptr, kBroadcastGroupsKey);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(Triggers, RestartMakesNewObjectsWithNewIds) {
  // Copied now, because the object is gone after the next call.
  int16_t firstId = Obj(0)->m_id;
  BSFreeAllBSObject();
  EXPECT_EQ(g_destroys, 3);
  EXPECT_EQ(GetFirstBSObject(), nullptr);
  ASSERT_TRUE(LoadPropertyBPD(m_block.data(), m_block.size(), nullptr, 0, true));
  ASSERT_NE(Obj(0), nullptr);
  // A new object does not take over the old id, so an id kept from before the restart does not
  // match its successor.
  EXPECT_NE(Obj(0)->m_id, firstId);
  // Three from SetUp and three from this load.
  EXPECT_EQ(g_creates, 6);
  EXPECT_STREQ(Obj(1)->m_pStateMachines->GetGameClassName(), "TestTrigger");
}

// The holder only refers to the machine, which still belongs to t0 and is deleted by its callback
// in TearDown, after the holder is gone.
TEST_F(Triggers, HolderRefusesASecondStateMachine) {
  StateMachines holder("TestTrigger");
  TestTrigger* existing = static_cast<TestTrigger*>(Obj(0)->m_pStateMachines->GetStateMachine(0));
  EXPECT_TRUE(holder.AddStateMachineRef(*existing));
  EXPECT_FALSE(holder.AddStateMachineRef(*existing));
  EXPECT_EQ(holder.GetNumStateMachines(), 1);
  EXPECT_EQ(holder.GetStateMachine(1), nullptr);
}

TEST_F(Triggers, PoolExhaustionFailsCreation) {
  std::vector<BSObject*> made;
  BSObject* o = nullptr;
  while (CreateBSObject("", &o, nullptr, nullptr) == 0) made.push_back(o);
  // A failed creation sets the output to null instead of leaving the last object in it.
  EXPECT_EQ(o, nullptr);
  // These come on top of the four objects the level made in SetUp.
  EXPECT_EQ(made.size(), 500u);
  // Giving one object back makes room for exactly the one created next.
  DestroyBSObject(made.back());
  EXPECT_EQ(CreateBSObject("", &o, nullptr, nullptr), 0);
  EXPECT_NE(o, nullptr);
  EXPECT_EQ(CreateBSObject("NoSuchClass", &o, nullptr, nullptr), 1);
}

TEST_F(Triggers, StartupStoreExhaustionFailsCreation) {
  // In the startup state objects come from the startup store, which the next line makes just large
  // enough for one. The second creation therefore fails with 1 and clears the output.
  BSUtilSetScriptingSystemState(SCRIPT_STATE_STARTUP);
  ASSERT_TRUE(BSInitBSObjectStartupAllocator(kBSObjectStoreSize));
  BSObject* o = nullptr;
  EXPECT_EQ(CreateBSObject("", &o, nullptr, nullptr), 0);
  EXPECT_EQ(CreateBSObject("", &o, nullptr, nullptr), 1);
  EXPECT_EQ(o, nullptr);
}

// Does not use the fixture, so it frees its objects and property memory itself, before the local
// block goes away. Loading 2001 records still succeeds; indices 0 to 1999 are valid and 2000 gives
// null.
TEST(TriggerLimit, MoreThan2000RecordsAreCapped) {
  tools::PropertyBlockWriter w;
  for (int i = 0; i < 2001; ++i) w.AddRecord(tools::PropRecordDef{"x", ""});
  ArenaBlock block(w.Build());
  ASSERT_TRUE(LoadPropertyBPD(block.data(), block.size(), nullptr, 0, false));
  EXPECT_EQ(GetNumTriggers(), 2000);
  EXPECT_EQ(GetTrigger(2000), nullptr);
  BSFreeAllBSObject();
  FreePropertyMemory();
  BSUtilSetScriptingSystemState(SCRIPT_STATE_NONE);
}

TEST(BaseName, CRCOfTheLastComponentWithoutItsExtension) {
  // Both slashes separate components, a dot in a directory name is ignored, and only the last
  // extension is cut: "x.tar.gz" gives "x.tar".
  const struct {
    const char* path;
    const char* base;
  } cases[] = {{"a/b.c/d", "d"}, {"dir\\name.ext", "name"}, {"x.tar.gz", "x.tar"}, {"Plain", "Plain"}};
  for (auto& c : cases) EXPECT_EQ(GetBaseNameCRC(c.path), Qel::CRC32::CalcString(c.base)) << c.path;
  EXPECT_EQ(GetBaseNameCRC(""), 0u);
  EXPECT_EQ(GetBaseNameCRC(nullptr), 0u);
}

// Handler states of a level object read its properties: the root holds them, nested states ask
// their parent.
class ZoneRoot : public FlexPropertyStateRoot {
 public:
  using FlexPropertyStateRoot::FlexPropertyStateRoot;
  ESM_STATE_CRC(ZoneRoot)
  void RegisterEventHandlers() override {}
};
class ZoneActive : public FlexPropertyState {
 public:
  // Supplies the CRC that GetCRC returns, by which the root finds this state in StateTransition.
  ESM_STATE_CRC(ZoneActive)
  void RegisterEventHandlers() override {}
};

TEST_F(Triggers, NestedHandlerStatesReadTheRootsProperties) {
  ZoneRoot root(GetTrigger(1)->GetFlexProp());
  ZoneActive active;
  // Init links the state to its parent. It has to come before the transition, and it is what lets
  // GetFlexProp reach the root's properties.
  active.Init(&root);
  root.Setup("BroadcastZone");
  root.StateTransition(active.GetCRC());
  EXPECT_EQ(root.GetMostSpecificCurrentState(), &active);
  EXPECT_STREQ(active.GetFlexProp().GetName(), "t1");
  EXPECT_TRUE(active.GetFlexProp().GetList(kTriggerGroups)->Contains(9));
  // Never given a parent, so there is nobody to ask: the result is a null FlexProp that can still
  // be queried.
  ZoneActive orphan;
  EXPECT_TRUE(orphan.GetFlexProp().IsNull());
}

}  // namespace
