// Phantoms: world objects that rays and filters see but that never push or get pushed.
#pragma once

#include "platform/physkit/hkcdbodypaircollector.h"
#include "platform/physkit/hkworldobject.h"

enum hkPhantomType { HK_PHANTOM_AABB = 0, HK_PHANTOM_SIMPLE_SHAPE = 1 };

class hkPhantom;

enum hkCollidableAccept { HK_COLLIDABLE_ACCEPT = 0, HK_COLLIDABLE_REJECT = 1 };

struct hkCollidableAddedEvent {
  const hkPhantom* m_phantom = nullptr;
  const hkCollidable* m_collidable = nullptr;
  // A listener answers REJECT to keep the collidable out of the phantom's overlap list.
  mutable hkCollidableAccept m_collidableResult = HK_COLLIDABLE_ACCEPT;
};

struct hkCollidableRemovedEvent {
  const hkPhantom* m_phantom = nullptr;
  const hkCollidable* m_collidable = nullptr;
  bool m_collidableWasAdded = false;  // it was in the overlap list
};

class hkPhantomOverlapListener {
 public:
  virtual ~hkPhantomOverlapListener() = default;
  virtual void collidableAddedCallback(const hkCollidableAddedEvent& event) = 0;
  virtual void collidableRemovedCallback(const hkCollidableRemovedEvent& event) = 0;
};

class hkPhantom : public hkWorldObject {
 public:
  virtual hkPhantomType getType() const = 0;
  virtual void calcAabb(hkAabb& aabb) const = 0;

  // Listeners are not owned; adding one twice is ignored.
  void addPhantomOverlapListener(hkPhantomOverlapListener* listener);
  void removePhantomOverlapListener(hkPhantomOverlapListener* listener);
  // The collidables whose boxes overlap the phantom's box and that the world's filter lets meet
  // it, less those a listener rejected. Brought up to date after every step, when the phantom
  // moves, and when it or another object leaves the world.
  const hkArray<const hkCollidable*>& getOverlappingCollidables() const { return m_overlappingCollidables; }

  // Called by the world: finds what overlaps now and tells the listeners what came and went.
  void updateOverlaps();
  // Called by the world: the object is leaving it (all objects when the phantom itself leaves).
  void forgetOverlap(const hkWorldObject* other);
  void forgetAllOverlaps();

 protected:
  using hkWorldObject::hkWorldObject;

 private:
  struct Overlap {
    hkWorldObject* m_object;
    bool m_accepted;
  };

  bool announceAdded(hkWorldObject* other);
  void announceRemoved(const Overlap& overlap);
  void listAccepted();

  hkArray<Overlap> m_overlaps;
  hkArray<const hkCollidable*> m_overlappingCollidables;
  hkArray<hkPhantomOverlapListener*> m_overlapListeners;
};

// A phantom with a shape placed by a transform.
class hkShapePhantom : public hkPhantom {
 public:
  virtual const hkTransform& getTransform() const = 0;
  // Values that are not finite are refused with a debug print.
  virtual void setTransform(const hkTransform& transform) = 0;
  virtual void setPosition(const hkVector4& position) = 0;

 protected:
  using hkPhantom::hkPhantom;
};

// A shape placed by a transform.
class hkSimpleShapePhantom : public hkShapePhantom {
 public:
  // A null shape gives a phantom with an empty shape, with a debug print.
  hkSimpleShapePhantom(const hkShape* shape, const hkTransform& transform, hkUint32 collisionFilterInfo = 0);

  hkPhantomType getType() const override { return HK_PHANTOM_SIMPLE_SHAPE; }
  void calcAabb(hkAabb& aabb) const override;
  const hkTransform& getTransform() const override { return m_transform; }
  void setTransform(const hkTransform& transform) override;
  void setPosition(const hkVector4& position) override;
  // The phantom takes a reference on the new shape and drops the old one. Null is refused with
  // a debug print.
  void setShape(const hkShape* shape);

  // Every rigid body and shape phantom of the world that the phantom's shape touches or overlaps
  // and that the world's filter lets meet it, once per leaf touched; body A is the phantom.
  // Nothing outside a world.
  void getPenetrations(hkCdBodyPairCollector& collector) const;

 protected:
  ~hkSimpleShapePhantom() override;

 private:
  hkTransform m_transform;
};

// A box standing in the world for queries of what lies in it; it has no shape, so rays and
// bodies pass through it.
class hkAabbPhantom : public hkPhantom {
 public:
  // A box whose minimum is above its maximum on some axis is kept with the two swapped there.
  explicit hkAabbPhantom(const hkAabb& aabb, hkUint32 collisionFilterInfo = 0);

  hkPhantomType getType() const override { return HK_PHANTOM_AABB; }
  void calcAabb(hkAabb& aabb) const override { aabb = m_aabb; }
  const hkAabb& getAabb() const { return m_aabb; }
  void setAabb(const hkAabb& aabb);

 protected:
  ~hkAabbPhantom() override;

 private:
  hkAabb m_aabb;
};

// Returns the phantom a collidable belongs to, or null when it belongs to something else.
hkPhantom* hkGetPhantom(const hkCollidable* collidable);
