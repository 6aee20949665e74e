// Holds only what the soldiers, the squad and the heads-up display need so far.
#pragma once

#include "userinterface/hudobject.h"

namespace hud {

// The information shown over the player's squad mates. The stand-in's update and draw are the
// base object's.
class HudNPCInfo : public HudObject {
 public:
  static constexpr int kId = int(0x62f3832c);
  explicit HudNPCInfo(int id) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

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
