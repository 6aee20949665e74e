// Holds only what the thrown bullets and the first-person weapon objects' binding need so far.
#pragma once

#include "gamescripts/firstpersonscripts.h"

class CThrownBullet;

// "GrenadeScript", 0x858ebbe8: the hand grenade the player holds in first person.
class GrenadeScript : public FirstPersonScript {
 public:
  using FirstPersonScript::FirstPersonScript;
  // Marks the grenade as gone off in the thrower's hand before it detonates; null is ignored.
  static void Action_ExplodeInHand(CThrownBullet* bullet);
};
