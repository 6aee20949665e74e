#pragma once
// The overlays drawn straight to the screen borrow a font that the HUD and the subtitles also use:
// its colour and scale are shared by every user of the font data, so what an overlay changes for
// its own text is put back afterwards, as it found it.

#include "gfx/font.h"

class SavedFontSettings {
 public:
  explicit SavedFontSettings(CFont& font)
      : m_font(font),
        m_colour(font.GetColor()),
        m_justification(font.GetJustification()),
        m_snapX(font.GetSnapX()),
        m_snapY(font.GetSnapY()) {
    font.GetScale(m_scaleX, m_scaleY);
  }

  void Restore() const {
    m_font.SetColor(m_colour);
    m_font.SetJustification(m_justification);
    m_font.SetSnap(m_snapX, m_snapY);
    m_font.SetScale(m_scaleX, m_scaleY);
  }

 private:
  CFont& m_font;
  unsigned m_colour;
  unsigned m_justification;
  bool m_snapX;
  bool m_snapY;
  float m_scaleX = 0.0f;
  float m_scaleY = 0.0f;
};
