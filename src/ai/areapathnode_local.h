#pragma once
// The level's navigation network: convex floor areas joined by shared edges (links), their
// vertices and a BSP tree over them, all kept in the level's navigation block, which is imported
// in place (big-endian fields, offsets turned into 32-bit pointers) and stays loaded for the
// level. Distances are horizontal (x, y) unless a function says otherwise.

#include <cstdint>

#include "corelib/math_line2.h"
#include "corelib/math_vector.h"
#include "corelib/memimage.h"

class hkPhantom;
class hkWorldObject;
namespace Physics::StaticObject {
class CollisionInstance;
}

namespace AI::Pathfinding {

class CAreaSearchNode;

struct PropVec3 {
  be<float> x, y, z;
  CVector3 Get() const { return CVector3(x, y, z); }
};
static_assert(sizeof(PropVec3) == 12);

// An edge shared with a neighbouring area.
struct BPDLinkEdge {
  static constexpr uint16_t kTargetMask = 0x3fff;  // the neighbour's index; the top two bits are flags

  be<uint16_t> target;
  uint8_t firstVertex;  // positions in the owning area's outline
  uint8_t secondVertex;

  uint16_t Target() const { return uint16_t(target & kTargetMask); }
  uint16_t Flags() const { return uint16_t(target >> 14); }
};
static_assert(sizeof(BPDLinkEdge) == 4);

// A plane n.p + d: the front child holds n.p + d >= 0. A child c >= 1 is branch c; c < 0 is a
// leaf holding area ~c. Branch 0 is the root.
struct BPDPathFindingBSPBranch {
  be<float> nx, ny, nz, d;
  be<int32_t> front, back;
};
static_assert(sizeof(BPDPathFindingBSPBranch) == 24);

struct BPDPathFindingBSP {
  Ptr32<BPDPathFindingBSPBranch> branches;
  be<uint32_t> value4, value8;  // not read
};
static_assert(sizeof(BPDPathFindingBSP) == 12);

// The header words that place the network's tables in its block (offsets from the block's start;
// a count of 0 or less means the table is absent).
struct NavigationTables {
  uint32_t areas = 0;
  int32_t numAreas = 0;
  uint32_t vertices = 0;
  int32_t numVertices = 0;
  uint32_t bsps = 0;
  int32_t numBsps = 0;
};

// Anything that sits in an area and that searches find there (runtime rigs).
class IAreaPathNodeObject {
 public:
  virtual ~IAreaPathNodeObject() = default;
  virtual uint32_t PNO_GetType() const = 0;  // the CRC-32 of a type name
  virtual CVector3 PNO_GetPosition() const = 0;
  virtual void PNO_SetNext(IAreaPathNodeObject* next) = 0;
  virtual void PNO_SetPrev(IAreaPathNodeObject* prev) = 0;
  virtual IAreaPathNodeObject* PNO_GetNext() const = 0;
  virtual IAreaPathNodeObject* PNO_GetPrev() const = 0;
};

// The head of one area's object list.
class AreaPathNodeObjectHead : public IAreaPathNodeObject {
 public:
  uint32_t PNO_GetType() const override { return 0; }
  CVector3 PNO_GetPosition() const override { return CVector3(0.0f, 0.0f, 0.0f); }
  void PNO_SetNext(IAreaPathNodeObject* next) override { m_pNext = next; }
  void PNO_SetPrev(IAreaPathNodeObject* /*prev*/) override {}
  IAreaPathNodeObject* PNO_GetNext() const override { return m_pNext; }
  IAreaPathNodeObject* PNO_GetPrev() const override { return nullptr; }

 private:
  IAreaPathNodeObject* m_pNext = nullptr;
};

// One area: the block's 20-byte area record, used in place.
class CAreaPathNode {
 public:
  static constexpr int kMaxAreas = BPDLinkEdge::kTargetMask + 1;

  // Imports the block whose big-endian header (table words at 0x58-0x6C) starts at `block`.
  // A block whose tables, records, indices, links or tree do not check against its `size` is
  // refused with a debug print and the level has no network. The block must lie below 4 GiB.
  static bool ImportAreaPathNodeNetwork(void* block, uint32_t size);
  // The same with the table words already read from a header of another byte order.
  static bool ImportAreaPathNodeNetwork(void* block, uint32_t size, const NavigationTables& tables);
  static void InitClass() {}
  static void Reset() { ResetAreaPathNodes(); }
  // Re-enables every area and forgets the network.
  static void Shutdown();

