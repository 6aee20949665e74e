#pragma once
// A character's movement through the physics world: a capsule phantom moved by the kit's
// character proxy, and the three shared motion states that turn the position a character's
// animation wants into its physical position.

#include "corelib/math_vector.h"
#include "physics/collisionid.h"
#include "platform/physkit/hkcharacterproxy.h"

class SceneNode;

namespace Physics::Character {

class Proxy;
class ProxyListener;

// Decides each update how the wanted position becomes the proxy's position. The states hold
// no data: one object of each serves every proxy.
class MotionState {
 public:
  virtual ~MotionState() = default;
  virtual void OnEnter(Proxy& proxy) = 0;
  virtual void Update(Proxy& proxy, float timeStep, const CVector3& target) = 0;
};

// The physics leaves the character where its caller puts it.
class MotionState_KeyFramed : public MotionState {
 public:
  void OnEnter(Proxy& proxy) override;
  void Update(Proxy& proxy, float timeStep, const CVector3& target) override;
};

// The character stands on the nearest ground below the target.
class MotionState_SnapToTerrain : public MotionState {
 public:
  // Highest ground above the target that still counts, and how far down the search reaches.
  static constexpr float kRayAbove = 0.9f;
  static constexpr float kRayBelow = 100.0f;

  void OnEnter(Proxy& proxy) override;
  void Update(Proxy& proxy, float timeStep, const CVector3& target) override;
};

// The kit's proxy walks towards the target, sliding along what it meets and falling when
// nothing holds it.
class MotionState_SimplexSolver : public MotionState {
 public:
  void OnEnter(Proxy& proxy) override;
  void Update(Proxy& proxy, float timeStep, const CVector3& target) override;
};

extern MotionState_KeyFramed s_stateKeyFramed;
extern MotionState_SnapToTerrain s_stateSnapToTerrain;
extern MotionState_SimplexSolver s_stateSimplexSolver;

// The kit proxy's construction record for characters over the phantom: no friction to stand
// on, up against the level world's gravity, 0.01 keep-distance, four user planes.
hkCharacterProxyCinfo KitProxyCinfo(hkSimpleShapePhantom* phantom);

struct ProxyCinfo {
  SceneNode* m_pOwner = nullptr;
  EClsnId m_clsnId = CLSN_ID_ALL;
};

class Proxy {
 public:
  // What the capsule collides with; other values are kept but change nothing.
  enum CollisionState : int {
    COLLISION_NONE = 0,
    COLLISION_PLAYER_ONLY = 1,
    COLLISION_ENVIRONMENT_ONLY = 2,
  };
  // A proxy of this id never collides; it keeps its collision state while states change.
  static constexpr EClsnId kNeverCollidingId = EClsnId(6);

  // The capsule in the proxy's frame: feet at the origin, 1.88 tall.
  static constexpr float kCapsuleBottom = 0.39f;
  static constexpr float kCapsuleTop = 1.49f;
  static constexpr float kCapsuleRadius = 0.39f;

  static MotionState& sm_stateKeyFramed;
  static MotionState& sm_stateSnapToTerrain;
  static MotionState& sm_stateSimplexSolver;

  // The capsule joins the level's world when there is one; the proxy starts key-framed,
  // colliding with the player only.
  explicit Proxy(const ProxyCinfo& info);
  ~Proxy();
  Proxy(const Proxy&) = delete;
  Proxy& operator=(const Proxy&) = delete;

  // Enters the motion state when it is not the current one, and applies the collision state
  // when it changed.
  void SetState(MotionState& state, CollisionState collision);
  // Runs the current motion state; the time step is in seconds.
  void Update(float timeStep, const CVector3& target);

  // Stores the id the proxy collides with when collision is enabled, and collides with it now.
  void SetCollisionId(EClsnId id);
  // Collides with the id from now on without storing it.
  void SetClsnId(EClsnId id);
  void DisableCollision() { SetClsnId(CLSN_ID_NONE); }
  void EnableCollision() { SetClsnId(m_clsnId); }
  void SetCollisionToPlayerOnly() { SetClsnId(CLSN_ID_PLAYER_ONLY); }
  void SetCollisionToEnvironmentOnly() { SetClsnId(CLSN_ID_ENVIRONMENT_ONLY); }

  // The centre of the capsule's bounding box.
  void GetCentroid(CVector3& centroid) const;
  // The character's feet.
  void GetPosition(CVector3& position) const;

  EClsnId GetCollisionId() const { return m_clsnId; }
  CollisionState GetCollisionState() const { return m_collisionState; }
  MotionState* GetMotionState() const { return m_pState; }
  SceneNode* GetOwner() const { return m_pOwner; }
  // The sound index of the ground the snap-to-terrain state found; -1 for none.
  int GetSurfaceSoundIndex() const { return m_surfaceSoundIndex; }
  void SetSurfaceSoundIndex(int index);
  hkCharacterProxy* GetKitProxy() const { return m_pProxy; }
  ProxyListener* GetListener() const { return m_pListener; }

 private:
  void ApplyCollisionState(CollisionState collision);

  hkCharacterProxy* m_pProxy = nullptr;
  ProxyListener* m_pListener = nullptr;
  SceneNode* m_pOwner;
  EClsnId m_clsnId;
  MotionState* m_pState = nullptr;
  int m_surfaceSoundIndex = -1;
  CollisionState m_collisionState = COLLISION_NONE;
};

}  // namespace Physics::Character
