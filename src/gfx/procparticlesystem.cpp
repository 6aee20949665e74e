// The procedural particle system's life: the pool, construction and reload, the update that ages
// the system and moves its oldest group on, state-based emission, bounds, visibility, the draw
// command, placement and the observer events. The quads themselves are written by
// procparticlerender.cpp.
#include "gfx/procparticlesystem.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "corelib/math_plane.h"
#include "corelib/random.h"
#include "corelib/sysprint.h"
#include "display/alloclabel.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "gfx/particledef.h"
#include "gfx/procparticle_local.h"
#include "gfx/psmanager.h"
#include "gfx/refraction.h"
#include "gfxlib/profile.h"
#include "gfxlib/singledraw.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "system/dornal_alloc.h"

using namespace psmath;

namespace PSD {

// These globals are shared by all systems. g_StateBasedSeed runs on from one state-based system to
// the next, while g_CurrentSeed is set afresh from a system's own seed in IncrementSeed.
// g_pStateObj points into g_pDrawTextured and owns nothing.
bool g_bReadyParticle = false;
ParticleRandom g_CurrentSeed{0};
ParticleRandom g_StateBasedSeed{0};
QelGL::DrawTextured* g_pDrawTextured = nullptr;
QelGL::GeoPrimState* g_pStateObj = nullptr;

}  // namespace PSD

// The link has to stay the first member: apply, ResetSystem and the list itself know a node by its
// link's address and cast that straight back to PoolNode. The system lives in raw storage, so
// taking a node from the pool constructs nothing; Create does that with placement new.
struct CParticleSystem::PoolNode {
  dornal_std::internal::list_node_base link;
  alignas(CParticleSystem) unsigned char storage[sizeof(CParticleSystem)];
  CParticleSystem* system() { return std::launder(reinterpret_cast<CParticleSystem*>(storage)); }
};

// Destroys the system in a node taken out of the pool list and frees the node.
class CParticleSystem::FreePoolNode : public dornal_std::internal::list_base::node_operator {
 public:
  void apply(dornal_std::internal::list_node_base* link) override;
};

namespace {

dornal_std::internal::list_base s_systems;
// Held in a function so that the allocator is built on first use. It has no capacity until
// InitClass sizes it.
dornal_std::static_allocator<CParticleSystem::PoolNode>& Pool() {
  static dornal_std::static_allocator<CParticleSystem::PoolNode> s_pool;
  return s_pool;
}

// One scope is shared by update, bounds and drawing. Enter and leave must pair up, which is why
// the bodies between them nest their conditions instead of returning early.
qProfileScope& SystemScope() {
  static qProfileScope s_scope("CParticleSystem");
  return s_scope;
}

// The largest finite float stands for "no end", so DrawingTime's comparison of age with lifetime
// needs no special case for an eternal system. DeActivate replaces it with a real tick count.
constexpr float kNoLifetime = 3.4028235e38f;
// Compared with a squared length, so the threshold is a speed of 0.001.
constexpr float kMinVelocitySquared = 0.000001f;
constexpr float kSecondsPerTick = 0.016666668f;
constexpr float kThird = 0.33333334f;
constexpr float kOrientTolerance = 0.00001f;

// Bins of the render types that have one of their own; 0 to 2 go by bin order, the rest to the
// sorted translucent bin.
struct TypeBin {
  int renderType;
  int bin;
};
constexpr TypeBin kTypeBins[] = {
    {3, RENDERBIN_PARTICLES_TYPE3},
    {7, RENDERBIN_PARTICLES_TYPE7},
    {8, RENDERBIN_PARTICLES_TYPE8},
    {9, RENDERBIN_PARTICLES_TYPE9},
};
struct OrderBin {
  int binOrder;
  int bin;
};
constexpr OrderBin kOrderBins[] = {
    {1, RENDERBIN_PARTICLES_ORDER1},
    {2, RENDERBIN_PARTICLES_ORDER2},
};

// Points beyond the plane along its normal are outside. With normal (1, 0, 0), distance 10 and a
// centre at x = 15, a radius of 4 is rejected because 5 > 4, while a radius of 5 still touches and
// is kept. The normal must have unit length or the radius is compared in the wrong scale.
bool PlaneRejectsSphere(const CPlane& plane, const CVector3& centre, float radius) {
  return plane.normal.Dot(centre) - plane.distance > radius;
}

// The camera's near or far plane moved to `offset`, in world space, its normal of unit length
// and the offset kept.
CPlane MovedCameraPlane(const CCamera& camera, int which, float offset) {
  CPlane plane = camera.m_viewFrustum.m_planes[which];
  plane.distance = offset;
  plane.Transform(camera.GetTMLocalToWorld());
  const float length = plane.normal.Length();
  if (length > 0.0f) plane.normal = Scale(plane.normal, 1.0f / length);
  return plane;
}

}  // namespace

