// Holds only what the smart objects need so far.
#pragma once

#include "corelib/math_vector.h"
#include "statemachine/event.h"

class CBullet;
class CCollision;
class SceneNode;

// Damage done to an object: by a bullet or an explosion.
class DamageEvent : public IEvent {
 public:
  static constexpr uint32_t kEventId = 0xd0d20092;

  uint32_t GetUID() const override { return kEventId; }

  void InitializeAsBulletDamage(SceneNode* shooter, SceneNode* victim, float damage, CBullet& /*bullet*/,
                                const CCollision& /*collision*/) {
    m_pSource = shooter;
    m_pTarget = victim;
    m_fDamage = damage;
    m_bExplosion = false;
  }
  void InitializeAsExplosionDamage(SceneNode* source, SceneNode* target, float damage, const CVector3& direction) {
    m_pSource = source;
    m_pTarget = target;
    m_fDamage = damage;
    m_vDirection = direction;
    m_bExplosion = true;
  }

  float GetDamage() const { return m_fDamage; }
  void SetDamage(float damage) { m_fDamage = damage; }
  bool IsExplosion() const { return m_bExplosion; }
  SceneNode* GetSource() const { return m_pSource; }
  SceneNode* GetTarget() const { return m_pTarget; }

  SceneNode* m_pSource = nullptr;
  SceneNode* m_pTarget = nullptr;
  float m_fDamage = 0.0f;
  bool m_bExplosion = false;
  CVector3 m_vDirection{0.0f, 0.0f, 0.0f};
};
