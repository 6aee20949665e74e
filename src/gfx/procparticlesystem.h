// A procedural particle system: camera-facing textured quads of one definition (smoke, sparks,
// flashes, blood, dust, rain). Particles are not stored: each frame every live particle is made
// again from a deterministic random sequence and placed in closed form from its age, and its quad
// goes straight into the graphics command stream. Only state-based systems keep each particle's
// start position and velocity (in world space), so their particles stay where they were born
// while the emitter moves.
//
// A system is a scene node (the scene updates it) and a render node (it files one draw command per
// view). Systems come from a fixed pool of 350 through Create and go back to it through Destroy.
#pragma once

#include <cstdint>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "gfx/particlesystem.h"
#include "scene/rendernode.h"
#include "system/dornal_list.h"

class CDrawContext;
class ParticleQuadWriter;
class CProcParticleDef;
class CScreen;
struct CPlane;

// The render-node side of a procedural system.
class ProceduralParticleSystemRN : public CPseudoRenderNode {
 public:
  ProceduralParticleSystemRN* AsProceduralParticleSystemRN() override { return this; }
};

class CParticleSystem : public IParticleSystem, public ProceduralParticleSystemRN {
 public:
  static constexpr int kPoolSize = 350;
  // Systems of positive priority keep this many slots free for the others.
  static constexpr int kReservedSlots = 10;
  static constexpr float kTicksPerSecond = 59.94f;
  // The effective particle life is the definition's life times this (bits 0x3F124925).
  static constexpr float kLifeScale = 0.5714286f;
  // A system with FreezeAge stays this old (59.94 x 0.25 ticks).
  static constexpr float kFrozenAge = 14.985f;

  // Flags.
  static constexpr uint32_t kAlive = 0x80000000;
  static constexpr uint32_t kActive = 0x40000000;
  static constexpr uint32_t kBoundsValid = 0x20000000;
  static constexpr uint32_t kMoving = 0x10000000;
  static constexpr uint32_t kRotating = 0x08000000;
  static constexpr uint32_t kPivoted = 0x04000000;
  static constexpr uint32_t kDying = 0x02000000;
  static constexpr uint32_t kFading = 0x01000000;
  static constexpr uint32_t kEternal = 0x00800000;
  static constexpr uint32_t kProfiled = 0x00400000;
  static constexpr uint32_t kDistortion = 0x00200000;
  static constexpr uint32_t kFrameAnimated = 0x00100000;
  static constexpr uint32_t kDistanceFaded = 0x00080000;
  static constexpr uint32_t kHeightFaded = 0x00040000;
  static constexpr uint32_t kFreezeAge = 0x00020000;
  static constexpr uint32_t kSubjectLossMask = 0x00018000;
  static constexpr int kSubjectLossShift = 15;

  // What the system does when the subject it observes is marked for destruction or destroyed.
  enum SubjectLossMode : uint32_t { kLossDestroy = 0, kLossDeActivate = 1, kLossDetach = 2, kLossNothing = 3 };

  // One record of a state-based system: where and how fast a particle started, in world space.
  struct StateRecord {
    CVector3 position;
    CVector3 velocity;
  };

  // The pool, the state-based seed and the shared drawer; true.
  static bool InitClass(CScreen* screen);
  // A pooled system of the definition at the end of the pool list; null when the priority is
  // refused: above 0 while 10 or fewer slots are free, 0 while none is, below 0 always.
  static CParticleSystem* Create(const CProcParticleDef& definition);
  // Takes the system out of the pool list, destroys it and frees its slot. A system that is
  // not pooled is only destroyed by its owner.
  static void ReleaseSystem(CParticleSystem& system);
  // Every pooled system leaves the scene and is destroyed; one already queued for destruction
  // is left to the queue, which gives its slot back.
  static void ResetSystem();
  static int GetNumSystems();
  // One draw command's work: renders the system in the first data word.
  static void ExecuteDraw(CDrawContext& context, void** data);

  explicit CParticleSystem(const CProcParticleDef& definition);
  ~CParticleSystem() override;
  CParticleSystem(const CParticleSystem&) = delete;
  CParticleSystem& operator=(const CParticleSystem&) = delete;

  // Scene-node side.
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  void PostUpdate(float ticks) override;
  bool IsVisible(CDrawContext& context) const override { return Visible(context); }
  void Move(const CVector3& v) override;
  void Rotate(const CVector3& axis, float angle) override;
  void Pitch(float a) override;
  void Roll(float a) override;
  void Yaw(float a) override;
  void SetBasis(const CVector3& right, const CVector3& front, const CVector3& up) override;
  void HandleEvent(ISubject* subject, ESubjectEvent event) override;

  // Particle-system side.
  void Reload() override;
  void DeActivate() override;
  // Marks the scene node for destruction.
  void Terminate() override;
  void Stop() override { DeActivate(); }
  void Start() override { m_flags |= kActive; }
  // Turns the emitter's front towards the point; only for definitions that orient the emitter.
  void Orient(const CVector3& point) override;
  bool IsEternal() const override { return (m_flags & kEternal) != 0; }
  bool IsActive() const override { return (m_flags & kActive) != 0; }
  bool IsDying() const override { return (m_flags & kDying) != 0; }
  bool IsMoving() const override { return (m_flags & kMoving) != 0; }
  bool IsRotating() const override { return (m_flags & kRotating) != 0; }
  bool IsOriented() const override;
  IRenderNode* GetRenderNode() override { return static_cast<ProceduralParticleSystemRN*>(this); }
  void Profile(bool on) override { on ? m_flags |= kProfiled : m_flags &= ~kProfiled; }
  CParticleSystem* AsProceduralParticleSystem() override { return this; }
  const CParticleSystem* AsProceduralParticleSystem() const override { return this; }
  void Reset() override {}