// The destructor runs first because it frees the state ring through members that live inside the
// node's own storage.
void CParticleSystem::FreePoolNode::apply(dornal_std::internal::list_node_base* link) {
  PoolNode* node = reinterpret_cast<PoolNode*>(link);
  node->system()->~CParticleSystem();
  Pool().deallocate(node);
}

// ---- Pool.

bool CParticleSystem::InitClass(CScreen* /*screen*/) {
  PSD::g_bReadyParticle = true;
  if (Pool().capacity() == 0) Pool().set_size(kPoolSize);
  PSD::g_StateBasedSeed.state = MathFunRandomUI32Raw();
  if (!PSD::g_pDrawTextured) {
    PSD::g_pDrawTextured = new QelGL::DrawTextured;
    PSD::g_pDrawTextured->Init();
  }
  PSD::g_pStateObj = &PSD::g_pDrawTextured->GetState();
  return true;
}

CParticleSystem* CParticleSystem::Create(const CProcParticleDef& definition) {
  const int used = int(Pool().in_use());
  // An unsized pool counts as having no free slot, so Create refuses until InitClass has run.
  const int free = Pool().capacity() == 0 ? 0 : kPoolSize - used;
  const int priority = definition.Get().priority;
  // Positive priorities must leave kReservedSlots untouched, priority 0 may use the pool down to
  // its last slot, and negative priorities are refused outright. A caller must therefore expect
  // null even when the pool still has room.
  const bool admitted = priority > 0 ? free > kReservedSlots : priority == 0 && free > 0;
  if (!admitted) return nullptr;
  auto* node = static_cast<PoolNode*>(Pool().allocate());
  if (!node) return nullptr;
  CParticleSystem* system = new (node->storage) CParticleSystem(definition);
  // The back pointer is how ReleaseSystem finds the node again. A system constructed outside the
  // pool has none, and ReleaseSystem leaves it alone.
  system->m_pPoolNode = node;
  s_systems.do_insert(s_systems.sentinel(), &node->link);
  return system;
}

// The erase hands the node to FreePoolNode, which destroys the system and frees its memory. The
// reference is dead on return, so Destroy does nothing after this call.
void CParticleSystem::ReleaseSystem(CParticleSystem& system) {
  if (!system.m_pPoolNode) return;
  FreePoolNode release;
  s_systems.do_erase(release, &system.m_pPoolNode->link);
}

void CParticleSystem::ResetSystem() {
  FreePoolNode release;
  dornal_std::internal::list_node_base* end = s_systems.sentinel();
  for (dornal_std::internal::list_node_base* link = end->next; link != end;) {
    // Read before the erase, because the node and its link are freed by it.
    dornal_std::internal::list_node_base* next = link->next;
    CParticleSystem* system = reinterpret_cast<PoolNode*>(link)->system();
    // The queue still holds a queued system: its Destroy gives the slot back.
    if (!CDestructorQueue::IsQueued(system)) {
      // The system leaves the scene while it is still a whole object; after the erase there would
      // be nothing left to remove.
      CScene::Remove(static_cast<SceneNode&>(*system));
      s_systems.do_erase(release, link);
    }
    link = next;
  }
}

int CParticleSystem::GetNumSystems() { return int(s_systems.size()); }

// ---- Construction.

CParticleSystem::CParticleSystem(const CProcParticleDef& definition)
    : m_pDefinition(&definition),
      m_birthTick(CPSManager::GetCurrentTicks()),
      m_lifetimeTicks(definition.Get().sysLifetime == 0.0f ? kNoLifetime
                                                           : definition.Get().sysLifetime * kTicksPerSecond),
      m_particleLifetime(definition.Get().partLifetime) {
  const CProcParticleDef::Values& v = definition.Get();
  // Set before Reload, which clears and rebuilds the flags derived from the definition and carries
  // the others over.
  m_flags = kAlive | kActive;
  m_TMLocalToWorld.GetSlot(0);
  m_TMLocalToParent.GetSlot(0);
  // A pre-rolled system starts one particle life old, so its first frame already shows a full
  // spread of particles instead of an empty emitter. A life of 2 seconds starts it at 120 ticks,
  // at 60 ticks a second.
  m_age = v.preRoll ? v.partLifetime * kTicksPerSecond : 0.0f;
  m_uvClock = m_age;
  // A nonzero seed in the definition makes the system play the same way each time; zero asks for a
  // random one.
  m_seed = v.randomSeed != 0 ? float(v.randomSeed) : float(MathFunRandomUI32Raw());
  m_pfnLocalToWorldUpdated = LocalToWorldUpdatedCallback;
  Reload();
}

