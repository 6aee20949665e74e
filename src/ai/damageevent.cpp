/*
 * Fills in a damage message for each cause of harm and works out where the victim was hit. Every
 * specific initialiser first runs the generic one, then overwrites the kind and adds what its
 * cause knows. Fields an initialiser does not set keep their values, so the defaults hold only on
 * a newly made event. Hit location is not part of this: it needs a separate call with the struck
 * bone. A single global observer can be told of deliveries.
 */
#include "ai/damageevent.h"

#include <cmath>

#include "corelib/crc32.h"
#include "scene/bullet.h"
#include "volume/collision.h"

namespace {

// The cosine of 45 degrees: with unit vectors, a hit counts as sideways once its travel lies
// within 45 degrees of the victim's left-right axis.
constexpr float kSidewaysDot = 0.7071f;
constexpr int32_t kHeadLocation = 1;
constexpr int32_t kHeadFromBehind = 0;
constexpr int32_t kPelvisLocation = 20;
// JO_lumbar2 has the same number in the table, so location can't tell the two apart; m_boneCrc
// still can.
constexpr int32_t kPelvisFromBehind = 19;

struct BoneLocation {
  const char* bone;
  int32_t location;
};

constexpr BoneLocation kBoneLocations[] = {
    {"JO_head", 1},     {"JO_neck", 2},    {"JO_wrist_L", 3},    {"JO_elbow_L", 4},   {"JO_shoulder_L", 5},
    {"JO_wrist_R", 6},  {"JO_elbow_R", 7}, {"JO_shoulder_R", 8}, {"JO_thoracic", 12}, {"JO_ankle_L", 13},
    {"JO_knee_L", 14},  {"JO_hip_L", 15},  {"JO_ankle_R", 16},   {"JO_knee_R", 17},   {"JO_hip_R", 18},
    {"JO_lumbar2", 19}, {"JO_pelvis", 20},
};

int32_t LocationOfBone(uint32_t boneCrc) {
  for (const BoneLocation& b : kBoneLocations) {
    if (Qel::CRC32::CalcString(b.bone) == boneCrc) return b.location;
  }
  return DamageEvent::kOtherBoneLocation;
}

// A zero, infinite or NaN length gives the zero vector, so no division spreads NaN into the dot
// products.
CVector3 Direction(const CVector3& v) {
  const float length = v.Length();
  if (length <= 0.0f || !std::isfinite(length)) return CVector3(0.0f, 0.0f, 0.0f);
  return CVector3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

// The copy constructor also runs through here, so a new field must be added to this list or every
// copy loses it.
DamageEvent& DamageEvent::operator=(const DamageEvent& other) {
  if (this == &other) return *this;
  m_pSender = other.m_pSender;
  m_attacker.Set(other.m_attacker.Get());
  m_kind = other.m_kind;
  m_word = other.m_word;
  m_hitDirection = other.m_hitDirection;
  m_hitLocation = other.m_hitLocation;
  m_attackerTeam = other.m_attackerTeam;
  m_projectileType = other.m_projectileType;
  m_fAmount = other.m_fAmount;
  m_intensity = other.m_intensity;
  m_hitCount = other.m_hitCount;
  m_boneCrc = other.m_boneCrc;
  m_hitPart = other.m_hitPart;
  m_bAttackerIsSoldier = other.m_bAttackerIsSoldier;
  m_bExplosion = other.m_bExplosion;
  m_word2 = other.m_word2;
  m_vPosition = other.m_vPosition;
  m_vNormal = other.m_vNormal;
  m_vTravelDirection = other.m_vTravelDirection;
  return *this;
}

void DamageEvent::InitializeAsGenericDamage(SceneNode* attacker, SceneNode* /*victim*/, float amount) {
  m_fAmount = amount;
  m_kind = kGeneric;
  m_attacker.Set(attacker);
  // With no attacker, the sender, soldier flag and team stay as they were.
  if (!attacker) return;
  m_pSender = attacker->GetEventReceiver();
  m_bAttackerIsSoldier = attacker->AsSoldierObject() != nullptr;
  m_attackerTeam = attacker->GetTeam();
}

void DamageEvent::InitializeAsBloodLossDamage(float amount) {
  InitializeAsGenericDamage(nullptr, nullptr, amount);
  // Must follow the generic call, which writes kGeneric; the same order holds in the other
  // initialisers.
  m_kind = kBloodLoss;
}

void DamageEvent::InitializeAsBulletDamage(SceneNode* attacker, SceneNode* victim, float amount, CBullet& bullet,
                                           const CCollision& collision) {
  InitializeAsGenericDamage(attacker, victim, amount);
  m_kind = kBullet;
  m_projectileType = bullet.GetWeaponKind();
  if (const SClsnContact* contact = collision.GetContact(0)) {
    m_hitPart = static_cast<uint32_t>(contact->m_uInfo);
    m_vPosition = contact->m_vPoint;
    m_vNormal = contact->m_vNormal;
  }
  CVector3 velocity(0.0f, 0.0f, 0.0f);
  bullet.GetVelocity(velocity);
  m_vTravelDirection = Direction(velocity);
  // Without a victim there are no axes to compare with, so the hit direction stays as it was.
  if (!victim) return;
  CVector3 forward;
  CVector3 right;
  victim->GetForward(forward);
  victim->GetRightward(right);
  SetHitDirectionFromDotProducts(m_vTravelDirection.Dot(forward), m_vTravelDirection.Dot(right));
}

void DamageEvent::InitializeAsExplosionDamage(SceneNode* attacker, SceneNode* victim, float amount,
                                              const CVector3& centre) {
  InitializeAsGenericDamage(attacker, victim, amount);
  m_kind = kExplosion;
  // IsExplosion reads this flag, not the kind, so both must be set.
  m_bExplosion = 1;
  m_vPosition = centre;
}

void DamageEvent::InitializeAsMeleeDamage(SceneNode* attacker, SceneNode* victim, float amount,
                                          const CVector3& position, const CVector3& second) {
  InitializeAsGenericDamage(attacker, victim, amount);
  m_kind = kMelee;
  m_projectileType = kMeleeProjectile;
  m_vPosition = position;
  m_vNormal = second;
}

void DamageEvent::InitializeAsFallingDamage(SceneNode* node, float amount) {
  // The node is passed as the attacker, so the event names it as source and carries its team.
  InitializeAsGenericDamage(node, nullptr, amount);
  m_kind = kFalling;
}

void DamageEvent::InitializeAsSuicideDamage(float amount) {
  InitializeAsGenericDamage(nullptr, nullptr, amount);
  m_kind = kSuicide;
}

void DamageEvent::InitializeAsVanishDamage() {
  InitializeAsGenericDamage(nullptr, nullptr, 0.0f);
  m_kind = kVanish;
}

void DamageEvent::InitializeAsSendBackToSpawnerDamage() {
  InitializeAsGenericDamage(nullptr, nullptr, 0.0f);
  m_kind = kSendBackToSpawner;
}

void DamageEvent::InitializeAsVehicleCollisionDamage(SceneNode* attacker, SceneNode* victim, float amount) {
  InitializeAsGenericDamage(attacker, victim, amount);
  m_kind = kVehicleCollision;
}

void DamageEvent::SetHitLocationFromBoneCRC(uint32_t boneCrc, EScriptHitDirection direction) {
  int32_t location = LocationOfBone(boneCrc);
  if (direction == HIT_DIRECTION_BACK) {
    if (location == kHeadLocation) location = kHeadFromBehind;
    if (location == kPelvisLocation) location = kPelvisFromBehind;
  }
  m_boneCrc = boneCrc;
  m_hitLocation = location;
}

// The dots are taken with the direction of travel, so the signs look reversed: a bullet moving to
// the victim's right came from the left. A right dot of 0.9 gives LEFT; 0.5 with a forward dot of
// -0.8 gives FRONT. Two zero dots, as from a bullet with no velocity, give BACK.
void DamageEvent::SetHitDirectionFromDotProducts(float forwardDot, float rightDot) {
  if (rightDot < -kSidewaysDot) {
    m_hitDirection = HIT_DIRECTION_RIGHT;
  } else if (rightDot > kSidewaysDot) {
    m_hitDirection = HIT_DIRECTION_LEFT;
  } else if (forwardDot >= 0.0f) {
    m_hitDirection = HIT_DIRECTION_BACK;
  } else {
    m_hitDirection = HIT_DIRECTION_FRONT;
  }
}

namespace {
DamageDeliveryObserver s_deliveryObserver = nullptr;
}  // namespace

// There is one slot: a new observer replaces the old one.
void DamageEvent_SetDeliveryObserver(DamageDeliveryObserver observer) { s_deliveryObserver = observer; }

void DamageEvent_NotifyDelivered(const DamageEvent& damage, const SceneNode& victim) {
  if (s_deliveryObserver) s_deliveryObserver(damage, victim);
}
