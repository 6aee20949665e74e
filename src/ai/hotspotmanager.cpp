#include "ai/hotspotmanager.h"

#include "ai/calllog_local.h"
#include "ai/hotspotpoint.h"
#include "corelib/sysprint.h"

HotSpotManager& HotSpotManager::Instance() {
  // Never destroyed: points still registered at the program's end stay reachable from it, and a
  // point freed while other statics are torn down still finds a live manager to leave.
  static HotSpotManager* const s_manager = new HotSpotManager;
  s_pInstance = s_manager;
  return *s_manager;
}

void HotSpotManager::Create() {
  AI::CallLog::Record("HotSpotManager::Create");
  Instance();
}

void HotSpotManager::InitClass() { AI::CallLog::Record("HotSpotManager::InitClass"); }

void HotSpotManager::Init() { AI::CallLog::Record("HotSpotManager::Init"); }

void HotSpotManager::Reset() {
  AI::CallLog::Record("HotSpotManager::Reset");
  if (s_pInstance) s_pInstance->DestroyAll();
}

void HotSpotManager::Shutdown() {
  AI::CallLog::Record("HotSpotManager::Shutdown");
  if (s_pInstance) s_pInstance->DestroyAll();
}

void HotSpotManager::Update(float frames) {
  AI::CallLog::Record("HotSpotManager::Update");
  if (s_pInstance) s_pInstance->UpdatePoints(frames);
}

bool HotSpotManager::Register(HotSpotPoint* point) {
  if (!point) return false;
  if (IsRegistered(point)) return true;
  if (m_count >= kMaxHotSpots) {
    SysPrintMsg("HotSpotManager: all %d hot spots in use\n", kMaxHotSpots);
    return false;
  }
  m_points[m_count++] = point;
  return true;
}

void HotSpotManager::UnRegister(const HotSpotPoint* point) {
  for (int i = 0; i < m_count; ++i) {
    if (m_points[i] != point) continue;
    for (int j = i + 1; j < m_count; ++j) m_points[j - 1] = m_points[j];
    m_points[--m_count] = nullptr;
    return;
  }
}

HotSpotPoint* HotSpotManager::GetHotPoint(int index) const {
  return index >= 0 && index < m_count ? m_points[index] : nullptr;
}

bool HotSpotManager::IsRegistered(const HotSpotPoint* point) const {
  for (int i = 0; i < m_count; ++i) {
    if (m_points[i] == point) return true;
  }
  return false;
}

void HotSpotManager::UpdatePoints(float frames) {
  // The expired points leave the table before any is destroyed: their going tells observers, who
  // may register or give up points of their own.
  HotSpotPoint* expired[kMaxHotSpots];
  int numExpired = 0;
  int kept = 0;
  for (int i = 0; i < m_count; ++i) {
    HotSpotPoint* point = m_points[i];
    point->Update(frames);
    if (point->HasExpired()) {
      expired[numExpired++] = point;
    } else {
      m_points[kept++] = point;
    }
  }
  for (int i = kept; i < m_count; ++i) m_points[i] = nullptr;
  m_count = kept;
  for (int i = 0; i < numExpired; ++i) expired[i]->Destroy();
}

void HotSpotManager::DestroyAll() {
  HotSpotPoint* all[kMaxHotSpots];
  const int count = m_count;
  for (int i = 0; i < count; ++i) {
    all[i] = m_points[i];
    m_points[i] = nullptr;
  }
  m_count = 0;
  for (int i = 0; i < count; ++i) all[i]->Destroy();
}
