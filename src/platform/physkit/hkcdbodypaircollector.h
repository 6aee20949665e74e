// Collectors of body pairs found by penetration queries.
#pragma once

#include "platform/physkit/hkcollidable.h"

// Receives each pair of bodies that touch or overlap; body B may be a leaf (its key names the
// triangle or child). Setting m_earlyOut stops the query.
class hkCdBodyPairCollector {
 public:
  virtual ~hkCdBodyPairCollector() = default;
  virtual void addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) = 0;
  virtual void reset() { m_earlyOut = false; }

  bool m_earlyOut = false;
};

struct hkRootCdBodyPair {
  const hkCollidable* m_rootCollidableA = nullptr;
  hkShapeKey m_shapeKeyA = HK_INVALID_SHAPE_KEY;
  const hkCollidable* m_rootCollidableB = nullptr;
  hkShapeKey m_shapeKeyB = HK_INVALID_SHAPE_KEY;
};

// Keeps every pair in the order found.
class hkAllCdBodyPairCollector : public hkCdBodyPairCollector {
 public:
  void addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) override {
    hkRootCdBodyPair& pair = m_hits.expandOne();
    pair.m_rootCollidableA = bodyA.getRootCollidable();
    pair.m_shapeKeyA = bodyA.getShapeKey();
    pair.m_rootCollidableB = bodyB.getRootCollidable();
    pair.m_shapeKeyB = bodyB.getShapeKey();
  }
  void reset() override {
    hkCdBodyPairCollector::reset();
    m_hits.clear();
  }
  const hkArray<hkRootCdBodyPair>& getHits() const { return m_hits; }

 private:
  hkArray<hkRootCdBodyPair> m_hits;
};
