// The landing of the player's melee strike: who is in reach, and what soldiers, other players and
// other damageable things receive.
#include <algorithm>
#include <vector>

#include "ai/aiobject.h"
#include "ai/damageevent.h"
#include "ai/health.h"
#include "corelib/random.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "input/inputmanager.h"
#include "object/soldierobject.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkcdbodypaircollector.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "player/player_local.h"
#include "weapons/weapon.h"

namespace {

// The world within this distance along the camera's line stops the strike.
constexpr float kMeleeClearance = 1.25f;
constexpr EClsnId kMeleeBlockRay = EClsnId(0x4006);
// The sphere a unit ahead of the camera in which victims are found.
constexpr float kMeleeReach = 1.0f;
constexpr float kMeleeRadius = 0.25f;
constexpr EClsnId kMeleeSphereId = EClsnId(20);
constexpr EClsnId kSoldierCollisionId = EClsnId(3);
constexpr EClsnId kPlayerCollisionId = EClsnId(2);
// What a soldier takes from the player's strike, whatever the weapon.
constexpr float kSoldierMeleeDamage = 35.0f;
constexpr float kRallySoldierMeleeDamage = 100.0f;
constexpr int kMeleeHitSound = 12;
// The pad's rumble of a landed strike.
constexpr int kMeleeRumbleEffect = 11;
constexpr float kMeleeRumbleLevel = 10.0f;
constexpr float kMeleeRumbleSeconds = 0.3f;
// Out of 0..100 inclusive, draws up to this knock the helmet off.
constexpr int64_t kHelmetLossDraw = 74;
constexpr int kMeleeStatSub = 3;

float SoldierHealth(const CSoldierObject& soldier) {
  const AI::IAIObject* ai = soldier.GetAIObject();
  return ai && ai->GetHealthController() ? ai->GetHealthController()->m_fHealth : 0.0f;
}

void Deliver(SceneNode& node, DamageEvent& event) {
  if (IEventReceiver* receiver = node.GetEventReceiver()) receiver->HandleEventOrMessage(event);
}

// The owners of every body inside the sphere, one entry per body, in the order the world
// reports them; null where a body has no owner.
std::vector<SceneNode*> OwnersInSphere(hkWorld& world, const CVector3& centre) {
  std::vector<SceneNode*> owners;
  hkSphereShape* sphere = new hkSphereShape(kMeleeRadius);
  hkTransform at = hkTransform::getIdentity();
  at.setTranslation(Physics::ToKit(centre));
  hkSimpleShapePhantom* phantom = new hkSimpleShapePhantom(sphere, at, kMeleeSphereId);
  // A full world refuses the phantom: the strike then finds nothing.
  const bool added = world.addPhantom(phantom) != nullptr;
  if (added) {
    hkAllCdBodyPairCollector collector;
    phantom->getPenetrations(collector);
    std::vector<const hkCollidable*> seen;
    for (const hkRootCdBodyPair& pair : collector.getHits()) {
      const hkCollidable* root = pair.m_rootCollidableB;
      // A body of many leaves is reported once per leaf touched; it is struck once.
      if (!root || std::find(seen.begin(), seen.end(), root) != seen.end()) continue;
      seen.push_back(root);
      const hkWorldObject* object = root->getOwner();
      const bool owned = object && object->hasProperty(Physics::kOwnerProperty);
      owners.push_back(owned ? static_cast<SceneNode*>(object->getProperty(Physics::kOwnerProperty).getPtr())
                             : nullptr);
    }
    world.removePhantom(phantom);
  }
  phantom->removeReference();
  sphere->removeReference();
  return owners;
}

}  // namespace

void Player::DoMeleeImpact() {
  if (!g_GameSettings.IsMultiplayer()) GetLevelStats(m_index).Notify(EGameplayStatCategory(0), kMeleeStatSub, 1);
  hkWorld* world = Physics::g_phkWorld;
  if (!m_pCamera || !world) return;
  const CMatrix& view = m_pCamera->GetTMLocalToWorld();
  const CVector3 eye = view.GetRow(3);
  const CVector3 forward = view.GetRow(1);
  float fraction = 1.0f;
  if (Physics::CastRay(eye, Along(eye, forward, kMeleeClearance), fraction, kMeleeBlockRay)) return;

  // Victims are struck only after the sphere has left the world.
  const std::vector<SceneNode*> owners = OwnersInSphere(*world, Along(eye, forward, kMeleeReach));
  const CWeapon* weapon = GetCurrentWeapon();
  const float damage = weapon && weapon->GetProperties() ? weapon->GetProperties()->m_thirdValue : 0.0f;
  for (SceneNode* node : owners) {
    if (!node || !node->CanHandleDamage()) continue;
    const EClsnId id = node->GetCollisionId();
    if (id == kSoldierCollisionId) {
      CSoldierObject* soldier = node->AsSoldierObject();
      if (soldier && SoldierHealth(*soldier) > 0.0f) ApplyMeleeDamgeToNPC(*soldier, damage);
    } else if (id == kPlayerCollisionId) {
      PlayerMP* victim = node->AsPlayerMP();
      if (victim && victim != this && victim->GetHealth() > 0.0f) ApplyMeleeDamgeToPlayer(*victim, damage);
    } else {
      ApplyMeleeDamgeToGenericDestructible(*node, damage);
    }
  }
}

void Player::ApplyMeleeDamgeToNPC(CSoldierObject& soldier, float /*damage*/) {
  const float amount = m_rally.IsActive() ? kRallySoldierMeleeDamage : kSoldierMeleeDamage;
  DamageEvent event;
  event.InitializeAsMeleeDamage(this, &soldier, amount, WorldPosition(*this), CVector3(0.0f, 1.0f, 0.0f));
  Deliver(soldier, event);
  if (m_pCamera) {
    PlaySound(kMeleeHitSound);
    const CCameraShaker::CameraShakeInitalizer shake{5.0f, 8.0f, 20.0f};
    const CVector3 along = m_pCamera->GetTMLocalToWorld().GetRow(1);
    m_pCamera->StartCameraShake(shake, &along);
    g_inputMgr.SetFeedback(GetPad(), kMeleeRumbleEffect, 0, kMeleeRumbleLevel, kMeleeRumbleSeconds);
  }
  if (MathFunRandomI64(0, 100) <= kHelmetLossDraw) {
    CVector3 forward;
    GetForward(forward);
    soldier.EjectHelmet(forward);
  }
  if (SoldierHealth(soldier) <= 0.0f) NotifyStatAndRally(this, EGameplayStatCategory(2), 0, 1);
}

void Player::ApplyMeleeDamgeToPlayer(PlayerMP& victim, float damage) {
  PlaySound(kMeleeHitSound);
  DamageEvent event;
  event.InitializeAsMeleeDamage(this, &victim, damage, WorldPosition(victim), CVector3(0.0f, 1.0f, 0.0f));
  Deliver(victim, event);
  if (victim.GetHealth() > 0.0f)
    victim.SendAvatarEvent(AVATAR_EVENT_HIT);
  else
    NotifyStatAndRally(this, EGameplayStatCategory(2), 0, 1);
}

void Player::ApplyMeleeDamgeToGenericDestructible(SceneNode& node, float damage) {
  if (!node.GetEventReceiver()) return;
  DamageEvent event;
  event.InitializeAsMeleeDamage(this, &node, damage, WorldPosition(*this), CVector3(0.0f, 1.0f, 0.0f));
  Deliver(node, event);
}
