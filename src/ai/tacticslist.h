#pragma once
// The ordered tactics of one kind of agent, shared by every agent whose archetype names the list,
// and the search that picks the first tactic to accept.

#include <cstdint>

#include "ai/tactic_local.h"

namespace AI {
class IAIObject;
}

class TacticsList {
 public:
  static constexpr int kMaxTactics = 16;

  TacticsList() = default;
  TacticsList(const TacticsList&) = delete;
  TacticsList& operator=(const TacticsList&) = delete;
  virtual ~TacticsList() { ClearTactics(); }

  // Appended while fewer than 16 are held; later ones are dropped. A null tactic (a name nothing
  // knows) takes its place like any other.
  void AddTactic(ITactic* tactic);
  void ClearTactics();
  uint32_t GetCrc() const { return m_id; }
  void SetCrc(uint32_t id) { m_id = id; }
  int GetNumTactics() const { return m_count; }
  ITactic* GetTactic(int i) const { return i >= 0 && i < m_count ? m_tactics[i] : nullptr; }

  // Asks the tactics in order (Eval at full detail, EvalLowResolution below it) and returns the
  // first that accepts, null when none does. Null entries are passed over. A tactic that declines
  // leaves the agent's timers as they were before it was asked.
  ITactic* SearchTactic(AI::IAIObject* agent);

 private:
  ITactic* m_tactics[kMaxTactics] = {};  // not owned
  int32_t m_count = 0;
  uint32_t m_id = 0;
  uint32_t m_spare = 0;
};
