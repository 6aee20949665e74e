// Holds only what the soldier's brain calls so far: the search is noted in the AI's call log.
#pragma once

#include <cstdint>

#include "ai/calllog.h"

namespace AI {
class IAIObject;
}

// One way of behaving that an agent's tactics list offers.
class ITactic {
 public:
  virtual ~ITactic() = default;
};

// The ordered tactics of one kind of agent, shared by every agent of that kind.
class TacticsList {
 public:
  // The first tactic of the list that accepts the agent (having queued its actions), or null.
  // No tactic is built yet: the stand-in answers the tactic its list was given, or null.
  static ITactic* SearchTactic(TacticsList* list, AI::IAIObject* /*agent*/) {
    AI::CallLog::Record("TacticsList::SearchTactic");
    return list ? list->m_pAccepting : nullptr;
  }
  ITactic* m_pAccepting = nullptr;
};

// The level's tactics lists.
class TacticManager {
 public:
  static void InitClass() { AI::CallLog::Record("TacticManager::InitClass"); }
  static void Startup() { AI::CallLog::Record("TacticManager::Startup"); }
  static void Reset() { AI::CallLog::Record("TacticManager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("TacticManager::Shutdown"); }
  // The list of that id, or null. No lists are loaded yet: the one a test sets, or null.
  static TacticsList* GetTacticList(uint32_t /*id*/, const char* /*name*/) { return s_pList; }
  static inline TacticsList* s_pList = nullptr;
};
