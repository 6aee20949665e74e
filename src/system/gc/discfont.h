#pragma once
// Text over the console's ROM font, drawn straight with the graphics processor: what the disc
// messages need when nothing else of the game's drawing can be trusted.

#include "platform/os/types.h"
#include "platform/romfont/romfont.h"
#include "platform/vi/vi.h"

// Builds the font. The game program's set-up (the default) allocates the font's memory (32-byte
// aligned), which Release frees, and sizes the characters by the font's cell height.
void InitRomFont();
void ReleaseRomFont();
// The boot loader's set-up, chosen before InitRomFont: the font goes into the caller's static
// buffer (OS_FONT_SIZE_ANSI bytes, 32-byte aligned), where it stays, and the characters are
// sized by the cell width.
void RomFontUseStaticBuffer(OSFontHeader* buffer);
// Draws text from (x, y) in pixels; a newline returns to x one leading lower. The width drawn.
int RFPuts(short x, short y, const char* text);
// The width in pixels of the longest line.
int GetRFTextWidth(const char* text);
void DrawMessage(int width, int y, const char* text);
void DrawMessageXY(int x, int y, const char* text);

// Clamps `value` into [low, high] in place.
void ClampValue(int& value, int low, int high);

// Centred lines 36 pixels apart over the frame buffer.
class GCScreenText {
 public:
  static GCScreenText* Instance();
  void SetRenderModeObj(const _GXRenderModeObj* mode);
  // A screen of its own: Begin starts it at line 0 over the render mode's frame (black behind);
  // End copies it to the frame buffer shown, clearing the frame, and waits for a retrace.
  void Begin();
  void End();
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

// Host seam for tests: sees every line the text writer writes, with its line number and
// justification, before it is drawn. Null removes it.
using GCScreenTextLineObserver = void (*)(int line, const char* text, int justification);
void GCScreenTextHostSetLineObserver(GCScreenTextLineObserver observer);
