#include "ai/hotspotcontroller_local.h"

#include "ai/hotspotmanager.h"
#include "ai/hotspotpoint.h"

HotSpotPoint* HotSpotController::ComputeBestHotSpot(const CVector3& position, float radius, uint32_t type) const {
  const HotSpotManager* manager = HotSpotManager::GetSingleton();
  if (!manager) return nullptr;
  HotSpotPoint* best = nullptr;
  float bestDistance = radius * radius;
  for (int i = 0; i < manager->GetNumHotPoints(); ++i) {
    HotSpotPoint* point = manager->GetHotPoint(i);
    if (type != 0 && point->m_type != type) continue;
    const float distance = point->m_position.DistanceSquared(position);
    // Strictly nearer: a spot exactly at the radius is outside, and a tie keeps the earlier one.
    if (distance < bestDistance) {
      best = point;
      bestDistance = distance;
    }
  }
  return best;
}
