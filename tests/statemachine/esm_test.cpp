// Handler states: only entered states' handlers are live, events climb from the active leaf,
// transitions exit up to the owner of the requested sub-state; timers fire in arming order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "statemachine/esmstate.h"
#include "statemachine/esmtimer.h"

namespace {

// Drives a small state tree and the frame-counting timer list through their public calls, and has
// handlers, enter and exit hooks and timer receivers append strings to this one shared vector.
// Tests compare the whole vector, so order and unwanted extra calls are checked along with
// content. The Tree fixture links the states, starts the root and moves it to Idle, after which
// events go in at the root and come out as log entries. The Timers fixture brackets its tests with
// Init and Shutdown, because the timer list is global and outlives a single test.
std::vector<std::string> g_log;

// Ids start at 1, which leaves 0 to the closing {0, nullptr} entry of the handler tables.
enum : uint32_t { kPing = 1, kToBusy = 2, kToChild = 3, kRootOnly = 4, kDup = 5 };

// Has no exit hook, so leaving the root would not show in the log; a second entry would.
class Root : public ESM::CState {
 public:
  ESM_STATE_CRC(Root)
  void RegisterEventHandlers() override { RegisterEventHandlerArray(s_event_handlers); }
  void OnEnter() override { g_log.push_back("enter Root"); }
  void OnRootOnly(IEvent*) { g_log.push_back("Root handles"); }
  void OnPing(IEvent*) { g_log.push_back("Root ping"); }
  static const ESM::EventHandlerTemplate<Root> s_event_handlers[];
};
// kPing is also in the tables of Idle and Fidget, so the logged text tells which level answered.
// kRootOnly is in no other table and has to climb.
const ESM::EventHandlerTemplate<Root> Root::s_event_handlers[] = {
    {kRootOnly, &Root::OnRootOnly}, {kPing, &Root::OnPing}, {0, nullptr}};

class Idle : public ESM::CState {
 public:
  ESM_STATE_CRC(Idle)
  void RegisterEventHandlers() override { RegisterEventHandlerArray(s_event_handlers); }
  void OnEnter() override { g_log.push_back("enter Idle"); }
  void OnExit() override { g_log.push_back("exit Idle"); }
  void OnPing(IEvent*) { g_log.push_back("Idle ping"); }
  // The target is named by the CRC of its class name. Busy is not below Idle, so the request has
  // to climb to the root, which owns it.
  void OnToBusy(IEvent*) { StateTransition(Qel::CRC32::CalcString("Busy")); }
  void OnToChild(IEvent*) { StateTransition(Qel::CRC32::CalcString("Fidget")); }
  void OnDupFirst(IEvent*) { g_log.push_back("first"); }
  void OnDupSecond(IEvent*) { g_log.push_back("second"); }
  static const ESM::EventHandlerTemplate<Idle> s_event_handlers[];
};
// kDup is listed twice with different handlers. The later entry wins: the child transition test
// expects "second" and no "first".
const ESM::EventHandlerTemplate<Idle> Idle::s_event_handlers[] = {
    {kPing, &Idle::OnPing},    {kToBusy, &Idle::OnToBusy}, {kToChild, &Idle::OnToChild},
    {kDup, &Idle::OnDupFirst}, {kDup, &Idle::OnDupSecond}, {0, nullptr}};

class Fidget : public ESM::CState {
 public:
  ESM_STATE_CRC(Fidget)
  void RegisterEventHandlers() override { RegisterEventHandlerArray(s_event_handlers); }
  void OnEnter() override { g_log.push_back("enter Fidget"); }
  void OnExit() override { g_log.push_back("exit Fidget"); }
  void OnPing(IEvent*) { g_log.push_back("Fidget ping"); }
  void OnToBusy(IEvent*) { StateTransition(Qel::CRC32::CalcString("Busy")); }
  static const ESM::EventHandlerTemplate<Fidget> s_event_handlers[];
};
// kDup is left out so that it passes through Fidget to its parent.
const ESM::EventHandlerTemplate<Fidget> Fidget::s_event_handlers[] = {
    {kPing, &Fidget::OnPing}, {kToBusy, &Fidget::OnToBusy}, {0, nullptr}};

// Registers no handlers, so an event sent while Busy is current falls through to the root.
class Busy : public ESM::CState {
 public:
  ESM_STATE_CRC(Busy)
  void RegisterEventHandlers() override {}
  void OnEnter() override { g_log.push_back("enter Busy"); }
  void OnExit() override { g_log.push_back("exit Busy"); }
};

class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // Init gives each state its parent: Idle and Busy become siblings under the root, Fidget a
    // child of Idle. The links must exist before the transition below, which finds Idle by its
    // CRC.
    idle.Init(&root);
    busy.Init(&root);
    fidget.Init(&idle);
    root.Setup("Root");
    root.StateTransition(Qel::CRC32::CalcString("Idle"));
    // Drops the entries made by entering Root and Idle, so a test's log starts with its own
    // events.
    g_log.clear();
  }
  // The event lives on this stack frame and is handled before the call returns, so the log can be
  // checked straight after Send.
  void Send(uint32_t id) {
    SimpleEvent event(id);
    root.HandleEventOrMessage(event);
  }
  // Declared first and so destroyed last: members go in reverse order, children before their
  // parents.
  Root root;
  Idle idle;
  Busy busy;
  Fidget fidget;
};

