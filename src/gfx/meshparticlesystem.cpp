// The mesh particle system: the level's pool of systems, the global particle limit, emission,
// integration with drag, bounds, the draw command and the drawing of each particle's mesh.
#include "gfx/meshparticlesystem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "corelib/math_quaternion.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfx/particledef.h"
#include "gfx/vecmath.h"
#include "gfxlib/model.h"
#include "gfxlib/profile.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "staticmesh/staticmesh.h"

using namespace psmath;

namespace {

// A pool slot: a system's storage and the link of the free or in-use list it is on.
struct SystemSlot {
  // Raw bytes, so allocating the slot array runs no system constructor; Create builds the object
  // in place and ReleaseSystem ends it.
  alignas(MeshParticleSystem) unsigned char storage[sizeof(MeshParticleSystem)];
  SystemSlot* next;
  bool constructed;  // a slot taken by AllocSystem holds no system until Create builds one
  MeshParticleSystem* system() { return std::launder(reinterpret_cast<MeshParticleSystem*>(storage)); }
};

// Every slot is on exactly one of the two lists, and inUseCount is the length of the in-use list.
// Both must change together, since AllocSystem works out the free slots from the count.
struct SystemPool {
  SystemSlot* slots = nullptr;  // owned, `capacity` of them
  SystemSlot* inUse = nullptr;
  SystemSlot* free = nullptr;
  int capacity = 0;
  int inUseCount = 0;
};

SystemPool g_meshParticleSystemList;
// Shared by all systems: the particle limit applies to their sum, not to each system.
int g_numActiveMeshParticles = 0;

// The computation block the meshes draw with, and the two models of a static mesh.
constexpr intptr_t kComputationIndex = 3;
constexpr intptr_t kFirstModel = 0;
constexpr intptr_t kSecondModel = 1;

// A random number in [-x, x).
float Spread(float x) { return MathFunRandomReal(-x, x); }

// Takes the slot holding `system` off the in-use list; null when the pool does not hold it.
SystemSlot* UnlinkInUse(const MeshParticleSystem* system) {
  // Walking the links instead of the slots lets the head be removed like any other entry. The
  // slot's own next pointer is left stale for the caller to set.
  SystemPool& pool = g_meshParticleSystemList;
  for (SystemSlot** link = &pool.inUse; *link; link = &(*link)->next) {
    SystemSlot* slot = *link;
    if (slot->system() != system) continue;
    *link = slot->next;
    --pool.inUseCount;
    return slot;
  }
  return nullptr;
}

}  // namespace

// ---- The pool.

void MeshParticleSystem::Init() {
  SystemPool& pool = g_meshParticleSystemList;
  // A second Init without a DeInit first ends the old systems and frees their storage.
  if (pool.slots) DeInit();
  const Level::LevelSpecificData* data = Level::GetLevelData();
  const int capacity = std::max(kMinPoolSize, data ? data->m_numMeshParticleSystems : 0);
  display::ScopedAllocLabel label("system/freepool");
  pool.slots = new (std::nothrow) SystemSlot[size_t(capacity)];
  if (!pool.slots) {
    SysPrintMsg("MeshParticleSystem: no memory for %d systems\n", capacity);
    // An empty pool has capacity 0, so later calls to AllocSystem return null.
    pool = SystemPool{};
  } else {
    pool.capacity = capacity;
    // Chains the slots in array order. The constructed flags are not set here; they are read only
    // for slots in use, and AllocSystem clears the flag before a slot gets there.
    for (int i = 0; i < capacity; ++i) pool.slots[i].next = i + 1 < capacity ? &pool.slots[i + 1] : nullptr;
    pool.free = &pool.slots[0];
    pool.inUse = nullptr;
    pool.inUseCount = 0;
  }
  g_numActiveMeshParticles = 0;
}

