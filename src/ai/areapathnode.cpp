/*
 * Holds the level's navigation network: convex areas joined by link edges, with a BSP tree to find
 * areas by position. Import checks a big-endian block, turns its offsets into pointers in place
 * and points the file's globals at its tables, so the block must outlive the network. Queries then
 * read those globals without range checks, relying on what the import verified. Point lookups
 * descend the tree to the nearest enabled area, straight-line tests walk from area to area over
 * links, and box tests mark the areas under an obstacle. Each area also heads a linked list of the
 * objects filed in it.
 */
#include "ai/areapathnode_local.h"

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "corelib/bytereader.h"
#include "corelib/sysprint.h"
#include "physics/collisioninstance.h"
#include "platform/physkit/hkphantom.h"

namespace AI::Pathfinding {

namespace {

// Doubles as the "nothing found yet" mark in the nearest-area search.
constexpr float kMaxDistance = std::numeric_limits<float>::max();
// A point this close to an edge's line does not decide which side of it the point lies.
constexpr float kEdgeBandSquared = 0.05f * 0.05f;
constexpr float kLineMargin = 1e-6f;
// Squared, so it stands for a distance of 0.001.
constexpr float kOnEdgeSquared = 1e-6f;
constexpr float kLinkHeightTolerance = 0.5f;
// Stops the area walk if bad link data sends it round in a circle.
constexpr int kMaxDirectPathCrossings = 10000;
constexpr float kPenaltyDecayPerFrame = 0.01f;
// Heights further than this above or below a box keep an area out of it.
constexpr float kBoxHeightReach = 2.0f;
// Deeper trees are refused at import: the descents recurse once per level.
constexpr int kMaxBspDepth = 1024;

CAreaPathNode* g_pPathFindingAreas = nullptr;
int g_iNumPathFindingAreas = 0;
PropVec3* g_pAreaVertices = nullptr;
int g_iNumAreaVertices = 0;
BPDPathFindingBSP* g_pPathFindingBSPs = nullptr;
int g_iNumPathFindingBSP = 0;
AreaPathNodeObjectHead* g_areaPathNodeObjects = nullptr;

// Drops the pointers into the block without freeing the block itself, which belongs to the caller.
// Walking the lists dereferences each filed object, so an object has to be removed before it is
// destroyed.
void ForgetNetwork() {
  // Objects still filed let go of the lists, so that removing one later touches no freed head.
  for (int i = 0; g_areaPathNodeObjects && i < g_iNumPathFindingAreas; ++i) {
    IAreaPathNodeObject* object = g_areaPathNodeObjects[i].PNO_GetNext();
    while (object) {
      IAreaPathNodeObject* next = object->PNO_GetNext();
      object->PNO_SetNext(nullptr);
      object->PNO_SetPrev(nullptr);
      object = next;
    }
  }
  delete[] g_areaPathNodeObjects;
  g_areaPathNodeObjects = nullptr;
  g_pPathFindingAreas = nullptr;
  g_iNumPathFindingAreas = 0;
  g_pAreaVertices = nullptr;
  g_iNumAreaVertices = 0;
  g_pPathFindingBSPs = nullptr;
  g_iNumPathFindingBSP = 0;
}

CVector2 Flat(const CVector3& v) { return CVector2(v.x, v.y); }

}  // namespace

// Checks a block against its size before anything in it is converted, then converts it.
struct NetworkImport {
  // Not owned: a view of the caller's memory, which Convert writes to.
  std::span<uint8_t> block;
  NavigationTables tables;

  bool Refuse(const char* what) const {
    SysPrintMsg("ImportAreaPathNodeNetwork: %s; the level has no navigation\n", what);
    return false;
  }

  // A present table's records lie inside the block; an absent one (count 0 or less) is fine.
  template <class T>
  bool TableFits(uint32_t offset, int32_t count) const {
    if (count <= 0) return true;
    // Offset 0 is the start of the block, so it counts as a missing table even when the count says
    // there are records.
    return offset != 0 && corelib::ImageArrayAt<T>(std::span<const uint8_t>(block), offset, size_t(count)) != nullptr;
  }

