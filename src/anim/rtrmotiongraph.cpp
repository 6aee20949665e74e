/*
 * Holds the one motion graph instance and passes registrations and look-ups on to the table it
 * owns. Any use through Instance creates it, and Shutdown clears the pointer so that a later use
 * starts with an empty table.
 */
#include "anim/rtrmotiongraph.h"

#include <utility>

#include "anim/pose/transitiontable_local.h"

namespace {
RTRMotionGraph* g_instance = nullptr;
}  // namespace

RTRMotionGraph::RTRMotionGraph() : m_pTable(new Dornal::Anim::Pose::TransitionTableImpl) {}

RTRMotionGraph::~RTRMotionGraph() {
  m_pTable->UnloadTransitions();
  delete m_pTable;
}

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
  // The parameters come as to, from, but the key is from, to, as the look-up builds it; swapping
  // them would register the reverse transition.
  std::pair<unsigned, unsigned> key{from, to};
  TransitionData data{substate, state};
  m_pTable->RegisterTransitions(key, data);
}

bool RTRMotionGraph::LookUpTransitionToDest(unsigned from, unsigned to, TransitionData& out) const {
  return m_pTable->LookUpTransitionToDest(from, to, out);
}
