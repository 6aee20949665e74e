// The navigation network over written blocks: import and its checks, the area under or nearest
// to a point, straight walks, penalties, object lists and areas disabled under boxes.

#include <cstring>
#include <string>

#include "ai/pathfindermanager.h"
#include "corelib/byteorder.h"
#include "nav_fixture.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"

namespace {

using namespace navtest;
using AI::Pathfinding::AreaPathBSP;
using AI::Pathfinding::IAreaPathNodeObject;

TEST_F(Navigation, APointInsideKeepsItsXAndYAndTakesTheCentroidHeight) {
  // A ramp and a flat square side by side along x = 10, so a point has to be told apart both by
  // where it lies in plan and by which height it is given.
  tools::NavBlockWriter w;
  tools::NavAreaDesc ramp;  // rising from 0 to 2 along y: centroid height 1
  ramp.outline = {{0, 0, 0}, {10, 0, 0}, {10, 10, 2}, {0, 10, 2}};
  w.AddArea(ramp);
  w.AddSquare(10, 0, 10, 2.0f);
  ASSERT_TRUE(Import(w));
  EXPECT_EQ(CAreaPathNode::GetNumAreas(), 2);
  CVector3 p(3, 4, 7);
  // The query moves the point it is handed as well as returning the area. At y = 4 the ramp's
  // surface is at 0.8, so the 1.0 expected below can only be the centroid height, (0 + 0 + 2 + 2)
  // / 4, and not the height of the slope.
  EXPECT_EQ(IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p)), 0);
  EXPECT_EQ(p.x, 3.0f);
  EXPECT_EQ(p.y, 4.0f);
  EXPECT_FLOAT_EQ(p.z, 1.0f);
  // Outside every area: onto the nearest outline point.
  p = CVector3(25, 5, 2);
  // The second square covers x from 10 to 20, so (25, 5) is pulled back 5 units to its far edge at
  // x = 20.
  EXPECT_EQ(IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p)), 1);
  EXPECT_FLOAT_EQ(p.x, 20.0f);
  EXPECT_FLOAT_EQ(p.y, 5.0f);
}

TEST_F(Navigation, APointOnASharedEdgeIsInsideBothAndTheFirstReachedWins) {
  ASSERT_TRUE(Import(Row(2)));
  const CVector3 onEdge(10.03f, 5, 0);  // within the 0.05 band of both outlines
  EXPECT_TRUE(Area(0)->ContainsPoint(onEdge));
  EXPECT_TRUE(Area(1)->ContainsPoint(onEdge));
  // The edge is at x = 10: 10.03 is 0.03 beyond the first outline and still within the band, 10.06
  // is just past it.
  EXPECT_FALSE(Area(0)->ContainsPoint(CVector3(10.06f, 5, 0)));
  // The plane between them puts the edge on its front side, where the second area lies.
  CVector3 p = onEdge;
  EXPECT_EQ(IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p)), 1);
  // A point inside the band keeps its own x of 10.03; it is not pulled onto the edge at 10.
  EXPECT_EQ(p.x, onEdge.x);
}

TEST_F(Navigation, StackedFloorsTakeTheFirstContainingAreaUntilAnOutlineComesCloser) {
  tools::NavBlockWriter w;
  w.AddSquare(0, 0, 10, 0.0f);
  w.AddSquare(0, 0, 10, 3.0f);
  ASSERT_TRUE(Import(w));
  struct Case {
    float z;
    int area;
  };
  // The floors are at 0 and 3, which puts halfway at 1.5. A point at 1.4 is 1.4 from the lower
  // floor and 1.6 from the upper, and stays with area 0; at 1.6 the distances swap and area 1
  // takes it.
  for (const Case& c : {Case{0.2f, 0}, Case{1.4f, 0}, Case{1.6f, 1}, Case{2.9f, 1}}) {
    CVector3 p(5, 5, c.z);
    EXPECT_EQ(IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p)), c.area) << c.z;
  }
}