  // The area records and the BSP records are written in place (their offsets become pointers; an
  // area's search slot, enabled byte and penalty change as the game runs): nothing read as an
  // outline, a link or a branch may lie over them, or the values checked here would change.
  static bool Overlaps(uint64_t offset, uint64_t length, uint64_t start, uint64_t size) {
    // Half-open ranges: bytes 100 to 119 and a table starting at 120 do not overlap. The sums are
    // 64-bit so that a large offset plus a length cannot wrap round and slip through.
    return offset < start + size && start < offset + length;
  }
  bool ClearOfWrittenRecords(uint64_t offset, uint64_t length) const {
    const uint64_t areas = uint64_t(std::max(tables.numAreas, 0)) * sizeof(CAreaPathNode);
    const uint64_t bsps = uint64_t(std::max(tables.numBsps, 0)) * sizeof(BPDPathFindingBSP);
    return !Overlaps(offset, length, tables.areas, areas) && !Overlaps(offset, length, tables.bsps, bsps);
  }

  // GetVertex, GetEdgeVertices and GetLinkTarget index with these values unchecked while the game
  // runs. Each vertex index must therefore lie in the vertex table, each link's target in the area
  // table, and each link's two corners within this area's own outline.
  bool CheckArea(const CAreaPathNode& area) const {
    const int numVertices = area.GetNumVertices();
    const uint32_t indices = corelib::LoadBE<uint32_t>(area.m_vertexIndices.bytes);
    if (!TableFits<be<uint16_t>>(indices, numVertices)) return false;
    if (numVertices > 0 && !ClearOfWrittenRecords(indices, 2 * uint64_t(numVertices))) return false;
    for (int i = 0; i < numVertices; ++i) {
      if (corelib::LoadBE<uint16_t>(block.data() + indices + 2 * i) >= std::max(tables.numVertices, 0)) return false;
    }
    const uint32_t linkOffset = corelib::LoadBE<uint32_t>(area.m_links.bytes);
    if (!TableFits<BPDLinkEdge>(linkOffset, area.m_numLinks)) return false;
    if (area.m_numLinks > 0 && !ClearOfWrittenRecords(linkOffset, 4 * uint64_t(area.m_numLinks))) return false;
    const auto* links = reinterpret_cast<const BPDLinkEdge*>(block.data() + linkOffset);
    for (int i = 0; i < area.m_numLinks; ++i) {
      if (links[i].Target() >= tables.numAreas) return false;
      if (links[i].firstVertex >= numVertices || links[i].secondVertex >= numVertices) return false;
    }
    return true;
  }

  // Every branch reached from the root lies inside the block and is reached once (no cycle, no
  // shared subtree), within the depth limit; every leaf names an area.
  bool CheckTree(uint32_t offset) const {
    if (!TableFits<BPDPathFindingBSPBranch>(offset, 1)) return false;
    // The block stores no branch count, so the limit is how many records would fit between the
    // root and the end of the block.
    const size_t numBranches = (block.size() - offset) / sizeof(BPDPathFindingBSPBranch);
    const auto* branches = reinterpret_cast<const BPDPathFindingBSPBranch*>(block.data() + offset);
    std::vector<bool> seen(numBranches, false);
    struct Visit {
      int32_t branch;
      int depth;
    };
    // An explicit stack, so that a hostile or damaged depth cannot overflow the call stack while
    // it is being measured. The root counts as depth 1.
    std::vector<Visit> pending{{0, 1}};
    seen[0] = true;
    while (!pending.empty()) {
      const Visit v = pending.back();
      pending.pop_back();
      if (!ClearOfWrittenRecords(offset + uint64_t(v.branch) * sizeof(BPDPathFindingBSPBranch),
                                 sizeof(BPDPathFindingBSPBranch)))
        return false;
      for (int32_t child : {int32_t(branches[v.branch].front), int32_t(branches[v.branch].back)}) {
        // A negative child is a leaf holding the complement of an area index: -1 names area 0 and
        // -8 names area 7.
        if (child < 0) {
          if (~child >= tables.numAreas) return false;
          continue;
        }
        // Child 0 would lead back to the root. A branch already at the depth limit may hold leaves
        // but no further branches.
        if (child == 0 || size_t(child) >= numBranches || seen[size_t(child)] || v.depth >= kMaxBspDepth) return false;
        seen[size_t(child)] = true;
        pending.push_back({child, v.depth + 1});
      }
    }
    return true;
  }