// A terminated system waits in the destructor queue for its Destroy; once the storage is freed
// that entry would reach into freed memory, so every system leaves the queue before it goes.
void MeshParticleSystem::DeInit() {
  SystemPool& pool = g_meshParticleSystemList;
  // ReleaseSystem unlinks the head, so each pass sees a new one and the loop ends with an empty
  // list.
  while (SystemSlot* slot = pool.inUse) {
    MeshParticleSystem* system = slot->system();
    // A slot without a built system has no object to look up in the queue or the scene; it only
    // goes back to the pool.
    if (slot->constructed) {
      CDestructorQueue::Remove(system);
      if (CScene::IsNodeInScene(static_cast<SceneNode&>(*system))) CScene::Remove(static_cast<SceneNode&>(*system));
    }
    ReleaseSystem(system);
  }
  delete[] pool.slots;
  pool = SystemPool{};
}

// Hands out raw storage, not yet a system; null when refused. A positive priority may take the
// last free slot, priority 0 must leave the reserve alone, and a negative one is never admitted.
// With exactly kReservedSlots free, priority 1 gets a slot and priority 0 does not.
MeshParticleSystem* MeshParticleSystem::AllocSystem(int priority) {
  SystemPool& pool = g_meshParticleSystemList;
  const int free = pool.capacity - pool.inUseCount;
  const bool admitted = priority > 0 ? free > 0 : priority == 0 && free > kReservedSlots;
  if (!admitted || !pool.free) return nullptr;
  SystemSlot* slot = pool.free;
  pool.free = slot->next;
  slot->constructed = false;
  slot->next = pool.inUse;
  pool.inUse = slot;
  ++pool.inUseCount;
  return slot->system();
}

// Searching the in-use list also catches a second release: the slot is on the free list by then,
// so the call only prints a message and the destructor does not run twice.
void MeshParticleSystem::ReleaseSystem(MeshParticleSystem* system) {
  if (!system) return;
  SystemSlot* slot = UnlinkInUse(system);
  if (!slot) {
    SysPrintMsg("MeshParticleSystem::ReleaseSystem: not a system of the pool\n");
    return;
  }
  // The destructor runs before the slot joins the free list, so a slot there never holds a live
  // system.
  if (slot->constructed) system->~MeshParticleSystem();
  slot->constructed = false;
  slot->next = g_meshParticleSystemList.free;
  g_meshParticleSystemList.free = slot;
}

MeshParticleSystem* MeshParticleSystem::Create(const CMeshParticleDef& definition) {
  MeshParticleSystem* slot = AllocSystem(definition.Get().priority);
  if (!slot) return nullptr;
  MeshParticleSystem* system = new (slot) MeshParticleSystem(definition);
  // This holds as long as nothing takes another slot while the constructor runs; otherwise the
  // flag would land on the wrong slot.
  g_meshParticleSystemList.inUse->constructed = true;  // AllocSystem put the slot at the head
  return system;
}

int MeshParticleSystem::GetPoolCapacity() { return g_meshParticleSystemList.capacity; }
int MeshParticleSystem::GetNumSystemsInUse() { return g_meshParticleSystemList.inUseCount; }
int MeshParticleSystem::GetNumActiveParticles() { return g_numActiveMeshParticles; }

// ---- Particle records.

MeshParticle* MeshParticleSystem::AllocParticle(ParticleList& particles) {
  // At the limit the caller gets null and must do without the particle.
  if (g_numActiveMeshParticles >= kMaxActiveParticles) return nullptr;
  particles.emplace_back();
  ++g_numActiveMeshParticles;
  return &particles.back();
}

MeshParticleSystem::ParticleList::iterator MeshParticleSystem::ReleaseParticle(ParticleList& particles,
                                                                               ParticleList::iterator it) {
  // Every removal has to pass through here. A particle erased directly would stay in the global
  // count and use up the limit for all systems.
  --g_numActiveMeshParticles;
  return particles.erase(it);
}

void MeshParticleSystem::ReleaseParticles() {
  // Goes one by one instead of clearing the list, so that the global count follows.
  for (auto it = m_particles.begin(); it != m_particles.end();) it = ReleaseParticle(m_particles, it);
}

// ---- Life.