CParticleSystem::~CParticleSystem() { delete[] m_pStates; }

void CParticleSystem::Destroy() { ReleaseSystem(*this); }

// The cast holds because the constructor installs this callback on the particle system itself.
void CParticleSystem::LocalToWorldUpdatedCallback(SceneNode& node) {
  static_cast<CParticleSystem&>(node).TransformToLocalSpace();
}

// The type table is searched first, so bin order has no say for a type with a bin of its own.
// Types 0 to 2 with an order other than 1 or 2 end in the sorted translucent bin as well.
int CParticleSystem::RenderBinFor(int renderType, int binOrder) {
  for (const TypeBin& entry : kTypeBins)
    if (entry.renderType == renderType) return entry.bin;
  if (renderType < 0 || renderType > 3) return RENDERBIN_TRANSLUCENT_SORTED;
  for (const OrderBin& entry : kOrderBins)
    if (entry.binOrder == binOrder) return entry.bin;
  return RENDERBIN_TRANSLUCENT_SORTED;
}

// Applies the definition again to a system that may already be running. Age, seed and the
// lifetimes taken at construction are left as they are, so a reload does not restart the effect.
void CParticleSystem::Reload() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  uint32_t flags = m_flags & ~(kEternal | kRotating | kFading | kDistortion | kFrameAnimated | kDistanceFaded |
                               kHeightFaded | kPivoted);
  if (v.sysLifetime == 0.0f) flags |= kEternal;
  if (v.spinMin != 0.0f || v.spinMax != 0.0f || v.rotOffsetMin != 0.0f || v.rotOffsetMax != 0.0f) flags |= kRotating;
  if (v.fadeInStop != 0.0f || v.fadeOutStart != 0.0f) flags |= kFading;
  if (v.renderType == 3) flags |= kDistortion;
  if (v.indexUVType >= 1 && v.indexUVType <= 3) flags |= kFrameAnimated;
  if (v.nearClip != 0.0f || v.nearFade != 0.0f || v.farClip != 0.0f || v.farFade != 0.0f) flags |= kDistanceFaded;
  // Limits beyond 1e12 in either direction mean "no limit". The flag stays off only when both ends
  // are that far out.
  if (v.heightMinFade >= -1e12f || !(v.heightMaxFade > 1e12f)) flags |= kHeightFaded;
  if (v.pivotOffsetX != 0.0f || v.pivotOffsetY != 0.0f) flags |= kPivoted;
  m_flags = flags;
  // The definition's value must be in place before TransformToLocalSpace, which overwrites it for
  // world-space acceleration and then derives the motion terms from the result.
  m_localAcceleration = v.accel;
  TransformToLocalSpace();
  if (v.stateBased) AllocateStateRing();
  m_eRenderBin = m_eSecondRenderBin = RenderBinFor(v.renderType, v.binOrder);
  InitAxis();
  SetupAlphaFade();
}

// The ring holds rate x (life ticks / delay) records from the raw definition values. A delay
// longer than the life gives 0 there; the ring keeps at least one record so that emission always
// has somewhere to write.
void CParticleSystem::AllocateStateRing() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  const int lifeTicks = std::max(1, int(v.partLifetime * kTicksPerSecond + 0.5f));
  // At 60 ticks a second, a life of 2 seconds, a delay of 4 and a rate of 3 give 3 x (120 / 4) =
  // 90 records. Emission itself uses the halved rate and doubled delay from the getters, so it
  // fills the ring more slowly than this count allows for.
  const unsigned capacity = std::max(1u, unsigned(v.emitRate) * unsigned(lifeTicks / std::max(1, v.emitDelay)));
  // With an unchanged size the ring and both cursors survive, so a reload keeps the particles in
  // flight.
  if (m_pStates && capacity == m_stateCapacity) return;
  delete[] m_pStates;
  display::ScopedAllocLabel label("gfx/particlesystem");
  m_pStates = new (std::nothrow) StateRecord[capacity]();
  // A capacity of 0 after a failed allocation is what makes UpdateState and IncrementSeed pass the
  // ring over, and keeps them from taking a remainder by zero.
  m_stateCapacity = m_pStates ? capacity : 0;
  m_stateOldest = m_stateNext = 0;
  if (!m_pStates) SysPrintMsg("CParticleSystem: no memory for %u state records\n", capacity);
}

void CParticleSystem::InitAxis() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  if (v.axisType != AXIS_TYPE_2) return;
  CVector3 axis = v.axis;
  const float length = axis.Length();
  // A zero axis is left as it is rather than divided by its length.
  if (length > 0.0f) axis = Scale(axis, 1.0f / length);
  m_facingAxis[0] = axis.x, m_facingAxis[1] = axis.y, m_facingAxis[2] = axis.z, m_facingAxis[3] = 1.0f;
}