  // The order matters: the area and BSP tables must be known to lie inside the block before their
  // records are read for the deeper checks.
  bool Check() const {
    if (tables.numAreas > CAreaPathNode::kMaxAreas) return Refuse("too many areas");
    if (!TableFits<PropVec3>(tables.vertices, tables.numVertices)) return Refuse("vertex table outside the block");
    if (!TableFits<CAreaPathNode>(tables.areas, tables.numAreas)) return Refuse("area table outside the block");
    if (!TableFits<BPDPathFindingBSP>(tables.bsps, tables.numBsps)) return Refuse("BSP table outside the block");
    if (tables.numAreas > 0 && tables.numBsps > 0 &&
        Overlaps(tables.areas, uint64_t(tables.numAreas) * sizeof(CAreaPathNode), tables.bsps,
                 uint64_t(tables.numBsps) * sizeof(BPDPathFindingBSP)))
      return Refuse("the area and BSP tables overlap");
    for (int32_t a = 0; a < tables.numAreas; ++a) {
      const auto* area = reinterpret_cast<const CAreaPathNode*>(block.data() + tables.areas) + a;
      if (!CheckArea(*area)) return Refuse("an area's outline or links do not check");
    }
    for (int32_t b = 0; b < tables.numBsps; ++b) {
      const auto* bsp = reinterpret_cast<const BPDPathFindingBSP*>(block.data() + tables.bsps) + b;
      const uint32_t branches = corelib::LoadBE<uint32_t>(bsp->branches.bytes);
      if (branches == 0) continue;
      // Only the first record's tree is ever walked.
      if (b == 0 ? !CheckTree(branches) : !TableFits<BPDPathFindingBSPBranch>(branches, 1))
        return Refuse("a BSP tree does not check");
    }
    return true;
  }

