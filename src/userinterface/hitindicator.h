// Holds only what the heads-up display calls so far.
#pragma once

#include "userinterface/hudobject.h"

namespace hud {

// The marks that show from which side the player was hit. The stand-in keeps the last
// direction it was told.
class HitIndicator : public HudObject {
 public:
  explicit HitIndicator(int id) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }
  void NotifyHitIndicator(int direction) { m_lastDirection = direction; }
  int GetLastDirection() const { return m_lastDirection; }

 private:
  int m_lastDirection = -1;
};

}  // namespace hud
