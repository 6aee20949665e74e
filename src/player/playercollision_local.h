#pragma once
// The avatar's collision helpers: the first-hit collector of stance tests and pickups, and the
// listener that files what the avatar's phantom overlaps.

#include "platform/physkit/hkcdbodypaircollector.h"
#include "platform/physkit/hkphantom.h"

class Player;
class SceneNode;

// Keeps the first pair whose body B does not belong to a node of collision id 2 (the player), 9,
// 10, 11 (thrown grenades) or 13 (pickups): none of those block a capsule.
class MyFirstHitCollector : public hkFirstCdBodyPairCollector {
 public:
  void addCdBodyPair(const hkCdBody& bodyA, const hkCdBody& bodyB) override;
};

// Pickups and thrown grenades come into and go out of the avatar's nearby lists as its phantom
// meets and leaves them; nothing is filed while the main loop re-creates or tears down objects.
class PlayerPhantomOverlapListener : public hkPhantomOverlapListener {
 public:
  explicit PlayerPhantomOverlapListener(Player* player) : m_pPlayer(player) {}
  void collidableAddedCallback(const hkCollidableAddedEvent& event) override;
  void collidableRemovedCallback(const hkCollidableRemovedEvent& event) override;

 private:
  Player* m_pPlayer;
};

// The scene node kept as owner of the collidable's world object; null without one.
SceneNode* OwnerNodeOf(const hkCollidable* collidable);