using Log = std::vector<std::string>;

TEST_F(Tree, SetupRegistersTheRootAndEntersIt) {
  // One entry under group 0 means that Setup filed the root and that the sub-states added none of
  // their own there.
  EXPECT_EQ(EventReceivers::s_receivers.count(0), 1u);
  EXPECT_EQ(root.GetMostSpecificCurrentState(), &idle);
  EXPECT_EQ(busy.GetMostSpecificCurrentState(), &idle);  // a non-root asks its root
  EXPECT_STREQ(root.GetName(), "Root");
}

TEST_F(Tree, LeafHandlesBeforeItsAncestors) {
  Send(kPing);
  Send(kRootOnly);
  // Root handles kPing too, yet "Root ping" is absent: an event stops at the first state that
  // handles it.
  EXPECT_EQ(g_log, (Log{"Idle ping", "Root handles"}));
}

TEST_F(Tree, TransitionToASiblingSwapsHandlers) {
  Send(kToBusy);
  EXPECT_EQ(g_log, (Log{"exit Idle", "enter Busy"}));
  EXPECT_EQ(root.GetMostSpecificCurrentState(), &busy);
  g_log.clear();
  Send(kPing);  // Idle's handler is gone; Busy has none: the root answers
  EXPECT_EQ(g_log, (Log{"Root ping"}));
}

TEST_F(Tree, TransitionToAChildDescendsAndKeepsTheParentEntered) {
  Send(kToChild);
  EXPECT_EQ(g_log, (Log{"enter Fidget"}));
  EXPECT_EQ(root.GetMostSpecificCurrentState(), &fidget);
  g_log.clear();
  Send(kPing);
  Send(kDup);  // not Fidget's: offered to Idle, still entered
  EXPECT_EQ(g_log, (Log{"Fidget ping", "second"}));
  g_log.clear();
  Send(kToBusy);  // exits up to the root, which owns Busy
  EXPECT_EQ(g_log, (Log{"exit Fidget", "exit Idle", "enter Busy"}));
}

TEST_F(Tree, UnknownSubStateLeavesTheMachineAsItWas) {
  // Asked of the current leaf. A search that exited states while climbing would already have
  // logged "exit Idle", so the target must be found before the first exit runs.
  idle.StateTransition(0x1234);
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(root.GetMostSpecificCurrentState(), &idle);
}

// Transitions above spell their targets as strings, so renaming a state class changes its id and
// breaks such calls without a compile error. The state here is in no tree: the id does not depend
// on Init.
TEST(StateCRC, IsTheClassNameCRC) {
  Busy busy;
  EXPECT_EQ(busy.GetCRC(), Qel::CRC32::CalcString("Busy"));
}

// Timers.

class TimerLog : public IEventReceiver {
 public:
  explicit TimerLog(std::string name) : m_name(std::move(name)) {}
  void HandleEventOrMessage(IEvent& event) override {
    // The id is written in decimal, so a timer armed with 0x28 logs as "r:40".
    g_log.push_back(m_name + ":" + std::to_string(event.GetUID()));
    // Arms the timer again from inside its own expiry. The null receiver keeps the one already
    // set.
    if (rearm) rearm->Reset(10, event.GetUID(), nullptr);
  }
  // Not owned; null means the handler only logs.
  ESM::Timer* rearm = nullptr;

 private:
  std::string m_name;
};

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    ESM::Timer::Init();
  }
  void TearDown() override { ESM::Timer::Shutdown(); }
};

TEST_F(Timers, ExpiriesInOneUpdateFireInArmingOrder) {
  TimerLog r("r");
  ESM::Timer a, b, later;
  a.Reset(5, 0x28, &r);
  b.Reset(2, 0x29, &r);
  later.Reset(20, 0x2a, &r);
  ESM::Timer::UpdateTimers(1);
  EXPECT_TRUE(g_log.empty());
  // After the first frame a has 4 left and b has 1, so these 6 run out both. b was due sooner, but
  // a was armed first and fires first. later still has 20 - 7 = 13 frames and remains as both head
  // and tail of the list.
  ESM::Timer::UpdateTimers(6);
  EXPECT_EQ(g_log, (Log{"r:40", "r:41"}));
  EXPECT_FALSE(a.IsLinked());
  EXPECT_EQ(ESM::g_pTimer, &later);
  EXPECT_EQ(ESM::g_pLast, &later);
}

