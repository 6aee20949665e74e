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

// Keeps the first pair it is given and stops the query there. A derived collector rejects a
// pair by not handing it on to this class's addCdBodyPair; the query then goes on.
class hkFirstCdBodyPairCollector : public hkCdBodyPairCollector {
 public:
  void addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) override {
    m_hit.m_rootCollidableA = bodyA.getRootCollidable();
    m_hit.m_shapeKeyA = bodyA.getShapeKey();
    m_hit.m_rootCollidableB = bodyB.getRootCollidable();
    m_hit.m_shapeKeyB = bodyB.getShapeKey();
    m_earlyOut = true;
  }
  void reset() override {
    hkCdBodyPairCollector::reset();
    m_hit = hkRootCdBodyPair();
  }
  bool hasHit() const { return m_hit.m_rootCollidableB != nullptr; }
  // Roots null when nothing was kept.
  const hkRootCdBodyPair& getHit() const { return m_hit; }

 private:
  hkRootCdBodyPair m_hit;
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
