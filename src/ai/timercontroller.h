// Holds only what the soldier's brain calls so far: its calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"

namespace AI {

// The per-tactic timers of one agent.
class TimerController {
 public:
  void Init() { CallLog::Record("TimerController::Init"); }
  // Turns the frames into seconds itself.
  void UpdateTimers(float /*frames*/) { CallLog::Record("TimerController::UpdateTimers"); }
};

}  // namespace AI
