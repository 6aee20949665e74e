// Holds only what the multiplayer round needs so far.
#pragma once

#include <cstdint>

#include "userinterface/hudobject.h"

namespace hud {

// The objective (bomb) timer of a multiplayer round.
class HudBombTimer : public HudObject {
 public:
  explicit HudBombTimer(int id = 0) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

  void SetNumTicks(float ticks) { m_ticks = ticks; }
  float GetNumTicks() const { return m_ticks; }
  // RGBA bytes of the timer's colour.
  uint8_t m_color[4] = {};

 private:
  float m_ticks = 0.0f;
};

}  // namespace hud
