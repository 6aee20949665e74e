// Holds only what the heads-up display calls so far.
#pragma once

#include "userinterface/hudobject.h"

class HudManager;

namespace hud {

// The D-pad menu. The stand-in only remembers that the display initialised it.
class DPadMenu : public HudObject {
 public:
  explicit DPadMenu(int id) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }
  void Initialize(HudManager& manager) { m_manager = &manager; }
  HudManager* GetManager() const { return m_manager; }

 private:
  HudManager* m_manager = nullptr;
};

}  // namespace hud
