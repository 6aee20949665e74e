// Holds only what the thrown bullets need so far.
#pragma once

class CThrownBullet;

// The script actions of a thrown grenade.
class GrenadeScript {
 public:
  // Marks the grenade as gone off in the thrower's hand before it detonates; null is ignored.
  static void Action_ExplodeInHand(CThrownBullet* bullet);
};
