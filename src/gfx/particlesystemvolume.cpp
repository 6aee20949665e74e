#include "gfx/particlesystemvolume.h"

#include <cmath>
#include <new>

#include "ai_script/triggerobject.h"
#include "corelib/math_matrix.h"
#include "corelib/random.h"
#include "gfx/procparticle_local.h"
#include "gfx/vecmath.h"
#include "object/meshactormanager.h"
#include "scene/scene.h"

namespace ParticleSystemVolume {

dornal_std::growing_allocator<Instance> g_ParticleSystemVolumePool(2);
dornal_std::growing_allocator<dornal_std::list<SpawnedPtr>::node> g_weakPtrPool(8);
const BSObjectClassInfo s_Constructor(Instance::kClassCrc, Instance::Create, BSObject::TYPE_STATE_MACHINES);

namespace {

constexpr float kTicksPerSecond = 59.94f;

// Property keys (CRC-32 of the names).
constexpr int kStartActive = int(0x3543808E);
constexpr int kMinimumDelaySecs = int(0x5C038E93);
constexpr int kMaximumDelaySecs = int(0x0DFA35CE);
constexpr int kMaxSystemsToSpawn = int(0xA2278F58);
constexpr int kSpawnObjectName = int(0xF0728DF0);
constexpr int kVolumeType = int(0x055E59C6);
constexpr int kBoxX = int(0xD184E98F);
constexpr int kBoxY = int(0xA683D919);
constexpr int kBoxZ = int(0x3F8A88A3);
constexpr int kRadius = int(0x3CD06B6C);
constexpr int kCylinderBottom = int(0xC5AF0932);
constexpr int kCylinderTop = int(0x5A5FC396);

ParticleRandom s_random{0};
bool s_seeded = false;

// A delay of less than a tick (absent, zero or negative properties) would never move the next
// spawn past the clock.
float AtLeastOneTick(float ticks) { return ticks >= 1.0f ? ticks : 1.0f; }

// sqrt of a square that rounding may have taken just below zero.
float RootOf(float square) { return square > 0.0f ? std::sqrt(square) : 0.0f; }

// A value in [-half, half) from one draw.
float Across(float half, float r) { return 2.0f * half * r - half; }

}  // namespace

float rand_float() {
  if (!s_seeded) {
    s_random.state = MathFunRandomUI32Raw();
    s_seeded = true;
  }
  return s_random.Next();
}

Instance::Instance(BSObject& object) : m_spawned(g_weakPtrPool), m_pObject(&object) {
  const FlexProp prop = GetFlexProp();
  m_active = prop.GetBool(kStartActive);
  m_minDelay = prop.GetFloat(kMinimumDelaySecs) * kTicksPerSecond;
  m_maxDelay = prop.GetFloat(kMaximumDelaySecs) * kTicksPerSecond;
  m_maxCount = prop.GetInt(kMaxSystemsToSpawn);
  m_actorGagId = GetBaseNameCRC(prop.GetString(kSpawnObjectName));
  m_volumeType = int32_t(prop.GetEnum(kVolumeType));
  m_box = CVector3(std::fabs(prop.GetFloat(kBoxX)), std::fabs(prop.GetFloat(kBoxY)), std::fabs(prop.GetFloat(kBoxZ)));
  m_radius = std::fabs(prop.GetFloat(kRadius));
  m_cylinderBottom = std::fabs(prop.GetFloat(kCylinderBottom));
  m_cylinderTop = std::fabs(prop.GetFloat(kCylinderTop));
  EventReceivers::Add(*this);
  CScene::Add(*this, nullptr);
}

Instance::~Instance() {
  CScene::Remove(*this);
  EventReceivers::Remove(*this);
  m_spawned.clear();
}

bool Instance::Create(BSObject* object, unsigned /*classCrc*/, BSObjectCallbackMsg msg, void* /*data*/) {
  if (!object || !object->m_pStateMachines) return true;
  StateMachines& machines = *object->m_pStateMachines;
  if (msg == BSOBJECT_CREATE) {
    void* memory = g_ParticleSystemVolumePool.allocate();
    if (!memory) return true;
    Instance* volume = ::new (memory) Instance(*object);
    if (!machines.AddStateMachineRef(*volume)) {
      volume->~Instance();
      g_ParticleSystemVolumePool.deallocate(volume);
    }
    return true;
  }
  if (msg == BSOBJECT_DESTROY) {
    // The only receiver an object of this class holds is its volume.
    if (IEventReceiver* receiver = machines.GetStateMachine(0)) {
      Instance* volume = static_cast<Instance*>(receiver);
      volume->~Instance();
      g_ParticleSystemVolumePool.deallocate(volume);
    }
  }
  return true;
}

void Instance::DestroyPtr(SpawnedPtr& ptr) { m_spawned.erase(ptr); }

void Instance::HandleEventOrMessage(IEvent& event) {
  const uint32_t id = event.GetUID();
  if (m_active) {
    if (id == kEventDeactivate || id == kEventIdDeactivate) m_active = false;
  } else if (id == kEventActivate || id == kEventIdActivate) {
    m_active = true;
  }
}

void Instance::BeginUpdate(float ticks) {
  if (!m_active) return;
  float next = m_lastSpawnTime + m_delay;
  while (next <= m_clock + ticks) {
    m_delay = AtLeastOneTick(m_minDelay + (m_maxDelay - m_minDelay) * rand_float());
    const bool roomLeft = int(m_spawned.size()) < m_maxCount;
    const bool spawned = roomLeft && CreateSystem();
    m_lastSpawnTime = next;
    const float after = next + m_delay;
    // No actor to be had: the next try comes after the next delay. A clock so large that a delay
    // no longer moves it would spin here for ever.
    if ((roomLeft && !spawned) || after == next) break;
    next = after;
  }
  m_clock += ticks;
}

const char* Instance::GetName() const {
  const TriggerObject* trigger = GetTrigger();
  return trigger ? trigger->GetName() : nullptr;
}

FlexProp Instance::GetFlexProp() const {
  const TriggerObject* trigger = GetTrigger();
  return trigger ? trigger->GetFlexProp() : FlexProp();
}

CVector3 Instance::RandomLocalPoint() const {
  switch (m_volumeType) {
    case kBox: {
      const float r1 = rand_float();
      const float r2 = rand_float();
      const float r3 = rand_float();
      return CVector3(Across(m_box.x, r1), Across(m_box.y, r2), Across(m_box.z, r3));
    }
    case kSphere: {
      const float x = Across(m_radius, rand_float());
      const float r1 = RootOf(m_radius * m_radius - x * x);
      const float z = Across(r1, rand_float());
      const float r2 = RootOf(m_radius * m_radius - x * x - z * z);
      return CVector3(x, Across(r2, rand_float()), z);
    }
    case kCylinder: {
      const float u = rand_float();
      const float x = Across(m_radius, rand_float());
      const float r1 = RootOf(m_radius * m_radius - x * x);
      const float z = Across(r1, rand_float());
      return CVector3(x, m_cylinderTop * u + m_cylinderBottom, z);
    }
    default:
      return CVector3(0.0f, 0.0f, 0.0f);
  }
}

bool Instance::CreateSystem() {
  // The actor's id is a gag id: the volume names its effect by file, and the file's base-name
  // CRC is the gag the actor plays (not a mesh-actor definition key).
  MeshActor::Instance* actor =
      MeshActor::Manager::AllocateMeshActor(int(m_actorGagId), MeshActor::kDestroyOnCompletion, MeshActor::kAddToScene);
  if (!actor) return false;
  SpawnedPtr* entry = m_spawned.emplace_back(*this);
  if (!entry) {
    // Without an entry nobody would ever let the unstarted actor go.
    MeshActor::Manager::DeallocateMeshActor(*actor);
    return false;
  }
  CMatrix placement;
  placement.GetSlot(0);
  if (const TriggerObject* trigger = GetTrigger()) trigger->GetMatrix(placement);
  placement.SetPos(TransformPoint(RandomLocalPoint(), placement));
  actor->SetTMLocalToWorld(placement);
  entry->Set(actor);
  actor->Execute();
  return true;
}

}  // namespace ParticleSystemVolume

int ParticleSystemVolume_ReferenceClass() { return ParticleSystemVolume::s_Constructor.m_crc != 0 ? 1 : 0; }
