#pragma once
// Thrown bullets: hand and rifle grenades, rockets, demolition charges and the fragments a
// grenade scatters. A thrown bullet carries a visible prop and maybe a trail, flies under its
// own gravity (moved and ray-tested by the scene's thrown-bullet pass), bounces with the
// restitution and friction of its definition, spins, becomes a danger spot for the AI when it
// rests near the path network, and explodes when its fuse runs out or on impact.

#include <cstdint>

#include "ai_script/proximitytracker.h"
#include "corelib/math_matrix.h"
#include "corelib/math_vector.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "object/gameobjectfactory.h"
#include "scene/bullet.h"
#include "scene/weakptr.h"

class CDrawContext;
class CLight;
class CStaticObject;
class HotSpotPoint;
class IParticleSystem;
namespace AI::Pathfinding {
class CAreaPathNode;
}

// One thrown bullet definition ("ThrownBulletType"), shared by every bullet made from it.
struct ThrownBulletProperties {
  enum Flags : uint32_t {
    kTimedFuse = 0x80000000,
    kExplodeOnImpact = 0x40000000,
    kGravity = 0x20000000,
    kTumbling = 0x10000000,
    kTrailAttached = 0x08000000,
    kTrailInheritsVelocity = 0x04000000,
    kKeptFromData = 0x02000000,
  };
  static constexpr uint32_t kDefaultFlags = kTimedFuse | kGravity | kTumbling | kTrailAttached;

  uint32_t m_nameCrc = 0;
  float m_fOne = 1.0f;  // no field sets it
  uint32_t m_propCrc = 0;
  uint32_t m_trailCrc = 0;
  uint32_t m_unset[2] = {0, 0};
  float m_fMinSpeed = 0.0f;    // units per second
  float m_fMaxSpeed = 100.0f;  // units per second
  float m_fFriction = 0.45f;
  float m_fRestitution = 0.5f;
  float m_fDamage = 100.0f;
  float m_fBlastRadius = 5.0f;
  float m_fFuse = 179.82f;  // frames
  uint32_t m_meshActorCrc = 0;
  uint32_t m_flags = kDefaultFlags;
};

// The level's thrown bullet definitions: an array of the count the stream announced, filled in
// stream order. The bullet factory forwards its definition calls here.
class ThrownBulletDefinitions {
 public:
  // Replaces any earlier array by `count` definitions with their defaults.
  static void Allocate(unsigned count);
  // The next unfilled definition, or null (debug print) when every announced one is taken.
  static ThrownBulletProperties* Add();
  // The first filled definition of that name, or null.
  static ThrownBulletProperties* Find(uint32_t nameCrc);
  static void Free();
  static unsigned GetNumFilled();
};

// Files "ThrownBulletType" resources into the definitions.
class ThrownBulletHandler : public Velmora::ResourceManager::Handler {
 public:
  using Id = Velmora::ResourceManager::Id;
  using Field = Velmora::ResourceManager::Field;

  bool BeginResource(const Id& type, int id) override;
  void ProcessField(const Id& type, int id, const Field& field) override;
  void EndResource(const Id& type, int id) override;
  void Notify(const Id& type, const Velmora::ResourceManager::NotifyParams& params) override;

 private:
  ThrownBulletProperties* m_pCurrent = nullptr;
};

class CThrownBullet : public CBullet {
 public:
  enum Flags : uint32_t {
    kOnFloor = 0x80000000,
    kBouncePending = 0x40000000,
    kGravity = 0x20000000,
    kExploded = 0x10000000,  // also: collisions ignored
    kNoTimedDetonation = 0x08000000,
    kMarked = 0x01000000,
    kCollisionEnabled = 0x00800000,
    kExplodeOnImpact = 0x00400000,
    kTumbling = 0x00200000,
    kThrownGrenade = 0x00100000,
    kExplodedInHand = 0x00080000,
  };

  static constexpr uint32_t kGrenadeKind = 0xed497bea;
  static constexpr uint32_t kFragmentDefinition = 0xf69aea8a;
  static constexpr int kNumFragments = 15;
  static constexpr float kGravityPerFrame = 0.0027276755f;
  static constexpr float kPhantomRadius = 1.5f;
  static constexpr EClsnId kPhantomCollisionId = static_cast<EClsnId>(21);
  static constexpr int kNumExplosionSlots = 8;

  // What the thrown bullets ask of the modules around them. The bullet factory installs its
  // bullet calls; the path network query defaults to the path-finder manager's.
  struct Hooks {
    CBullet* (*createBullet)(unsigned defCrc, unsigned kindCrc, bool projectile, const CVector3& pos,
                             const CVector3& dir, float speed, EClsnId id, float param, SceneNode* firedBy,
                             unsigned) = nullptr;
    // Null: the bullet shuts itself down and gives its slot back.
    void (*destroyBullet)(CBullet* bullet) = nullptr;
    AI::Pathfinding::CAreaPathNode* (*closestPathPoint)(CVector3& point) = nullptr;
  };
  static void SetHooks(const Hooks& hooks);
  static const Hooks& GetHooks();

  // Registers the definition handler for "ThrownBulletType" (once).
  static void InitClass();
  static ThrownBulletHandler& GetHandler();

