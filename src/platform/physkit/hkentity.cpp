/*
 * Sleep control, the listener list and the countdown that spaces out contact-process calls. The
 * activation calls do nothing for an entity that is fixed or outside a world.
 */
#include "platform/physkit/hkentity.h"

#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/physkit_local.h"

bool hkEntity::isActive() const {
  if (!getWorld() || !m_impl) return false;
  // The cast is unchecked: it relies on each entity being a hkRigidBody.
  auto* self = static_cast<const hkRigidBody*>(this);
  if (self->isFixed()) return false;
  return m_impl->m_object->isActive();
}

void hkEntity::forceActivate() {
  if (!getWorld() || !m_impl) return;
  if (static_cast<const hkRigidBody*>(this)->isFixed()) return;
  m_impl->m_object->activate(true);
}

void hkEntity::forceDeactivate() {
  if (!getWorld() || !m_impl) return;
  if (static_cast<const hkRigidBody*>(this)->isFixed()) return;
  // Unlike setActivationState, this also overrides a state that forbids deactivation.
  m_impl->m_object->forceActivationState(ISLAND_SLEEPING);
}

void hkEntity::addCollisionListener(hkCollisionListener* listener) {
  if (!listener) return;
  for (hkCollisionListener* l : m_collisionListeners) {
    if (l == listener) return;
  }
  m_collisionListeners.pushBack(listener);
}

void hkEntity::removeCollisionListener(hkCollisionListener* listener) {
  for (int i = 0; i < m_collisionListeners.getSize(); ++i) {
    if (m_collisionListeners[i] == listener) {
      m_collisionListeners.removeAtAndCopy(i);
      return;
    }
  }
}

bool hkEntity::takeProcessTurn() {
  // A shorter delay set while a long one runs takes over at once.
  if (m_processCountdown > m_processContactCallbackDelay) m_processCountdown = m_processContactCallbackDelay;
  // The count starts at 0, so the first step is due. With a delay of 2 it then runs 2, 1, 0, which
  // makes every third step due.
  m_processDue = m_processCountdown == 0;
  m_processCountdown = m_processDue ? m_processContactCallbackDelay : m_processCountdown - 1;
  return m_processDue;
}
