// Inside the physics kit layer only: contact points recorded during a step for the collision
// listeners, and their delivery once the step is over.
#pragma once

#include <vector>

#include "platform/physkit/hkentity.h"

class btDispatcher;

namespace physkit {

class ContactRecorder {
 public:
  ContactRecorder() = default;
  ContactRecorder(const ContactRecorder&) = delete;
  ContactRecorder& operator=(const ContactRecorder&) = delete;
  ~ContactRecorder() { discard(); }

  // Records new contact points, and every pair in contact, of entities that have listeners.
  void record(btDispatcher& dispatcher);
  // Calls the listeners with what was recorded. A listener must not release the world.
  void deliver();
  // Drops what was recorded without calling anyone.
  void discard();

  // The simulation's hook for a point it drops that carries one of our records.
  static bool pointDestroyed(void* userPersistentData);

 private:
  // Hung on a simulation contact point from its added call until the simulation drops it.
  struct PointRecord {
    ContactRecorder* m_recorder;
    hkWorldObject* m_a;
    hkWorldObject* m_b;
    hkContactPointProperties m_properties;
  };
  struct Added {
    hkWorldObject* m_a;
    hkWorldObject* m_b;
    hkShapeKey m_keyA;
    hkShapeKey m_keyB;
    hkContactPoint m_point;
    hkReal m_projectedVelocity;
    PointRecord* m_record;
  };
  struct Process {
    hkWorldObject* m_a;
    hkWorldObject* m_b;
    size_t m_first;
    size_t m_count;
  };
  struct Pending {
    std::vector<Added> m_added;
    std::vector<Process> m_process;
    std::vector<hkContactPoint> m_points;
    std::vector<hkContactPointProperties*> m_properties;
    std::vector<PointRecord*> m_removed;
    std::vector<hkWorldObject*> m_kept;
  };

  void keep(hkWorldObject* a, hkWorldObject* b);
  static void release(Pending& pending);

  Pending m_pending;
};

}  // namespace physkit
