// Holds only what the soldier's brain reads so far.
#include "ai/archetypemanager.h"

#include "ai/calllog.h"

std::deque<Archetype> CArchetypeManager::s_archetypes;

void CArchetypeManager::InitClass() { AI::CallLog::Record("CArchetypeManager::InitClass"); }
void CArchetypeManager::Startup() { AI::CallLog::Record("CArchetypeManager::Startup"); }
void CArchetypeManager::Reset() { AI::CallLog::Record("CArchetypeManager::Reset"); }
void CArchetypeManager::Shutdown() { AI::CallLog::Record("CArchetypeManager::Shutdown"); }

const Archetype* CArchetypeManager::GetArchetype(uint32_t id, const char* /*name*/) {
  if (s_archetypes.empty()) return nullptr;
  for (const Archetype& a : s_archetypes) {
    if (a.m_id == id) return &a;
  }
  return &s_archetypes.front();
}

void CArchetypeManager::AddArchetype(const Archetype& archetype) { s_archetypes.push_back(archetype); }
void CArchetypeManager::RemoveAll() { s_archetypes.clear(); }