TEST_F(Navigation, AContainingAreaGivesWayToAnOutlineNearerThanItsCentroidHeight) {
  tools::NavBlockWriter w;
  tools::NavAreaDesc ramp;  // centroid height 2, its low edge on the floor
  ramp.outline = {{0, 0, 0}, {10, 0, 0}, {10, 10, 4}, {0, 10, 4}};
  w.AddArea(ramp);
  w.AddSquare(0, -10, 10, 0.0f);
  ASSERT_TRUE(Import(w));
  // The point is over the ramp but 1.8 below its centroid height of 2. The square's outline passes
  // through (5, 0, 0), only about 0.54 away (0.5 in y, 0.2 in z), so the square wins although it
  // does not contain the point.
  CVector3 p(5, 0.5f, 0.2f);
  ASSERT_TRUE(Area(0)->ContainsPoint(p));
  EXPECT_EQ(IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p)), 1);
  EXPECT_FLOAT_EQ(p.y, 0.0f);
  // At the centroid height itself the distance to the ramp is 0, which no outline can beat.
  p = CVector3(5, 5, 2.0f);
  EXPECT_EQ(IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p)), 0);
}

TEST_F(Navigation, ADisabledAreaIsInvisibleAndBlocksDirectPaths) {
  tools::NavBlockWriter w = Row(3);
  ASSERT_TRUE(Import(w));
  const CVector3 from(5, 5, 0), to(25, 5, 0);
  EXPECT_TRUE(CAreaPathNode::DirectPathToPositionOk(from, Area(0), to, Area(2)));
  // Area 1 is the only way from area 0 to area 2, so switching it off breaks the straight walk
  // between two areas that are still enabled.
  Area(1)->MarkAsOutOfArea();
  EXPECT_FALSE(CAreaPathNode::DirectPathToPositionOk(from, Area(0), to, Area(2)));
  // The point lies in the disabled area, x from 10 to 20. Area 0 ends 4 units away at x = 10 and
  // area 2 begins 6 away at x = 20, so area 0 is the nearest one left.
  CVector3 p(14, 5, 0);
  const int found = IndexOf(CAreaPathNode::GetClosestPointAndPathNode(p));
  EXPECT_EQ(found, 0);
  EXPECT_FLOAT_EQ(p.x, 10.0f);
  CAreaPathNode::ResetAreaPathNodes();
  EXPECT_TRUE(Area(1)->IsEnabled());

  // A block that stores an area disabled keeps it so until the next reset.
  tools::NavBlockWriter stored;
  stored.AddSquare(0, 0, 10, 0.0f, false);
  // This import replaces the row above. Its one area is disabled, so the query below has nothing
  // to return and leaves the point's x as it was.
  ASSERT_TRUE(Import(stored));
  p = CVector3(5, 5, 0);
  EXPECT_EQ(CAreaPathNode::GetClosestPointAndPathNode(p), nullptr);
  EXPECT_EQ(p.x, 5.0f);
}

TEST_F(Navigation, DirectPathsFromAPointToItselfAndToALinkEdgeAtTheTargetsHeight) {
  // Without any network a line of no length still passes.
  EXPECT_TRUE(CAreaPathNode::DirectPathToPositionOk(CVector3(1, 2, 3), nullptr, CVector3(1, 2, 9), nullptr));
  tools::NavBlockWriter w;
  w.AddSquare(0, 0, 10, 0.0f);
  w.AddSquare(10, 0, 10, 0.0f);
  ASSERT_TRUE(Import(w));
  // The first three targets sit on the shared edge and differ only in height: 0.49 off the edge's
  // middle passes and 0.6 does not. The last one ends at x = 9, still in area 0, so the line never
  // gets to the area it is meant to end in.
  struct Case {
    CVector3 to;
    bool direct;
  };
  // The line stops exactly on the shared edge, whose middle lies at height 0.
  for (const Case& c : {Case{{10, 5, 0.3f}, true}, Case{{10, 5, -0.49f}, true}, Case{{10, 5, 0.6f}, false},
                        Case{{9, 5, 0.0f}, false}}) {
    EXPECT_EQ(CAreaPathNode::DirectPathToPositionOk(CVector3(5, 5, 0), Area(0), c.to, Area(1)), c.direct)
        << c.to.x << " " << c.to.z;
  }
  // Out through a wall.
  EXPECT_FALSE(CAreaPathNode::DirectPathToPositionOk(CVector3(5, 5, 0), Area(0), CVector3(5, -5, 0), Area(1)));
}

