// Holds only what start-up, the level loop and the animation states need so far.
#include "anim/rtrmotiongraph.h"

#include <algorithm>

namespace {
RTRMotionGraph* g_instance = nullptr;

auto LowerBound(auto& table, const std::pair<unsigned, unsigned>& key) {
  return std::lower_bound(table.begin(), table.end(), key,
                          [](const auto& entry, const auto& k) { return entry.first < k; });
}
}  // namespace

RTRMotionGraph* RTRMotionGraph::Instance() {
  if (!g_instance) g_instance = new RTRMotionGraph;
  return g_instance;
}

void RTRMotionGraph::InitClass() { Instance(); }
void RTRMotionGraph::Init() { Instance(); }

void RTRMotionGraph::Shutdown() {
  delete g_instance;
  g_instance = nullptr;
}

void RTRMotionGraph::AddTransition(unsigned to, unsigned from, unsigned state, unsigned substate) {
  const std::pair<unsigned, unsigned> key{from, to};
  const auto at = LowerBound(m_table, key);
  if (at != m_table.end() && at->first == key) return;
  m_table.insert(at, {key, {substate, state}});
}

bool RTRMotionGraph::LookUpTransitionToDest(unsigned from, unsigned to, TransitionData& out) const {
  const std::pair<unsigned, unsigned> key{from, to};
  const auto at = LowerBound(m_table, key);
  if (at == m_table.end() || at->first != key) return false;
  out = at->second;
  return true;
}
