// Holds only what the weapon panel of the HUD manager calls so far.
#pragma once

#include "userinterface/hudobject.h"

namespace hud {

// The overheat meter of a mounted gun. The stand-in shows and hides its companion object.
class OverheatMeter : public HudObject {
 public:
  explicit OverheatMeter(int id) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

  // The object shown and hidden with the meter (null: none).
  void SetCompanion(HudObject* companion) { m_companion = companion; }
  void SetVisibility(bool show, childrenOption option = CHILDREN_TOO) override {
    if (m_companion) m_companion->SetVisibility(show, option);
  }

 private:
  HudObject* m_companion = nullptr;
};

}  // namespace hud
