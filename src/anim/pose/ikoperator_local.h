#pragma once
// Pose modifiers: operators that change the final pose in place after every task has written it,
// run in descending priority.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Dornal::Anim::Pose {

class IKOperator {
 public:
  virtual ~IKOperator() = default;
  // Higher runs first (unsigned comparison).
  virtual uint32_t Priority() const = 0;
  virtual bool IsNull() const = 0;
  virtual void ModifyPose(float dt, float* pose) = 0;
};

// The modifiers of one character as a max-heap by priority: equal priorities run in heap order.
class IKOperatorHeap {
 public:
  void Push(IKOperator* op);
  // The highest priority, taken off the heap; null when empty.
  IKOperator* Pop();
  bool Empty() const { return m_heap.empty(); }
  size_t Size() const { return m_heap.size(); }

 private:
  std::vector<IKOperator*> m_heap;
};

}  // namespace Dornal::Anim::Pose
