// Costs of level logic for the frame budget: one message reaching 1,000 receivers filed under
// 50 groups, and 1,000 basic triggers each taking a player's enter and leave.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ai_script/bsmessage.h"
#include "ai_script/bsobject.h"
#include "ai_script/bsutil.h"
#include "ai_script/propertyblock.h"
#include "ai_script/triggerobject.h"
#include "gamescripts/scriptclass.h"
#include "gamescripts/scriptids.h"
#include "statemachine/eventreceiver.h"
#include "system/alloc.h"
#include "writers/propertyblock.h"

namespace {

// Both counts divide evenly: 1,000 over 50 groups puts exactly 20 receivers in each group.
constexpr int kReceivers = 1000, kGroups = 50;

// The constructor registers the object by reference and the destructor takes it out again, so a
// receiver must stay at one address for its whole life.
class CountingReceiver : public IEventReceiver {
 public:
  explicit CountingReceiver(uint32_t group) : m_group(group) { EventReceivers::Add(*this); }
  ~CountingReceiver() override { EventReceivers::Remove(*this); }
  void HandleEventOrMessage(IEvent&) override { ++m_heard; }
  int GetNumBroadcastGroups() const override { return 1; }
  uint32_t GetBroadcastGroup(int) const override { return m_group; }

 private:
  uint32_t m_group;
  int m_heard = 0;
};

// Group numbers start at 1 and wrap: i = 0 gives 1, i = 49 gives 50, i = 50 gives 1 again. Holding
// pointers lets the vector grow without moving a registered receiver.
std::vector<std::unique_ptr<CountingReceiver>> FileReceivers() {
  std::vector<std::unique_ptr<CountingReceiver>> receivers;
  for (int i = 0; i < kReceivers; ++i) receivers.push_back(std::make_unique<CountingReceiver>(1 + i % kGroups));
  return receivers;
}

void BM_MessageToEveryone(benchmark::State& state) {
  auto receivers = FileReceivers();
  for (auto _ : state) BSSendMessageToGroup(ScriptEvent::kActivate, 0, nullptr, nullptr, nullptr, nullptr);
  // An item is one delivery, so each send counts as 1,000.
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_MessageToEveryone);

void BM_MessageToAllFiftyGroups(benchmark::State& state) {
  auto receivers = FileReceivers();
  for (auto _ : state) {
    // The message is built inside the timed loop, so adding its 50 targets is part of the cost
    // measured.
    BSMessageEvent message(ScriptEvent::kActivate, kGroups, nullptr, nullptr, nullptr, nullptr);
    for (uint32_t g = 1; g <= kGroups; ++g) message.AddTargetBroadcastGroup(g);
    message.Send();
  }
  state.SetItemsProcessed(state.iterations() * kReceivers);
}
BENCHMARK(BM_MessageToAllFiftyGroups);

void BM_BasicTriggersEnterAndLeave(benchmark::State& state) {
  constexpr int kTriggers = 1000;
  GameScripts_ReferenceClasses();
  tools::PropertyBlockWriter w;
  for (int i = 0; i < kTriggers; ++i)
    w.AddFieldRecord(tools::PropFieldRecord("Trigger", "BasicTrigger")
                         .Names(ScriptKey::kOnPlayerEnter, {"Open"})
                         .Names(ScriptKey::kOnPlayerExit, {"Close"})
                         .List(ScriptKey::kGroup, {uint32_t(1 + i % kGroups)}));
  const std::vector<uint8_t> bytes = w.Build();
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
  std::memcpy(block, bytes.data(), bytes.size());
  // Loading is tried only once the scripting system has started. A failure marks the run as
  // skipped but does not return, so the teardown below still runs.
  if (!BSUtilInitScriptingSystem(false) || !LoadPropertyBPD(block, int(bytes.size()), nullptr, 0, false)) {
    state.SkipWithError("the level did not load");
  } else {
    for (auto _ : state) {
      for (int i = 0; i < kTriggers; ++i) {
        // The lookup by index is timed along with the two events.
        BSObject* object = GetTrigger(i)->m_pBSObject;
        BSObjectTriggerEvent(object, int(ScriptEvent::kPlayerEnter), nullptr, nullptr);
        BSObjectTriggerEvent(object, int(ScriptEvent::kPlayerLeave), nullptr, nullptr);
      }
    }
    // Each pass raises an enter and a leave on 1,000 triggers, which makes 2,000 items.
    state.SetItemsProcessed(state.iterations() * kTriggers * 2);
  }
  // The objects, the scripting system and the triggers go first; the block they were loaded from
  // is freed last.
  BSFreeAllBSObject();
  BSUtilShutdownScriptingSystem();
  ShutdownAllTriggers();
  ZNK_free(block);
}
BENCHMARK(BM_BasicTriggersEnterAndLeave);

}  // namespace

BENCHMARK_MAIN();
