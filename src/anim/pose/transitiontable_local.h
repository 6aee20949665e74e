#pragma once
// The motion graph's table: entries sorted by from core pose, then to core pose (unsigned), one
// per pair, found by bisection. The storage doubles when full and survives an unload.

#include <cstddef>
#include <utility>
#include <vector>

#include "anim/rtrmotiongraph.h"

namespace Dornal::Anim::Pose {

class TransitionTableImpl {
 public:
  using Key = std::pair<unsigned, unsigned>;  // from core pose, to core pose

  // False, the entry left as it was, for a key registered before.
  bool RegisterTransitions(Key& key, RTRMotionGraph::TransitionData& data);
  // False, out untouched, when the pair is not registered.
  bool LookUpTransitionToDest(unsigned from, unsigned to, RTRMotionGraph::TransitionData& out) const;
  // Empties the table; its storage is kept for the next level.
  void UnloadTransitions() { m_entries.clear(); }

  size_t Size() const { return m_entries.size(); }
  size_t Capacity() const { return m_entries.capacity(); }

 private:
  struct Entry {
    Key key;
    RTRMotionGraph::TransitionData data;
  };
  std::vector<Entry>::const_iterator Find(const Key& key) const;

  std::vector<Entry> m_entries;
};

}  // namespace Dornal::Anim::Pose