void CParticleSystem::SetupAlphaFade() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  m_fadeInFactor = v.fadeInStop != 0.0f ? 1.0f / v.fadeInStop : 1.0f;
  m_fadeOutFactor = v.fadeOutStart != 1.0f ? 1.0f / (v.fadeOutStart - 1.0f) : 1.0f;
}

// Brings all that depends on the emitter's placement up to date; Reload, the transform callback
// and the placement overrides come through here. The order matters: orienting changes the matrix,
// the matrix gives the local acceleration, and the motion terms are built from that acceleration.
void CParticleSystem::TransformToLocalSpace() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  if (IsOriented()) {
    if (const SceneNode* avatar = CScene::GetAvatarNode(0)) Orient(avatar->GetTMLocalToWorld().GetRow(3));
  }
  // State-based systems are left out because their records already hold world-space positions and
  // velocities.
  if (v.worldAccel && !v.stateBased) {
    // Gravity stays pointing down in the world however the emitter turns.
    CMatrix inverse;
    // A matrix that cannot be inverted leaves the last local acceleration in force.
    if (inverse.Inverse(m_TMLocalToWorld)) m_localAcceleration = TransformDirection(v.accel, inverse);
  }
  InitAVDeltas();
  m_worldCentre = TransformPoint(m_localCentre, m_TMLocalToWorld);
}

// Precomputes the coefficients for velocity and acceleration that change linearly over a life.
// Velocity running from v to v x ratio adds v x (ratio - 1) / (2 x life) x t squared, hence the
// half.
void CParticleSystem::InitAVDeltas() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  const float life = GetParticleLifetime();
  if (life == 0.0f) {
    m_velocityRatioTerm = m_accelerationTerm = CVector3(0.0f, 0.0f, 0.0f);
    return;
  }
  const float inverse = 1.0f / life;
  m_velocityRatioTerm = Scale(Sub(v.velEndRatio, CVector3(1.0f, 1.0f, 1.0f)), inverse * 0.5f);
  const CVector3 endAcceleration = Mul(m_localAcceleration, v.accelEndRatio);
  // The third fits the convention used in UpdateBoundingBox, where acceleration enters as a x t
  // squared without a half. With a = 6, an end ratio of 0.5 and a life of 2, the term is (3 - 6) /
  // 2 / 3 = -0.5, and the offset at the end of life is 6 x 4 - 0.5 x 8 = 20.
  m_accelerationTerm = Scale(Scale(Sub(endAcceleration, m_localAcceleration), inverse), kThird);
}

// ---- Readers.

bool CParticleSystem::IsOriented() const { return m_pDefinition->Get().orientEmitter; }
int CParticleSystem::GetRenderType() const { return m_pDefinition->Get().renderType; }
// Half the defined rate, rounded up so that a rate of 1 still emits. GetEmissionDelay doubles the
// delay to go with it: a rate of 5 every 4 ticks becomes 3 every 8.
int CParticleSystem::GetEmissionRate() const { return (m_pDefinition->Get().emitRate + 1) / 2; }
// The definition keeps the delay at 1 or more, so a group is never zero ticks after the last.
int CParticleSystem::GetEmissionDelay() const { return std::max(1, m_pDefinition->Get().emitDelay) * 2; }
float CParticleSystem::GetSystemLifetime() const { return m_pDefinition->Get().sysLifetime; }
float CParticleSystem::GetParticleLifetime() const { return m_particleLifetime * kLifeScale; }

void CParticleSystem::GetParticleRotation(float& spinMin, float& spinMax) const {
  spinMin = m_pDefinition->Get().spinMin;
  spinMax = m_pDefinition->Get().spinMax;
}

void CParticleSystem::GetParticleAlpha(float& start, float& startMax, float& end) const {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  start = float(v.alphaStart), startMax = float(v.alphaStartMax), end = float(v.alphaEnd);
}

void CParticleSystem::GetParticleFade(float& fadeInStop, float& fadeOutStart) const {
  fadeInStop = m_pDefinition->Get().fadeInStop;
  fadeOutStart = m_pDefinition->Get().fadeOutStart;
}

// Packs red, green, blue and a full alpha from the top byte down, so 255, 128, 0 becomes
// 0xFF8000FF. Components are masked, not clamped: 256 would come out as 0. The real alpha range is
// read through GetParticleAlpha.
void CParticleSystem::GetParticleColor(uint32_t colours[4]) const {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  const int32_t* sources[4] = {v.colorStart, v.colorStartMax, v.colorEnd, v.colorEndMax};
  for (int i = 0; i < 4; ++i) {
    const int32_t* c = sources[i];
    colours[i] = (uint32_t(c[0]) & 0xFF) << 24 | (uint32_t(c[1]) & 0xFF) << 16 | (uint32_t(c[2]) & 0xFF) << 8 | 0xFF;
  }
}

