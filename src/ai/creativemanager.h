// Holds only what the global AI and the tactic lists call so far: the life-cycle calls are noted
// in the AI's call log; the designer-made tactics are the ones given to it.
#pragma once

#include <cstdint>
#include <map>

#include "ai/calllog.h"

class ITactic;

namespace Creative {

// The level's creative tactics and rig points.
class Manager {
 public:
  static void InitClass() { AI::CallLog::Record("Creative::Manager::InitClass"); }
  static void Startup() { AI::CallLog::Record("Creative::Manager::Startup"); }
  static void Reset() { AI::CallLog::Record("Creative::Manager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("Creative::Manager::Shutdown"); }
  // The tactic of that class-name CRC; null for a name it does not know.
  static ITactic* GetTactic(uint32_t crc) {
    auto it = s_tactics.find(crc);
    return it == s_tactics.end() ? nullptr : it->second;
  }
  // Not owned; null forgets the name.
  static void SetTactic(uint32_t crc, ITactic* tactic) {
    if (tactic)
      s_tactics[crc] = tactic;
    else
      s_tactics.erase(crc);
  }

 private:
  static inline std::map<uint32_t, ITactic*> s_tactics;
};

}  // namespace Creative