  // Runs only after Check has passed, since it overwrites the offsets. A converted block holds
  // pointers where the offsets were, so importing it again needs a fresh copy.
  bool Convert() const {
    uint8_t* base = block.data();
    const auto size = uint32_t(block.size());
    bool fits = true;
    if (tables.numAreas > 0) {
      auto* areas = reinterpret_cast<CAreaPathNode*>(base + tables.areas);
      for (int32_t a = 0; a < tables.numAreas; ++a) {
        areas[a].m_searchNode.setRaw(0);
        // The call stands before "&& fits" so that it still runs after an earlier failure.
        fits = offsetPtr(areas[a].m_vertexIndices, base, size) && fits;
        fits = offsetPtr(areas[a].m_links, base, size) && fits;
      }
    }
    if (tables.numBsps > 0) {
      auto* bsps = reinterpret_cast<BPDPathFindingBSP*>(base + tables.bsps);
      for (int32_t b = 0; b < tables.numBsps; ++b) fits = offsetPtr(bsps[b].branches, base, size) && fits;
    }
    return fits;
  }
};

bool CAreaPathNode::ImportAreaPathNodeNetwork(void* block, uint32_t size) {
  auto* bytes = static_cast<uint8_t*>(block);
  // The last header field read is the four bytes at 0x6c, which end at 0x70.
  if (!bytes || size < 0x70) {
    ForgetNetwork();
    SysPrintMsg("ImportAreaPathNodeNetwork: no header; the level has no navigation\n");
    return false;
  }
  NavigationTables tables;
  tables.areas = corelib::LoadBE<uint32_t>(bytes + 0x58);
  tables.numAreas = corelib::LoadBE<int32_t>(bytes + 0x5c);
  tables.vertices = corelib::LoadBE<uint32_t>(bytes + 0x60);
  tables.numVertices = corelib::LoadBE<int32_t>(bytes + 0x64);
  tables.bsps = corelib::LoadBE<uint32_t>(bytes + 0x68);
  tables.numBsps = corelib::LoadBE<int32_t>(bytes + 0x6c);
  return ImportAreaPathNodeNetwork(block, size, tables);
}

bool CAreaPathNode::ImportAreaPathNodeNetwork(void* block, uint32_t size, const NavigationTables& tables) {
  // Comes before any check, so a failed import leaves an empty network and not the previous
  // level's.
  ForgetNetwork();
  auto* bytes = static_cast<uint8_t*>(block);
  // The converted pointers are 32 bits wide, so even the end of the block must be addressable in
  // that size.
  if (!bytes || !Ptr32Fits(bytes + size)) {
    SysPrintMsg("ImportAreaPathNodeNetwork: no block below 4 GiB; the level has no navigation\n");
    return false;
  }
  const NetworkImport import{{bytes, size}, tables};
  if (!import.Check() || !import.Convert()) return false;

  // Negative counts become 0, which lets the loops and range tests elsewhere use these globals as
  // they are.
  g_iNumAreaVertices = std::max(tables.numVertices, 0);
  if (g_iNumAreaVertices > 0) g_pAreaVertices = reinterpret_cast<PropVec3*>(bytes + tables.vertices);
  g_iNumPathFindingAreas = std::max(tables.numAreas, 0);
  if (g_iNumPathFindingAreas > 0) g_pPathFindingAreas = reinterpret_cast<CAreaPathNode*>(bytes + tables.areas);
  g_iNumPathFindingBSP = std::max(tables.numBsps, 0);
  if (g_iNumPathFindingBSP > 0) g_pPathFindingBSPs = reinterpret_cast<BPDPathFindingBSP*>(bytes + tables.bsps);
  const int bytesPerHead = int(sizeof(AreaPathNodeObjectHead));
  SysPrintMsg("%d * %d = %d - Area Path Node Object Memory\n", bytesPerHead, g_iNumPathFindingAreas,
              bytesPerHead * g_iNumPathFindingAreas);
  // One list head per area, under the same index as the area itself.
  g_areaPathNodeObjects = new AreaPathNodeObjectHead[size_t(g_iNumPathFindingAreas)];
  return true;
}

void CAreaPathNode::Shutdown() {
  // Must come first: it loops over the areas, and ForgetNetwork sets their count to 0. The block
  // must still be in memory at this point.
  ResetAreaPathNodes();
  ForgetNetwork();
}

int CAreaPathNode::GetNumAreas() { return g_iNumPathFindingAreas; }

CAreaPathNode* CAreaPathNode::GetPathNodeByIndex(unsigned short index) {
  return index < g_iNumPathFindingAreas ? &g_pPathFindingAreas[index] : nullptr;
}

// Plain pointer subtraction: the area must be an element of the current table, and null is not
// handled.
unsigned short CAreaPathNode::GetIndexByPathNode(const CAreaPathNode* area) {
  return static_cast<unsigned short>(area - g_pPathFindingAreas);
}

void CAreaPathNode::ResetAreaPathNodes() {
  for (int i = 0; i < g_iNumPathFindingAreas; ++i) g_pPathFindingAreas[i].ResetOutOfArea();
}

// Lets penalties sink back to the neutral 1 at 0.01 a frame: 1.5 after 30 frames is 1.2. The
// second test catches overshoot, as 1.005 less one frame gives 0.995 and is set to 1; it also
// lifts values that were below 1.
void CAreaPathNode::UpdatePenaltyNodes(float frames) {
  for (int i = 0; i < g_iNumPathFindingAreas; ++i) {
    CAreaPathNode& area = g_pPathFindingAreas[i];
    float penalty = area.m_penalty;
    if (penalty > 1.0f) penalty -= kPenaltyDecayPerFrame * frames;
    if (penalty < 1.0f) penalty = 1.0f;
    area.m_penalty = penalty;
  }
}

CVector3 CAreaPathNode::GetVertex(int i) const { return g_pAreaVertices[m_vertexIndices.get()[i]].Get(); }

CAreaPathNode* CAreaPathNode::GetLinkTarget(int link) const {
  return &g_pPathFindingAreas[m_links.get()[link].Target()];
}

// Looks from above, ignoring height, and expects a convex outline: the point is inside when it
// lies on the same side of every edge that gets a say. Either winding works, because the first
// deciding edge sets the side.
bool CAreaPathNode::ContainsPoint(const CVector3& p) const {
  const int n = GetNumVertices();
  if (n < 3) return false;
  int sign = 0;
  CVector3 a = GetVertex(n - 1);
  for (int i = 0; i < n; ++i) {
    const CVector3 b = GetVertex(i);
    const float ex = b.x - a.x, ey = b.y - a.y;
    const float c = (p.y - a.y) * ex - (p.x - a.x) * ey;
    // Compares the squared distance to the line without a square root or division. For an edge
    // from (0,0) to (10,0) and a point at (5,0.03), c is 0.3, and 0.09 is below 0.0025 * 100, so
    // the edge is passed over.
    if (c * c >= kEdgeBandSquared * (ex * ex + ey * ey)) {
      const int side = c >= 0.0f ? 1 : -1;
      if (sign != 0 && side != sign) return false;
      sign = side;
    }
    a = b;
  }
  return true;
}

// Measures the outline only, so a point in the middle of the area still gets a position on its
// border. Without vertices it returns the maximum distance and leaves the output untouched.
float CAreaPathNode::GetClosestPositionSquared(const CVector3& p, CVector3& out) const {
  const int n = GetNumVertices();
  float best = kMaxDistance;
  CVector3 a = n > 0 ? GetVertex(n - 1) : CVector3(0.0f, 0.0f, 0.0f);
  for (int i = 0; i < n; ++i) {
    const CVector3 b = GetVertex(i);
    CVector3 ap, ab;
    ap.Sub(a, p);
    ab.Sub(a, b);
    // Position of the point's projection along the edge, 0 at a and 1 at b. With a at (0,0), b at
    // (10,0) and p at (4,3), t is 0.4 and the candidate is (4,0), at squared distance 9. From 1
    // upward the edge offers nothing, since its end corner is the next edge's start. An edge of
    // zero length gives NaN, which fails both tests.
    const float t = ap.Dot(ab) / ab.Dot(ab);
    CVector3 candidate = a;
    bool has = t < 0.0f;
    if (t >= 0.0f && t < 1.0f) {
      candidate.x = a.x + t * (b.x - a.x);
      candidate.y = a.y + t * (b.y - a.y);
      candidate.z = a.z + t * (b.z - a.z);
      has = true;
    }
    if (has) {
      const float d = candidate.DistanceSquared(p);
      if (d < best) {
        best = d;
        out = candidate;
      }
    }
    a = b;
  }
  return best;
}

// The mean of the corners, not the centre of the surface. Fewer than three corners give the
// origin.
CVector3 CAreaPathNode::GetCentroid() const {
  const int n = GetNumVertices();
  CVector3 sum(0.0f, 0.0f, 0.0f);
  if (n <= 2) return sum;
  for (int i = 0; i < n; ++i) sum.Add(GetVertex(i));
  sum.Scale(sum, 1.0f / float(n));
  return sum;
}

void CAreaPathNode::GetEdgeVertices(short link, CVector3& a, CVector3& b) const {
  const BPDLinkEdge& edge = m_links.get()[link];
  a = GetVertex(edge.firstVertex);
  b = GetVertex(edge.secondVertex);
}

// Returns the first crossed link in stored order, not the one nearest the line's start. The
// excluded neighbour is how a walk avoids turning back over the edge it just crossed; the hit
// point is not filled in.
CAreaPathNode* CAreaPathNode::LineIntersectsLinkEdges(const CLine2& line, CVector2* /*hit*/,
                                                      const CAreaPathNode* exclude) const {
  for (int i = 0; i < m_numLinks; ++i) {
    CVector3 a, b;
    GetEdgeVertices(short(i), a, b);
    CAreaPathNode* neighbour = GetLinkTarget(i);
    if (neighbour != exclude && line.Intersect(CLine2{Flat(a), Flat(b)}, kLineMargin, nullptr)) return neighbour;
  }
  return nullptr;
}

bool CAreaPathNode::LineEndsAtLinkEdge(const CLine2& line, const CAreaPathNode* neighbour) const {
  for (int i = 0; i < m_numLinks; ++i) {
    if (GetLinkTarget(i) != neighbour) continue;
    CVector3 a, b;
    GetEdgeVertices(short(i), a, b);
    return CLine2{Flat(a), Flat(b)}.GetClosestPointSquared(line.end, nullptr) < kOnEdgeSquared;
  }
  return false;
}

// Walks the line from area to area until it reaches the target area. A disabled area on the way
// fails the path, and so does a disabled target, because a neighbour is tested before it is
// compared with the target. The starting area itself is not tested.
bool CAreaPathNode::DirectPathToPositionOk(const CVector3& from, const CAreaPathNode* fromArea, const CVector3& to,
                                           const CAreaPathNode* toArea) {
  const CLine2 line{Flat(from), Flat(to)};
  if (line.IsDegenerate()) return true;
  const CAreaPathNode* current = fromArea;
  const CAreaPathNode* previous = nullptr;
  if (!current) return false;
  if (current == toArea) return true;
  for (int steps = 0;;) {
    const CAreaPathNode* next = current->LineIntersectsLinkEdges(line, nullptr, previous);
    if (!next) break;
    if (!next->IsEnabled()) return false;
    previous = current;
    current = next;
    if (current == toArea) return true;
    if (++steps >= kMaxDirectPathCrossings) {
      SysPrintMsg("ASTAR DIRECT PATH FAILED!!!!!  CHECK FOR BAD ASTAR NEAR %f, %f or %f, %f\n", from.x, from.y, to.x,
                  to.y);
      return false;
    }
  }
  // The line stops in this area or leaves it through a wall: it may still end on a link edge at
  // the target's height.
  for (int i = 0; i < current->m_numLinks; ++i) {
    if (!current->LineEndsAtLinkEdge(line, current->GetLinkTarget(i))) continue;
    CVector3 a, b;
    current->GetEdgeVertices(short(i), a, b);
    // Compares the height of the edge's middle with the target: corners at 2.0 and 2.4 average
    // 2.2, so a target at 2.5 passes and one at 2.8 does not.
    return std::fabs((a.z + b.z) * 0.5f - to.z) < kLinkHeightTolerance;
  }
  return false;
}

namespace {

struct Nearest {
  float distanceSquared = kMaxDistance;
  CAreaPathNode* area = nullptr;
  CVector3 point{0.0f, 0.0f, 0.0f};
};

void TryArea(CAreaPathNode& area, const CVector3& p, Nearest& best) {
  if (!area.IsEnabled()) return;
  // The inside test applies only while nothing has been found. It measures height alone: a point
  // at height 1 under a centroid at 3 scores 4 and is moved to the centroid's height. Later areas
  // compete with the closest point on their outline.
  if (best.distanceSquared == kMaxDistance && area.ContainsPoint(p)) {
    const float z = area.GetCentroid().z;
    best = Nearest{(z - p.z) * (z - p.z), &area, CVector3(p.x, p.y, z)};
    return;
  }
  CVector3 closest;
  const float d = area.GetClosestPositionSquared(p, closest);
  if (d < best.distanceSquared) best = Nearest{d, &area, closest};
}

void DescendToPoint(const BPDPathFindingBSPBranch* branches, int32_t child, const CVector3& p, Nearest& best) {
  if (child < 0) {
    TryArea(g_pPathFindingAreas[~child], p, best);
    return;
  }
  const BPDPathFindingBSPBranch& branch = branches[child];
  const float a = branch.nx * p.x + branch.ny * p.y + branch.nz * p.z + branch.d;
  DescendToPoint(branches, a >= 0.0f ? branch.front : branch.back, p, best);
  // The far side is searched only if it could hold something nearer than the best so far. With the
  // plane 3 away and a best squared distance of 4, 4 is not above 9 and that half is skipped. This
  // relies on plane normals of unit length.
  if (best.distanceSquared > a * a) DescendToPoint(branches, a >= 0.0f ? branch.back : branch.front, p, best);
}

}  // namespace

// Moves the caller's point onto the area found; when none is found the point stays as it was and
// the result is null.
CAreaPathNode* CAreaPathNode::GetClosestPointAndPathNode(CVector3& point) {
  const BPDPathFindingBSPBranch* branches = AreaPathBSP::GetBSP();
  if (!branches) return nullptr;
  Nearest best;
  DescendToPoint(branches, 0, point, best);
  if (best.area) point = best.point;
  return best.area;
}

bool CAreaPathNode::AddAreaPathNodeObject(IAreaPathNodeObject* object) {
  if (!object) return false;
  // A copy, because the search moves it; the object's own position does not change.
  CVector3 position = object->PNO_GetPosition();
  CAreaPathNode* area = GetClosestPointAndPathNode(position);
  if (!area) return false;
  AreaPathNodeObjectHead& head = g_areaPathNodeObjects[GetIndexByPathNode(area)];
  IAreaPathNodeObject* first = head.PNO_GetNext();
  // Files the object at the front of the list, overwriting its links, so it must not be in a list
  // already. An object that moves to another area has to be removed and added again.
  head.PNO_SetNext(object);
  object->PNO_SetNext(first);
  object->PNO_SetPrev(&head);
  if (first) first->PNO_SetPrev(object);
  return true;
}

// Needs no area: the first object's previous link is the list head, which is updated like any
// other neighbour. For an object that is not filed, both links are null and nothing else changes.
bool CAreaPathNode::RemovedAreaPathNodeObject(IAreaPathNodeObject* object) {
  if (!object) return false;
  IAreaPathNodeObject* prev = object->PNO_GetPrev();
  IAreaPathNodeObject* next = object->PNO_GetNext();
  if (prev) prev->PNO_SetNext(next);
  if (next) next->PNO_SetPrev(prev);
  object->PNO_SetNext(nullptr);
  object->PNO_SetPrev(nullptr);
  return true;
}

IAreaPathNodeObject* CAreaPathNode::GetFirstObjectInAreaPathNode(const CAreaPathNode* area) {
  if (!area || !g_areaPathNodeObjects) return nullptr;
  return g_areaPathNodeObjects[GetIndexByPathNode(area)].PNO_GetNext();
}

// Tests from cheap to costly: height range, then a corner of the area in the box, then a corner of
// the box in the area, then crossing edges. Apart from the first, the tests look from above.
bool CAreaPathNode::AStarNodeOverlapsBoundingBox(int index, const CVector3& min, const CVector3& max) {
  if (index < 0 || index >= g_iNumPathFindingAreas) return false;
  const CAreaPathNode& area = g_pPathFindingAreas[index];
  const int n = area.GetNumVertices();
  if (n == 0) return false;
  float low = kMaxDistance, high = -kMaxDistance;
  for (int i = 0; i < n; ++i) {
    const float z = area.GetVertex(i).z;
    low = std::min(low, z);
    high = std::max(high, z);
  }
  // With a box from 0 to 2, an area lying at 3.5 is still considered and one at 4.5 is not.
  if (high < min.z - kBoxHeightReach || low > max.z + kBoxHeightReach) return false;
  for (int i = 0; i < n; ++i) {
    const CVector3 v = area.GetVertex(i);
    if (min.x <= v.x && v.x <= max.x && min.y <= v.y && v.y <= max.y) return true;
  }
  const CVector3 corners[4] = {{min.x, min.y, 0.0f}, {max.x, min.y, 0.0f}, {max.x, max.y, 0.0f}, {min.x, max.y, 0.0f}};
  for (const CVector3& corner : corners) {
    if (area.ContainsPoint(corner)) return true;
  }
  // Catches an edge that passes through the box with both ends outside. Any line cutting through a
  // rectangle crosses at least one of its diagonals, so two tests replace four against the sides.
  const CLine2 diagonals[2] = {{CVector2(min.x, min.y), CVector2(max.x, max.y)},
                               {CVector2(min.x, max.y), CVector2(max.x, min.y)}};
  CVector3 a = area.GetVertex(n - 1);
  for (int i = 0; i < n; ++i) {
    const CVector3 b = area.GetVertex(i);
    const CLine2 edge{Flat(a), Flat(b)};
    if (edge.Intersect(diagonals[0], 0.0f, nullptr) || edge.Intersect(diagonals[1], 0.0f, nullptr)) return true;
    a = b;
  }
  return false;
}

const BPDPathFindingBSPBranch* AreaPathBSP::GetBSP() {
  return g_iNumPathFindingBSP > 0 ? g_pPathFindingBSPs[0].branches.get() : nullptr;
}

void AreaPathBSP::VisitOverlappingNodes(int child, const CVector3& min, const CVector3& max, hkWorldObject* worldObject,
                                        void (*visitor)(int area)) {
  const BPDPathFindingBSPBranch* branches = GetBSP();
  if (!branches) return;
  if (child < 0) {
    if (CAreaPathNode::AStarNodeOverlapsBoundingBox(~child, min, max)) visitor(~child);
    return;
  }
  const BPDPathFindingBSPBranch& branch = branches[child];
  const float n[3] = {branch.nx, branch.ny, branch.nz};
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  // Plane values at the box corners furthest along and against the normal. With normal (1,0,0) and
  // d = -5, a box from x 2 to 8 gives 3 and -3, so both sides are visited; one from 6 to 8 gives 3
  // and 1, so only the front is.
  float far = branch.d, near = branch.d;
  for (int axis = 0; axis < 3; ++axis) {
    far += n[axis] * (n[axis] > 0.0f ? hi[axis] : lo[axis]);
    near += n[axis] * (n[axis] > 0.0f ? lo[axis] : hi[axis]);
  }
  if (far >= 0.0f) VisitOverlappingNodes(branch.front, min, max, worldObject, visitor);
  if (near < 0.0f) VisitOverlappingNodes(branch.back, min, max, worldObject, visitor);
}

void AreaPathBSP::DisableNodeVisitor(int area) {
  if (area >= 0 && area < g_iNumPathFindingAreas) g_pPathFindingAreas[area].MarkAsOutOfArea();
}

// Works on the body's bounding box, so areas under the box are marked even where the body's shape
// does not reach them.
void AreaPathBSP::DisableOverlappingNodes(Physics::StaticObject::CollisionInstance& body) {
  CVector3 min, max;
  body.GetAabb(min, max);
  VisitOverlappingNodes(0, min, max, nullptr, DisableNodeVisitor);
}

void AreaPathBSP::DisableOverlappingNodes(hkPhantom* phantom) {
  if (!phantom) return;
  hkAabb box;
  switch (phantom->getType()) {
    case HK_PHANTOM_AABB:
      box = static_cast<hkAabbPhantom*>(phantom)->getAabb();
      break;
    case HK_PHANTOM_SIMPLE_SHAPE:
      phantom->calcAabb(box);
      break;
    default:
      // Phantoms of other types mark no areas.
      return;
  }
  const CVector3 min(box.m_min(0), box.m_min(1), box.m_min(2));
  const CVector3 max(box.m_max(0), box.m_max(1), box.m_max(2));
  VisitOverlappingNodes(0, min, max, phantom, DisableNodeVisitor);
}

}  // namespace AI::Pathfinding