MeshParticleSystem::MeshParticleSystem(const CMeshParticleDef& definition)
    : m_pDefinition(&definition),
      m_accumulator(definition.Get().emitRate),
      m_lifeTimer(definition.Get().systemLife + Spread(definition.Get().systemLifeVariance)) {
  m_TMLocalToWorld.GetSlot(0);
  m_TMLocalToParent.GetSlot(0);
  m_flags = kActive | kAlive;
  // The test is on the defined life, before its variance. An eternal system still draws a life
  // timer, but BeginUpdate does not count it down.
  if (definition.Get().systemLife == 0.0f) m_flags |= kEternal;
  Reload();
}

// Destroying the list alone would not give its particles back to the global count.
MeshParticleSystem::~MeshParticleSystem() { ReleaseParticles(); }

// Ends this object and returns its slot to the pool, so nothing may touch the system afterwards.
void MeshParticleSystem::Destroy() { ReleaseSystem(this); }

// Stops emission but lets the particles already out finish. The timer is reused for the dying
// phase and set to the longest life the variance can give, after which BeginUpdate calls
// Terminate.
void MeshParticleSystem::DeActivate() {
  const CMeshParticleDef::Values& v = m_pDefinition->Get();
  m_flags &= ~(kEternal | kActive);
  m_flags |= kDying;
  m_lifeTimer = v.particleLife + v.particleLifeVariance;
}

void MeshParticleSystem::Terminate() {
  // Without kAlive the system is neither updated nor drawn, though the object itself stays until
  // its Destroy.
  m_flags &= ~kAlive;
  ReleaseParticles();
  MarkForDestruction(1);
}

void MeshParticleSystem::Start() {
  // A dying system is not revived; its timer already counts towards Terminate.
  if (!IsDying()) m_flags |= kActive;
}

void MeshParticleSystem::HandleEvent(ISubject* subject, ESubjectEvent event) {
  switch (event) {
    case SUBJECT_EVENT_1:
    case SUBJECT_EVENT_2:
      // Follows the subject's matrix. Particles are placed in world space when emitted, so only
      // later ones start from the new place.
      if (const auto* node = dynamic_cast<const SceneNode*>(subject)) SetTMLocalToWorld(node->GetTMLocalToWorld());
      break;
    case SUBJECT_MARKED_FOR_DESTRUCTION:
    case SUBJECT_DESTROYED:
      SceneNode::Detach();
      MarkForDestruction(3);
      break;
  }
}

// ---- Update.

void MeshParticleSystem::BeginUpdate(float ticks) {
  SceneNode::BeginUpdate(ticks);
  if (!IsAlive()) return;
  const float seconds = ticks * kSecondsPerTick;
  // Existing particles move before new ones are added, so a new particle is first moved, and first
  // counted in the bounds, on the next update.
  UpdateParticles(seconds);
  if (!IsDying()) {
    if (IsActive()) AddParticles(seconds);
    if (!IsEternal()) {
      m_lifeTimer -= seconds;
      // DeActivate sets a new timer, which starts to run on the next update through the branch
      // below.
      if (m_lifeTimer <= 0.0f) DeActivate();
    }
  } else {
    m_lifeTimer -= seconds;
    if (m_lifeTimer <= 0.0f) Terminate();
  }
}

void MeshParticleSystem::AddParticles(float seconds) {
  const CMeshParticleDef::Values& v = m_pDefinition->Get();
  m_emissionTimer -= seconds;
  // A long update makes up for missed batches: with a delay of 0.1 and the timer at 0, an update
  // of 0.25 s emits three and leaves 0.05. The loop ends because emitDelay lifts the timer above
  // 0, so the delay must be positive.
  while (m_emissionTimer <= 0.0f) {
    const int batch = int(m_accumulator);
    m_emissionTimer += v.emitDelay;
    // Carries the fraction over, so uneven rates average out. At 2.5 the first batch is 2 and
    // leaves 0.5; the next has 3.0 and emits 3.
    m_accumulator = m_accumulator - float(batch) + v.emitRate;
    for (int i = 0; i < batch; ++i) {
      MeshParticle* particle = AllocParticle(m_particles);
      if (!particle) break;
      EmitParticle(*particle);
      if (m_particles.size() >= v.maxParticles) break;
    }
  }
}

