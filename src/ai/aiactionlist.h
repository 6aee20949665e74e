// Holds only what the soldier's brain needs so far: a queue of owned actions whose front one
// runs; its clean-up and run are noted in the AI's call log.
#pragma once

#include <cstdint>
#include <deque>

class AIAction;
namespace AI {
class IAIObject;
}

class AIActionList {
 public:
  static constexpr int kMaxActions = 25;

  AIActionList() = default;
  AIActionList(const AIActionList&) = delete;
  AIActionList& operator=(const AIActionList&) = delete;
  ~AIActionList() { ClearActionList(); }

  // Takes the action; a full list refuses it (false, the action deleted, debug print).
  bool AddAction(AIAction* action);
  // Deletes every queued action.
  void ClearActionList();
  // Deletes the finished actions at the front.
  void RemoveCompletedActions();
  // Runs the front action once; an action that answers 0 has finished.
  void RunAction(float frames, AI::IAIObject* agent);
  // The running action's protocol; 0 with none.
  unsigned GetProtocolFromCurrentAction() const;
  bool IsEmpty() const { return m_actions.empty(); }
  int GetNumActions() const { return int(m_actions.size()); }

 private:
  struct Entry {
    AIAction* action;
    bool finished;
  };
  std::deque<Entry> m_actions;
  unsigned m_numClears = 0;
};
