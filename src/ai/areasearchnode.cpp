/*
 * Supplies the nodes of an A* search over navigation areas, scores them and orders them by cost. A
 * node comes from a fixed pool through GetFreeNode, receives its area, position and costs in
 * Setup, can then wait in a heap that yields the lowest f first, and goes back through DeleteNode.
 * The pool and its free list are static, so all searches draw on the same nodes. Each area points
 * back at its node, which is how Setup notices that an area was reached before.
 */
#include "ai/areasearchnode_local.h"

#include "ai/pathfinderstrategy.h"
#include "corelib/sysprint.h"

namespace AI::Pathfinding {

namespace {

CAreaSearchNode s_rsnAreaAStarSearchNodePool[CAreaSearchNode::kPoolSize];
CAreaSearchNode* s_rsnAreaAStarSearchNodeFreeList = nullptr;
int s_numFreeNodes = 0;

// Free nodes are chained through m_pParent, so a node must be out of use before it comes here: its
// parent link is overwritten.
void PushFree(CAreaSearchNode* node) {
  node->m_pParent = s_rsnAreaAStarSearchNodeFreeList;
  s_rsnAreaAStarSearchNodeFreeList = node;
  ++s_numFreeNodes;
}

// The pool is ready before the first search even when nothing has reset it yet.
struct PoolInit {
  // Statics of one source file are constructed in order of definition, so the pool and the list
  // head above exist by now.
  PoolInit() { CAreaSearchNode::ResetSearchNodePool(); }
} s_poolInit;

}  // namespace

void CAreaSearchNode::ResetSearchNodePool() {
  s_rsnAreaAStarSearchNodeFreeList = nullptr;
  s_numFreeNodes = 0;
  for (int i = 0; i < kPoolSize; ++i) {
    CAreaSearchNode& node = s_rsnAreaAStarSearchNodePool[i];
    node.m_pArea = nullptr;
    node.m_closed = 0;
    PushFree(&node);
  }
}

CAreaSearchNode* CAreaSearchNode::GetFreeNode() {
  CAreaSearchNode* node = s_rsnAreaAStarSearchNodeFreeList;
  if (!node) {
    SysPrintMsg("A* Pathfinding: Out of search nodes.\n");
    return nullptr;
  }
  // Read the link before the node is reset below, since the reset clears m_pParent.
  s_rsnAreaAStarSearchNodeFreeList = node->m_pParent;
  --s_numFreeNodes;
  *node = CAreaSearchNode();
  return node;
}

// Does not unlink the node from a list or the queue; that is up to the caller. Null is ignored.
void CAreaSearchNode::DeleteNode(CAreaSearchNode* node) {
  if (!node) return;
  // Another node may stand for the area by now, and its registration must survive.
  if (node->m_pArea && node->m_pArea->GetSearchNode() == node) node->m_pArea->SetSearchNode(nullptr);
  node->m_closed = 0;
  node->m_pArea = nullptr;
  node->m_heapIndex = 0;
  PushFree(node);
}

int CAreaSearchNode::GetNumFreeNodes() { return s_numFreeNodes; }

CAreaSearchNode* CAreaSearchNode::Setup(CAreaSearchNode* parent, CAreaPathNode* area, int linkIndex,
                                        IPathfinderStrategy& strategy, uint16_t /*linkFlags*/) {
  CAreaSearchNode* previous = area->GetSearchNode();
  // An area that already has a node keeps it; the earlier node is returned so that the caller can
  // weigh the two.
  if (!previous) area->SetSearchNode(this);
  m_pParent = parent;
  m_pArea = area;
  m_areaIndex = int16_t(CAreaPathNode::GetIndexByPathNode(area));
  m_linkIndex = int16_t(linkIndex);
  if (parent) {
    // Where the crossed edge comes nearest to the parent's position.
    CVector3 a, b;
    // The link index counts in the parent's area, not in the area being entered.
    parent->m_pArea->GetEdgeVertices(short(linkIndex), a, b);
    CVector3 ap, ab;
    ap.Sub(a, parent->m_position);
    ab.Sub(a, b);
    // Projects the parent's position onto the edge, 0 at a and 1 at b. With a = (0,0,0), b =
    // (4,0,0) and the parent at (1,3,0), t = 4 / 16 = 0.25 and the node lands on (1,0,0).
    const float t = ap.Dot(ab) / ab.Dot(ab);
    if (t < 0.0f) {
      m_position = a;
    } else if (t > 1.0f) {
      m_position = b;
    } else {
      m_position = CVector3(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z));
    }
    // The strategy is handed this node, so parent, area and position are set first; f is asked for
    // last, once g and h are stored.
    m_g = strategy.GetCumulativeCost(parent, this);
  } else {
    m_position = strategy.GetStartPosition();
    m_g = 0.0f;
  }
  m_h = strategy.GetHeuristicValue(this);
  m_f = strategy.GetTotalCost(this);
  m_optimized = 0;
  return previous;
}