// The random draws come in a fixed order: life, position, speed and direction, start angles,
// angular rates, scales.
void MeshParticleSystem::EmitParticle(MeshParticle& p) {
  const CMeshParticleDef::Values& v = m_pDefinition->Get();
  // A variance as large as the life could draw a life of 0: the definition's shortest life
  // stands in, so the rates stay finite.
  const float life = std::max(kMinParticleLife, v.particleLife + Spread(v.particleLifeVariance));
  // Life runs from 1 down to 0 whatever its length in seconds: a life of 2 s gives a rate of -0.5.
  p.life = 1.0f;
  p.lifeRate = -1.0f / life;

  const float x = v.startPos.x + Spread(v.startBox.x);
  const float y = v.startPos.y + Spread(v.startBox.y);
  const float z = v.startPos.z + Spread(v.startBox.z);
  p.position = TransformPoint(CVector3(x, y, z), m_TMLocalToWorld);

  const float speed = v.startSpeed + Spread(v.startSpeedVariance);
  const float dx = v.startDir.x + Spread(v.startDirVariance);
  const float dy = v.startDir.y + Spread(v.startDirVariance);
  const float dz = v.startDir.z + Spread(v.startDirVariance);
  CVector3 direction(dx, dy, dz);
  // The spread changes the direction's length as well, so the speed is imposed afterwards.
  direction.SetLength(speed);
  p.velocity = TransformDirection(direction, m_TMLocalToWorld);

  const float yaw = v.yaw[0] + Spread(v.yaw[1]);
  const float pitch = v.pitch[0] + Spread(v.pitch[1]);
  const float roll = v.roll[0] + Spread(v.roll[1]);
  // Stored as yaw, roll, pitch, although drawn as yaw, pitch, roll. DrawParticles passes the three
  // on by index, so the rates below must keep the same order.
  p.angles[0] = yaw * kRadiansPerDegree;
  p.angles[1] = roll * kRadiansPerDegree;
  p.angles[2] = pitch * kRadiansPerDegree;

  const float yawRate = v.yaw[2] + Spread(v.yaw[3]);
  const float pitchRate = v.pitch[2] + Spread(v.pitch[3]);
  const float rollRate = v.roll[2] + Spread(v.roll[3]);
  // The defined rate counts threefold: 30 turns the mesh 90 degrees a second.
  p.angularRates[0] = yawRate * kRadiansPerDegree * 3.0f;
  p.angularRates[1] = rollRate * kRadiansPerDegree * 3.0f;
  p.angularRates[2] = pitchRate * kRadiansPerDegree * 3.0f;

  p.scale = v.startScale + Spread(v.startScaleVariance);
  // Reaches the drawn end scale just as life runs out: from 1 to 3 over 2 s is a rate of 1.
  p.scaleRate = (v.endScale + Spread(v.endScaleVariance) - p.scale) / life;
}

void MeshParticleSystem::UpdateParticles(float seconds) {
  const CMeshParticleDef::Values& v = m_pDefinition->Get();
  const CVector3 origin = m_TMLocalToWorld.GetRow(3);
  // The box starts at the system's origin, so it is valid even without particles.
  CVector3 lo = origin, hi = origin;
  // Drag is a share taken off once per update, however long the update is.
  const float keep = 1.0f - v.drag;
  for (auto it = m_particles.begin(); it != m_particles.end();) {
    MeshParticle& p = *it;
    p.life += p.lifeRate * seconds;
    p.position = Add(p.position, Scale(p.velocity, seconds));
    // The position above used the old velocity. Drag is taken before acceleration is added:
    // velocity 10, drag 0.1 and acceleration -20 over 0.05 s give 9 - 1 = 8.
    p.velocity = Add(Scale(p.velocity, keep), Scale(v.accel, seconds));
    for (int i = 0; i < 3; ++i) p.angles[i] += p.angularRates[i] * seconds;
    p.scale += p.scaleRate * seconds;
    if (p.life > 0.0f) {
      lo = CVector3(std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z));
      hi = CVector3(std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z));
      ++it;
    } else {
      it = ReleaseParticle(m_particles, it);
    }
  }
  // The sphere is centred on the box and reaches its corners, with the mesh's own size added: a
  // box from (0, 0, 0) to (2, 4, 4) gives centre (1, 2, 2) and half extent 3. The radius is never
  // below 1.
  m_boundingCentre = Scale(Add(lo, hi), 0.5f);
  const float halfExtent = Scale(Sub(hi, lo), 0.5f).Length();
  const float meshReach = MeshRadius() * (v.startScale + v.startScaleVariance) * kBoundsMargin;
  m_boundingRadius = std::max(1.0f, halfExtent + meshReach);
}

