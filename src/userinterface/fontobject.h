#pragma once
// A HUD object that shows one line of text in a font: the text is kept as 16-bit characters,
// converted only when the UTF-8 text given changes, and measured in the next update. A text
// bound to a data key takes the heads-up display's value of that key every update.

#include <cstdint>

#include "userinterface/hudobject.h"

class CFont;

class FontObject : public HudObject {
 public:
  explicit FontObject(unsigned int id);
  ~FontObject() override;

  // The data-bound value, the measuring of a changed text, then the base update. Without a
  // context or a font the text and the size stay as they are.
  void Update(float dt, IAvatarContext* ctx) override;
  void Draw() override;
  FontObject* AsFontObject() override { return this; }

  // The font manager's font of the face name for the size, with its scale.
  void SetFont(const char* name, int size);
  void SetFont(CFont* font) {
    m_font = font;
    m_needsUpdate = true;
  }
  void SetFontScale(float scale) {
    m_fontScale = scale;
    m_needsUpdate = true;
  }
  // Nothing happens when the text's CRC-32 is the one of the text given last; null is empty.
  void SetText(const char* utf8);
  // 0: a static text; else the CRC of a heads-up display value the text shows.
  void SetDataKey(int key) {
    m_dataKey = key;
    m_needsUpdate = true;
  }

  CFont* GetFont() const { return m_font; }
  float GetFontScale() const { return m_fontScale; }
  const unsigned short* GetText() const { return m_text; }
  int GetDataKey() const { return m_dataKey; }

 private:
  void FreeText();

  float m_fontScale = 1.0f;
  CFont* m_font = nullptr;
  unsigned short* m_text;
  uint32_t m_textCrc = 0;
  int32_t m_dataKey = 0;
  bool m_textCrcValid = false;
  // The text while none is set; never freed.
  unsigned short m_emptyText[1] = {0};
};