void CParticleSystem::GetParticlePosition(CVector3& min, CVector3& max) const {
  min = m_pDefinition->Get().locMin;
  max = m_pDefinition->Get().locMax;
}

void CParticleSystem::GetParticleVelocity(CVector3& min, CVector3& max) const {
  min = m_pDefinition->Get().velMin;
  max = m_pDefinition->Get().velMax;
}

CVector3 CParticleSystem::GetParticleAccelerationEnd() const {
  return Mul(m_localAcceleration, m_pDefinition->Get().accelEndRatio);
}

const CVector3& CParticleSystem::GetParticleEndVelocityRatio() const { return m_pDefinition->Get().velEndRatio; }

bool CParticleSystem::GetFogEnable() const { return !m_pDefinition->Get().disableFog; }

void CParticleSystem::GetUVParams(int& type, int& columns, int& rows, float& rate) const {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  type = v.indexUVType, columns = v.horizCount, rows = v.vertCount, rate = v.uvAnimRate;
}

// Counted on the manager's clock from birth, so unlike m_age it takes no account of pre-roll or a
// frozen age. The checks that end a system in BeginUpdate rely on this one.
float CParticleSystem::GetSystemAliveFrames() const { return float(CPSManager::GetCurrentTicks() - m_birthTick); }

// Once emission has stopped, time for emitting stands still at the tick where it stopped, while
// m_age runs on to let the last particles finish.
float CParticleSystem::DrawingTime() const { return !IsActive() && m_age > m_lifetimeTicks ? m_lifetimeTicks : m_age; }

// ---- Emission control.

void CParticleSystem::SetSystemInitialVelocity(const CVector3& velocity) {
  m_initialVelocity = velocity;
  // The bounds include the emitter's travel, so a new velocity makes them stale; the next
  // PostUpdate rebuilds them.
  m_flags &= ~kBoundsValid;
  if (velocity.Dot(velocity) >= kMinVelocitySquared) m_flags |= kMoving;
}

// Moves a seed past the random draws of `count` particles, so that the sequence then begins with
// the first particle still alive. The skip must match the number of draws spent on each particle,
// or the survivors would change their look. The shared g_CurrentSeed is left at the new position
// too.
float CParticleSystem::IncrementSeed(float seed, unsigned count) {
  const bool stateBased = m_pDefinition->Get().stateBased;
  PSD::g_CurrentSeed = ParticleRandom::FromSeed(seed);
  PSD::g_CurrentSeed.Skip(count * (stateBased ? PSD::kDrawsPerStateParticle : PSD::kDrawsPerParticle));
  if (stateBased && m_stateCapacity > 0) {
    if (count < m_stateCapacity) {
      // The oldest cursor wraps with the ring: at capacity 90, moving 4 on from 88 gives 2.
      m_stateOldest = (m_stateOldest + count) % m_stateCapacity;
    } else {
      m_stateOldest = 0;
      m_nextEmissionTick = 0;
    }
  }
  return PSD::g_CurrentSeed.AsSeed();
}

void CParticleSystem::SetSubjectLossMode(SubjectLossMode mode) {
  // The mode shares m_flags with the state bits, so the old field is cleared first and the new
  // value is masked to stay within it.
  m_flags = (m_flags & ~kSubjectLossMask) | ((uint32_t(mode) << kSubjectLossShift) & kSubjectLossMask);
}

void CParticleSystem::DeActivate() {
  m_flags &= ~kActive;
  // The later of the two clocks is taken because a pre-rolled age runs ahead of the ticks since
  // birth. DrawingTime then stops here, and BeginUpdate counts the remaining particle life from
  // here.
  m_lifetimeTicks = std::max(m_age, GetSystemAliveFrames());
}

void CParticleSystem::Terminate() { MarkForDestruction(2); }

// ---- Update.

