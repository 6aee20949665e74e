// Holds only what the global AI calls so far: its calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"

namespace Creative {

// The level's creative tactics and rig points.
class Manager {
 public:
  static void InitClass() { AI::CallLog::Record("Creative::Manager::InitClass"); }
  static void Startup() { AI::CallLog::Record("Creative::Manager::Startup"); }
  static void Reset() { AI::CallLog::Record("Creative::Manager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("Creative::Manager::Shutdown"); }
};

}  // namespace Creative