TEST_F(Navigation, PenaltiesFallAHundredthAFrameToOne) {
  tools::NavBlockWriter w;
  // One penalty starts below 1 and one above, since the two reach 1 from different sides.
  for (float penalty : {0.5f, 3.0f}) {
    tools::NavAreaDesc a;
    a.outline = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    a.penalty = penalty;
    w.AddArea(a);
  }
  ASSERT_TRUE(Import(w));
  // Import keeps a stored value below 1; it is the first update that lifts it to 1.
  EXPECT_EQ(Area(0)->GetPenalty(), 0.5f);
  PathfinderManager::Update(50.0f);
  EXPECT_EQ(Area(0)->GetPenalty(), 1.0f);
  // 50 frames at 0.01 each take 0.5 off 3.0. The next 200 would take off 2.0 and reach 0.5, but
  // the fall stops at 1.
  EXPECT_FLOAT_EQ(Area(1)->GetPenalty(), 2.5f);
  PathfinderManager::Update(200.0f);
  EXPECT_EQ(Area(1)->GetPenalty(), 1.0f);
}

// An object to file in the areas' lists. The links are kept in the object itself and set from
// outside through the setters; the fixed position decides which area it is filed in.
class Marker : public IAreaPathNodeObject {
 public:
  explicit Marker(const CVector3& at) : m_at(at) {}
  uint32_t PNO_GetType() const override { return 7; }
  CVector3 PNO_GetPosition() const override { return m_at; }
  void PNO_SetNext(IAreaPathNodeObject* next) override { m_next = next; }
  void PNO_SetPrev(IAreaPathNodeObject* prev) override { m_prev = prev; }
  IAreaPathNodeObject* PNO_GetNext() const override { return m_next; }
  IAreaPathNodeObject* PNO_GetPrev() const override { return m_prev; }

 private:
  CVector3 m_at;
  IAreaPathNodeObject* m_next = nullptr;
  IAreaPathNodeObject* m_prev = nullptr;
};

TEST_F(Navigation, ObjectsAreFiledInTheirAreaNewestFirst) {
  ASSERT_TRUE(Import(Row(2)));
  // These locals are destroyed before TearDown runs, so the ones still filed must be let go within
  // the body, which the Shutdown call further down does.
  Marker first(CVector3(2, 2, 0)), second(CVector3(8, 8, 0)), other(CVector3(15, 5, 0)), off(CVector3(50, 5, 0));
  ASSERT_TRUE(PathfinderManager::AddAreaPathNodeObject(&first));
  ASSERT_TRUE(PathfinderManager::AddAreaPathNodeObject(&second));
  ASSERT_TRUE(PathfinderManager::AddAreaPathNodeObject(&other));
  // Off the network an object goes to the nearest area.
  ASSERT_TRUE(PathfinderManager::AddAreaPathNodeObject(&off));
  EXPECT_EQ(CAreaPathNode::GetFirstObjectInAreaPathNode(Area(0)), &second);
  EXPECT_EQ(second.PNO_GetNext(), &first);
  // Area 1 ends at x = 20 and is the nearest to x = 50. Having been filed after the object at x =
  // 15, the stray one stands in front of it.
  EXPECT_EQ(CAreaPathNode::GetFirstObjectInAreaPathNode(Area(1)), &off);

  EXPECT_TRUE(PathfinderManager::RemovedAreaPathNodeObject(&second));
  EXPECT_EQ(CAreaPathNode::GetFirstObjectInAreaPathNode(Area(0)), &first);
  // The front object's previous link is not null: it leads to an element whose next link is the
  // object again. Once the list is empty the area still reports null, not that element.
  EXPECT_EQ(first.PNO_GetPrev()->PNO_GetNext(), &first);
  // Removing an unlinked object changes nothing.
  EXPECT_TRUE(PathfinderManager::RemovedAreaPathNodeObject(&second));
  EXPECT_EQ(CAreaPathNode::GetFirstObjectInAreaPathNode(Area(0)), &first);
  EXPECT_TRUE(PathfinderManager::RemovedAreaPathNodeObject(&first));
  EXPECT_EQ(CAreaPathNode::GetFirstObjectInAreaPathNode(Area(0)), nullptr);

  // Objects still filed when the network goes are let go.
  PathfinderManager::Shutdown();
  EXPECT_EQ(other.PNO_GetPrev(), nullptr);
  EXPECT_EQ(other.PNO_GetNext(), nullptr);
  // Shutdown has already unlinked this object, and removing it again succeeds even with no network
  // loaded. Adding does need a network, as there is no area to file under.
  EXPECT_TRUE(PathfinderManager::RemovedAreaPathNodeObject(&off));
  Marker lost(CVector3(2, 2, 0));
  EXPECT_FALSE(PathfinderManager::AddAreaPathNodeObject(&lost));
}