TEST_F(Timers, HandlerRearmingItsTimerFiresInALaterUpdate) {
  TimerLog r("r");
  ESM::Timer t;
  r.rearm = &t;
  t.Reset(1, 0x2c, &r);
  ESM::Timer::UpdateTimers(1);
  EXPECT_EQ(g_log, (Log{"r:44"}));
  EXPECT_TRUE(t.IsLinked());
  // The handler armed t for 10 frames during the last update, so 0.5 is left here. The next 0.5
  // brings it to exactly zero, which counts as run out; both fractions are exact in a float.
  ESM::Timer::UpdateTimers(9.5f);
  EXPECT_EQ(g_log.size(), 1u);
  r.rearm = nullptr;
  ESM::Timer::UpdateTimers(0.5f);
  EXPECT_EQ(g_log.size(), 2u);
}

// Reset's delay is in frames, the unit UpdateTimers counts, not in seconds: a caller that
// thinks in seconds arms with seconds x kFramesPerSecond. Cancel disarms without firing.
TEST_F(Timers, ResetTakesFramesAndCancelDisarms) {
  TimerLog r("r");
  ESM::Timer seconds, cancelled;
  seconds.Reset(2 * ESM::Timer::kFramesPerSecond, 0x2d, &r);
  cancelled.Reset(1, 0x2e, &r);
  cancelled.Cancel();
  EXPECT_FALSE(cancelled.IsLinked());
  ESM::Timer::UpdateTimers(2);  // two frames, not two seconds
  EXPECT_TRUE(g_log.empty());
  // Together with the 2 frames above this makes one frame more than the delay.
  ESM::Timer::UpdateTimers(2 * ESM::Timer::kFramesPerSecond - 1);
  EXPECT_EQ(g_log, (Log{"r:45"}));
}

TEST_F(Timers, ResetWithNoTimeFiresAtOnceAndUnlinks) {
  TimerLog r("r");
  ESM::Timer t;
  t.Reset(30, 7, &r);
  // The new id replaces 7 and the handler runs inside this call, before any update.
  t.Reset(0, 8, nullptr);  // keeps r
  EXPECT_EQ(g_log, (Log{"r:8"}));
  EXPECT_FALSE(t.IsLinked());
  EXPECT_EQ(ESM::g_pTimer, nullptr);
  ESM::Timer::UpdateTimers(100);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(Timers, RearmingALinkedTimerKeepsItsPlace) {
  TimerLog r("r");
  ESM::Timer a, b;
  a.Reset(10, 1, &r);
  b.Reset(10, 2, &r);
  // Delay and id are replaced, but a stays ahead of b, as the head pointer shows; unlinking and
  // appending it would have put b first.
  a.Reset(3, 3, nullptr);
  EXPECT_EQ(ESM::g_pTimer, &a);
  ESM::Timer::UpdateTimers(10);
  EXPECT_EQ(g_log, (Log{"r:3", "r:2"}));
}

TEST_F(Timers, CancelledDestroyedAndShutDownTimersNeverFire) {
  TimerLog r("r");
  ESM::Timer cancelled, kept;
  cancelled.Reset(1, 1, &r);
  {
    // Goes out of scope while still armed, so its destructor has to take it off the list.
    ESM::Timer destroyed;
    destroyed.Reset(1, 2, &r);
  }
  kept.Reset(1, 3, &r);
  cancelled.Cancel();
  ESM::Timer::UpdateTimers(1);
  EXPECT_EQ(g_log, (Log{"r:3"}));

  kept.Reset(1, 4, &r);
  // Shuts down with a timer still armed. TearDown calls Shutdown again, so a repeated call has to
  // be harmless.
  ESM::Timer::Shutdown();
  EXPECT_FALSE(kept.IsLinked());
  ESM::Timer::UpdateTimers(5);
  EXPECT_EQ(g_log.size(), 1u);
}

// An object whose timer ran out in the same update as another's may be destroyed by the other's
// handler: its timer goes with it and does not fire into the destroyed receiver.
TEST_F(Timers, TimerDestroyedBeforeItsTurnDoesNotFire) {
  // Holds its timer as a member, so deleting the owner destroys the timer too.
  struct Owner : TimerLog {
    using TimerLog::TimerLog;
    ESM::Timer timer;
  };
  auto* victim = new Owner("victim");
  ESM::Timer first;
  struct Kill : IEventReceiver {
    // Points at the test's own pointer, so the handler can clear it after the delete.
    Owner** victim;
    void HandleEventOrMessage(IEvent&) override {
      g_log.push_back("kill");
      delete *victim;
      *victim = nullptr;
    }
  } kill;
  kill.victim = &victim;
  first.Reset(1, 1, &kill);  // armed first: its handler runs first
  victim->timer.Reset(1, 2, victim);
  // Both timers run out here, and the first handler deletes the second while the update is under
  // way. The update therefore cannot rely on a pointer to the next timer taken before the call.
  ESM::Timer::UpdateTimers(1);
  EXPECT_EQ(g_log, (Log{"kill"}));
}

}  // namespace
