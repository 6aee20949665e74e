// Holds only what the soldiers and the squad need so far.
#pragma once

namespace hud {

// The information shown over the player's squad mates.
class HudNPCInfo {
 public:
  // Alpha steps per tick towards the target.
  static constexpr int kAlphaPerTick = 12;
  static constexpr int kMaxAlpha = 255;

  // For each soldier of the player's squad: the icon is wanted unless its visual level of
  // detail is 3 or 4; the information alpha moves by ticks x 12 towards 255 while it is
  // wanted and towards 0 otherwise, never leaving [0, 255]; the draw status tells whether
  // anything is left to draw (alpha above 0).
  static void CalculateDrawStatus(float ticks);
};

}  // namespace hud
