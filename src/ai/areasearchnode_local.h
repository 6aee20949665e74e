#pragma once
// The A* search's nodes (one per area reached, from a fixed pool), the lists that hold them and
// the open queue, a binary min-heap on f kept on the search's stack.

#include <cstdint>

#include "ai/areapathnode_local.h"
#include "ai/linkedlist_local.h"
#include "corelib/math_vector.h"

namespace AI::Pathfinding {

class IPathfinderStrategy;

class CAreaSearchNode : public CLinkedListElement {
 public:
  static constexpr int kPoolSize = 1535;

  // Rebuilds the free list over the whole pool. Only between searches: nodes in use are lost.
  static void ResetSearchNodePool();
  // Null, with a debug print, when the pool is exhausted.
  static CAreaSearchNode* GetFreeNode();
  static void DeleteNode(CAreaSearchNode* node);
  static int GetNumFreeNodes();

  // Makes this the node of `area`, reached from `parent` through its area's link `linkIndex` (the
  // start when parent is null); returns the node that stood for the area before, or null.
  CAreaSearchNode* Setup(CAreaSearchNode* parent, CAreaPathNode* area, int linkIndex, IPathfinderStrategy& strategy,
                         uint16_t linkFlags);
  // The next node of the list that optimisation has not dropped.
  CAreaSearchNode* GetNextNonOptimizedNode() const;
  // Moves the node to the point's x and y; its height stays.
  void WalkDirect(const CVector3& point) {
    m_position.x = point.x;
    m_position.y = point.y;
  }
  bool DirectPathToPositionOk(const CVector3& to, const CAreaSearchNode* target) const;
  bool DirectPathToSearchNodeOk(const CAreaSearchNode* target) const;
  void MarkAsSolutionNode() { m_closed = 1; }

  CAreaSearchNode* m_pParent = nullptr;  // also the free list's link
  CAreaPathNode* m_pArea = nullptr;
  int16_t m_areaIndex = 0;
  int16_t m_linkIndex = -1;  // the link of the parent's area crossed to get here
  CVector3 m_position{0.0f, 0.0f, 0.0f};
  float m_g = 0.0f;
  float m_h = 0.0f;
  float m_f = 0.0f;
  uint32_t m_closed = 0;
  int32_t m_optimized = 0;
  int32_t m_heapIndex = 0;  // the node's position in the open queue; 0 outside it
};

class CAreaSearchNodeList : public CLinkedList {
 public:
  CAreaSearchNode* First() const { return static_cast<CAreaSearchNode*>(GetHead()); }
  CAreaSearchNode* Last() const { return static_cast<CAreaSearchNode*>(GetTail()); }
  static CAreaSearchNode* Next(const CAreaSearchNode* node) {
    return static_cast<CAreaSearchNode*>(node->GetNextElement());
  }
  // Takes the first node out of the list; null when it is empty.
  CAreaSearchNode* PopFirst();
  // Removes and deletes the nodes that optimisation dropped.
  void DeleteOptimizedNodes();
};

// The open queue: a min-heap on f in the usual 1-based layout; each node knows its position, so
// a queued node is replaced without a search. The pool bounds what it holds.
class CAreaSearchNodeQueue {
 public:
  static constexpr int kWords = 2048;

  void Insert(CAreaSearchNode* node);
  // Null when empty.
  CAreaSearchNode* PopFirst();
  // Takes out the node at `position` and restores the heap around the element moved into it.
  void RemoveElement(int position);
  void ReplaceElement(CAreaSearchNode* old, CAreaSearchNode* replacement);
  void ReplaceElement(int position, CAreaSearchNode* replacement);
  // Deletes every queued node.
  void Clear();
  bool IsEmpty() const { return m_next == 1; }
  int GetCount() const { return m_next - 1; }

 private:
  void Place(int position, CAreaSearchNode* node) {
    m_heap[position] = node;
    node->m_heapIndex = position;
  }
  void SiftUp(int position, CAreaSearchNode* node);
  void SiftDown(int position, CAreaSearchNode* node);

  int m_next = 1;
  CAreaSearchNode* m_heap[kWords] = {};
};

}  // namespace AI::Pathfinding