float MeshParticleSystem::MeshRadius() const {
  const CStaticMesh* mesh = m_pDefinition->GetStaticMesh();
  if (!mesh) return 0.0f;
  for (int i = 0; i < 2; ++i) {
    // The first model present decides; the second counts only when the first is missing.
    if (const QelGL::Model* model = mesh->GetModel(i)) return model->m_sphereRadius.get();
  }
  return 0.0f;
}

// ---- Drawing.

bool MeshParticleSystem::Visible(CDrawContext& context) const {
  if (!m_bDrawEnabled) return false;
  // Tests the bounds from the last UpdateParticles, not the particles themselves.
  return context.IsSphereInView(m_boundingCentre, m_boundingRadius);
}

void MeshParticleSystem::Draw(CDrawContext& context) {
  static qProfileScope s_scope("MeshParticleSystem draw");
  qProfile profile(s_scope);
  if (!IsAlive() || !Visible(context)) return;
  // Drawing is deferred: the command holds a pointer to this system, which must still exist when
  // DrawParticles runs. With no command free, the system is not drawn in this view.
  CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand();
  if (!command) {
    ReportNoFreeCommand("MeshParticleSystem");
    return;
  }
  const CCamera* camera = context.GetCamera();
  const CVector3 position = m_TMLocalToWorld.GetRow(3);
  // The squared distance orders commands just as the distance would and needs no root. The whole
  // system sorts as one, by its origin.
  command->m_sortKey = camera ? position.DistanceSquared(camera->GetPosition()) : 0.0f;
  command->m_matrix = m_TMLocalToWorld;
  command->m_data[0] = this;
  command->m_execute = DrawParticles;
  context.AddPreAllocatedCommand(RENDERBIN_TRANSLUCENT_SORTED, command);
}

// The static mesh draws at the running command's matrix: each particle's matrix stands in it
// while its models draw, and the command's own comes back at the end.
void MeshParticleSystem::DrawParticles(CDrawContext& context, void** data) {
  const auto* system = static_cast<const MeshParticleSystem*>(data[0]);
  CDrawContext::DrawCommandElement* command = context.GetCurrentCommand();
  if (!system || !command) return;
  CStaticMesh* mesh = system->m_pDefinition->GetStaticMesh();
  if (!mesh) return;
  // A copy, because the loop overwrites the command's matrix for every particle.
  const CMatrix previous = command->m_matrix;
  for (const MeshParticle& p : system->m_particles) {
    CQuaternion rotation;
    rotation.SetFromEuler(p.angles[0], p.angles[1], p.angles[2]);
    CMatrix m;
    rotation.GetMatrix(m);
    // Scales only the rotation part; row 3 takes the position, which is already in world space, so
    // the system's matrix is not applied again.
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 3; ++col) m.m[row][col] *= p.scale;
    m.m[3][0] = p.position.x, m.m[3][1] = p.position.y, m.m[3][2] = p.position.z;
    command->m_matrix = m;
    if (mesh->GetModel(0)) {
      // The two numbers travel in pointer-sized slots as plain values and are not addresses to
      // read from.
      void* first[4] = {mesh, reinterpret_cast<void*>(kComputationIndex), nullptr,
                        reinterpret_cast<void*>(kFirstModel)};
      CStaticMesh::DrawMesh(context, first);
    }
    if (mesh->GetModel(1)) {
      void* second[4] = {mesh, reinterpret_cast<void*>(kComputationIndex), nullptr,
                         reinterpret_cast<void*>(kSecondModel)};
      CStaticMesh::DrawMesh(context, second);
    }
  }
  command->m_matrix = previous;
}
