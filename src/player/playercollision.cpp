/*
 * Keeps lists of the pickups and thrown grenades near the avatar, and keeps such objects from
 * blocking its stance tests. The overlap listener finds a collidable's scene node through its
 * owner property, then adds or erases a weak reference in the list that fits the node's collision
 * id. The hit collector uses the same lookup to drop pairs before they count as hits.
 */
#include "player/playercollision_local.h"

#include <algorithm>

#include "gamerecords/loophooks.h"
#include "physics/collisionid.h"
#include "platform/physkit/hkcollidable.h"
#include "platform/physkit/hkworldobject.h"
#include "player/player.h"

namespace {

constexpr EClsnId kPickupId = EClsnId(13);

bool IsThrownGrenadeId(EClsnId id) { return id >= EClsnId(9) && id <= EClsnId(11); }

bool IgnoredByStanceTests(EClsnId id) { return id == EClsnId(2) || IsThrownGrenadeId(id) || id == kPickupId; }

// The nearby list a node of that collision id belongs in; null for other nodes.
NearbyList* ListFor(Player& player, const SceneNode& node) {
  const EClsnId id = node.GetCollisionId();
  if (id == kPickupId) return &player.NearbyPickups();
  if (IsThrownGrenadeId(id)) return &player.NearbyGrenades();
  return nullptr;
}

// While objects are being re-created or a restart torn down.
bool ObjectsInFlux() {
  // In these two states the listener ignores both added and removed events, so the lists stay as
  // they are.
  const int32_t state = LoopQueryState();
  return state == LOOPSTATE_RECREATE || state == LOOPSTATE_RESTART;
}

}  // namespace

// Gives null for a null collidable, one without an owner object, or an owner that lacks the
// property.
SceneNode* OwnerNodeOf(const hkCollidable* collidable) {
  const hkWorldObject* object = collidable ? collidable->getOwner() : nullptr;
  if (!object || !object->hasProperty(Physics::kOwnerProperty)) return nullptr;
  return static_cast<SceneNode*>(object->getProperty(Physics::kOwnerProperty).getPtr());
}

void MyFirstHitCollector::addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) {
  const SceneNode* node = OwnerNodeOf(bodyB.getRootCollidable());
  // Returning before the base call keeps the pair from being recorded; a body without a scene node
  // still counts.
  if (node && IgnoredByStanceTests(node->GetCollisionId())) return;
  hkFirstCdBodyPairCollector::addCdBodyPair(bodyA, bodyB);
}

void PlayerPhantomOverlapListener::collidableAddedCallback(const hkCollidableAddedEvent& event) {
  if (ObjectsInFlux()) return;
  SceneNode* node = OwnerNodeOf(event.m_collidable);
  NearbyList* list = node ? ListFor(*m_pPlayer, *node) : nullptr;
  if (!list) return;
  list->push_back(std::make_unique<WeakPtr<SceneNode>>());
  list->back()->Set(node);
  // A filed collidable is the avatar's to track; the phantom keeps it off its own list.
  event.m_collidableResult = HK_COLLIDABLE_REJECT;
}

void PlayerPhantomOverlapListener::collidableRemovedCallback(const hkCollidableRemovedEvent& event) {
  if (ObjectsInFlux()) return;
  SceneNode* node = OwnerNodeOf(event.m_collidable);
  NearbyList* list = node ? ListFor(*m_pPlayer, *node) : nullptr;
  if (!list) return;
  // Erases every entry for this node, duplicates included. Since node is not null here, entries
  // whose object is already gone stay.
  std::erase_if(*list, [node](const auto& entry) { return entry->Get() == node; });
}
