#pragma once
// What the path-finding stand-ins record, for tests: the one place that changes when the real
// path finder replaces them.

#include "ai/pathfindermanager.h"

namespace records::ai {

inline int NumPathfinderResets() { return AI::Pathfinding::PathfinderManager::s_numResets; }
// Bodies currently taken out of the path areas.
inline int NumDisabledPathBodies() { return AI::Pathfinding::AreaPathBSP::s_numDisabledBodies; }

}  // namespace records::ai
