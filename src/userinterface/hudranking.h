// Holds only what the multiplayer round needs so far.
#pragma once

#include "userinterface/hudobject.h"

namespace hud {

// The player's rank in a multiplayer round; ranks 1 and 2 have their own images.
class HudRanking : public HudObject {
 public:
  explicit HudRanking(int id = 0) : HudObject(id) {}
  void Update(float dt, IAvatarContext* ctx) override { HudObject::Update(dt, ctx); }
  void Draw() override { HudObject::Draw(); }

  void SetRanking(unsigned rank) { m_rank = rank; }
  unsigned GetRanking() const { return m_rank; }

 private:
  unsigned m_rank = 0;
};

}  // namespace hud