TEST_F(Navigation, BoxAndCapsulePhantomsDisableTheAreasUnderTheirBoxes) {
  ASSERT_TRUE(Import(Row(4)));
  // One character per area in index order, x for disabled, so ".xx." means areas 1 and 2 of four.
  const auto disabled = [] {
    std::string out;
    for (int i = 0; i < CAreaPathNode::GetNumAreas(); ++i) out += Area(i)->IsEnabled() ? '.' : 'x';
    return out;
  };
  hkAabb box;
  // From x = 12 to 22 the box reaches over the edge at 20, touching areas 1 and 2.
  box.m_min.set(12, 2, -1);
  box.m_max.set(22, 3, 1);
  auto* boxPhantom = new hkAabbPhantom(box);
  PathfinderManager::DisableOverlappingNodes(boxPhantom);
  // Gives up the reference that came with new, and only after the call has used the phantom.
  boxPhantom->removeReference();
  EXPECT_EQ(disabled(), ".xx.");

  PathfinderManager::ResetAreaPathNodes();
  // A capsule lying along x from 31 to 33, radius 0.5, at the height of the floor.
  auto* capsule = new hkCapsuleShape(hkVector4(-1, 0, 0), hkVector4(1, 0, 0), 0.5f);
  // The identity rotation leaves the capsule along x. With its radius it covers x from 30.5 to
  // 33.5 and z from 0 to 1, all within area 3.
  hkTransform at(hkQuaternion(0, 0, 0, 1), hkVector4(32, 5, 0.5f));
  auto* capsulePhantom = new hkSimpleShapePhantom(capsule, at);
  // The phantom holds its own reference to the shape, so the test's can go once the phantom
  // exists.
  capsule->removeReference();
  PathfinderManager::DisableOverlappingNodes(capsulePhantom);
  capsulePhantom->removeReference();
  EXPECT_EQ(disabled(), "...x");

  // Heights more than 2 away from the box leave the areas alone.
  PathfinderManager::ResetAreaPathNodes();
  // In plan this box covers the whole row, so only its height, 3 above the floor, can keep the
  // areas enabled.
  box.m_min.set(0, 0, 3);
  box.m_max.set(40, 10, 4);
  boxPhantom = new hkAabbPhantom(box);
  PathfinderManager::DisableOverlappingNodes(boxPhantom);
  boxPhantom->removeReference();
  EXPECT_EQ(disabled(), "....");
}

TEST_F(Navigation, ABoxInsideOneAreaDisablesItThroughItsCorners) {
  ASSERT_TRUE(Import(Row(2)));
  // The box lies wholly within area 0 and meets none of its edges, so a test of crossing edges
  // alone would miss it.
  EXPECT_TRUE(CAreaPathNode::AStarNodeOverlapsBoundingBox(0, CVector3(4, 4, 0), CVector3(5, 5, 1)));
  EXPECT_FALSE(CAreaPathNode::AStarNodeOverlapsBoundingBox(1, CVector3(4, 4, 0), CVector3(5, 5, 1)));
  // A box across an area with no corner inside it and none of its own in the area.
  EXPECT_TRUE(CAreaPathNode::AStarNodeOverlapsBoundingBox(0, CVector3(-1, 4, 0), CVector3(11, 5, 0)));
}

// Sets the big-endian word at `offset` of a block.
void Poke32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  corelib::StoreBE<uint32_t>(bytes.data() + offset, value);
}