  CThrownBullet();
  ~CThrownBullet() override;

  // IGameObject
  void IGO_Recycle() override { MarkForDestruction(1); }

  // SceneNode
  // Acts once: a pool past its ratio may ask the same bullet again.
  void MarkForDestruction(int frames) override;
  void Destroy() override;
  void BeginUpdate(float frames) override;
  void OnCollision(const CCollision& c) override;
  void HandleBulletCollision(CBullet& bullet, const CCollision& c) override;
  void PostUpdate(float frames) override;
  bool IsVisible(CDrawContext& context) const override;
  CLight* GetAttachedLight() const override { return m_light.Get(); }
  void ApplyForceTo(const CVector3& force, float magnitude) override;
  bool CanHandleDamage() const override { return true; }
  CVector3 GetWorldLinearVelocity() const override { return m_vVelocity; }

  // CBullet
  CThrownBullet* AsThrown() override { return this; }
  void GetVelocity(CVector3& out) const override { out = m_vVelocity; }
  float GetDamage() const override { return m_pDef ? m_pDef->m_fDamage : 0.0f; }
  SceneNode* GetFiredBy() const override { return m_shooter.Get(); }
  int32_t GetWeaponKind() const override { return static_cast<int32_t>(m_kindCrc); }
  void Penetrate(const CCollision& c) override;
  void Shutdown() override;
  // Both write the shared definition.
  void SetDamage(float damage) override;
  void SetBlastRadius(float radius) override;
  void SetExplosionParticleSystem(unsigned crc, EXPLOSION_PARTICLE_TYPE slot) override;

  virtual void Init(int defCrc, unsigned kindCrc, ThrownBulletProperties* def, const CVector3& pos, const CVector3& dir,
                    float speed, EClsnId id, float param, SceneNode* firedBy, bool noScene);
  virtual bool IsCollisionEnabled() const { return true; }
  virtual void SetVelocity(const CVector3& v) { m_vVelocity = v; }
  virtual void Explode();

  // With a timed fuse only: the fuse becomes that many frames.
  void SetDetonationTime(float frames);
  // A player's throw with a visible prop: the prop is drawn offset toward the given point.
  void SetBulletViewOffset(const CVector3& point);
  // The grenade went off in the thrower's hand (the grenade script, before it detonates).
  void SetExplodedInHand() { m_flags |= kExplodedInHand; }
  bool IsExplodedInHand() const { return (m_flags & kExplodedInHand) != 0; }

  uint32_t GetFlags() const { return m_flags; }
  float GetFuse() const { return m_fFuse; }
  const ThrownBulletProperties* GetDefinition() const { return m_pDef; }
  CStaticObject* GetProp() const { return m_pProp; }
  HotSpotPoint* GetDangerSpot() const { return m_dangerSpot.Get(); }
  const CVector3& GetSpinRates() const { return m_vSpinRates; }
  unsigned GetExplosionParticle(int slot) const { return m_explosionParticles[slot]; }

  // Impacts on the world so far; the impact sounds count them and fall silent after a few.
  int32_t m_impactCount = 0;

 private:
  CVector3 Position() const;
  CVector3 ThrowOrigin(SceneNode* firedBy, const CVector3& pos) const;
  void SetInitialVelocity(unsigned kindCrc, const CVector3& pos, const CVector3& dir, float speed, float throwSpeed,
                          SceneNode* firedBy);
  void StartSpinning();
  void CreateProp();
  void CreateTrail();
  void Bounce(const CCollision& c, const CVector3& n, bool soft);
  void TurnSpinToward(const CVector3& n);
  void UpdateProp(float frames);
  CMatrix PropMatrix() const;
  void UpdateDetonation(float frames);
  void UpdateDangerSpot();
  bool InsideWorld() const;
  void CreateExplosionEffect(const CMatrix& m, bool onFloor);
  void CreateExplosionFragments();

  uint32_t m_kindCrc = 0;
  float m_fFuse = 0.0f;         // frames left
  float m_fHitFraction = 0.0f;  // of the last bounce
  CVector3 m_vStart{0.0f, 0.0f, 0.0f};
  CVector3 m_vVelocity{0.0f, 0.0f, 0.0f};  // units per frame
  CVector3 m_vContactNormal{0.0f, 0.0f, 0.0f};
  CVector3 m_vAngles{0.0f, 0.0f, 0.0f};     // radians about x, y, z
  CVector3 m_vSpinRates{0.0f, 0.0f, 0.0f};  // radians per second
  ProximityTracker m_proximityTracker;
  bool m_bTrackerRegistered = false;
  ThrownBulletProperties* m_pDef = nullptr;
  WeakPtr<SceneNode, 12> m_shooter;  // also cleared when the shooter is marked
  WeakPtr<CLight> m_light;           // nothing sets it
  uint32_t m_flags = 0;
  unsigned m_explosionParticles[kNumExplosionSlots] = {};
  WeakPtr<IParticleSystem, 12> m_trail;
  WeakPtr<HotSpotPoint> m_dangerSpot;
  CStaticObject* m_pProp = nullptr;
  bool m_bPhantomMade = false;
  uint32_t m_meshActorCrc = 0;
};
