/*
 * Draws lines of text from the console's ROM font as textured quads. InitRomFont has to come
 * first: without a font, RFPuts and GetRFTextWidth return 0. GCScreenText turns a line number into
 * a height and passes the text to DrawMessage, which measures and centres it; DrawMessageXY then
 * sets the graphics state and RFPuts places one quad per character. The font, the character size
 * and the sheet last loaded are shared by all of these, and DiscFontShowScreen runs the whole
 * sequence for one screen.
 */
#include "system/gc/discfont.h"

#include <cstring>

#include "platform/gx/gx.h"
#include "platform/gx/gx_mtx.h"
#include "platform/romfont/romfont.h"
#include "system/alloc.h"

namespace {

constexpr int kLineSpacing = 36;
constexpr int kSubPixel = 16;  // placement in 1/16 pixel

OSFontHeader* g_pFontData = nullptr;
void* g_pLastSheet = nullptr;
int g_fontSize = 0;
int g_fontSpace = -kSubPixel;
// The boot loader's buffer; null: the game program's set-up.
OSFontHeader* s_staticFontBuffer = nullptr;
GCScreenTextLineObserver s_lineObserver = nullptr;

// The frame the lines are laid out on when the screen has given none.
_GXRenderModeObj MakeDefaultMode() {
  _GXRenderModeObj m{};
  m.fbWidth = 640;
  m.efbHeight = 480;
  m.xfbHeight = 480;
  return m;
}
const _GXRenderModeObj s_defaultMode = MakeDefaultMode();

void LoadSheet(void* sheet, GXTexMapID map) {
  // A run of characters on one sheet loads it once. Only the address is compared, so g_pLastSheet
  // must be cleared whenever the texture map or the font memory may have changed.
  if (sheet == g_pLastSheet) return;
  const OSFontHeader* f = g_pFontData;
  GXTexObj obj;
  GXInitTexObj(&obj, sheet, f->sheetWidth, f->sheetHeight, GX_TF_I4, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, map);
  // Texture coordinates are given in texels: scale them to the sheet.
  Mtx m = {{1.0f / f->sheetWidth, 0, 0, 0}, {0, 1.0f / f->sheetHeight, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
  g_pLastSheet = sheet;
}

// One quad of one character; x, y in 1/16 pixel, s, t the cell's texel corner.
void DrawFontChar(int x, int y, int s, int t) {
  const OSFontHeader* f = g_pFontData;
  // Keeps the cell's proportions: a 20 by 24 cell at size 320 (20 pixels) gives 20 * 320 / 24 =
  // 266, drawn 16 pixels wide and 20 high.
  const int w = f->cellWidth * g_fontSize / f->cellHeight;
  const int h = g_fontSize;
  // The corners run top left, top right, bottom right, bottom left. Position and texel alternate
  // in the order DrawMessageXY describes, and exactly four pairs must follow.
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition3s16(s16(x / kSubPixel), s16(y / kSubPixel), 0);
  GXTexCoord2s16(s16(s), s16(t));
  GXPosition3s16(s16((x + w) / kSubPixel), s16(y / kSubPixel), 0);
  GXTexCoord2s16(s16(s + f->cellWidth), s16(t));
  GXPosition3s16(s16((x + w) / kSubPixel), s16((y + h) / kSubPixel), 0);
  GXTexCoord2s16(s16(s + f->cellWidth), s16(t + f->cellHeight));
  GXPosition3s16(s16(x / kSubPixel), s16((y + h) / kSubPixel), 0);
  GXTexCoord2s16(s16(s), s16(t + f->cellHeight));
  GXEnd();
}

// Pixels to the next character, one less than the scaled width: width 20 in a cell 24 high at size
// 384 gives 320 / 16 - 1 = 19.
int Advance(int width) { return width * g_fontSize / g_pFontData->cellHeight / kSubPixel - 1; }

}  // namespace

void RomFontUseStaticBuffer(OSFontHeader* buffer) { s_staticFontBuffer = buffer; }

void InitRomFont() {
  if (g_pFontData) return;
  g_pFontData = s_staticFontBuffer ? s_staticFontBuffer
                                   : static_cast<OSFontHeader*>(ZNK_allocalign("rom font", OS_FONT_SIZE_ANSI, 32, 0));
  if (!g_pFontData) return;
  OSInitFont(g_pFontData);
  // The cell sizes can be read only after OSInitFont has filled in the header.
  g_fontSize = (s_staticFontBuffer ? g_pFontData->cellWidth : g_pFontData->cellHeight) * kSubPixel;
  g_fontSpace = -kSubPixel;
  g_pLastSheet = nullptr;
}

void ReleaseRomFont() {
  // A static buffer belongs to the caller and is not freed. With no font and no static buffer both
  // pointers are null, so nothing is freed either.
  if (g_pFontData != s_staticFontBuffer) ZNK_free(g_pFontData);
  g_pFontData = nullptr;
  // The next font may be allocated at the same address; a sheet pointer kept from this one would
  // make LoadSheet skip a load it needs.
  g_pLastSheet = nullptr;
}

int RFPuts(short x, short y, const char* text) {
  if (!g_pFontData || !text) return 0;
  int cx = x;
  int cy = y;
  int widest = 0;
  while (*text) {
    if (*text == '\n') {
      // A line's width counts only once the line ends; the last one, which has no newline, is
      // compared in the return.
      widest = cx - x > widest ? cx - x : widest;
      cx = x;
      cy += g_pFontData->leading;
      ++text;
      continue;
    }
    void* sheet = nullptr;
    s32 s = 0, t = 0, width = 0;
    text = OSGetFontTexture(text, &sheet, &s, &t, &width);
    if (!sheet) break;
    LoadSheet(sheet, GX_TEXMAP0);
    DrawFontChar(cx * kSubPixel, cy * kSubPixel, s, t);
    cx += Advance(width);
  }
  return cx - x > widest ? cx - x : widest;
}

int GetRFTextWidth(const char* text) {
  if (!g_pFontData || !text) return 0;
  int line = 0;
  int widest = 0;
  while (*text) {
    if (*text == '\n') {
      line = 0;
      ++text;
      continue;
    }
    s32 width = 0;
    const char* next = OSGetFontWidth(text, &width);
    // If the pointer did not move, the loop would never end.
    if (next == text) break;
    text = next;
    line += Advance(width);
    if (line > widest) widest = line;
  }
  return widest;
}

// Centres by the longest line: a text 200 wide on a 640 frame starts at x = 220. A text wider than
// the frame gets a negative x and runs off both sides.
void DrawMessage(int width, int y, const char* text) { DrawMessageXY((width - GetRFTextWidth(text)) / 2, y, text); }

void DrawMessageXY(int x, int y, const char* text) {
  // Other drawing may have taken the texture map since the last message.
  g_pLastSheet = nullptr;
  GXClearVtxDesc();
  // Must match DrawFontChar: whole-pixel positions and texel coordinates, both 16-bit and sent
  // directly. GX_TEXMTX0, loaded by LoadSheet, scales the texels to the sheet.
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  // An I4 texture gives its intensity as alpha too, so the dark part of a cell leaves the picture
  // behind it visible.
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  RFPuts(short(x), short(y + (g_pFontData ? g_pFontData->ascent : 0)), text);
}

GCScreenText* GCScreenText::Instance() {
  static GCScreenText s_instance;
  return &s_instance;
}

void GCScreenText::SetRenderModeObj(const _GXRenderModeObj* mode) {
  m_renderMode = mode ? mode : &s_defaultMode;
  // For 480 rows: 480 / 36 = 13 lines, and the 12 rows left over give a top margin of 6.
  m_numLines = m_renderMode->efbHeight / kLineSpacing;
  m_topMargin = (m_renderMode->efbHeight % kLineSpacing) / 2;
  m_currLine = 0;
}

void ClampValue(int& value, int low, int high) {
  if (value < low) value = low;
  if (value > high) value = high;
}

void GCScreenText::SetCurrLine(int line) {
  // m_numLines itself is allowed: it is the position after the last line, where SkipLines ends up
  // once the screen is full.
  ClampValue(line, 0, m_numLines);
  m_currLine = line;
}

void GCScreenText::Begin() {
  if (!m_renderMode) SetRenderModeObj(nullptr);
  m_currLine = 0;
  Mtx44 ortho;
  // One unit is one pixel, with y growing downwards from the top left corner.
  C_MTXOrtho(ortho, 0, m_renderMode->efbHeight, 0, m_renderMode->fbWidth, 0, 1);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(0);
  // Takes effect when End copies the frame with clearing on: the frame is then left black, at the
  // farthest depth.
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
}

void GCScreenText::End() {
  GXCopyDisp(VIGetCurrentFrameBuffer(), GX_TRUE);
  // The copy is only queued until here; waiting for the graphics processor ensures that it is
  // finished before the retrace.
  GXDrawDone();
  VIWaitForRetrace();
}

void GCScreenText::WriteLine(const char* text, int justification) {
  if (s_lineObserver) s_lineObserver(m_currLine, text, justification);
  // Needs a render mode, set by Begin or SetRenderModeObj. The justification goes to the observer
  // alone; the drawing centres the line.
  DrawMessage(m_renderMode->fbWidth, GetLineYPos(m_currLine), text);
  SkipLines(1);
}

void GCScreenTextHostSetLineObserver(GCScreenTextLineObserver observer) { s_lineObserver = observer; }

void DiscFontShowScreen(const char* const lines[4]) {
  GXDrawDone();
  InitRomFont();
  if (!g_pFontData) return;
  GCScreenText* writer = GCScreenText::Instance();
  writer->SetRenderModeObj(nullptr);
  const float w = 640, h = 480;
  // Maps x 0..640 to -1..1 and y 0..480 to 1..-1, the same 640 by 480 frame that the default
  // render mode lays the lines out on.
  Mtx44 ortho = {{2 / w, 0, 0, -1}, {0, -2 / h, 0, 1}, {0, 0, -1, 0}, {0, 0, 0, 1}};
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetNumChans(0);
  GXSetCullMode(GX_CULL_NONE);
  // Four of 13 lines start at (13 - 4) / 2 = 4, which puts them at y = 150, 186, 222 and 258.
  writer->SetCurrLine(writer->DetermineFirstLine(4));
  for (int i = 0; i < 4; ++i) writer->WriteLine(lines[i] ? lines[i] : "", 0);
  // The graphics processor reads the sheets straight from the font's memory, so it must be done
  // before that memory is released.
  GXDrawDone();
  ReleaseRomFont();
}
