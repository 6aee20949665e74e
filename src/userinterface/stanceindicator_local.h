#pragma once
// The stance indicator: the icon of the player's stance (standing, crouching, prone) shows at
// once; the icon of the stance left fades out over three frames. In multiplayer the icons take
// the colour of the player's team, or of the player in a game without teams.

#include <cstdint>

#include "userinterface/hudobject.h"

class SpriteObject;

namespace hud {

class StanceIndicator : public HudObject {
 public:
  enum Stance : int { STANDING = 0, CROUCHING = 1, PRONE = 2, kNumStances = 3 };
  // Parent alignment of the icons: bottoms and left sides inside the indicator.
  static constexpr int kIconAlign = 0x110;

  explicit StanceIndicator(int id) : HudObject(id) {}

  // Each id is a piece of HUD art and the new icon's object id. The standing icon takes the
  // indicator's size; the others keep their art's proportion to the standing art. Nothing
  // without an active display.
  void CreateSprites(unsigned int standing, unsigned int crouching, unsigned int prone);
  // Alpha 0 on the three icons, colour kept.
  void HideAllNow();
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override { HudObject::Draw(); }
  void HandleFading();

  void SetMaxAlpha(uint8_t alpha) { m_maxAlpha = alpha; }
  void SetEnabled(bool enabled) { m_enabled = enabled; }
  // Null outside 0 to 2 and before CreateSprites.
  SpriteObject* GetSprite(int stance) const;

 private:
  void ColourIcons(const CColor& colour);

  SpriteObject* m_sprites[kNumStances] = {};
  uint8_t m_maxAlpha = 255;
  bool m_states[kNumStances] = {};
  bool m_enabled = true;
  int32_t m_lastTeam = 0;
  bool m_colourPending = true;
};

}  // namespace hud
