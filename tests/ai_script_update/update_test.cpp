// The scripting system's life: started from the level data (pools carved from its memory block,
// classes filed, trigger objects made), the per-frame update running timers (clamped to 6
// frames) and the proximity check that drive the level objects' state machines, the in-place
// restart, the shutdown, and a start-up that cannot have its memory.

#include <vector>

#include "corelib/mem.h"
#include "scriptlevel.h"
#include "system/alloc.h"

namespace scriptupd_test {
namespace {

class StepLog : public IEventReceiver {
 public:
  void HandleEventOrMessage(IEvent& event) override { ids.push_back(event.GetUID()); }
  std::vector<uint32_t> ids;
};

std::vector<uint8_t> OneSensor() {
  tools::PropertyBlockWriter w;
  AddClasses(w);
  w.AddRecord(Record("s0", "Sensor", Volume(0, 3.0f)));
  w.AddRecord(Record("p0", "Prop", {}));
  return w.Build();
}

const char* StateOf(int trigger) {
  BSObject* object = GetTrigger(trigger)->m_pBSObject;
  return object ? object->m_pStateMachines->GetStateMachine(0)->GetStateName() : "(none)";
}

class Scripting : public ScriptLevel {};

TEST_F(Scripting, StartsFromTheLevelData) {
  Start(OneSensor(), TwoLeafTree({0}, {0}));
  EXPECT_EQ(GetNumTriggers(), 2);
  EXPECT_EQ(g_sensorsMade, 1);
  EXPECT_STREQ(StateOf(0), "Waiting");
  EXPECT_EQ(GetTrigger(1)->m_pBSObject, nullptr);  // "Prop" is not a registered class
  EXPECT_NE(g_pPBSPHead, nullptr);
  // Objects made once the level runs come from the pool in the block.
  BSObject* object = nullptr;
  EXPECT_EQ(CreateBSObject("Sensor", &object, nullptr, GetTrigger(0)), 0);
  ASSERT_NE(object, nullptr);
  DestroyBSObject(object);
}

TEST_F(Scripting, StepsAreClampedToSixFrames) {
  Start(OneSensor(), TwoLeafTree({0}, {0}));
  StepLog log;
  ESM::Timer timer;
  timer.Reset(7.0f, kAlarm, &log);
  BSUtilUpdate(10.0f);
  EXPECT_TRUE(log.ids.empty());
  BSUtilUpdate(1.0f);
  EXPECT_EQ(log.ids, std::vector<uint32_t>{kAlarm});
}

// Entering arms the sensor's 12-frame alarm, which fires once 12 frames have been stepped.
TEST_F(Scripting, UpdateDrivesTimersAndStateMachines) {
  Start(OneSensor(), TwoLeafTree({0}, {0}));
  TrackedNode node;
  ProximityTracker tracker;
  tracker.Set(&node, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&tracker);
  node.MoveTo(0);
  BSUtilUpdate(6);  // timers run before the triggers: the alarm starts with 12 frames
  EXPECT_STREQ(StateOf(0), "Armed");
  BSUtilUpdate(6);
  BSUtilUpdate(5.5f);
  EXPECT_STREQ(StateOf(0), "Armed");
  BSUtilUpdate(1);
  EXPECT_STREQ(StateOf(0), "Fired");
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{kEnterOther, kAlarm}));
}

TEST_F(Scripting, RestartMakesTheBehaviourObjectsAgain) {
  Start(OneSensor(), TwoLeafTree({0}, {0}));
  TrackedNode node;
  ProximityTracker tracker;
  tracker.Set(&node, ProximityTracker::MSG_OTHER);
  RegisterProximityTracker(&tracker);
  node.MoveTo(0);
  BSUtilUpdate(1);
  EXPECT_STREQ(StateOf(0), "Armed");

  ASSERT_TRUE(BSUtilInitScriptingSystem(true));
  ResetProximityManagement();
  BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  EXPECT_EQ(g_sensorsMade, 2);
  EXPECT_STREQ(StateOf(0), "Waiting");
  EXPECT_EQ(GetNumTriggers(), 2);
  // The alarm of the destroyed sensor went with it.
  BSUtilUpdate(6);
  BSUtilUpdate(6);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{kEnterOther});
  // The tree and records stay converted: the objects go on working.
  RegisterProximityTracker(&tracker);
  tracker.Reset();
  BSUtilUpdate(1);
  EXPECT_STREQ(StateOf(0), "Armed");
}

TEST_F(Scripting, ShutdownReleasesEverything) {
  Start(OneSensor(), TwoLeafTree({0}, {0}));
  EXPECT_NE(BSUtilGetMemory(16, 16), nullptr);
  BSUtilShutdownScriptingSystem();
  EXPECT_EQ(GetNumTriggers(), 0);
  EXPECT_EQ(g_pPBSPHead, nullptr);
  EXPECT_EQ(BSUtilGetMemory(16, 16), nullptr);
  EXPECT_EQ(BSObjectClassInfo::Find("Sensor"), nullptr);
  EXPECT_EQ(GetFreeBSObject(), nullptr);
}

TEST_F(Scripting, MemoryIsCarvedInOrderAtItsAlignment) {
  Start(OneSensor(), TwoLeafTree({0}, {0}));
  // The pool took the block's first part; what is left is less than 16 bytes past it.
  auto* a = static_cast<uint8_t*>(BSUtilGetMemory(1, 0));
  ASSERT_NE(a, nullptr);
  auto* b = static_cast<uint8_t*>(BSUtilGetMemory(1, 0));
  EXPECT_EQ(b, a + 1);
  auto* c = static_cast<uint8_t*>(BSUtilGetMemory(0, 8));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 8, 0u);
  EXPECT_EQ(BSUtilGetMemory(64, 0), nullptr);  // beyond the block
}

// Takes the heap's memory until no block of `bytes` is left.
std::vector<void*> Exhaust(uint32_t bytes) {
  std::vector<void*> hogs;
  for (size_t size = size_t(1) << 24; size >= 512;) {
    if (uint32_t(MEM_largestunused(0)) < bytes) break;
    if (void* p = ZNK_alloc(ZNK_LABEL, size, ZNK_ALLOC_STD))
      hogs.push_back(p);
    else
      size /= 2;
  }
  return hogs;
}

TEST_F(Scripting, NoScriptingMemoryFailsTheStartCleanly) {
  m_properties = std::make_unique<ArenaBlock>(OneSensor());
  m_tree = std::make_unique<ArenaBlock>(TwoLeafTree({0}, {0}));
  Level::InitClass();
  Level::GetLevelData()->m_propertyBlock = {m_properties->data(), uint32_t(m_properties->size())};
  Level::GetLevelData()->m_propBspTree = {m_tree->data(), uint32_t(m_tree->size())};

  std::vector<void*> hogs = Exhaust(BSUtilGetScriptingMemorySize() + 64);
  EXPECT_FALSE(BSUtilInitScriptingSystem(false));
  for (void* p : hogs) ZNK_free(p);

  // Nothing was carved and nothing was made from it.
  EXPECT_EQ(BSUtilGetMemory(16, 0), nullptr);
  EXPECT_EQ(GetNumTriggers(), 0);
  BSUtilSetScriptingSystemState(SCRIPT_STATE_RUNNING);
  EXPECT_EQ(GetFreeBSObject(), nullptr);
  BSUtilUpdate(1);

  // With memory back the level starts.
  EXPECT_TRUE(BSUtilInitScriptingSystem(false));
  EXPECT_EQ(GetNumTriggers(), 2);
}

}  // namespace
}  // namespace scriptupd_test
