/*
 * Keeps registered transitions in a sorted vector. Registering and looking up share one binary
 * search, which works only because a new entry is inserted at the very position the search
 * returned.
 */
#include "anim/pose/transitiontable_local.h"

#include <algorithm>

namespace Dornal::Anim::Pose {

std::vector<TransitionTableImpl::Entry>::const_iterator TransitionTableImpl::Find(const Key& key) const {
  return std::lower_bound(m_entries.begin(), m_entries.end(), key,
                          [](const Entry& entry, const Key& k) { return entry.key < k; });
}

bool TransitionTableImpl::RegisterTransitions(Key& key, RTRMotionGraph::TransitionData& data) {
  const auto at = Find(key);
  // Find gives the first entry not below the key, which may be the end or a larger key, so both
  // are tested.
  if (at != m_entries.end() && at->key == key) return false;
  // Taken as an index because reserve may move the storage and invalidate the iterator.
  const size_t index = size_t(at - m_entries.begin());
  if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.empty() ? 1 : m_entries.size() * 2);
  m_entries.insert(m_entries.begin() + std::ptrdiff_t(index), Entry{key, data});
  return true;
}

bool TransitionTableImpl::LookUpTransitionToDest(unsigned from, unsigned to,
                                                 RTRMotionGraph::TransitionData& out) const {
  const Key key{from, to};
  const auto at = Find(key);
  if (at == m_entries.end() || at->key != key) return false;
  out = at->data;
  return true;
}

}  // namespace Dornal::Anim::Pose
