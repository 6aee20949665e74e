#pragma once
// An agent's queue of actions. The first queued action (the top) runs each frame; the others wait
// their turn in order. Actions linked to a queued action form its chain: they run beside it each
// frame, each ends on its own, and all of them go when it goes. The list owns every action queued
// on it, and through them their chains.

#include <cstdint>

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
  virtual ~AIActionList() { ClearActionList(); }

  // Takes the action. A full list refuses it: false, the action deleted, a debug print.
  bool AddAction(AIAction* action);
  // Links the action behind the last one of the last queued action's chain. An empty list has
  // nothing to link to and refuses it like a full one.
  bool AddLinkedAction(AIAction* action);
  // Deletes the top action with its chain; the next one becomes the top. Nothing when empty.
  void RemoveTopAction();
  // Deletes every queued action with its chain.
  void ClearActionList();
  // Deletes every queued action but the top, which goes on with its chain.
  void ClearActionsBehindTop();
  // Deletes the linked actions that are no longer busy, then the top when it is not busy either.
  void RemoveCompletedActions();
  // Runs the top action and its chain once. A linked action that ends goes at once; when the top
  // ends, it goes with its whole chain, and the next action first runs in the next frame.
  void RunAction(float frames, AI::IAIObject* agent);
  // The top action's protocol; 0 when empty.
  unsigned GetProtocolFromCurrentAction() const;

  bool IsEmpty() const { return m_count == 0; }
  int GetNumActions() const { return m_count; }
  // Null past the queued ones.
  AIAction* GetAction(int slot) const { return slot >= 0 && slot < m_count ? m_actions[slot] : nullptr; }

 private:
  // False when an action of the chain cleared the list while it ran.
  bool RunChain(AIAction& top, float frames, AI::IAIObject* agent);

  AIAction* m_actions[kMaxActions] = {};
  int32_t m_count = 0;
  // Counts the clears, so that a run can tell that the action it ran interrupted its agent.
  uint32_t m_numClears = 0;
};
