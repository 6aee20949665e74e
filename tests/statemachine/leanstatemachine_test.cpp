// Dispatch of the table-driven machine: every matching record of the current state and its
// ancestors is tried, exits and enters run in order across ancestors, guards and legality.

#include "statemachine/leanstatemachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LSM = LeanStateMachine;

// Runs the machine over constant tables of states and transitions and compares what the guards and
// actions leave behind. The context carries the log that the actions append to and the flag that
// the Allow guard returns, so a test steers the machine and reads its trace through this one
// object. Fire puts the machine in a state, feeds it one event and returns the log; the caller
// then checks the end state as well. Other tests query the legality and validity rules without a
// machine, and the last one builds its states and records at run time.
struct Context : LSM::IContext {
  std::vector<std::string> log;
  bool allow = true;
};

// Valid because the tests hand their machines no other kind of context.
Context& Ctx(LSM::IContext& c) { return static_cast<Context&>(c); }

// Enter and exit log the state that is current while they run (the state being left for an
// exit), so the order across ancestors is visible. Actions log their own tag, which rides in
// the record's user data.
LSM* g_machine = nullptr;

// Actions are not passed the machine, so the name comes through g_machine, which must point at the
// one running. The run-time records test uses null enter and exit actions and does not need it.
void Enter(LSM::IContext& c, const IEvent&, const LSM::Transition&) {
  Ctx(c).log.push_back(std::string("enter ") + g_machine->GetStateName());
}
void Exit(LSM::IContext& c, const IEvent&, const LSM::Transition&) {
  Ctx(c).log.push_back(std::string("exit ") + g_machine->GetStateName());
}
// A record that uses Act must carry a C string in its user data; null would break the string
// constructor.
void Act(LSM::IContext& c, const IEvent&, const LSM::Transition& t) {
  Ctx(c).log.push_back("act " + std::string(static_cast<const char*>(t.userData)));
}
bool Allow(LSM::IContext& c, const IEvent&, const LSM::Transition&) { return Ctx(c).allow; }
// Lets every attempt through, so a record with this guard that is still not taken was stopped by
// another rule.
bool Always(LSM::IContext&, const IEvent&, const LSM::Transition&) { return true; }

// A small tree:
//   AllStates
//     A
//       B
//         D
//       X
//     Other
//   Top
enum : uint32_t { kGo = 0x10, kToX = 0x11, kToOther = 0x12, kSelf = 0x13, kToTop = 0x14, kDeep = 0x15, kBoth = 0x16 };

// States point to their tables and the tables point back to states, so the states are declared
// ahead. Without extern these const lines would be definitions.
extern const LSM::State s_state_AllStates, s_state_A, s_state_B, s_state_D, s_state_X, s_state_Other, s_state_Top;