void CParticleSystem::BeginUpdate(float ticks) {
  qProfileEnter(SystemScope());
  SceneNode::BeginUpdate(ticks);
  if (m_flags & kAlive) {
    const CProcParticleDef::Values& v = m_pDefinition->Get();
    // Freezing pins the age but not the UV clock, so texture animation goes on.
    m_age = (m_flags & kFreezeAge) ? kFrozenAge : m_age + ticks;
    m_uvClock += ticks;
    if (m_uvClock - m_uvBase > v.uvCycleLength) m_uvBase += v.uvCycleLength;
    if (!IsActive()) {
      // The system outlives its emission by one full particle life, so the last particles are not
      // cut off. If it stopped at tick 300 with a life of 120 ticks, it ends once 420 have passed.
      if (GetSystemAliveFrames() > v.partLifetime * kTicksPerSecond + m_lifetimeTicks) Terminate();
    } else {
      if (m_age - m_firstGroupTick > GetParticleLifetime() * kTicksPerSecond) {
        // The oldest group is dead: skip whole groups, at least one, as many as the step covers.
        const int delay = GetEmissionDelay();
        // With a delay of 6 and a step of 13 ticks, 6 x (13 / 6 + 1) = 18 ticks, or three groups.
        // The first group's tick and the seed must advance by the same number of groups; otherwise
        // particles would be drawn with another group's random values.
        const int advance = delay * (int(ticks) / delay + 1);
        m_firstGroupTick += float(advance);
        m_seed = IncrementSeed(m_seed, unsigned(advance / delay * GetEmissionRate()));
      }
      if (v.sysLifetime != 0.0f && GetSystemAliveFrames() >= v.sysLifetime * kTicksPerSecond) DeActivate();
      if (v.stateBased) UpdateState();
    }
  }
  qProfileLeave();
}

// Emits the groups that have come due since the last call and stores them in the ring. With the
// next tick at 12, a delay of 6 and the time at 25, groups go out at 12, 18 and 24, and 30 is kept
// for the next call. A long step therefore loses no group.
void CParticleSystem::UpdateState() {
  if (!m_pStates || m_stateCapacity == 0) return;
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  const int last = int(DrawingTime() + 0.5f);
  const int delay = GetEmissionDelay();
  const int rate = GetEmissionRate();
  ParticleRandom random = PSD::g_StateBasedSeed;
  int tick = m_nextEmissionTick;
  for (; tick <= last; tick += delay) {
    for (int i = 0; i < rate; ++i) {
      // Drawn into named values one after another because the order in which function arguments
      // are evaluated is not fixed, and another order would change the sequence.
      const float px = random.Next(), py = random.Next(), pz = random.Next();
      const float vx = random.Next(), vy = random.Next(), vz = random.Next();
      StateRecord& record = m_pStates[m_stateNext];
      // Position and velocity are taken to world space at the moment of emission, so particles
      // already out do not follow the emitter when it moves or turns.
      record.position = TransformPoint(Lerp3(v.locMin, v.locMax, px, py, pz), m_TMLocalToWorld);
      record.velocity = TransformDirection(Lerp3(v.velMin, v.velMax, vx, vy, vz), m_TMLocalToWorld);
      // The write cursor wraps round, so a full ring overwrites its oldest record.
      m_stateNext = (m_stateNext + 1) % m_stateCapacity;
    }
  }
  m_nextEmissionTick = tick;
  PSD::g_StateBasedSeed = random;
}

void CParticleSystem::PostUpdate(float ticks) {
  qProfileEnter(SystemScope());
  SceneNode::PostUpdate(ticks);
  // A still system has its box built once and kept until something clears kBoundsValid; a moving
  // one is rebuilt on each update.
  if ((m_flags & kAlive) && (IsMoving() || !(m_flags & kBoundsValid))) UpdateBoundingBox();
  qProfileLeave();
}