  // Render-node side.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& context) const override { return Visible(context); }

  // Writes the system's quads for the view; the drawing half of ExecuteDraw.
  void Render(CDrawContext& context);

  // The emitter's own velocity (units per second), which carries each group along.
  void SetSystemInitialVelocity(const CVector3& velocity);
  void SetSeed(float seed) { m_seed = seed; }
  float GetSeed() const { return m_seed; }
  // The seed `count` particles on; a state-based system also drops that many ring records.
  float IncrementSeed(float seed, unsigned count);
  // Owners (billboards) pin the age; the subject-loss mode is theirs to set too.
  void SetFreezeAge(bool on) { on ? m_flags |= kFreezeAge : m_flags &= ~kFreezeAge; }
  void SetSubjectLossMode(SubjectLossMode mode);
  SubjectLossMode GetSubjectLossMode() const {
    return SubjectLossMode((m_flags & kSubjectLossMask) >> kSubjectLossShift);
  }

  // Readers used by the drawing code.
  const CProcParticleDef& GetDefinition() const { return *m_pDefinition; }
  int GetRenderType() const;
  // (EmitRate + 1) / 2 particles per group.
  int GetEmissionRate() const;
  // EmitDelay x 2 ticks between groups.
  int GetEmissionDelay() const;
  float GetSystemLifetime() const;
  // L: the definition's particle life x 0.5714286, in seconds.
  float GetParticleLifetime() const;
  void GetParticleRotation(float& spinMin, float& spinMax) const;
  void GetParticleAlpha(float& start, float& startMax, float& end) const;
  void GetParticleFade(float& fadeInStop, float& fadeOutStart) const;
  // Start, start maximum, end, end maximum; 0xRRGGBBAA with alpha 255.
  void GetParticleColor(uint32_t colours[4]) const;
  void GetParticlePosition(CVector3& min, CVector3& max) const;
  void GetParticleVelocity(CVector3& min, CVector3& max) const;
  const CVector3& GetParticleAcceleration() const { return m_localAcceleration; }
  CVector3 GetParticleAccelerationEnd() const;
  const CVector3& GetParticleEndVelocityRatio() const;
  const CVector3& GetSystemInitialVelocity() const { return m_initialVelocity; }
  CVector3 GetSystemAcceleration() const { return CVector3(0.0f, 0.0f, 0.0f); }
  bool GetFogEnable() const;
  void GetUVParams(int& type, int& columns, int& rows, float& rate) const;
  // Ticks on the particle clock since the system was made.
  float GetSystemAliveFrames() const;

  uint32_t GetFlags() const { return m_flags; }
  float GetAge() const { return m_age; }
  float GetFirstGroupTick() const { return m_firstGroupTick; }
  float GetLifetimeTicks() const { return m_lifetimeTicks; }
  unsigned GetStateCapacity() const { return m_stateCapacity; }
  const CVector3& GetWorldCentre() const { return m_worldCentre; }
  float GetRadius() const { return m_radius; }
  void GetLocalBounds(CVector3& min, CVector3& max) const { min = m_boundsMin, max = m_boundsMax; }
  // The bin both render-node bins take: from the render type and bin order.
  static int RenderBinFor(int renderType, int binOrder);

  // A pool slot: the list link and the system's storage.
  struct PoolNode;

 private:
  friend class ParticleQuadWriter;
  class FreePoolNode;

  static void LocalToWorldUpdatedCallback(SceneNode& node);

  void TransformToLocalSpace();
  void InitAVDeltas();
  void InitAxis();
  void SetupAlphaFade();
  void AllocateStateRing();
  void UpdateState();
  void UpdateBoundingBox();
  bool Visible(const CDrawContext& context) const;
  bool SphereAndBoxInside(const CPlane& plane) const;
  // Age used for drawing and emission: frozen at the lifetime once the system stops.
  float DrawingTime() const;

  const CProcParticleDef* m_pDefinition;
  double m_birthTick;  // particle clock at construction; a float would stop counting single ticks
  float m_lifetimeTicks;
  float m_firstGroupTick = 0.0f;
  float m_age = 0.0f;
  float m_uvBase = 0.0f;
  float m_uvClock = 0.0f;
  float m_seed = 0.0f;
  float m_particleLifetime;
  float m_fadeInFactor = 1.0f;
  float m_fadeOutFactor = 1.0f;
  uint32_t m_flags = 0;
  CVector3 m_initialVelocity{0.0f, 0.0f, 0.0f};
  CVector3 m_localAcceleration{0.0f, 0.0f, 0.0f};
  CVector3 m_velocityRatioTerm{0.0f, 0.0f, 0.0f};
  CVector3 m_accelerationTerm{0.0f, 0.0f, 0.0f};
  CVector3 m_boundsMin{0.0f, 0.0f, 0.0f};
  CVector3 m_boundsMax{0.0f, 0.0f, 0.0f};
  CVector3 m_localCentre{0.0f, 0.0f, 0.0f};
  CVector3 m_worldCentre{0.0f, 0.0f, 0.0f};
  float m_radius = 0.0f;
  float m_facingAxis[4] = {0.0f, 0.0f, 1.0f, 1.0f};
  StateRecord* m_pStates = nullptr;  // owned
  unsigned m_stateCapacity = 0;
  unsigned m_stateOldest = 0;
  unsigned m_stateNext = 0;
  int m_nextEmissionTick = 0;
  PoolNode* m_pPoolNode = nullptr;  // null for a system made outside the pool
  bool m_orienting = false;         // Orient moves the matrix, which would orient again
};
