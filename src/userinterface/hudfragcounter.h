#pragma once
// The multiplayer frag counter: the score of the player's team (team games) or of the player,
// as a number, in the objective types that count kills or captures.

#include "userinterface/hudobject.h"

namespace hud {

class HudFragCounter : public HudObject {
 public:
  static constexpr int kTextId = int(0x1daab77e);

  explicit HudFragCounter(int id) : HudObject(id) {}

  // Makes the number's text in the active display (nothing, with a debug print, without one).
  // The texture is not used.
  void Init(const char* font, int size, const char* texture, CVector3& offset, int alignment);
  // Without an avatar the number is left empty.
  void Update(float dt, IAvatarContext* avatar) override;
  // Only in the objective types with a count; in capture the flag not while one capture ends the
  // round.
  void Draw() override;

  FontObject* GetText() const { return m_text; }

 private:
  FontObject* m_text = nullptr;
};

// Whether the level's objective type shows the frag counter (the number is worked out) and
// whether it is drawn.
bool FragCounterCounts(unsigned objectiveType);
bool FragCounterDrawn(unsigned objectiveType);

}  // namespace hud
