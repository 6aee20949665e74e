/*
 * Applies a blast to the world in a single pass. Activate places a temporary sphere phantom in the
 * physics world, collects the overlapping bodies as one entry per root, and calls Visit for each
 * entry whose owner can take damage. Visit relies on m_bodyPosition having been set just before
 * it; it drops nodes that no line-of-sight ray reaches, scales the damage by distance, then
 * branches on the kind of node. The level's world object is told last, even when there is no
 * physics world.
 */
#include "weapons/explosion.h"

#include <algorithm>
#include <cmath>

#include "ai/damageevent.h"
#include "ai/soldierai.h"
#include "compartment/worldobject.h"
#include "display/camera.h"
#include "game_logic/gameplaystatmanager.h"
#include "gamerecords/gamesettings.h"
#include "object/soldierobject.h"
#include "physics/collisionid.h"
#include "physics/physkitbase.h"
#include "physics/physkitconvert.h"
#include "platform/physkit/hkphantom.h"
#include "platform/physkit/hkrigidbody.h"
#include "platform/physkit/hkshape.h"
#include "platform/physkit/hkworld.h"
#include "player/player.h"
#include "scene/bullet.h"
#include "scene/iavatarcontext.h"
#include "scene/scene.h"
#include "scene/scenenode.h"
#include "statemachine/eventreceiver.h"
#include "weapons/thrownbullet.h"

