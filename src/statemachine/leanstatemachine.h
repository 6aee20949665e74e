#pragma once
// The table-driven hierarchical state machine of level logic. Each owning class describes its
// machine in constant records (s_state_<Name>, s_transitions_<Name>); the machine holds only
// the current state record and the context handed to guards and actions.

#include <cstdint>

#include "statemachine/eventreceiver.h"

extern int g_bTestStateMachineIntegrity;

class LeanStateMachine : public IEventReceiver {
 public:
  class IContext {
   public:
    virtual ~IContext() = default;
  };

  struct Transition;
  using Action = void (*)(IContext& context, const IEvent& event, const Transition& transition);
  using Guard = bool (*)(IContext& context, const IEvent& event, const Transition& transition);

  struct State {
    const char* name;
    const State* parent;            // null for a top-level state
    const Transition* transitions;  // ends with an event id of 0; null when there are none
    Action enter;
    Action exit;
    void* userData;
  };

  struct Transition {
    uint32_t eventId;  // 0 ends a state's table
    Guard guard;       // null always allows
    const State* target;
    Action action;
    void* userData;
  };

  LeanStateMachine() = default;
  ~LeanStateMachine() override;

  void SetContext(IContext& context) { m_context = &context; }
  // Makes the record current without running any action.
  void SetState(const State* state);
  const State* GetState() const { return m_state; }
  // The current state's name; "" when no state is current.
  const char* GetStateName() const override;

  // Offers the event to the current state's records, then its ancestors' (see the .cpp).
  void HandleEventOrMessage(IEvent& event) override;

  // A target may be a top-level state, a child of the current state or a child of one of
  // its ancestors; never deeper.
  static bool IsTransitionLegal(const State& current, const State& target);
  static bool IsTransitionEnabled(const Transition& transition, const IEvent& event, IContext& context);
  void DoTransition(const Transition& transition, const IEvent& event);
  // False when the parent chain loops or a later record repeats an earlier one's event id and
  // guard.
  static bool IsStateValid(const State& state);

 private:
  void Run(Action action, const IEvent& event, const Transition& transition);

  const State* m_state = nullptr;
  IContext* m_context = nullptr;
};

// The same engine over records built at run time. The machine owns its states; each state
// owns its transition records.
class DynamicLeanStateMachine : public LeanStateMachine {
 public:
  class State : public LeanStateMachine::State {
   public:
    static constexpr int kNameSize = 32;

    // Keeps at most 31 characters of the name.
    State(const char* name, LeanStateMachine::State* parent, Action enter, Action exit, void* userData);
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // n records and a terminator, all empty. False (debug print) when memory runs out or n is
    // negative; the state then has no transitions.
    bool CreateTransitionArray(int n);
    // Fills record `index` (0 to n - 1; others are refused with a debug print).
    void SetTransition(int index, uint32_t eventId, LeanStateMachine::State* target, Action action, void* userData);
    int GetNumTransitions() const { return m_numTransitions; }

   private:
    void FreeTransitions();

    int m_numTransitions = 0;
    Transition* m_records = nullptr;
    char m_nameStorage[kNameSize];
  };

  DynamicLeanStateMachine() = default;
  ~DynamicLeanStateMachine() override;

  // Room for n states, all null. False (debug print) when memory runs out or n is negative.
  bool CreateStateArray(int n);
  // Stores (and takes ownership of) the state at the index; an index outside the array is
  // refused with a debug print and the state is deleted.
  void AddState(int index, State* state);
  int GetNumStates() const { return m_numStates; }
  State* GetStateAt(int index) const;

 private:
  void FreeStates();

  State** m_states = nullptr;
  int m_numStates = 0;
};
