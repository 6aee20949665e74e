// Entities: world objects that take part in the simulation, with activation and collision
// listeners.
#pragma once

#include "platform/physkit/hkworldobject.h"

// A point of contact between two bodies. The same record serves the collision listeners and
// the character proxy.
struct hkContactPoint {
  hkVector4 m_position;
  hkVector4 m_normal;        // unit, pointing from body B towards body A
  hkReal m_distance = 0.0f;  // negative when the bodies overlap
};

// What a contact point carries from its added call to its removed call: a value the listeners
// may set when the point appears and find again while it lasts. Both bodies' listeners share it.
struct hkContactPointProperties {
  hkUlong m_userData = 0;
};

// The surface values of a body that its contacts combine.
struct hkMaterial {
  hkReal m_friction = 0.5f;
  hkReal m_restitution = 0.4f;
};

// A new contact point between body A (the entity whose listener is called) and body B (the
// other). The bodies are leaves: their keys name the triangle or child touched.
struct hkContactPointAddedEvent {
  const hkCdBody* m_bodyA = nullptr;
  const hkCdBody* m_bodyB = nullptr;
  const hkContactPoint* m_contactPoint = nullptr;
  hkContactPointProperties* m_contactPointProperties = nullptr;
  // Body B's material.
  hkMaterial m_materialB;
  // Speed of A relative to B along the normal when the contact appeared, before the step
  // resolved it: negative while they approach.
  hkReal m_projectedVelocity = 0.0f;
};

// For every pair of an entity and another body in contact, on the entity's process steps (see
// hkEntity::m_processContactCallbackDelay). Point i has properties i.
struct hkContactProcessEvent {
  const hkCollidable* m_collidableA = nullptr;
  const hkCollidable* m_collidableB = nullptr;
  const hkContactPoint* m_contactPoints = nullptr;
  hkContactPointProperties* const* m_contactPointProperties = nullptr;
  int m_numContactPoints = 0;
};

// A point that was reported added has gone: the bodies separated, one left the world or the
// pair's point cache made room for a new point. A removal outside a step (a body leaving the
// world) is told after the next step.
struct hkContactPointRemovedEvent {
  const hkCollidable* m_collidableA = nullptr;
  const hkCollidable* m_collidableB = nullptr;
  hkContactPointProperties* m_contactPointProperties = nullptr;
};

// Callbacks arrive after the step that found the contacts, so listeners may change the world.
class hkCollisionListener {
 public:
  virtual ~hkCollisionListener() = default;
  virtual void contactPointAddedCallback(hkContactPointAddedEvent&) {}
  virtual void contactPointRemovedCallback(hkContactPointRemovedEvent&) {}
  virtual void contactProcessCallback(hkContactProcessEvent&) {}
};

class hkEntity : public hkWorldObject {
 public:
  // Simulated and awake. Fixed bodies and bodies outside a world are never active.
  bool isActive() const;
  // Wakes the entity (and what it touches) for at least the deactivation period.
  void forceActivate();
  // Puts the entity to sleep at once: it stops moving from the next step until something wakes
  // it (a force, an impulse, forceActivate, a body that runs into it).
  void forceDeactivate();

  // The listener is not owned; adding one twice is ignored.
  void addCollisionListener(hkCollisionListener* listener);
  // Ignored for a listener that was not added.
  void removeCollisionListener(hkCollisionListener* listener);
  const hkArray<hkCollisionListener*>& getCollisionListeners() const { return m_collisionListeners; }

  // The listeners' contact-process calls come every m_processContactCallbackDelay + 1 steps:
  // 0 is every step. Takes effect from the next step.
  hkUint16 m_processContactCallbackDelay = 0xffff;

  // Advances the process countdown by one step; true when this step's process calls are due.
  // For the world's step only.
  bool takeProcessTurn();
  bool isProcessDue() const { return m_processDue; }

 protected:
  using hkWorldObject::hkWorldObject;

 private:
  hkArray<hkCollisionListener*> m_collisionListeners;
  hkUint32 m_processCountdown = 0;
  bool m_processDue = false;
};
