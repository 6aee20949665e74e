// Particle-system volumes: level objects of class "ParticleSystemVolume" that, while active, spawn
// short-lived mesh actors at random points of a box, sphere or cylinder around their placement,
// at random intervals, with at most a given number alive at once. "Activate" and "Deactivate"
// (or event ids 2 and 3) switch them on and off. Each spawned actor is watched by a pointer that
// takes its entry off the volume's list when the actor is destroyed, freeing a place.
#pragma once

#include <cstdint>

#include "ai_script/bsobject.h"
#include "ai_script/flexprop.h"
#include "corelib/math_vector.h"
#include "scene/observer.h"
#include "scene/scenenode.h"
#include "statemachine/eventreceiver.h"
#include "system/dornal_alloc.h"
#include "system/dornal_list.h"

class TriggerObject;
namespace MeshActor {
class Instance;
}

namespace ParticleSystemVolume {

// A pointer to a subject that tells its owner when the subject goes (any event with a bit of N),
// so the owner can drop it.
template <class T, int N>
class OwnedWeakPtr : public IBasicObserver {
 public:
  class Owner {
   public:
    virtual ~Owner() = default;
    // The pointer's subject is gone; the owner destroys the pointer here.
    virtual void DestroyPtr(OwnedWeakPtr& ptr) = 0;
  };

  explicit OwnedWeakPtr(Owner& owner) : m_pOwner(&owner) {}

  void Set(T* subject) {
    SetSubject(subject);
    m_pObject = subject;
  }
  T* Get() const { return m_pObject; }
  // May destroy this pointer: nothing of it is touched after the owner's call.
  void HandleEvent(ISubject* /*subject*/, ESubjectEvent event) override {
    if (event & N) m_pOwner->DestroyPtr(*this);
  }

 private:
  T* m_pObject = nullptr;
  Owner* m_pOwner;
};

using SpawnedPtr = OwnedWeakPtr<MeshActor::Instance, SUBJECT_DESTROYED>;

class Instance : public SpawnedPtr::Owner, public IEventReceiver, public SceneNode {
 public:
  static constexpr uint32_t kClassCrc = 0xBC2DE55E;         // "ParticleSystemVolume"
  static constexpr uint32_t kEventActivate = 0x4F1066FB;    // "Activate"
  static constexpr uint32_t kEventDeactivate = 0xB16BD083;  // "Deactivate"
  static constexpr uint32_t kEventIdActivate = 2;
  static constexpr uint32_t kEventIdDeactivate = 3;
  enum VolumeType : int32_t { kSphere = 0, kCylinder = 1, kBox = 2 };

  // Reads the object's properties, files the receiver and enters the scene under the root.
  explicit Instance(BSObject& object);
  // Leaves the scene and the receivers, then lets go of every spawned actor (they play on).
  ~Instance() override;

  // The class callback: create makes an instance from the pool as the object's state machine,
  // destroy ends it and gives it back. True.
  static bool Create(BSObject* object, unsigned classCrc, BSObjectCallbackMsg msg, void* data);

  void DestroyPtr(SpawnedPtr& ptr) override;
  void HandleEventOrMessage(IEvent& event) override;
  const char* GetStateName() const override { return m_active ? "ACTIVE" : "INACTIVE"; }
  BSObject* GetBSObject() const override { return m_pObject; }
  // While active: every delay that ends within this step spawns an actor, below the limit.
  void BeginUpdate(float ticks) override;
  const IEventReceiver* GetEventReceiver() const override { return this; }
  IEventReceiver* GetEventReceiver() override { return this; }

  const char* GetName() const override;
  TriggerObject* GetTrigger() const { return m_pObject->m_pTrigger; }
  FlexProp GetFlexProp() const;

  bool IsActive() const { return m_active; }
  int GetNumSpawned() const { return int(m_spawned.size()); }
  // A random point of the volume in the object's frame.
  CVector3 RandomLocalPoint() const;

 private:
  // One actor at a random point of the volume; false when no actor or list node can be had.
  bool CreateSystem();

  dornal_std::list<SpawnedPtr> m_spawned;
  bool m_active;
  BSObject* m_pObject;
  float m_clock = 0.0f;  // ticks spent active
  float m_lastSpawnTime = 0.0f;
  float m_delay = 0.0f;
  float m_minDelay;  // ticks
  float m_maxDelay;
  int32_t m_maxCount;
  // The gag the actors play: the base-name CRC of the effect file the volume names.
  uint32_t m_actorGagId;
  int32_t m_volumeType;
  CVector3 m_box;  // half-extents, as absolute values
  float m_radius;
  float m_cylinderBottom;
  float m_cylinderTop;
};

// A value in [0, 1) from the volumes' own generator (seeded once from the system's).
float rand_float();

extern dornal_std::growing_allocator<Instance> g_ParticleSystemVolumePool;
extern dornal_std::growing_allocator<dornal_std::list<SpawnedPtr>::node> g_weakPtrPool;
extern const BSObjectClassInfo s_Constructor;

}  // namespace ParticleSystemVolume

// Level objects of the class are made by name only: start-up calls this so the class's unit is
// linked into the program. Returns 1.
int ParticleSystemVolume_ReferenceClass();
