/*
 * Two kinds of objective marker: one slides a flag sideways by a signed balance, the other shows a
 * number that blinks while it is contested. Both are fed from outside and do their moving or
 * blinking in Update before the base sprite updates.
 */
#include "userinterface/objectivemeter.h"

#include <cstdio>

#include "corelib/crc32.h"
#include "userinterface/fontobject.h"
#include "userinterface/hudchild_local.h"

namespace hud {

ObjectiveMeter::ObjectiveMeter(int id) : SpriteObject(id) { m_visible = false; }

void ObjectiveMeter::SetFlag(SpriteObject* flag) {
  m_flag = flag;
  // Update places the flag from this base, so the flag must have its laid-out offset before it is
  // handed over.
  if (flag) m_flagBaseX = flag->GetOffset().x;
}

void ObjectiveMeter::SetFlagColor(const CColor& colour) {
  if (m_flag) m_flag->SetColor(colour);
}

void ObjectiveMeter::Update(float dt, IAvatarContext* ctx) {
  if (m_flag) {
    CVector3 offset = m_flag->GetOffset();
    // Worked from the base rather than the last offset, so it does not drift: base 100, width 80
    // and value -1 give 60.
    offset.x = m_flagBaseX + m_value * m_width * 0.5f;
    m_flag->SetOffset(offset);
  }
  SpriteObject::Update(dt, ctx);
}

InvasionObjectiveMeter::InvasionObjectiveMeter(int id) : SpriteObject(id) { m_visible = false; }

void InvasionObjectiveMeter::CreateFont(int index, const char* font, int size, const CVector3& offset) {
  char name[32];
  std::snprintf(name, sizeof name, "InvasionMeterFont%d", index);
  char digit[16];
  std::snprintf(digit, sizeof digit, "%d", index);
  auto* text = new FontObject(Qel::CRC32::CalcString(name));
  text->SetText(digit);
  text->SetColor(CColor{255, 255, 255, 255});
  text->SetOffset(offset);
  text->SetFont(font, size);
  // If the adoption fails the meter keeps no text, and SetFontText and Blink then do nothing.
  m_text = AdoptChild(*this, text, kCentredOnParent) ? text : nullptr;
}

void InvasionObjectiveMeter::SetFontText(const char* text) {
  if (m_text) m_text->SetText(text);
}

void InvasionObjectiveMeter::StartBlinking() {
  if (m_blinking) return;
  m_blinking = true;
  Blink(false);
  m_blinkCountdown = kBlinkFrames;
}

void InvasionObjectiveMeter::StopBlinking() {
  m_blinking = false;
  Blink(true);
}

void InvasionObjectiveMeter::Blink(bool forceOn) {
  if (!m_text) return;
  // The inversion swaps 255 and 0; an alpha of 200 would swap with 55.
  m_text->SetAlpha(forceOn ? 255 : uint8_t(255 - m_text->GetColor().a));
}

void InvasionObjectiveMeter::Update(float dt, IAvatarContext* ctx) {
  if (m_blinking) {
    m_blinkCountdown -= dt;
    // Strictly below 0: with dt 1 the number flips on every 31st update.
    if (m_blinkCountdown < 0.0f) {
      m_blinkCountdown = kBlinkFrames;
      Blink(false);
    }
  }
  SpriteObject::Update(dt, ctx);
}

}  // namespace hud