// The start box and where its corners go over one life, widened by the largest quad. The
// emitter's own travel over the live groups is added too: every particle of a group moves with
// the emitter's velocity times the group's time, and without it a moving emitter would be
// culled while its particles are in view.
void CParticleSystem::UpdateBoundingBox() {
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  const float life = GetParticleLifetime();
  const float life2 = life * life, life3 = life2 * life;
  auto end = [&](const CVector3& p, const CVector3& vel) {
    return Add(Add(Add(p, Scale(vel, life)), Scale(m_localAcceleration, life2)), Scale(m_accelerationTerm, life3));
  };
  const CVector3 points[4] = {v.locMin, v.locMax, end(v.locMin, v.velMin), end(v.locMax, v.velMax)};
  CVector3 lo = points[0], hi = points[0];
  for (const CVector3& p : points) {
    lo = CVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = CVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
  }
  CVector3 sizeMin, sizeMax;
  float endScaleX = 0.0f, endScaleY = 0.0f;
  m_pDefinition->GetParticleSize(sizeMin, sizeMax, endScaleX, endScaleY);
  // A quad may be largest at birth or at its end, so an end scale below 1 counts as 1. The larger
  // of width and height serves all three axes because the quad's facing is not considered here.
  const float widen = std::max(sizeMax.x * std::max(1.0f, endScaleX), sizeMax.y * std::max(1.0f, endScaleY));
  lo = Sub(lo, CVector3(widen, widen, widen));
  hi = Add(hi, CVector3(widen, widen, widen));

  // Trail copies reach past the drawing time: 5 copies spaced 3 ticks apart add 4 x 3 = 12 ticks,
  // or 0.2 seconds. A length of 0 or 1 adds nothing.
  const float trail = float(std::max(0, v.trailLength - 1)) * v.trailSpace * kSecondsPerTick;
  const float firstTime = float(int(m_firstGroupTick + 0.5f)) * kSecondsPerTick;
  const float lastTime = DrawingTime() * kSecondsPerTick + trail;
  const CVector3 travelFirst = Scale(m_initialVelocity, firstTime);
  const CVector3 travelLast = Scale(m_initialVelocity, lastTime);
  // Taken for each component because velocity may be negative: at -2, times of 1 and 3 seconds
  // give -2 and -6, so the later time supplies the minimum.
  const CVector3 travelLo(std::min(travelFirst.x, travelLast.x), std::min(travelFirst.y, travelLast.y),
                          std::min(travelFirst.z, travelLast.z));
  const CVector3 travelHi(std::max(travelFirst.x, travelLast.x), std::max(travelFirst.y, travelLast.y),
                          std::max(travelFirst.z, travelLast.z));
  m_boundsMin = Add(lo, travelLo);
  m_boundsMax = Add(hi, travelHi);

  m_localCentre = Scale(Add(m_boundsMin, m_boundsMax), 0.5f);
  m_radius = Scale(Sub(m_boundsMax, m_boundsMin), 0.5f).Length();
  m_worldCentre = TransformPoint(m_localCentre, m_TMLocalToWorld);
  m_flags |= kBoundsValid;
}

// ---- Visibility and the draw command.

bool CParticleSystem::SphereAndBoxInside(const CPlane& plane) const {
  if (PlaneRejectsSphere(plane, m_worldCentre, m_radius)) return false;
  const CVector3 half = Scale(Sub(m_boundsMax, m_boundsMin), 0.5f);
  const float extent = std::fabs(plane.normal.Dot(m_TMLocalToWorld.GetRow(0))) * half.x +
                       std::fabs(plane.normal.Dot(m_TMLocalToWorld.GetRow(1))) * half.y +
                       std::fabs(plane.normal.Dot(m_TMLocalToWorld.GetRow(2))) * half.z;
  return !PlaneRejectsSphere(plane, m_worldCentre, extent);
}

bool CParticleSystem::Visible(const CDrawContext& context) const {
  if (!m_bDrawEnabled || !(m_flags & kAlive)) return false;
  if (!PassesViewFilter(context)) return false;
  const CProcParticleDef::Values& v = m_pDefinition->Get();
  // The box is built around the emitter's present place, while state-based particles stay where
  // they were emitted in the world, so it cannot be used to cull them.
  if (v.stateBased) return true;
  // Room for the frustum plus the two optional clip planes below; a further plane needs a larger
  // array.
  CPlane planes[CDrawContext::kNumFrustumPlanes + 2];
  int count = 0;
  for (int i = 0; i < CDrawContext::kNumFrustumPlanes; ++i) planes[count++] = context.GetFrustumPlane(i);
  if (const CCamera* camera = context.GetCamera()) {
    // The offset is negative here and positive for the far plane because the near plane's outward
    // normal points back towards the viewer.
    if (v.nearClip != 0.0f) planes[count++] = MovedCameraPlane(*camera, CFrustum::PLANE_NEAR, -v.nearClip);
    if (v.farClip != 0.0f) planes[count++] = MovedCameraPlane(*camera, CFrustum::PLANE_FAR, v.farClip);
  }
  // Every sphere test first: it is the cheap one.
  for (int i = 0; i < count; ++i)
    if (PlaneRejectsSphere(planes[i], m_worldCentre, m_radius)) return false;
  for (int i = 0; i < count; ++i)
    if (!SphereAndBoxInside(planes[i])) return false;
  return true;
}

// Queues a command instead of drawing at once; the quads are written when ExecuteDraw runs it.
// Nothing is queued while the drawing age is still short of the first group's tick.
void CParticleSystem::Draw(CDrawContext& context) {
  qProfileEnter(SystemScope());
  if ((m_flags & kAlive) && Visible(context) && m_age >= m_firstGroupTick) {
    if (CDrawContext::DrawCommandElement* command = context.AllocateEmptyDrawCommand()) {
      const CCamera* camera = context.GetCamera();
      const CVector3 position = m_TMLocalToWorld.GetRow(3);
      // The squared distance sorts in the same order as the distance and saves a square root.
      command->m_sortKey = camera ? position.DistanceSquared(camera->GetPosition()) : 0.0f;
      command->m_sortKey2 = m_pDefinition->Get().depthBias;
      command->m_matrix = m_TMLocalToWorld;
      // A bare pointer, so the system must stay alive until the command has run.
      command->m_data[0] = this;
      command->m_execute = ExecuteDraw;
      if (m_flags & kDistortion) {
        CRefraction::GetScreenThisFrame(context);
        CRefraction::SetupDistortionParticlesThisFrame(context);
      }
      context.AddPreAllocatedCommand(m_eRenderBin, command);
    } else {
      // Without a free command the system is left out of this pass and the shortage is reported.
      ReportNoFreeCommand("CParticleSystem");
    }
  }
  qProfileLeave();
}

