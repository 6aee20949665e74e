// World ray-cast output and the collectors that receive hits.
#pragma once

#include "platform/physkit/hkcollisionfilter.h"

struct hkWorldRayCastOutput : hkShapeRayCastOutput {
  const hkCollidable* m_rootCollidable = nullptr;  // null: nothing was hit
  bool hasHit() const { return m_rootCollidable != nullptr; }
  void reset() { *this = hkWorldRayCastOutput(); }
};

// Receives every hit a cast finds, leaf body first (its key and its parents up to the root
// collidable). Hits beyond m_earlyOutHitFraction are not reported; a collector lowers it to
// shorten the rest of the cast.
class hkRayHitCollector {
 public:
  virtual ~hkRayHitCollector() = default;
  virtual void addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) = 0;
  // Ready for the next cast; a derived collector clears its own state too.
  virtual void reset() { m_earlyOutHitFraction = 1.0f; }

  hkReal m_earlyOutHitFraction = 1.0f;
};

// Keeps the nearest hit.
class hkClosestRayHitCollector : public hkRayHitCollector {
 public:
  void addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) override;
  void reset() override {
    hkRayHitCollector::reset();
    m_rayHit.reset();
  }
  bool hasHit() const { return m_rayHit.hasHit(); }
  const hkWorldRayCastOutput& getHit() const { return m_rayHit; }

 protected:
  hkWorldRayCastOutput m_rayHit;
};

// Keeps every hit in the order found; sortHits orders them by fraction.
class hkAllRayHitCollector : public hkRayHitCollector {
 public:
  // Room for the few hits a ray usually has, without allocating.
  hkAllRayHitCollector() { m_hits.reserve(8); }
  void addRayHit(const hkCdBody& cdBody, const hkShapeRayCastCollectorOutput& hitInfo) override;
  void reset() override {
    hkRayHitCollector::reset();
    m_hits.clear();
  }
  const hkArray<hkWorldRayCastOutput>& getHits() const { return m_hits; }
  void sortHits();

 private:
  hkArray<hkWorldRayCastOutput> m_hits;
};
