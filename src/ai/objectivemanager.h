// Holds only what the global AI calls so far: its calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"

// The level's objective points.
class ObjectiveManager {
 public:
  static void Init() { AI::CallLog::Record("ObjectiveManager::Init"); }
  static void Reset() { AI::CallLog::Record("ObjectiveManager::Reset"); }
  static void Shutdown() { AI::CallLog::Record("ObjectiveManager::Shutdown"); }
};
