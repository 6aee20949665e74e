// Navigation blocks from arbitrary bytes: a block is refused before anything in it is converted,
// or every query stays inside it: the area under or nearest to points around and inside the
// areas, straight walks between them, areas disabled under a box, and a path search.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ai/pathfindermanager.h"
#include "ai/pathfinderstrategy.h"
#include "fuzz_seeds.h"
#include "system/alloc.h"
#include "writers/navblock.h"

namespace {

using AI::Pathfinding::AreaPathBSP;
using AI::Pathfinding::CAreaPathNode;
using AI::Pathfinding::CDefaultPathfinderStrategy;
using AI::Pathfinding::PathfinderManager;

void Query() {
  const int numAreas = CAreaPathNode::GetNumAreas();
  const float probes[] = {-1e9f, -1.0f, 0.0f, 0.5f, 3.0f, 11.0f, 1e9f};
  for (float x : probes) {
    for (float y : probes) {
      CVector3 p(x, y, 0.5f);
      (void)CAreaPathNode::GetClosestPointAndPathNode(p);
    }
  }
  // From the middle of each of the first areas to the middle of the next.
  CVector3 previous(0.0f, 0.0f, 0.0f);
  const CAreaPathNode* previousArea = nullptr;
  for (int i = 0; i < numAreas && i < 16; ++i) {
    const CAreaPathNode* area = CAreaPathNode::GetPathNodeByIndex(uint16_t(i));
    CVector3 centre = area->GetCentroid();
    CVector3 onOutline;
    (void)area->GetClosestPositionSquared(centre, onOutline);
    (void)area->ContainsPoint(centre);
    if (previousArea) (void)CAreaPathNode::DirectPathToPositionOk(previous, previousArea, centre, area);
    previous = centre;
    previousArea = area;
  }
  AreaPathBSP::VisitOverlappingNodes(0, CVector3(-2.0f, -2.0f, -1.0f), CVector3(4.0f, 3.0f, 1.0f), nullptr,
                                     AreaPathBSP::DisableNodeVisitor);
  CAreaPathNode::ResetAreaPathNodes();
  CAreaPathNode::UpdatePenaltyNodes(3.0f);
  CDefaultPathfinderStrategy strategy(CVector3(0.5f, 0.5f, 0.0f), CVector3(25.0f, 12.0f, 0.0f), 500.0f,
                                      CDefaultPathfinderStrategy::kPartialPathAllowed);
  (void)PathfinderManager::Instance().ExecuteStrategy(nullptr, strategy, 1);
}

tools::NavBlockWriter Grid(int columns, int rows) {
  tools::NavBlockWriter w;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) w.AddSquare(10.0f * float(c), 10.0f * float(r), 10.0f);
  }
  return w;
}

}  // namespace

// Seeds: a grid of six squares, two floors stacked with a ramp between them, and a row with a
// disabled square and a penalty.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "grid", Grid(3, 2).Build());
  tools::NavBlockWriter floors;
  floors.AddSquare(0, 0, 10, 0.0f);
  floors.AddSquare(0, 0, 10, 3.0f);
  tools::NavAreaDesc ramp;
  ramp.outline = {{10, 0, 0}, {20, 0, 3}, {20, 10, 3}, {10, 10, 0}};
  floors.AddArea(ramp);
  fuzzseeds::Write(folder, "floors", floors.Build());
  tools::NavBlockWriter row = Grid(3, 1);
  row.AddSquare(30, 0, 10, 0.0f, false);
  tools::NavAreaDesc costly;
  costly.outline = {{40, 0, 0}, {50, 0, 0}, {50, 10, 0}, {40, 10, 0}};
  costly.penalty = 3.0f;
  row.AddArea(costly);
  fuzzseeds::Write(folder, "row", row.Build());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // Converted slots are 32-bit: the block lives in the allocation API's arena, as level data does.
  auto* block = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, size + 1, ZNK_ALLOC_STD));
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  if (PathfinderManager::ImportAreaPathNodeNetwork(block, uint32_t(size))) {
    fuzzseeds::PassedFirstCheck();
    Query();
  }
  PathfinderManager::Shutdown();
  ZNK_free(block);
  return 0;
}
