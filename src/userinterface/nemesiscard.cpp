/*
 * Runs a picture card with a name text through a timed fade. ShowNemesisCard starts the timer at
 * alpha 0, and each Update then works out an alpha from the time left and gives it to card and
 * text through SetCardAlpha. The current alpha lives in the card's own colour, so it carries over
 * from one frame to the next. The card owns its picture but not its text.
 */
#include "userinterface/nemesiscard_local.h"

#include <algorithm>

#include "display/screen.h"
#include "gfx/sprite.h"
#include "system/stringtable.h"
#include "userinterface/fontobject.h"

namespace hud {

namespace {

constexpr int32_t kNemesisTextId = int32_t(0x7e0c8402);
constexpr const char* kNemesisFallback = "Unknown Nemesis";

}  // namespace

NemesisCard::NemesisCard(int id) : SpriteObject(id) { m_visible = false; }

NemesisCard::~NemesisCard() { delete m_picture; }

// The picture is drawn at the card's size, which the layout sets; the sprite keeps its own.
void NemesisCard::CreateNemesisSprite(int spriteId, int /*width*/, int /*height*/) {
  if (!CSprite::DoesSpriteExist(unsigned(spriteId))) return;
  delete m_picture;
  m_picture = new CSprite(unsigned(kPictureId));
  AddSprite(SpriteElement{m_picture, 0.0f, 0.0f, 1.0f, 1.0f}, 0);
  m_hasPictureElement = true;
}

void NemesisCard::SetCardAlpha(uint8_t alpha) {
  CColor colour = m_colour;
  colour.a = alpha;
  SetColor(colour);
  if (!m_nameText) return;
  CColor text = m_nameText->GetColor();
  text.a = alpha;
  m_nameText->SetColor(text);
}

// Calling this while the card is showing starts the 7 seconds again from alpha 0.
void NemesisCard::ShowNemesisCard() {
  SetVisibility(true);
  SetColor(NemesisCardColour);
  if (m_nameText) {
    m_nameText->SetColor(NemesisCardColour);
    if (FontObject* text = m_nameText->AsFontObject())
      text->SetText(System::StringTable::FindWithDefault(kNemesisTextId, kNemesisFallback));
  }
  m_timeLeft = NEMESIS_CARD_DISPLAY_TIME;
}

void NemesisCard::Update(float dt, IAvatarContext* ctx) {
  if (m_timeLeft <= 0.0f) {
    HudObject::SetVisibility(false);
  } else {
    // dt is in ticks, the timer in seconds.
    m_timeLeft -= dt / CScreen::m_sTickPerSecond;
    // Between the fades the alpha of the last fade-in frame is held. With 6.5 seconds left alpha
    // is 127, and with 1 second left it is 127 again.
    float alpha = float(m_colour.a);
    if (m_timeLeft > NEMESIS_CARD_DISPLAY_TIME - NEMESIS_CARD_FADE_IN_TIME)
      alpha = (NEMESIS_CARD_DISPLAY_TIME - m_timeLeft) / NEMESIS_CARD_FADE_IN_TIME * 255.0f;
    else if (m_timeLeft < NEMESIS_CARD_FADE_OUT_TIME)
      alpha = std::max(m_timeLeft / NEMESIS_CARD_FADE_OUT_TIME * 255.0f, 0.0f);
    SetCardAlpha(uint8_t(std::clamp(alpha, 0.0f, 255.0f)));
  }
  SpriteObject::Update(dt, ctx);
}

}  // namespace hud
