// Holds only what the heads-up display calls so far.
#pragma once

#include "userinterface/hudobject.h"

namespace hud {

// The squad command icons; the display hides them while the player looks through a scope.
class CommandIcon : public HudObject {
 public:
  explicit CommandIcon(int id) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }
};

}  // namespace hud
