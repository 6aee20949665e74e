// Holds only what the global AI calls so far: its calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"

// The level's mounted-gun points.
class MMGManager {
 public:
  static void InitClass() { AI::CallLog::Record("MMGManager::InitClass"); }
  static void Startup() { AI::CallLog::Record("MMGManager::Startup"); }
  static void Reset() { AI::CallLog::Record("MMGManager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("MMGManager::Shutdown"); }
};
