#pragma once
// The damage message every part of the game uses to hurt something. It is built by whatever
// causes the harm and delivered to the victim's event receiver; an AI keeps a copy of the last
// one it accepted in its health record.

#include <cstdint>

#include "ai/healthevent.h"
#include "corelib/math_vector.h"
#include "scene/scenenode.h"
#include "scene/weakptr.h"

class CBullet;
class CCollision;
class IEventReceiver;

// Where a hit came from, seen from the victim.
enum EScriptHitDirection : int32_t {
  HIT_DIRECTION_FRONT = 0,
  HIT_DIRECTION_BACK = 1,
  HIT_DIRECTION_LEFT = 2,
  HIT_DIRECTION_RIGHT = 3,
};

class DamageEvent : public AI::Life::HealthEvent {
 public:
  static constexpr uint32_t kEventId = 0xd0d20092;

  enum Kind : int32_t {
    kGeneric = 0,
    kBloodLoss = 1,
    kBullet = 2,
    kExplosion = 3,
    kMelee = 4,
    kFalling = 5,
    kSuicide = 6,
    kVanish = 7,
    kSendBackToSpawner = 8,
    kVehicleCollision = 9,
  };
  static constexpr int32_t kNoProjectile = -1;
  static constexpr int32_t kMeleeProjectile = 25;
  // Bones outside the hit-location table.
  static constexpr int32_t kOtherBoneLocation = 9;

  DamageEvent() = default;
  // A copy observes the same attacker; assignment leaves the old attacker's observers and joins
  // the new one's.
  DamageEvent(const DamageEvent& other) : AI::Life::HealthEvent() { *this = other; }
  DamageEvent& operator=(const DamageEvent& other);

  uint32_t GetUID() const override { return kEventId; }

  // The base of every other initialiser: the amount, kind 0 and what is known of the attacker.
  // The victim is not stored.
  void InitializeAsGenericDamage(SceneNode* attacker, SceneNode* victim, float amount);
  void InitializeAsBloodLossDamage(float amount);
  // Kind 2: the bullet's weapon kind as projectile type, the first contact's hit part, point
  // and normal, and the hit direction from the bullet's travel against the victim's axes.
  void InitializeAsBulletDamage(SceneNode* attacker, SceneNode* victim, float amount, CBullet& bullet,
                                const CCollision& collision);
  void InitializeAsExplosionDamage(SceneNode* attacker, SceneNode* victim, float amount, const CVector3& centre);
  void InitializeAsMeleeDamage(SceneNode* attacker, SceneNode* victim, float amount, const CVector3& position,
                               const CVector3& second);
  void InitializeAsFallingDamage(SceneNode* node, float amount);
  void InitializeAsSuicideDamage(float amount);
  void InitializeAsVanishDamage();
  void InitializeAsSendBackToSpawnerDamage();
  void InitializeAsVehicleCollisionDamage(SceneNode* attacker, SceneNode* victim, float amount);

  // The location numbered by the struck bone (9 for a bone outside the table); from the back
  // the head (1) becomes 0 and the pelvis (20) becomes 19.
  void SetHitLocationFromBoneCRC(uint32_t boneCrc, EScriptHitDirection direction);
  // Sideways hits (|right dot| above 1/sqrt 2) are left or right; otherwise back when the dot
  // with the victim's forward is 0 or more, else front.
  void SetHitDirectionFromDotProducts(float forwardDot, float rightDot);

  float GetDamage() const { return m_fAmount; }
  void SetDamage(float amount) { m_fAmount = amount; }
  bool IsExplosion() const { return m_bExplosion != 0; }
  // Null when there was none or it has been destroyed since.
  SceneNode* GetSource() const { return m_attacker.Get(); }
  int32_t GetKind() const { return m_kind; }

  IEventReceiver* m_pSender = nullptr;
  WeakPtr<SceneNode> m_attacker;
  int32_t m_kind = kGeneric;
  int32_t m_word = 0;  // copied, not read by the AI
  int32_t m_hitDirection = HIT_DIRECTION_FRONT;
  int32_t m_hitLocation = 0;
  int32_t m_attackerTeam = 0;
  int32_t m_projectileType = kNoProjectile;
  float m_fAmount = 0.0f;
  int32_t m_intensity = 0;
  int32_t m_hitCount = 1;
  uint32_t m_boneCrc = 0;
  uint32_t m_hitPart = 0;
  int32_t m_bAttackerIsSoldier = 0;
  int32_t m_bExplosion = 0;
  int32_t m_word2 = 0;  // copied, not read by the AI
  CVector3 m_vPosition{0.0f, 0.0f, 0.0f};
  CVector3 m_vNormal{0.0f, 0.0f, 0.0f};  // the hit normal; melee: the second vector given
  CVector3 m_vTravelDirection{0.0f, 0.0f, 0.0f};
};

// One listener may watch damage arrive: it is told of each damage event as its victim's receiver
// (a player's state, a soldier's health) takes it, before the damage is applied. The host's state
// trace is the one that listens; the console program never sets it. Null stops the telling.
using DamageDeliveryObserver = void (*)(const DamageEvent& damage, const SceneNode& victim);
void DamageEvent_SetDeliveryObserver(DamageDeliveryObserver observer);
// Tells the observer, if any, that `damage` has reached `victim`.
void DamageEvent_NotifyDelivered(const DamageEvent& damage, const SceneNode& victim);
