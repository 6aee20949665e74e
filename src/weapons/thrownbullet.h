// Holds only what start-up, the level and frame loops and the grenade script call so far.
#pragma once

#include <cstdint>

class CThrownBullet {
 public:
  static void InitClass();

  // Set when the grenade went off in the thrower's hand.
  int32_t m_bExplodedInHand = 0;
};
