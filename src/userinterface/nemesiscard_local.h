#pragma once
// The nemesis card: a picture with a name text under it, shown for 7 seconds, fading in over
// the first second and out over the last two.

#include "userinterface/spriteobject.h"

class CSprite;

namespace hud {

inline constexpr float NEMESIS_CARD_DISPLAY_TIME = 7.0f;
inline constexpr float NEMESIS_CARD_FADE_IN_TIME = 1.0f;
inline constexpr float NEMESIS_CARD_FADE_OUT_TIME = 2.0f;
inline constexpr CColor NemesisCardColour{255, 255, 255, 0};

class NemesisCard : public SpriteObject {
 public:
  // The layout's picture and name text of the card.
  static constexpr int kPictureId = int(0x1095423e);
  static constexpr int kNameTextId = int(0xb813c8c3);

  explicit NemesisCard(int id);
  ~NemesisCard() override;

  // The picture `spriteId` as frame 0, when the level has it; nothing otherwise. The size is the
  // element's.
  void CreateNemesisSprite(int spriteId, int width, int height);
  // Shows the card from the start of its 7 seconds, at alpha 0, with the nemesis text.
  void ShowNemesisCard();
  // The fade of a showing card; a card whose time ran out is hidden.
  void Update(float dt, IAvatarContext* ctx) override;

  // The name text shown with the card (not owned); may be null.
  void SetNameText(HudObject* text) { m_nameText = text; }
  HudObject* GetNameText() const { return m_nameText; }
  // The alignment the layout worked out, kept for reference.
  void SetFlags(int flags) { m_flags = flags; }
  int GetFlags() const { return m_flags; }
  float GetTimeLeft() const { return m_timeLeft; }
  CSprite* GetPicture() const { return m_picture; }

 private:
  void SetCardAlpha(uint8_t alpha);

  CSprite* m_picture = nullptr;
  bool m_hasPictureElement = false;
  HudObject* m_nameText = nullptr;
  float m_timeLeft = 0.0f;
  int m_flags = 0;
};

}  // namespace hud
