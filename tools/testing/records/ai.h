#pragma once
// Navigation for tests: a flat floor network imported in memory below 4 GiB, and what of it is
// disabled.

#include <vector>

#include "ai/pathfindermanager.h"
#include "tools/testing/low_memory.h"
#include "writers/navblock.h"

namespace records::ai {

// A row of `count` squares of side `size`, the first centred on the origin, on the floor z = 0.
inline bool ImportFloor(int count, float size) {
  tools::NavBlockWriter w;
  for (int i = 0; i < count; ++i) w.AddSquare(-size / 2 + float(i) * size, -size / 2, size);
  std::span<u8> block = tools::LowCopy(w.Build());
  return AI::Pathfinding::PathfinderManager::ImportAreaPathNodeNetwork(block.data(), uint32_t(block.size()));
}

inline int NumDisabledPathAreas() {
  int disabled = 0;
  for (int i = 0; i < AI::Pathfinding::CAreaPathNode::GetNumAreas(); ++i) {
    if (!AI::Pathfinding::CAreaPathNode::GetPathNodeByIndex(uint16_t(i))->IsEnabled()) ++disabled;
  }
  return disabled;
}

}  // namespace records::ai