// A record holds event id, guard, target, action and user data, and an all-zero record ends the
// array. Records here also answer for every state below AllStates.
const LSM::Transition s_transitions_AllStates[] = {
    {kToOther, nullptr, &s_state_Other, Act, (void*)"all->other"},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// kToTop leads to A, two levels above D, and not to the state called Top.
const LSM::Transition s_transitions_D[] = {
    {kToX, nullptr, &s_state_X, Act, (void*)"d->x"},   {kSelf, nullptr, &s_state_D, Act, (void*)"d->d"},
    {kToTop, nullptr, &s_state_A, Act, (void*)"d->a"}, {kDeep, nullptr, &s_state_D, Act, (void*)"never"},
    {0, nullptr, nullptr, nullptr, nullptr},
};
// The order of the kBoth records matters. From Other the first runs its action and stays, the
// second moves to Top, and the third is then judged from Top, where B cannot be reached. The kDeep
// record is not taken because B, the parent of D, is not an ancestor of Other.
const LSM::Transition s_transitions_Other[] = {
    {kBoth, nullptr, &s_state_Other, Act, (void*)"self first"},
    {kBoth, Allow, &s_state_Top, Act, (void*)"guarded second"},
    {kBoth, Always, &s_state_B, Act, (void*)"illegal from Top"},
    {kGo, nullptr, nullptr, Act, (void*)"null target"},
    {kDeep, nullptr, &s_state_D, Act, (void*)"grandchild"},
    {0, nullptr, nullptr, nullptr, nullptr},
};

// The name is made from the macro argument, so log entries such as "enter A" match the identifiers
// used in the tables.
#define STATE(N, P, T) const LSM::State s_state_##N = {#N, P, T, Enter, Exit, nullptr}
STATE(AllStates, nullptr, s_transitions_AllStates);
// A null table means no records of its own; events are looked up in the ancestors.
STATE(A, &s_state_AllStates, nullptr);
STATE(B, &s_state_A, nullptr);
STATE(D, &s_state_B, s_transitions_D);
STATE(X, &s_state_A, nullptr);
STATE(Other, &s_state_AllStates, s_transitions_Other);
// Has no parent and so counts as top level, which makes it a legal target from anywhere.
STATE(Top, nullptr, nullptr);
#undef STATE

class Machine : public ::testing::Test {
 protected:
  void SetUp() override {
    machine.SetContext(context);
    // Each test has its own machine, so the pointer the actions read is set afresh.
    g_machine = &machine;
  }
  // The log is cleared after SetState, so the result holds just what the event caused.
  std::vector<std::string> Fire(const LSM::State* from, uint32_t id) {
    machine.SetState(from);
    context.log.clear();
    SimpleEvent event(id);
    machine.HandleEventOrMessage(event);
    return context.log;
  }
  Context context;
  LSM machine;
};

using Log = std::vector<std::string>;

// The end state is compared by address, and the text is printed when a check fails.
struct Case {
  const char* what;
  const LSM::State* from;
  uint32_t event;
  Log expected;
  const LSM::State* end;
};

TEST_F(Machine, DispatchTable) {
  // Exits climb until the parent of the target is reached. D to X leaves D and B and stops at A,
  // the parent of X; D to A leaves A as well, since its parent is AllStates, and then enters it
  // again. Enter runs before the transition's action, and a self-transition skips both exit and
  // enter.
  const Case cases[] = {
      {"answered by AllStates from a child",
       &s_state_A,
       kToOther,
       {"exit A", "enter Other", "act all->other"},
       &s_state_Other},
      {"exits up to the target's sibling", &s_state_D, kToX, {"exit D", "exit B", "enter X", "act d->x"}, &s_state_X},
      {"self-transition runs only the action", &s_state_D, kSelf, {"act d->d"}, &s_state_D},
      {"to an ancestor exits it and enters it again",
       &s_state_D,
       kToTop,
       {"exit D", "exit B", "exit A", "enter A", "act d->a"},
       &s_state_A},
      {"answered by AllStates three levels up",
       &s_state_D,
       kToOther,
       {"exit D", "exit B", "exit A", "enter Other", "act all->other"},
       &s_state_Other},
      {"every later record is tried against the new state",
       &s_state_Other,
       kBoth,
       {"act self first", "exit Other", "exit AllStates", "enter Top", "act guarded second"},
       &s_state_Top},
      {"null target and grandchild are never taken", &s_state_Other, kDeep, {}, &s_state_Other},
      {"unanswered event is ignored", &s_state_X, 0x99, {}, &s_state_X},
  };
  // All cases share one machine; Fire sets the start state, so no case depends on the one before.
  for (const Case& c : cases) {
    EXPECT_EQ(Fire(c.from, c.event), c.expected) << c.what;
    EXPECT_EQ(machine.GetState(), c.end) << c.what;
  }
}

TEST_F(Machine, GuardRefusalSkipsOnlyThatRecord) {
  context.allow = false;
  // The third kBoth record is still tried after the refusal and its guard passes, but B is no
  // legal target from Other either.
  EXPECT_EQ(Fire(&s_state_Other, kBoth), (Log{"act self first"}));
  EXPECT_EQ(machine.GetState(), &s_state_Other);
}

TEST_F(Machine, WithoutAStateEveryEventIsIgnored) {
  EXPECT_TRUE(Fire(nullptr, kToOther).empty());
  EXPECT_EQ(machine.GetState(), nullptr);
  // The name without a state is an empty string, not null.
  EXPECT_STREQ(machine.GetStateName(), "");
}

// An enter action that feeds an event to its own machine: the nested transition (Passing to
// Rest) completes, exit and enter included, before the outer transition's action runs.
constexpr uint32_t kArrive = 0x20, kPassed = 0x21;
extern const LSM::State s_state_Start, s_state_Passing, s_state_Rest;

// Logs first, so "enter Passing" comes ahead of the nested entries. The machine must already count
// Passing as current here, or the record for kPassed would not be found.
void FeedPassed(LSM::IContext& c, const IEvent& e, const LSM::Transition& t) {
  Enter(c, e, t);
  SimpleEvent passed(kPassed);
  g_machine->HandleEventOrMessage(passed);
}

const LSM::Transition s_transitions_Start[] = {{kArrive, nullptr, &s_state_Passing, Act, (void*)"outer"},
                                               {0, nullptr, nullptr, nullptr, nullptr}};
const LSM::Transition s_transitions_Passing[] = {{kPassed, nullptr, &s_state_Rest, Act, (void*)"nested"},
                                                 {0, nullptr, nullptr, nullptr, nullptr}};
// None of these three has a parent, so they are all top level and legal targets for each other.
const LSM::State s_state_Start = {"Start", nullptr, s_transitions_Start, Enter, Exit, nullptr};
const LSM::State s_state_Passing = {"Passing", nullptr, s_transitions_Passing, FeedPassed, Exit, nullptr};
const LSM::State s_state_Rest = {"Rest", nullptr, nullptr, Enter, Exit, nullptr};

TEST_F(Machine, AnEventFedByAnEnterActionCompletesBeforeTheOuterAction) {
  // The outer action still runs, though the machine has meanwhile moved on to Rest. An action
  // therefore cannot take its record's target for the current state.
  EXPECT_EQ(Fire(&s_state_Start, kArrive),
            (Log{"exit Start", "enter Passing", "exit Passing", "enter Rest", "act nested", "act outer"}));
  EXPECT_EQ(machine.GetState(), &s_state_Rest);
}

// A target is legal if it has no parent, or if its parent is the source state or one of the
// source's ancestors.
TEST(LeanStateMachineRules, Legality) {
  EXPECT_TRUE(LSM::IsTransitionLegal(s_state_D, s_state_Top));   // top level
  EXPECT_TRUE(LSM::IsTransitionLegal(s_state_B, s_state_D));     // child
  EXPECT_TRUE(LSM::IsTransitionLegal(s_state_D, s_state_X));     // child of an ancestor
  EXPECT_FALSE(LSM::IsTransitionLegal(s_state_A, s_state_D));    // grandchild
  EXPECT_FALSE(LSM::IsTransitionLegal(s_state_Top, s_state_B));  // unrelated subtree
}

TEST(LeanStateMachineRules, Validity) {
  EXPECT_TRUE(LSM::IsStateValid(s_state_D));
  EXPECT_TRUE(LSM::IsStateValid(s_state_Other));  // one id with and without a guard

  // Built without a parent, because loopB does not exist yet; the next lines close the ring. The
  // check has to notice the cycle instead of following parents for ever.
  LSM::State loopA{"LoopA", nullptr, nullptr, nullptr, nullptr, nullptr};
  LSM::State loopB{"LoopB", &loopA, nullptr, nullptr, nullptr, nullptr};
  loopA.parent = &loopB;
  EXPECT_FALSE(LSM::IsStateValid(loopA));
  LSM::State self{"Self", nullptr, nullptr, nullptr, nullptr, nullptr};
  self.parent = &self;
  EXPECT_FALSE(LSM::IsStateValid(self));

  // Event 1 appears twice with the same guard. Different targets do not excuse it, and the record
  // between them shows that more than neighbours are compared.
  const LSM::Transition repeated[] = {{1, Allow, &s_state_A, nullptr, nullptr},
                                      {2, nullptr, &s_state_A, nullptr, nullptr},
                                      {1, Allow, &s_state_B, nullptr, nullptr},
                                      {0, nullptr, nullptr, nullptr, nullptr}};
  LSM::State dup{"Dup", nullptr, repeated, nullptr, nullptr, nullptr};
  EXPECT_FALSE(LSM::IsStateValid(dup));
}

TEST(DynamicLeanStateMachine, RunTimeRecords) {
  DynamicLeanStateMachine::State empty("Empty", nullptr, nullptr, nullptr, nullptr);
  // Zero records still give an array, holding just the terminator, so dispatch can walk it like
  // any other.
  ASSERT_TRUE(empty.CreateTransitionArray(0));
  ASSERT_NE(empty.transitions, nullptr);
  EXPECT_EQ(empty.transitions[0].eventId, 0u);
  EXPECT_EQ(empty.transitions[0].target, nullptr);

  DynamicLeanStateMachine::State longName("0123456789012345678901234567890123456789", nullptr, nullptr, nullptr,
                                          nullptr);
  // The 40 characters given are cut to the first 31.
  EXPECT_STREQ(longName.name, "0123456789012345678901234567890");

  Context context;
  DynamicLeanStateMachine machine;
  machine.SetContext(context);
  ASSERT_TRUE(machine.CreateStateArray(2));
  auto* idle = new DynamicLeanStateMachine::State("Idle", nullptr, nullptr, nullptr, nullptr);
  auto* busy = new DynamicLeanStateMachine::State("Busy", nullptr, nullptr, nullptr, nullptr);
  machine.AddState(0, idle);
  machine.AddState(1, busy);
  machine.AddState(2, new DynamicLeanStateMachine::State("Spare", nullptr, nullptr, nullptr, nullptr));  // refused
  // Room for one record plus the terminator, so the only usable index is 0.
  ASSERT_TRUE(idle->CreateTransitionArray(1));
  idle->SetTransition(0, 7, busy, Act, (void*)"idle->busy");
  idle->SetTransition(1, 8, idle, Act, (void*)"out of range");  // refused: would overwrite the terminator
  EXPECT_EQ(idle->transitions[1].eventId, 0u);
  machine.SetState(idle);
  SimpleEvent event(7);
  machine.HandleEventOrMessage(event);
  EXPECT_EQ(machine.GetState(), busy);
  // Both states have null enter and exit actions; these are passed over and the transition's own
  // action still runs.
  EXPECT_EQ(context.log, (Log{"act idle->busy"}));
}

}  // namespace