namespace {

// Line-of-sight rays see only the level's fixed geometry (ray-mask row 1).
constexpr EClsnId kLineOfSightRayId = EClsnId(CLSN_RAY_MASK_BIT | 1);
// A hit nearer the ray's start than this is the ray starting inside something, not a blocker.
constexpr float kMinBlockingFraction = 1e-7f;
constexpr float kStandingHeight = 1.6f;
constexpr float kRayOffsetSideways = 0.25f;
constexpr float kGrenadeChainFuse = 5.0f;

struct TypeDefaults {
  float radius;
  float damage;
  int32_t shake;
};

// Types outside 1 to 5, including 0 and the overhead types 21 to 23, take the default case: radius
// 5, damage 100, shake 0.
TypeDefaults DefaultsFor(int32_t type) {
  switch (type) {
    case 1:
      return {7.5f, 150.0f, 3};
    case 2:
      return {10.0f, 200.0f, 4};
    case 3:
      return {15.0f, 250.0f, 5};
    case 4:
      return {25.0f, 500.0f, 5};
    case 5:
      return {50.0f, 1000.0f, 5};
    default:
      return {5.0f, 100.0f, 0};
  }
}

CVector3 PositionOf(const SceneNode& node) {
  const CMatrix& m = node.GetTMLocalToWorld();
  return CVector3(m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Picks the position source by object kind, and the type checks are what make the casts valid.
// Rigid bodies and simple shape phantoms have a position of their own; other phantoms use the
// midpoint of their bounding box.
CVector3 WorldObjectPosition(const hkWorldObject& object) {
  if (object.getWorldObjectType() == HK_WORLD_OBJECT_RIGID_BODY)
    return Physics::FromKit(static_cast<const hkRigidBody&>(object).getPosition());
  const hkPhantom& phantom = static_cast<const hkPhantom&>(object);
  if (phantom.getType() == HK_PHANTOM_SIMPLE_SHAPE)
    return Physics::FromKit(static_cast<const hkShapePhantom&>(phantom).getTransform().getTranslation());
  hkAabb box;
  phantom.calcAabb(box);
  hkVector4 centre;
  centre.setInterpolate4(box.m_min, box.m_max, 0.5f);
  return Physics::FromKit(centre);
}

// Full damage up to a quarter of the radius, then falling to none at the radius.
float DamageAtRatio(float damage, float ratio) {
  // With damage 150 and radius 7.5, a body 1.5 away (ratio 0.2) takes the full 150, one 3.75 away
  // (ratio 0.5) takes 75, and one at 7.5 takes 0.
  if (ratio <= 0.25f) return damage;
  if (ratio <= 1.0f) return damage * (1.0f - ratio);
  return 0.0f;
}

// A soldier without an AI reads as health 0, so Visit can't count it as a kill.
float SoldierHealth(CSoldierObject& soldier) {
  SoldierAI* ai = soldier.GetSoldierAI();
  return ai ? ai->GetHealthController()->m_fHealth : 0.0f;
}

void Deliver(SceneNode& node, DamageEvent& event) {
  if (IEventReceiver* receiver = node.GetEventReceiver()) receiver->HandleEventOrMessage(event);
}

}  // namespace

void OurAllCdBodyPairCollector::addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) {
  const hkCollidable* root = bodyB.getRootCollidable();
  if (!root) return;
  // One body can be reported in several pairs. Without this check it would get several entries,
  // and its owner would be damaged once for each.
  for (const Entry& entry : m_entries) {
    if (entry.m_pRoot == root) return;
  }
  hkAllCdBodyPairCollector::addCdBodyPair(bodyA, bodyB);
  const hkWorldObject* object = root->getOwner();
  // A root with no owning object is still recorded, with a null owner, so that repeats are
  // recognised; Activate then skips it.
  Entry entry{root, nullptr, 0, CVector3(0.0f, 0.0f, 0.0f)};
  if (object) {
    if (object->hasProperty(Physics::kOwnerProperty))
      entry.m_pOwner = static_cast<SceneNode*>(object->getProperty(Physics::kOwnerProperty).getPtr());
    entry.m_bodyData = object->getUserData();
    entry.m_position = WorldObjectPosition(*object);
  }
  m_entries.push_back(entry);
}

void OurAllCdBodyPairCollector::reset() {
  hkAllCdBodyPairCollector::reset();
  m_entries.clear();
}

CExplosion::CExplosion()
    : m_type(ExplosionType(0)),
      m_position(0.0f, 0.0f, 0.0f),
      m_fBlastRadius(0.0f),
      m_fDamage(0.0f),
      m_cameraShakeType(0) {}

// Unlike the default constructor, type 0 here gets a real radius and damage, 5 and 100.
CExplosion::CExplosion(ExplosionType type, const CVector3& position) : m_type(type), m_position(position) {
  const TypeDefaults defaults = DefaultsFor(type);
  m_fBlastRadius = defaults.radius;
  m_fDamage = defaults.damage;
  m_cameraShakeType = defaults.shake;
}

CExplosion::~CExplosion() = default;

float CExplosion::GetBlastRadiusForExplosionType(ExplosionType type) { return DefaultsFor(type).radius; }

void CExplosion::Activate(const CVector3& position, float radius, float value, int kind) {
  // Type 0 supplies only the shake value, as its radius and damage are overwritten below. No
  // source is set, so kills from this blast are not credited to a player.
  CExplosion explosion(ExplosionType(0), position);
  explosion.m_fBlastRadius = radius;
  explosion.m_fDamage = value;
  explosion.m_damageKind = kind;
  explosion.Activate();
}

void CExplosion::Activate() {
  if (hkWorld* world = Physics::g_phkWorld) {
    hkSphereShape* sphere = new hkSphereShape(m_fBlastRadius);
    hkTransform at = hkTransform::getIdentity();
    at.setTranslation(Physics::ToKit(m_position));
    hkSimpleShapePhantom* phantom = new hkSimpleShapePhantom(sphere, at);
    // A full world refuses the phantom: the blast then finds nothing.
    const bool added = world->addPhantom(phantom) != nullptr;

    OurAllCdBodyPairCollector collector;
    phantom->getPenetrations(collector);
    for (const OurAllCdBodyPairCollector::Entry& entry : collector.GetEntries()) {
      // The body fields are refreshed for each entry, because Visit and the GetBody accessors read
      // them from the explosion rather than as arguments.
      m_bodyData = entry.m_bodyData;
      SceneNode* owner = entry.m_pOwner;
      if (!owner || !owner->CanHandleDamage()) continue;
      m_bodyPosition = entry.m_position;
      Visit(*owner);
    }

    // Only a phantom that was really added is removed. The two calls after this drop the
    // references taken by creating the objects, and are needed on both paths.
    if (added) world->removePhantom(phantom);
    phantom->removeReference();
    sphere->removeReference();
  }
  if (CWorldObject* worldObject = CScene::GetWorld()) worldObject->HandleExplosion(*this);
}

void CExplosion::Visit(SceneNode& node) {
  if (CheckForObstructions(node)) return;

  CVector3 dir;
  dir.Sub(m_bodyPosition, m_position);
  const float dist = dir.Length();
  // A body exactly at the blast centre keeps a zero direction, which avoids a division by zero;
  // its ratio is 0, so it takes full damage.
  if (dist != 0.0f) dir.Scale(dir, 1.0f / dist);
  const float ratio = dist / m_fBlastRadius;

  float damage = DamageAtRatio(m_fDamage, ratio);
  // Overrides both the falloff and the distance, so the source takes full damage even at a ratio
  // where others would take none.
  if (m_bFullDamageToSource && &node == m_pSource) damage = m_fDamage;

  DamageEvent event;
  event.InitializeAsExplosionDamage(m_pSource, &node, damage, m_position);
  event.m_projectileType = m_damageKind;
  CVector3 forward, right;
  node.GetForward(forward);
  node.GetRightward(right);
  event.SetHitDirectionFromDotProducts(dir.Dot(forward), dir.Dot(right));

  if (IAvatarContext* avatar = node.AsAvatarContext()) {
    // A body's shape can overlap the sphere while its position lies outside it, giving a ratio
    // above 1. Avatars and soldiers ignore such a blast; nodes in the last branch still get the
    // event.
    if (ratio > 1.0f) return;
    Deliver(node, event);
    avatar->ReactToExplosion(m_position, dir, m_fBlastRadius, ratio);
    ApplyBlastForce(node, dir);
    Player* player = node.AsPlayer();
    // From here on the effects are for players only, and a non-zero reaction block suppresses all
    // of them. Damage and force have already been applied by then.
    if (!player || player->GetReactionBlock() != 0) return;
    if (CCamera* camera = player->GetCamera()) camera->StartCameraShake(CameraShakeType(m_cameraShakeType), nullptr);
    player->ExplosionForce(ratio);
    player->ActivateShellShock(ratio <= 0.5f ? 1 : 0);
  } else if (CSoldierObject* soldier = node.AsSoldierObject()) {
    if (ratio > 1.0f) return;
    const float before = SoldierHealth(*soldier);
    Deliver(node, event);
    const float after = SoldierHealth(*soldier);
    SoldierAI* ai = soldier->GetSoldierAI();
    // Health is read on both sides of the delivery so that only the blast that takes it from above
    // 0 to 0 or less counts. A soldier already dead is not counted again.
    const bool killedByPlayer = m_pSource && m_pSource->AsAvatarContext() && before > 0.0f && after <= 0.0f;
    if (killedByPlayer && ai && ai->GetTeam() == SoldierAI::kAxis && !g_GameSettings.IsMultiplayer())
      NotifyStatAndRally(CScene::GetAvatarPlayer(0), STAT_KILLS, KILLS_STICK_GRENADES, 1);
    ApplyBlastForce(node, dir);
    soldier->EjectHelmet(CVector3(dir.x, dir.y, dir.z + 1.5f));
  } else if (CThrownBullet* grenade = node.AsBullet() ? node.AsBullet()->AsThrown() : nullptr) {
    // Grenades near the blast go off shortly after, in a chain.
    if (grenade->GetFuse() > 0.0f && ratio <= 0.5f) grenade->SetDetonationTime(kGrenadeChainFuse);
  } else {
    // Damage handlers take the event alone; none reads the body data the blast found.
    node.HandleDamage(event);
  }
}

bool CExplosion::CheckForObstructions(SceneNode& node) {
  const CVector3 nodePos = PositionOf(node);
  CVector3 front(nodePos.x - m_position.x, nodePos.y - m_position.y, 0.0f);
  const float length = front.Length();
  // A node almost straight above or below has no usable horizontal direction to build the frame
  // from, so it counts as unobstructed.
  if (length < 0.001f) return false;
  front.Scale(front, 1.0f / length);

  CMatrix frame = _Mat_Unit;
  // With front (0,1,0) this gives right (1,0,0), and the up vector below becomes (0,0,1). The
  // frame thus turns the rays' sideways offsets to lie across the line from blast to node.
  const CVector3 right = Cross(front, CVector3(0.0f, 0.0f, 1.0f));
  frame.SetRight(right);
  frame.SetFront(front);
  frame.SetUp(Cross(right, front));
  frame.SetPos(CVector3(0.0f, 0.0f, 0.0f));

  float height = kStandingHeight;
  CSoldierObject* soldier = node.AsSoldierObject();
  if (soldier && !node.AsPlayer()) {
    CMatrix look;
    soldier->GetLookMatrix(look);
    // Aims at the soldier's actual look height instead of the standing one, so a lowered soldier
    // is tested lower. The clamp keeps the height from going below the node's origin.
    height = std::max(0.0f, look.m[3][2] - nodePos.z);
  }
  // Only the start offsets change sign. At height 1.6 the rays start 1.6, 0.8 and 0.016 above the
  // blast, or as far below it when flipped, while their ends stay above the node's origin.
  const float s = ShouldHeightCheckBeFlipped(node) ? -1.0f : 1.0f;

  // High, middle and low rays, each tried only when the one before was blocked.
  const float rays[3][3] = {
      {s * height, kRayOffsetSideways, height},
      {s * height / 2.0f, -kRayOffsetSideways, height / 2.0f},
      {s * height / 100.0f, 0.0f, height / 100.0f},
  };
  for (const auto& ray : rays) {
    // A single clear ray is enough for the blast to reach the node.
    if (!TestRay(nodePos, CVector3(0.0f, 0.0f, ray[0]), CVector3(ray[1], 0.0f, ray[2]), frame)) return false;
  }
  return true;
}

bool CExplosion::TestRay(const CVector3& nodePos, const CVector3& startOffset, const CVector3& endOffset,
                         const CMatrix& frame) {
  CVector3 from;
  from.Add(m_position, startOffset);
  CVector3 to;
  // The start offset is applied in world axes; only the end offset is turned by the frame.
  to.Add(nodePos, TransformDirection(endOffset, frame));
  float fraction = 1.0f;
  return Physics::CastRay(from, to, fraction, kLineOfSightRayId) && fraction >= kMinBlockingFraction;
}

bool CExplosion::ShouldHeightCheckBeFlipped(SceneNode& node) {
  const bool overhead = m_type >= 21 && m_type <= 23;
  // For a node at z 0 and a blast at z 2.5, the flipped high ray starts at 0.9 instead of 4.1.
  return overhead && m_position.z > PositionOf(node).z + 2.0f;
}

void ApplyBlastForce(SceneNode& node, const CVector3& v) {
  CVector3 direction(v.x, v.y, v.z + 0.5f);
  // The tilt is added before normalising, so a zero v still gives a valid direction, straight up.
  // A unit v along x becomes about (0.89, 0, 0.45).
  direction.SetLength(1.0f);
  // The added 1 keeps the divisor above zero and caps the force at 20, reached for a zero v; a
  // unit v gives 20 / 2 = 10.
  const float magnitude = 20.0f / (v.Dot(v) + 1.0f);
  node.ApplyForceTo(direction, magnitude);
}
