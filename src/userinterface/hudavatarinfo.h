// Holds only what the heads-up display calls so far.
#pragma once

#include "userinterface/hudobject.h"

namespace hud {

// The name tags over the other players of a multiplayer game. The stand-in draws nothing of
// its own.
class HudAvatarInfo : public HudObject {
 public:
  static constexpr int kId = int(0x48fcbbe3);
  explicit HudAvatarInfo(int id) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }
};

}  // namespace hud
