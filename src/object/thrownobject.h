#pragma once
// Loose props that fly and tumble: ejected shell casings, helmets knocked off soldiers, dropped
// items and debris. A thrown object moves by its own ballistic step or as a rigid body of the
// physics kit, is pushed by bullets, sounds its landings through a contact listener and removes
// itself when its lifetime runs out, fading out first when asked.

#include <cfloat>
#include <cstdint>

#include "ai_script/proximitytracker.h"
#include "corelib/math_vector.h"
#include "object/staticobject.h"
#include "platform/physkit/hkentity.h"

class CThrownObject;
class hkRigidBody;

// Hears the contacts of a thrown object's rigid body: the first contact with the world after
// each contact-process call sounds the surface it struck.
class CHKThrownObjCollisionListener : public hkCollisionListener {
 public:
  // Adds itself to the body (when there is one) and removes itself again when destroyed.
  CHKThrownObjCollisionListener(hkRigidBody* body, CThrownObject* owner);
  ~CHKThrownObjCollisionListener() override;
  CHKThrownObjCollisionListener(const CHKThrownObjCollisionListener&) = delete;
  CHKThrownObjCollisionListener& operator=(const CHKThrownObjCollisionListener&) = delete;

  void contactPointAddedCallback(hkContactPointAddedEvent& event) override;
  // Re-arms the listener: a body resting on the ground reports new points every step, and one
  // sound per step is enough.
  void contactProcessCallback(hkContactProcessEvent& event) override;
  void contactPointRemovedCallback(hkContactPointRemovedEvent&) override {}

 private:
  uint32_t m_played = 0;
  CThrownObject* m_pOwner;
  hkRigidBody* m_pBody;
};

class CThrownObject : public CStaticObject {
 public:
  // Flags word.
  static constexpr uint32_t kFlagGravity = 0x80000000;
  static constexpr uint32_t kFlagRecycled = 0x10000000;
  static constexpr uint32_t kFlagFrozen = 0x08000000;
  static constexpr uint32_t kFlagMarked = 0x04000000;
  static constexpr uint32_t kFlagFadeOut = 0x02000000;

  enum MotionMode : int { MOTION_RESTING = 0, MOTION_MOVING = 1, MOTION_FADING = 2 };
  enum PhysicsMode : int { PHYSICS_SIMPLE = 0, PHYSICS_RIGID_BODY = 1 };
  enum Type : int { TYPE_ORDINARY = 1, TYPE_HELMET = 2, TYPE_OTHER = 3 };

  // Units per frame lost to gravity each frame: 9.8 units per second squared at 59.94 frames
  // per second.
  static constexpr float kGravityPerFrame = 0.16349687f;
  static constexpr float kSecondsPerFrame = 0.016683351f;
  static constexpr float kDefaultMass = 5.0f;
  // A landing slower than this is silent.
  static constexpr float kImpactSoundSpeed = 1.0f;
  // A fading object takes this many seconds to vanish.
  static constexpr float kFadeOutSeconds = 2.0f;
  // A projectile's push on a rigid body: its velocity this many times.
  static constexpr float kBulletImpulseScale = 8.0f;
  static constexpr float kBulletSpinScale = 2.0f;
  static constexpr int kObjectType = 4;

  CThrownObject();
  // Removes and deletes the contact listener and gives up the proximity tracking.
  ~CThrownObject() override;

  // Only the first call acts, until Destroy.
  void MarkForDestruction(int frames) override;
  // Back to its pool through the object creation code.
  void Destroy() override;
  void BeginUpdate(float frames) override;
  void OnCollision(const CCollision&) override {}
  // Projectiles push the object; no bullet passes through it.
  void HandleBulletCollision(CBullet& bullet, const CCollision& collision) override;
  void PostUpdate(float frames) override;
  int GetObjectType() const override { return kObjectType; }
  bool IsMoving() const override { return true; }
  CThrownObject* AsThrownObject() override { return this; }
  void IGO_Recycle() override { MarkForDestruction(1); }

  // Resting, simple mode, gravity on; frozen, marked and fade cleared (recycled kept); mass 5
  // when not positive.
  void Init() override;
  // Gives up the proximity tracking before the object is handed back.
  virtual void CleanUp();

  void SetVelocity(const CVector3& velocity);
  void AddVelocity(const CVector3& velocity);
  void SetTypeFromCRC(unsigned crc);

  // Rigid-body mode: a body from the mesh's box (when there is none yet) with the object's mass
  // and physics attributes.
  void SetupPhysKitBody();
  // In rigid-body mode, the contact listener on the body.
  void AddPhysKitListener();
  void SetupPhysKitBodyAndListener();
  // The object follows its body.
  void PhysKitUpdate();
  // Rigid-body mode only; wakes a sleeping body first.
  void AddPhysKitImpulse(const CVector3& linear, const CVector3& angular);
  // Helmets sound landings faster than kImpactSoundSpeed; other thrown objects are silent.
  void CollisionListenerCallback(int surfaceSound, float speed, const CVector3& position);

  ProximityTracker m_thrownTracker;
  float m_mass = 0.0f;
  // Frames until the object goes. The definition gives it; until then it never runs out.
  float m_lifetime = FLT_MAX;
  float m_physicsAttribute[2] = {0.0f, 0.0f};
  // A projectile's velocity times this is added to the object's velocity.
  float m_bulletPushFactor = 0.0f;
  CVector3 m_vSpinAxis{0.0f, 0.0f, 1.0f};
  float m_spinSpeed = 0.0f;
  uint32_t m_thrownFlags = 0;
  int m_motionMode = MOTION_RESTING;
  int m_physicsMode = PHYSICS_SIMPLE;
  int m_type = TYPE_ORDINARY;
  CHKThrownObjCollisionListener* m_pListener = nullptr;

 private:
  void RunLifetime(float frames);
  void SimpleStep(float seconds);
  void PlaySurfaceImpact(int surfaceSound, unsigned short impactor, const CVector3& position);
  void RemoveListener();
};