void CParticleSystem::ExecuteDraw(CDrawContext& context, void** data) {
  qProfileEnter(SystemScope());
  static_cast<CParticleSystem*>(data[0])->Render(context);
  qProfileLeave();
}

// ---- Placement.

void CParticleSystem::Move(const CVector3& v) {
  SceneNode::Move(v);
  TransformToLocalSpace();
}

void CParticleSystem::Rotate(const CVector3& axis, float angle) {
  SceneNode::Rotate(axis, angle);
  TransformToLocalSpace();
}

void CParticleSystem::Pitch(float a) {
  SceneNode::Pitch(a);
  TransformToLocalSpace();
}

void CParticleSystem::Roll(float a) {
  SceneNode::Roll(a);
  TransformToLocalSpace();
}

void CParticleSystem::Yaw(float a) {
  SceneNode::Yaw(a);
  TransformToLocalSpace();
}

void CParticleSystem::SetBasis(const CVector3& right, const CVector3& front, const CVector3& up) {
  SceneNode::SetBasis(right, front, up);
  TransformToLocalSpace();
}

// Turns the emitter's front towards a point, keeping its position and as much of its current up
// direction as it can. A point at the emitter's own position gives no direction and changes
// nothing.
void CParticleSystem::Orient(const CVector3& point) {
  // Setting the matrix runs the transform callback, which orients again.
  if (!IsOriented() || m_orienting) return;
  const CVector3 position = m_TMLocalToParent.GetRow(3);
  CVector3 front = Sub(point, position);
  const float length = front.Length();
  if (length == 0.0f) return;
  front = Scale(front, 1.0f / length);
  CVector3 up = m_TMLocalToParent.GetRow(2);
  const CVector3 gap = Sub(front, up);
  // When front coincides with up their cross product vanishes, so another up is picked that cannot
  // be parallel to front. For front (0, 0, 1) it is (0, 1, 0), which gives right (-1, 0, 0).
  if (std::fabs(gap.x) < kOrientTolerance && std::fabs(gap.y) < kOrientTolerance &&
      std::fabs(gap.z) < kOrientTolerance) {
    const float ax = std::fabs(front.x), ay = std::fabs(front.y), az = std::fabs(front.z);
    const bool zLargest = az >= ax && az >= ay;
    if (zLargest && ax <= ay) {
      up = CVector3(0.0f, 1.0f, 0.0f);
    } else if (zLargest) {
      up = CVector3(1.0f, 0.0f, 0.0f);
    } else {
      up = CVector3(0.0f, 0.0f, 1.0f);
    }
  }
  const CVector3 right = Cross(front, up);
  // Up is rebuilt at right angles to the other two, since the chosen one need not be perpendicular
  // to front. Orthonormalize then corrects the lengths.
  up = Cross(right, front);
  CMatrix m;
  m.GetSlot(0);
  m.SetRight(right);
  m.SetFront(front);
  m.SetUp(up);
  m.SetPos(position);
  m.Orthonormalize();
  m_orienting = true;
  SetTMLocalToParent(m);
  m_orienting = false;
}

// ---- Observer events.

void CParticleSystem::HandleEvent(ISubject* subject, ESubjectEvent event) {
  switch (event) {
    case SUBJECT_EVENT_1:
    case SUBJECT_EVENT_2:
      // A subject that is not a scene node has no matrix to follow, and the event is ignored.
      if (const auto* node = dynamic_cast<const SceneNode*>(subject)) SetTMLocalToWorld(node->GetTMLocalToWorld());
      break;
    case SUBJECT_MARKED_FOR_DESTRUCTION:
    case SUBJECT_DESTROYED:
      // These cases work on the system alone and do not read the subject, which may already be
      // coming apart. Deactivating lets the live particles finish, whereas kLossDestroy marks the
      // system for destruction at once.
      switch (GetSubjectLossMode()) {
        case kLossDestroy:
          MarkForDestruction(2);
          break;
        case kLossDeActivate:
          DeActivate();
          break;
        case kLossDetach:
          SceneNode::Detach();
          break;
        case kLossNothing:
          break;
      }
      break;
  }
}
