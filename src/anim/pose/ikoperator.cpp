/*
 * Orders modifiers in a vector used as a binary heap, with the children of slot i at 2i + 1 and 2i
 * + 2. Push and Pop move a hole through it and write the displaced element once, at the end.
 */
#include "anim/pose/ikoperator_local.h"

#include <utility>

namespace Dornal::Anim::Pose {

// A parent moves down while its priority is lower than the new element's.
void IKOperatorHeap::Push(IKOperator* op) {
  size_t at = m_heap.size();
  m_heap.push_back(op);
  while (at > 0) {
    const size_t parent = (at - 1) / 2;
    if (m_heap[parent]->Priority() >= op->Priority()) break;
    m_heap[at] = m_heap[parent];
    at = parent;
  }
  m_heap[at] = op;
}

IKOperator* IKOperatorHeap::Pop() {
  if (m_heap.empty()) return nullptr;
  IKOperator* top = m_heap.front();
  IKOperator* last = m_heap.back();
  m_heap.pop_back();
  // The only element was both top and last; writing it back would index an empty vector.
  if (m_heap.empty()) return top;
  size_t at = 0;
  const uint32_t priority = last->Priority();
  for (;;) {
    size_t child = 2 * at + 1;
    if (child >= m_heap.size()) break;
    if (child + 1 < m_heap.size() && m_heap[child + 1]->Priority() > m_heap[child]->Priority()) ++child;
    if (m_heap[child]->Priority() <= priority) break;
    m_heap[at] = m_heap[child];
    at = child;
  }
  m_heap[at] = last;
  return top;
}

}  // namespace Dornal::Anim::Pose