CAreaSearchNode* CAreaSearchNode::GetNextNonOptimizedNode() const {
  CAreaSearchNode* node = CAreaSearchNodeList::Next(this);
  while (node && node->m_optimized) node = CAreaSearchNodeList::Next(node);
  return node;
}

bool CAreaSearchNode::DirectPathToPositionOk(const CVector3& to, const CAreaSearchNode* target) const {
  return CAreaPathNode::DirectPathToPositionOk(m_position, m_pArea, to, target->m_pArea);
}

bool CAreaSearchNode::DirectPathToSearchNodeOk(const CAreaSearchNode* target) const {
  return DirectPathToPositionOk(target->m_position, target);
}

CAreaSearchNode* CAreaSearchNodeList::PopFirst() {
  CAreaSearchNode* node = First();
  if (node) RemoveFirstElement(node);
  return node;
}

void CAreaSearchNodeList::DeleteOptimizedNodes() {
  CLinkedListElement* previous = nullptr;
  for (CAreaSearchNode* node = First(); node;) {
    // Fetched first because the node may be unlinked and returned to the pool below.
    CAreaSearchNode* next = Next(node);
    if (node->m_optimized) {
      if (previous) {
        RemoveElementGivenPrevious(node, previous);
      } else {
        RemoveFirstElement(node);
      }
      CAreaSearchNode::DeleteNode(node);
    } else {
      // Advances only past kept nodes, so it stays the true predecessor after a removal.
      previous = node;
    }
    node = next;
  }
}

// Moves larger parents down into the hole and writes the node once at the end. Equal f stops the
// climb.
void CAreaSearchNodeQueue::SiftUp(int position, CAreaSearchNode* node) {
  while (position > 1 && node->m_f < m_heap[position / 2]->m_f) {
    Place(position, m_heap[position / 2]);
    position /= 2;
  }
  Place(position, node);
}

void CAreaSearchNodeQueue::SiftDown(int position, CAreaSearchNode* node) {
  for (;;) {
    int child = position * 2;
    if (child >= m_next) break;
    // The smaller child must rise, or it would end up below a larger sibling.
    if (child + 1 < m_next && m_heap[child + 1]->m_f < m_heap[child]->m_f) ++child;
    if (node->m_f < m_heap[child]->m_f) break;
    Place(position, m_heap[child]);
    position = child;
  }
  Place(position, node);
}

void CAreaSearchNodeQueue::Insert(CAreaSearchNode* node) {
  if (m_next >= kWords) return;  // the pool is smaller than the heap: never reached
  SiftUp(m_next++, node);
}

CAreaSearchNode* CAreaSearchNodeQueue::PopFirst() {
  if (IsEmpty()) return nullptr;
  CAreaSearchNode* first = m_heap[1];
  RemoveElement(1);
  first->m_heapIndex = 0;
  return first;
}

// Fills the hole with the heap's last element. The removed node's m_heapIndex is left as it was,
// so callers clear it.
void CAreaSearchNodeQueue::RemoveElement(int position) {
  if (position < 1 || position >= m_next) return;
  CAreaSearchNode* last = m_heap[--m_next];
  m_heap[m_next] = nullptr;
  if (position == m_next) return;
  // The last element may belong above the hole as well as below it.
  if (position > 1 && last->m_f < m_heap[position / 2]->m_f) {
    // With f values 1, 10, 2, 11, 12, 3, 4, removing position 4 brings in the 4, which is less
    // than its parent 10 and climbs to position 2.
    SiftUp(position, last);
  } else {
    SiftDown(position, last);
  }
}

// The replacement enters at the bottom, so its f may be lower or higher than the old one's. The
// old node is not deleted and stays with the caller.
void CAreaSearchNodeQueue::ReplaceElement(CAreaSearchNode* old, CAreaSearchNode* replacement) {
  RemoveElement(old->m_heapIndex);
  old->m_heapIndex = 0;
  Insert(replacement);
}

void CAreaSearchNodeQueue::ReplaceElement(int position, CAreaSearchNode* replacement) {
  if (position < 1 || position >= m_next) return;
  ReplaceElement(m_heap[position], replacement);
}

// Heap order no longer matters here, so the slots are simply walked; nodes already popped are not
// touched.
void CAreaSearchNodeQueue::Clear() {
  for (int i = 1; i < m_next; ++i) {
    CAreaSearchNode::DeleteNode(m_heap[i]);
    m_heap[i] = nullptr;
  }
  m_next = 1;
}

}  // namespace AI::Pathfinding
