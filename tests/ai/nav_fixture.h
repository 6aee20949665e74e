#pragma once
// Navigation networks for the tests: blocks written by the navigation writer, imported from
// memory below 4 GiB, forgotten after each test.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "ai/pathfindermanager.h"
#include "tools/testing/low_memory.h"
#include "writers/navblock.h"

namespace navtest {

using AI::Pathfinding::CAreaPathNode;
using AI::Pathfinding::PathfinderManager;

// The block stays where it is until the low-memory pool comes round again, long after a test.
inline bool Import(const std::vector<uint8_t>& bytes) {
  std::span<uint8_t> block = tools::LowCopy(bytes);
  return PathfinderManager::ImportAreaPathNodeNetwork(block.data(), uint32_t(block.size()));
}
inline bool Import(const tools::NavBlockWriter& w) { return Import(w.Build()); }

inline CAreaPathNode* Area(int i) { return CAreaPathNode::GetPathNodeByIndex(uint16_t(i)); }
inline int IndexOf(const CAreaPathNode* area) { return area ? CAreaPathNode::GetIndexByPathNode(area) : -1; }

class Navigation : public ::testing::Test {
 protected:
  void SetUp() override { PathfinderManager::Init(); }
  void TearDown() override { PathfinderManager::Shutdown(); }
};

// A row of `count` squares of side 10 from the origin along x, at height z.
inline tools::NavBlockWriter Row(int count, float z = 0.0f) {
  tools::NavBlockWriter w;
  for (int i = 0; i < count; ++i) w.AddSquare(10.0f * float(i), 0.0f, 10.0f, z);
  return w;
}

}  // namespace navtest
