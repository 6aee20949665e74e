// Entities: world objects that take part in the simulation, with activation and collision
// listeners.
#pragma once

#include "platform/physkit/hkworldobject.h"

struct hkContactPoint {
  hkVector4 m_position;
  hkVector4 m_normal;        // unit, pointing from body B towards body A
  hkReal m_distance = 0.0f;  // negative when the bodies overlap
};

// A new contact point between body A (the entity whose listener is called) and body B (the
// other). The bodies are leaves: their keys name the triangle or child touched.
struct hkContactPointAddedEvent {
  const hkCdBody* m_bodyA = nullptr;
  const hkCdBody* m_bodyB = nullptr;
  const hkContactPoint* m_contactPoint = nullptr;
  // Speed of A relative to B along the normal when the contact appeared, before the step
  // resolved it: negative while they approach.
  hkReal m_projectedVelocity = 0.0f;
};

// Once per step for every pair of an entity and another body that are in contact.
struct hkContactProcessEvent {
  const hkCollidable* m_collidableA = nullptr;
  const hkCollidable* m_collidableB = nullptr;
  const hkContactPoint* m_contactPoints = nullptr;
  int m_numContactPoints = 0;
};

// Callbacks arrive after the step that found the contacts, so listeners may change the world.
class hkCollisionListener {
 public:
  virtual ~hkCollisionListener() = default;
  virtual void contactPointAddedCallback(hkContactPointAddedEvent&) {}
  virtual void contactProcessCallback(hkContactProcessEvent&) {}
};

class hkEntity : public hkWorldObject {
 public:
  // Simulated and awake. Fixed bodies and bodies outside a world are never active.
  bool isActive() const;
  // Wakes the entity (and what it touches) for at least the deactivation period.
  void forceActivate();

  // The listener is not owned; adding one twice is ignored.
  void addCollisionListener(hkCollisionListener* listener);
  // Ignored for a listener that was not added.
  void removeCollisionListener(hkCollisionListener* listener);
  const hkArray<hkCollisionListener*>& getCollisionListeners() const { return m_collisionListeners; }

 protected:
  using hkWorldObject::hkWorldObject;

 private:
  hkArray<hkCollisionListener*> m_collisionListeners;
};
