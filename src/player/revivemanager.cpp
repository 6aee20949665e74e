/*
 * Keeps the player's count of revives between 0 and a maximum, and a fixed table of revive points.
 * A handle is the table index plus one, which leaves 0 free to mean none. Adding takes the first
 * inactive entry, removing only switches it off, and the search for the closest skips inactive
 * ones.
 */
#include "player/revivemanager_local.h"

#include <algorithm>

namespace {

// Points this far away or farther are never the closest.
constexpr float kNoPointDistance = 999999.0f;

}  // namespace

void ReviveManager::Init(int revives, int max) {
  // Set before the revives, which are clamped against it. It must not be negative, as std::clamp
  // needs ordered bounds.
  m_maxRevives = max;
  SetRevives(revives);
}

void ReviveManager::SetRevives(int revives) { m_revives = std::clamp(revives, 0, m_maxRevives); }

bool ReviveManager::AddRevive(int n) {
  if (m_revives == m_maxRevives) return false;
  // With 2 of 3 revives, adding 4 gives 3 and still returns true.
  SetRevives(m_revives + n);
  return true;
}

void ReviveManager::RemoveRevive(int n) { SetRevives(m_revives - n); }

int ReviveManager::FindFreeHandle() const {
  for (int i = 0; i < kMaxPoints; ++i)
    if (!m_points[size_t(i)].m_active) return i + 1;
  return 0;
}

int ReviveManager::AddRevivePoint(const CVector3& position) {
  const int handle = FindFreeHandle();
  if (handle == 0) return 0;
  RevivePoint& point = m_points[size_t(handle - 1)];
  point.m_active = 1;
  point.m_position = position;
  return handle;
}

const RevivePoint* ReviveManager::GetRevivePoint(int handle) const {
  if (handle < 1 || handle > kMaxPoints) return nullptr;
  return &m_points[size_t(handle - 1)];
}

void ReviveManager::RemoveRevivePoint(int handle) {
  if (handle < 1 || handle > kMaxPoints) return;
  // The position stays, and a later add may hand out the same handle again.
  m_points[size_t(handle - 1)].m_active = 0;
}

const RevivePoint* ReviveManager::GetClosestRevive(const CVector3& position, bool /*unused*/) const {
  const RevivePoint* closest = nullptr;
  float best = kNoPointDistance;
  for (const RevivePoint& point : m_points) {
    if (!point.m_active) continue;
    const float distance = point.m_position.Distance(position);
    if (distance < best) {
      best = distance;
      closest = &point;
    }
  }
  return closest;
}

void ReviveManager::Reset() {
  for (RevivePoint& point : m_points) point = RevivePoint{};
}
