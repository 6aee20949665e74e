// Holds only what start-up, the level and frame loops, the grenade script and explosions call so
// far.
#pragma once

#include <cstdint>

class CThrownBullet {
 public:
  static void InitClass();

  // Frames left before the grenade goes off; 0 once it has or without a fuse.
  float GetFuse() const { return m_fFuse; }
  // The fuse becomes that many frames.
  void SetDetonationTime(float frames) { m_fFuse = frames; }

  float m_fFuse = 0.0f;
  // Set when the grenade went off in the thrower's hand.
  int32_t m_bExplodedInHand = 0;
};
