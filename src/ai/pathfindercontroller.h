// Holds only what the soldier's brain calls so far: its calls are noted in the AI's call log.
#pragma once

#include "ai/calllog.h"

namespace AI::Pathfinding {

// One agent's path requests.
class PathfinderController {
 public:
  void Init() { CallLog::Record("PathfinderController::Init"); }
  // Empty in the shipped build.
  void DebugDraw(int /*red*/, int /*green*/, int /*blue*/) { CallLog::Record("PathfinderController::DebugDraw"); }
};

}  // namespace AI::Pathfinding
