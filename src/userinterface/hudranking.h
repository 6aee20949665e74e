#pragma once
// The player's place in a multiplayer round ("1st" to "4th" from the string table), in the
// player's team colour in team games.

#include "userinterface/hudobject.h"

namespace hud {

class HudRanking : public HudObject {
 public:
  static constexpr int kTextId = int(0x8a6adbb8);
  static constexpr unsigned kNumRanks = 4;

  explicit HudRanking(int id = 0) : HudObject(id) {}

  // Makes the text in the active display (nothing, with a debug print, without one), then shows
  // rank 1. The texture is not used.
  void Init(const char* font, int size, const char* texture, CVector3& offset, int alignment);
  // Ranks 1 to 4 show their text; any other rank changes nothing.
  void SetRanking(unsigned rank);
  // The rank shown last (0 before any).
  unsigned GetRanking() const { return m_rank; }
  void Update(float dt, IAvatarContext* avatar) override;
  // Only in the objective types that rank players.
  void Draw() override;

  FontObject* GetText() const { return m_text; }

 private:
  FontObject* m_text = nullptr;
  unsigned m_rank = 0;
};

bool RankingDrawn(unsigned objectiveType);

}  // namespace hud
