// A mesh particle system: small static meshes of one definition thrown about (debris, casings,
// chunks). Unlike the procedural systems every particle is a stored record, moved each update
// with simple integration and drag, and drawn as a whole static mesh with its own rotation and
// scale. Each is a full mesh draw, so all systems together keep at most 100 particles alive.
//
// A system is a scene node (the scene updates it) and a render node that files one command into
// render bin 18 per view. Systems live in the level's pool, sized from the level data at load
// (Init) and emptied at the level's end (DeInit); they are made through Create.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>

#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "gfx/particlesystem.h"
#include "scene/rendernode.h"

class CDrawContext;
class CMeshParticleDef;

// The render-node side of a mesh particle system.
class MeshParticleSystemRN : public CPseudoRenderNode {
 public:
  MeshParticleSystemRN* AsMeshParticleSystemRN() override { return this; }
};

// One thrown mesh. Angles and their rates are kept in the order yaw, roll, pitch.
struct MeshParticle {
  CVector3 position{0.0f, 0.0f, 0.0f};  // world
  CVector3 velocity{0.0f, 0.0f, 0.0f};  // world, units per second
  float angles[3] = {};                 // radians
  float angularRates[3] = {};           // radians per second
  float life = 0.0f;                    // remaining fraction, 1 at birth
  float lifeRate = 0.0f;                // -1 / life in seconds, per second
  float scale = 0.0f;
  float scaleRate = 0.0f;  // per second
  // Kept with the record; the drawing does not use them.
  float colour[4] = {};
  float colourRate[4] = {};
};

class MeshParticleSystem : public IParticleSystem, public MeshParticleSystemRN {
 public:
  using ParticleList = std::list<MeshParticle>;

  // The global particle limit: each particle is a full mesh draw.
  static constexpr int kMaxActiveParticles = 100;
  // The pool never holds fewer systems than this, whatever the level asks.
  static constexpr int kMinPoolSize = 10;
  // Priority-0 systems leave this many slots to the others.
  static constexpr int kReservedSlots = 2;
  static constexpr float kSecondsPerTick = 0.0166834f;  // 1 / 59.94
  // The shortest particle life a definition holds, in seconds.
  static constexpr float kMinParticleLife = 0.001f;
  static constexpr float kRadiansPerDegree = 0.017453294f;
  // The bounding sphere widens by the largest start scale of the mesh times this.
  static constexpr float kBoundsMargin = 1.2f;

  // Flags.
  static constexpr uint32_t kEternal = 0x80000000;
  static constexpr uint32_t kActive = 0x40000000;
  static constexpr uint32_t kDying = 0x20000000;
  static constexpr uint32_t kAlive = 0x10000000;

  // Level load: the pool of the level data's "NumMeshParticleSystems" slots, at least 10, all
  // free; no particle counts as alive. A pool still made is emptied first.
  static void Init();
  // Level end: every system of the pool is destroyed, those waiting in the destructor queue too
  // (their entries leave the queue), and the pool's storage is freed.
  static void DeInit();
  // A free slot, moved to the head of the in-use list, or null: priority above 0 takes one while
  // any is free, 0 only while more than 2 are, below 0 never.
  static MeshParticleSystem* AllocSystem(int priority);
  // Destroys the system in its slot and returns the slot to the head of the free list.
  static void ReleaseSystem(MeshParticleSystem* system);
  // A system of the definition in a pool slot; null when the pool refuses (see AllocSystem).
  static MeshParticleSystem* Create(const CMeshParticleDef& definition);
  // A zeroed record at the end of the list; null while 100 particles are alive in the game.
  static MeshParticle* AllocParticle(ParticleList& particles);
  // Unlinks and frees the record; the next one.
  static ParticleList::iterator ReleaseParticle(ParticleList& particles, ParticleList::iterator it);

  static int GetPoolCapacity();
  static int GetNumSystemsInUse();
  static int GetNumActiveParticles();
  // One draw command's work: every particle of the system in the first data word.
  static void DrawParticles(CDrawContext& context, void** data);

  explicit MeshParticleSystem(const CMeshParticleDef& definition);
  ~MeshParticleSystem() override;
  MeshParticleSystem(const MeshParticleSystem&) = delete;
  MeshParticleSystem& operator=(const MeshParticleSystem&) = delete;
  // Systems live in pool slots: placement puts one there and delete leaves the memory alone.
  static void* operator new(std::size_t, void* slot) { return slot; }
  static void operator delete(void*) {}

  // Scene-node side.
  // Releases the particles and gives the slot back.
  void Destroy() override;
  void BeginUpdate(float ticks) override;
  bool IsVisible(CDrawContext& context) const override { return Visible(context); }
  // 1, 2: the subject's world matrix becomes the system's; 4, 8: the system leaves its subject
  // and is marked for destruction in 3 frames.
  void HandleEvent(ISubject* subject, ESubjectEvent event) override;

  // Particle-system side.
  void Reload() override {}
  // Emission stops for good; the last particles get one more particle life to finish.
  void DeActivate() override;
  // Ends the system at once: no particle is left and it is marked for destruction.
  void Terminate() override;
  // Pauses emission; the system still ages.
  void Stop() override { m_flags &= ~kActive; }
  // Resumes emission unless the system is dying.
  void Start() override;
  void Orient(const CVector3& /*point*/) override {}
  bool IsEternal() const override { return (m_flags & kEternal) != 0; }
  bool IsActive() const override { return (m_flags & kActive) != 0; }
  bool IsDying() const override { return (m_flags & kDying) != 0; }
  bool IsMoving() const override { return false; }
  bool IsRotating() const override { return false; }
  bool IsOriented() const override { return false; }
  IRenderNode* GetRenderNode() override { return static_cast<MeshParticleSystemRN*>(this); }
  MeshParticleSystem* AsMeshParticleSystem() override { return this; }
  const MeshParticleSystem* AsMeshParticleSystem() const override { return this; }

  // Render-node side.
  // Files one command into bin 18 while alive and in view, keyed by the squared distance from
  // the camera.
  void Draw(CDrawContext& context) override;
  bool IsRenderNodeVisible(CDrawContext& context) const override { return Visible(context); }

  // Emits the batches that the emission timer has come to over `seconds`.
  void AddParticles(float seconds);
  // Moves, turns, scales and ages every particle over `seconds`, releases the dead and
  // recomputes the bounding sphere.
  void UpdateParticles(float seconds);
  // Every particle released.
  void ReleaseParticles();

  const CMeshParticleDef& GetDefinition() const { return *m_pDefinition; }
  const ParticleList& GetParticles() const { return m_particles; }
  bool IsAlive() const { return (m_flags & kAlive) != 0; }
  uint32_t GetFlags() const { return m_flags; }
  float GetLifeTimer() const { return m_lifeTimer; }
  float GetEmissionTimer() const { return m_emissionTimer; }
  float GetAccumulator() const { return m_accumulator; }
  const CVector3& GetBoundingCentre() const { return m_boundingCentre; }
  float GetBoundingRadius() const { return m_boundingRadius; }

 private:
  bool Visible(CDrawContext& context) const;
  void EmitParticle(MeshParticle& particle);
  // The bounding radius of the definition's mesh: its first model's, else its second's, else 0.
  float MeshRadius() const;

  ParticleList m_particles;
  const CMeshParticleDef* m_pDefinition;
  CVector3 m_boundingCentre{0.0f, 0.0f, 0.0f};
  float m_boundingRadius = 1.0f;
  float m_emissionTimer = 0.0f;
  float m_accumulator;
  float m_lifeTimer;
  uint32_t m_flags = 0;
};