TEST_F(Navigation, ABlockDamagedInAnyCheckedFieldIsRefusedAndLeavesNoNavigation) {
  tools::NavBlockLayout at;
  const std::vector<uint8_t> good = Row(3).Build(&at);
  // The cases below write into the second branch record, so the row has to give two.
  ASSERT_EQ(at.numBranches, 2);
  const auto size = uint32_t(good.size());
  using W = tools::NavBlockWriter;
  struct Case {
    const char* what;
    size_t offset;
    uint32_t value;
    bool word;  // else one byte
  };
  // The words at 16 and 20 of a branch are its children. A plain number names another branch, the
  // complement ~n the leaf of area n; ~5 therefore asks for area 5 where only 0 to 2 exist.
  const size_t branch1 = at.branches + W::kBranchSize;
  // Values sit just past a limit where they can. Link targets have 14 bits beside two flag bits,
  // so 0x4000 areas can be named and 0x4001 is one too many. Vertex indices and link targets are
  // 16 bits wide, hence the shift by 16 to fill the first half of the big-endian word; the second
  // half becomes 0. A square's outline has vertices 0 to 3, so 4 is out of range.
  const Case cases[] = {
      {"area table past the end", W::kAreaTableWord, size - 8, true},
      {"area count too large", W::kAreaTableWord + 4, 40, true},
      {"more areas than links can name", W::kAreaTableWord + 4, 0x4001, true},
      {"area table absent with a count", W::kAreaTableWord, 0, true},
      {"vertex table past the end", W::kVertexTableWord, size - 4, true},
      {"vertex count too large", W::kVertexTableWord + 4, 1000, true},
      {"BSP table past the end", W::kBspTableWord, size, true},
      {"BSP count too large", W::kBspTableWord + 4, 1000, true},
      {"vertex index list past the end", at.areas + 8, size - 2, true},
      {"link list past the end", at.areas + 12, size - 2, true},
      {"outline longer than the block", at.areas + 4, 250, false},
      {"more links than the block holds", at.areas + 5, 250, false},
      {"vertex index out of range", at.indexLists[0], uint32_t(at.numVertices) << 16, true},
      {"link to no area", at.linkLists[0], 3u << 16, true},
      {"link vertex beyond the outline", at.linkLists[0] + 2, 4, false},
      {"branch table past the end", at.bsps, size, true},
      {"root as a child", at.branches + 16, 0, true},
      {"child out of range", at.branches + 16, 1000, true},
      {"a branch its own child", branch1 + 16, 1, true},
      {"leaf of no area", branch1 + 20, uint32_t(~5), true},
      // Lists over the records that are converted in place would change once checked.
      {"outline over the area records", at.areas + 8, uint32_t(at.areas + W::kAreaSize + 8), true},
      {"links over the area records", at.areas + 12, uint32_t(at.areas), true},
      {"branches over the BSP record", at.bsps, uint32_t(at.bsps), true},
      {"BSP records over the area records", W::kBspTableWord, uint32_t(at.areas), true},
  };
  for (const Case& c : cases) {
    // Each case starts from the intact block, so a refusal can only come from the one field
    // changed.
    std::vector<uint8_t> bad = good;
    if (c.word) {
      Poke32(bad, c.offset, c.value);
    } else {
      // The outline and link counts are neighbouring bytes; writing a whole word would damage
      // both.
      bad[c.offset] = uint8_t(c.value);
    }
    EXPECT_FALSE(Import(bad)) << c.what;
    // A refusal leaves no areas at all, not the part that was read before the bad field.
    EXPECT_EQ(CAreaPathNode::GetNumAreas(), 0) << c.what;
    CVector3 p(5, 5, 0);
    EXPECT_EQ(CAreaPathNode::GetClosestPointAndPathNode(p), nullptr) << c.what;
  }
  // Import converts a copy, so these bytes are still as written, and the refusals before do not
  // hinder a valid block.
  EXPECT_TRUE(Import(good));
  EXPECT_EQ(CAreaPathNode::GetNumAreas(), 3);
}

TEST_F(Navigation, LinkFlagsLeaveTheNeighbourAndAnAbsentTreeFindsNothing) {
  tools::NavBlockLayout at;
  std::vector<uint8_t> bytes = Row(2).Build(&at);
  // With target 1 the link's first 16 bits become 0xc001: the top two bits read as flags 3, the
  // lower 14 still as area 1.
  bytes[at.linkLists[0]] |= 0xc0;  // both flag bits of the first link
  ASSERT_TRUE(Import(bytes));
  EXPECT_EQ(Area(0)->GetLinkTarget(0), Area(1));
  EXPECT_EQ(Area(0)->GetLinkFlags(0), 3);

  bytes = Row(2).Build(&at);
  // With no BSP records the block is still accepted, but point queries go through the tree, so
  // even a point in the middle of area 0 finds nothing.
  Poke32(bytes, tools::NavBlockWriter::kBspTableWord + 4, 0);
  ASSERT_TRUE(Import(bytes));
  CVector3 p(5, 5, 0);
  EXPECT_EQ(CAreaPathNode::GetClosestPointAndPathNode(p), nullptr);
}

}  // namespace
