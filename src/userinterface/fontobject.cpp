/*
 * Keeps a line of text as 16-bit characters and measures and draws it with a font borrowed from
 * the font manager. The setters only mark the object as changed, so its size is out of date until
 * the next Update that has a font. Both measuring and drawing set the shared font's scale for
 * themselves and put the previous one back.
 */
#include "userinterface/fontobject.h"

#include "corelib/crc32.h"
#include "display/camera.h"
#include "display/screen.h"
#include "gfx/font.h"
#include "scene/iavatarcontext.h"
#include "system/utf8.h"
#include "userinterface/fontmanager.h"
#include "userinterface/headsupdisplay.h"

FontObject::FontObject(unsigned int id) : HudObject(int(id)), m_text(m_emptyText) { m_needsUpdate = true; }

FontObject::~FontObject() { FreeText(); }

void FontObject::FreeText() {
  if (m_text != m_emptyText) delete[] m_text;
  // m_text is never left null, which lets Update and Draw read it without a test.
  m_text = m_emptyText;
}

void FontObject::SetFont(const char* name, int size) {
  CFontManager::GetInstance()->FindFont(Qel::CRC32::CalcString(name), size, &m_font, &m_fontScale, nullptr);
  m_needsUpdate = true;
}

void FontObject::SetText(const char* utf8) {
  const uint32_t crc = Qel::CRC32::CalcString(utf8);
  // The flag lets the first text through even if its CRC equals the initial 0 of m_textCrc.
  if (m_textCrcValid && crc == m_textCrc) return;
  m_textCrc = crc;
  m_textCrcValid = true;
  FreeText();
  const int length = utf8 && utf8[0] ? GetUnicodeStrLen(utf8) : 0;
  if (length > 0) {
    m_text = new unsigned short[size_t(length) + 1];
    Utf8_To_Unicode(utf8, m_text, length + 1);
  }
  m_needsUpdate = true;
}

void FontObject::Update(float dt, IAvatarContext* ctx) {
  if (m_dataKey != 0) {
    const CCamera* camera = ctx ? ctx->GetCamera() : nullptr;
    if (const CHeadsUpDisplay* hud = camera ? camera->GetHUD() : nullptr) SetText(hud->GetValue(m_dataKey));
  }
  if (m_needsUpdate && m_font) {
    float savedX = 0.0f, savedY = 0.0f;
    m_font->GetScale(savedX, savedY);
    // The size is measured without the screen's width and height scales, which only Draw
    // multiplies in.
    m_font->SetScale(m_fontScale, m_fontScale);
    m_font->GetRenderedSizeW(m_text, m_width, m_height);
    m_font->SetScale(savedX, savedY);
  }
  HudObject::Update(dt, ctx);
}

void FontObject::Draw() {
  if (m_visible && m_text[0] != 0 && m_font) {
    const unsigned colour = m_font->GetColor();
    float scaleX = 0.0f, scaleY = 0.0f;
    m_font->GetScale(scaleX, scaleY);
    m_font->SetSnap(m_horizontalSafeArea, m_verticalSafeArea);
    m_font->SetColor(m_colour);
    m_font->SetScale(m_fontScale * CScreen::m_sWidthScale, m_fontScale * CScreen::m_sHeightScale);
    m_font->DrawTextW(m_position.x, m_position.y, m_text);
    m_font->SetColor(colour);
    m_font->SetScale(scaleX, scaleY);
    // The font manager hands its fonts out with both safe-area flags clear.
    m_font->SetSnap(false, false);
  }
  HudObject::Draw();
}