  // The enabled area containing `point`, else the enabled area nearest to it, with `point` moved
  // onto it; null with `point` unchanged when there is none.
  static CAreaPathNode* GetClosestPointAndPathNode(CVector3& point);
  // Null outside the table.
  static CAreaPathNode* GetPathNodeByIndex(unsigned short index);
  static unsigned short GetIndexByPathNode(const CAreaPathNode* area);
  static int GetNumAreas();
  static void ResetAreaPathNodes();
  // Penalties fall by 0.01 a frame to 1.
  static void UpdatePenaltyNodes(float frames);
  // False, and nothing linked, when no area is under the object.
  static bool AddAreaPathNodeObject(IAreaPathNodeObject* object);
  static bool RemovedAreaPathNodeObject(IAreaPathNodeObject* object);
  static IAreaPathNodeObject* GetFirstObjectInAreaPathNode(const CAreaPathNode* area);
  static bool AStarNodeOverlapsBoundingBox(int area, const CVector3& min, const CVector3& max);
  // Whether a straight walk from `from` in `fromArea` reaches `to` in `toArea`.
  static bool DirectPathToPositionOk(const CVector3& from, const CAreaPathNode* fromArea, const CVector3& to,
                                     const CAreaPathNode* toArea);

  bool ContainsPoint(const CVector3& p) const;
  // Three-dimensional: the squared distance to the nearest outline point, written to `out`.
  float GetClosestPositionSquared(const CVector3& p, CVector3& out) const;
  CVector3 GetCentroid() const;
  void GetEdgeVertices(short link, CVector3& a, CVector3& b) const;
  // The neighbour through the first link whose edge the line crosses, other than `exclude`.
  CAreaPathNode* LineIntersectsLinkEdges(const CLine2& line, CVector2* hit, const CAreaPathNode* exclude) const;
  bool LineEndsAtLinkEdge(const CLine2& line, const CAreaPathNode* neighbour) const;
  void ResetOutOfArea() { MarkAsInArea(); }
  void MarkAsInArea() { m_enabled = 1; }
  void MarkAsOutOfArea() { m_enabled = 0; }

  bool IsEnabled() const { return m_enabled != 0; }
  float GetPenalty() const { return m_penalty; }
  void SetPenalty(float penalty) { m_penalty = penalty; }
  int GetNumVertices() const { return m_numWallEdges + m_numLinks; }
  int GetNumLinks() const { return m_numLinks; }
  CVector3 GetVertex(int i) const;
  CAreaPathNode* GetLinkTarget(int link) const;
  uint16_t GetLinkFlags(int link) const { return m_links.get()[link].Flags(); }
  CAreaSearchNode* GetSearchNode() const { return m_searchNode.get(); }
  void SetSearchNode(CAreaSearchNode* node) { m_searchNode.Set(node); }

 private:
  Ptr32<CAreaSearchNode> m_searchNode;
  uint8_t m_numWallEdges;
  uint8_t m_numLinks;
  uint8_t m_enabled;
  uint8_t m_reserved;
  Ptr32<be<uint16_t>> m_vertexIndices;
  Ptr32<BPDLinkEdge> m_links;
  be<float> m_penalty;

  friend struct NetworkImport;
};
static_assert(sizeof(CAreaPathNode) == 20);

// The BSP over the areas.
class AreaPathBSP {
 public:
  // Calls the visitor for every area whose outline overlaps the box (the world object is carried
  // along, not used).
  static void VisitOverlappingNodes(int branch, const CVector3& min, const CVector3& max, hkWorldObject* worldObject,
                                    void (*visitor)(int area));
  // Disables the areas under the body's bounding box.
  static void DisableOverlappingNodes(Physics::StaticObject::CollisionInstance& body);
  // Disables the areas under a box phantom's or a simple-shape phantom's box; other phantoms, and
  // null, disable nothing.
  static void DisableOverlappingNodes(hkPhantom* phantom);
  static void DisableNodeVisitor(int area);
  // The branch table of the first BSP record; null without one.
  static const BPDPathFindingBSPBranch* GetBSP();
};

}  // namespace AI::Pathfinding
