/*
 * Turns the hits of a ray cast into world hit records, either keeping the nearest one and lowering
 * the early-out fraction so the cast can end sooner, or gathering hits in a list to be sorted by
 * fraction.
 */
#include "platform/physkit/hkraycast.h"

#include <algorithm>

namespace {

hkWorldRayCastOutput makeOutput(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) {
  hkWorldRayCastOutput out;
  out.m_normal = hitInfo.m_normal;
  out.m_hitFraction = hitInfo.m_hitFraction;
  out.m_extraInfo = hitInfo.m_extraInfo;
  out.m_shapeKey = cdBody.getShapeKey();
  out.m_rootCollidable = cdBody.getRootCollidable();
  return out;
}

}  // namespace

void hkClosestRayHitCollector::addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) {
  // At equal fractions the first hit stays, and one at exactly 1.0 is dropped.
  if (hitInfo.m_hitFraction >= m_earlyOutHitFraction) return;
  m_rayHit = makeOutput(cdBody, hitInfo);
  m_earlyOutHitFraction = hitInfo.m_hitFraction;
}

void hkAllRayHitCollector::addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) {
  if (hitInfo.m_hitFraction > m_earlyOutHitFraction) return;
  m_hits.pushBack(makeOutput(cdBody, hitInfo));
}

void hkAllRayHitCollector::sortHits() {
  // Stable, so hits at equal fractions keep the order found.
  std::stable_sort(m_hits.begin(), m_hits.end(), [](const hkWorldRayCastOutput& a, const hkWorldRayCastOutput& b) {
    return a.m_hitFraction < b.m_hitFraction;
  });
}
