#pragma once
// Text over the console's ROM font, drawn straight with the graphics processor: what the disc
// messages need when nothing else of the game's drawing can be trusted.

#include "platform/os/types.h"
#include "platform/vi/vi.h"

// Takes the font's memory (32-byte aligned) and builds the font; Release frees it.
void InitRomFont();
void ReleaseRomFont();
// Draws text from (x, y) in pixels; a newline returns to x one leading lower. The width drawn.
int RFPuts(short x, short y, const char* text);
// The width in pixels of the longest line.
int GetRFTextWidth(const char* text);
void DrawMessage(int width, int y, const char* text);
void DrawMessageXY(int x, int y, const char* text);

// Centred lines 36 pixels apart over the frame buffer.
class GCScreenText {
 public:
  static GCScreenText* Instance();
  void SetRenderModeObj(const _GXRenderModeObj* mode);
  void SetCurrLine(int line);
  int DetermineFirstLine(int lines) const { return (m_numLines - lines) / 2; }
  int GetLineYPos(int line) const { return line * 36 + m_topMargin; }
  void SkipLines(int lines) { SetCurrLine(m_currLine + lines); }
  void WriteLine(const char* text, int justification);

 private:
  const _GXRenderModeObj* m_renderMode = nullptr;
  int m_numLines = 0;
  int m_currLine = 0;
  int m_topMargin = 0;
};

// One full screen of four centred lines, drawn into the frame being built.
void DiscFontShowScreen(const char* const lines[4]);
