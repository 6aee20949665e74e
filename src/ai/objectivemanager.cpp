/*
 * Keeps a table from squad ids to borrowed controller pointers, which ObjectivePoint::Init
 * searches for the controller to join. A controller must therefore be registered before its
 * squad's points are initialised. Live entries fill the front of the array without gaps, and
 * m_count marks where they end. Clearing forgets the controllers without deleting them.
 */
#include "ai/objectivemanager_local.h"

#include "ai/calllog_local.h"
#include "corelib/sysprint.h"

namespace AI {

ObjectiveManager& ObjectiveManager::Instance() {
  // Trivially destructible: controllers that leave it late in the program's exit find it intact.
  static ObjectiveManager s_manager;
  return s_manager;
}

void ObjectiveManager::Init() { CallLog::Record("ObjectiveManager::Init"); }

void ObjectiveManager::Reset() {
  CallLog::Record("ObjectiveManager::Reset");
  Instance().Clear();
}

void ObjectiveManager::Shutdown() {
  CallLog::Record("ObjectiveManager::Shutdown");
  Instance().Clear();
}

void ObjectiveManager::Clear() {
  for (int i = 0; i < m_count; ++i) m_entries[i] = Entry{};
  m_count = 0;
}

bool ObjectiveManager::RegisterObjectiveController(ObjectiveController* controller, unsigned squadId) {
  if (!controller) return false;
  if (m_count >= kMaxControllers) {
    SysPrintMsg("ObjectiveManager: %d squads already, squad %08x left out\n", kMaxControllers, squadId);
    return false;
  }
  // A repeated squad id is accepted, but lookups keep returning the earlier entry.
  m_entries[m_count++] = Entry{squadId, controller};
  return true;
}

void ObjectiveManager::UnregisterObjectiveController(const ObjectiveController* controller) {
  int kept = 0;
  // Compacts in place: kept never passes i, so no unread entry is overwritten. Removing A from A,
  // B, A, C leaves B, C and blanks slots 2 and 3.
  for (int i = 0; i < m_count; ++i)
    if (m_entries[i].controller != controller) m_entries[kept++] = m_entries[i];
  for (int i = kept; i < m_count; ++i) m_entries[i] = Entry{};
  m_count = kept;
}

unsigned ObjectiveManager::GetObjectiveControllerIndex(unsigned squadId) const {
  for (int i = 0; i < m_count; ++i)
    if (m_entries[i].squadId == squadId) return unsigned(i);
  return kNoIndex;
}

ObjectiveController* ObjectiveManager::GetObjectiveController(unsigned squadId) const {
  const unsigned i = GetObjectiveControllerIndex(squadId);
  return i == kNoIndex ? nullptr : m_entries[i].controller;
}

}  // namespace AI
