/*
 * Shows a countdown as text over a sprite, and draws the animated timer that leads into it.
 * HudBombTimer turns its ticks into whole seconds on each Update and Draw relies on the flag set
 * there. AnimatedBombTimer layers background, foreground and its own frames, then hands over to
 * the bomb timer when its animation ends.
 */
#include "userinterface/hudbombtimer.h"

#include "corelib/crc32.h"
#include "display/screen.h"
#include "system/formatstring.h"
#include "userinterface/fontobject.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/hudchild_local.h"
#include "userinterface/hudunits_local.h"

namespace hud {

namespace {

constexpr CColor kWhite{255, 255, 255, 255};

}  // namespace

int HudBombTimer::CreateTimer(const char* name, const char* font, int size, const CVector3& offset, int sprite) {
  auto* text = new FontObject(Qel::CRC32::CalcString(FormatString("%s_%s", name ? name : "", font ? font : "")));
  text->SetText("");
  text->SetColor(kWhite);
  text->SetFont(font, size);
  text->SetOffset(offset);
  if (sprite != 0) AddSprite(CHeadsUpDisplay::GetSprite(sprite), 0);
  // AdoptChild has destroyed the text when it returns false, so the pointer is dropped.
  m_text = AdoptChild(*this, text, kCentredOnParent) ? text : nullptr;
  return 1;
}

void HudBombTimer::Update(float dt, IAvatarContext* ctx) {
  if (m_text) {
    const float seconds = m_ticks * kSecondsPerFrame;
    m_showing = seconds > 0.0f;
    // Seconds are cut, not rounded: 59.9 shows 59, and the last part-second shows 0 while the
    // timer is still drawn.
    m_text->SetText(m_showing ? FormatString("%d", int(seconds)) : " ");
  }
  SpriteObject::Update(dt, ctx);
}

void HudBombTimer::Draw() {
  if (m_showing) SpriteObject::Draw();
}

void AnimatedBombTimer::DrawElementAt(const SpriteElement& e, float dx, float dy, float w, float h, CColor colour) {
  // DrawSprite works from the object's own fields, so they are overwritten for one call and put
  // back afterwards.
  const CVector3 position = m_position;
  const float width = m_width, height = m_height;
  const CColor own = m_colour;
  m_position.x += dx * CScreen::m_sWidthScale;
  m_position.y += dy * CScreen::m_sHeightScale;
  m_width = w;
  m_height = h;
  m_colour = colour;
  DrawSprite(e);
  m_position = position;
  m_width = width;
  m_height = height;
  m_colour = own;
}

void AnimatedBombTimer::Draw() {
  if (!m_visible) return;
  DrawElementAt(m_background, float(m_backgroundX), float(m_backgroundY), float(m_backgroundWidth),
                float(m_backgroundHeight), m_colour);
  DrawElementAt(m_foreground, 0.0f, 0.0f, m_width, m_height, kWhite);
  SpriteObject::Draw();
}

void AnimatedBombTimer::OnEndAnimation() {
  SetVisibility(false);
  if (m_bombTimer) m_bombTimer->SetVisibility(true);
}

}  // namespace hud
