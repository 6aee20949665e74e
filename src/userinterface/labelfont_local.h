#pragma once
// The default face borrowed to draw a label at a screen position in pixels: the safe area must
// not move it again, so snapping is off while the label draws; colour, scale and snapping are
// given back when the borrow ends.

#include "gfx/font.h"
#include "userinterface/fontmanager.h"

namespace hud {

class ScopedLabelFont {
 public:
  explicit ScopedLabelFont(int size) {
    CFontManager::GetInstance()->FindFont(CFontManager::kDefaultFace, size, &m_font, &m_scale);
    if (!m_font) return;
    m_snapped = m_font->GetSnapX() || m_font->GetSnapY();
    m_font->SetSnap(false, false);
    m_savedColour = m_font->GetColor();
    m_font->GetScale(m_savedX, m_savedY);
  }
  ~ScopedLabelFont() {
    if (!m_font) return;
    m_font->SetScale(m_savedX, m_savedY);
    m_font->SetColor(m_savedColour);
    if (m_snapped) m_font->SetSnap(true, true);
  }
  ScopedLabelFont(const ScopedLabelFont&) = delete;
  ScopedLabelFont& operator=(const ScopedLabelFont&) = delete;

  // Null when the face has no font of that size.
  CFont* Font() const { return m_font; }
  // The scale the face's font is drawn at for the size asked.
  float Scale() const { return m_scale; }

 private:
  CFont* m_font = nullptr;
  float m_scale = 1.0f;
  bool m_snapped = false;
  unsigned m_savedColour = 0;
  float m_savedX = 0.0f, m_savedY = 0.0f;
};

}  // namespace hud
