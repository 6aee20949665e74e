// Holds only what start-up, the level and frame loops and the game objects' trails call so far.
#include "gfx/stripmanager.h"

void CStripSet::AddStrip(const CVector3& left, const CVector3& right, const CVector3& /*normal*/, bool /*flag*/) {
  ++m_numAdd;
  m_lastLeft = left;
  m_lastRight = right;
}

void CStripSet::MoveLastStrip(const CVector3& left, const CVector3& right, const CVector3& /*normal*/, bool /*flag*/) {
  ++m_numMove;
  m_lastLeft = left;
  m_lastRight = right;
}

void CStripSet::CutStrip() { ++m_numCut; }

void CStripSet::Reset(unsigned stripCrc) {
  *this = CStripSet();
  m_stripCrc = stripCrc;
}

// Sets still out at the end of a level go back with it.
void CStripManager::InitClass() {
  for (CStripSet& set : GetSingleton().m_sets) set.Reset(0);
}
void CStripManager::Shutdown() { InitClass(); }

CStripManager& CStripManager::GetSingleton() {
  static CStripManager s_manager;
  return s_manager;
}

CStripSet* CStripManager::AllocateStripSet(unsigned stripCrc) {
  ++s_numAllocateCalls;
  s_lastStripCrc = stripCrc;
  for (CStripSet& set : m_sets) {
    if (set.m_inUse) continue;
    set.Reset(stripCrc);
    set.m_inUse = true;
    return &set;
  }
  return nullptr;
}

void CStripManager::FreeStripSet(CStripSet* set) {
  ++s_numFreeCalls;
  for (CStripSet& own : m_sets) {
    if (&own == set) own.Reset(0);
  }
}

int CStripManager::GetNumInUse() const {
  int n = 0;
  for (const CStripSet& set : m_sets) n += set.m_inUse ? 1 : 0;
  return n;
}

unsigned CStripManager::s_lastStripCrc = 0;
int CStripManager::s_numAllocateCalls = 0;
int CStripManager::s_numFreeCalls = 0;
