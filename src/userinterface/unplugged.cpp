/*
 * Draws a framed, centred message asking for a controller to be reconnected or for START on the
 * one to use. Display looks up the font and frame art, builds and measures the text, and sizes the
 * frame from that measure, so the frame comes after the measuring but before the text that lies on
 * it. The font and sprite pointers are kept between calls, and one that is still null is looked up
 * again next time. Without the sprite the text still appears; without the font nothing does.
 */
#include "userinterface/unplugged_local.h"

#include <cstdio>

#include "display/screen.h"
#include "gfx/font.h"
#include "gfx/sprite.h"
#include "system/utf8.h"
#include "userinterface/fontmanager.h"
#include "userinterface/fontsettings_local.h"
#include "userinterface/headsupdisplay.h"

namespace {

constexpr CColor kUnpluggedFrameColour{255, 255, 255, 255};
constexpr CColor kUnpluggedTextColour{255, 255, 255, 255};
constexpr float kUnpluggedDepth = 1.0f;

// By prompt; %d is the controller's number as printed on the console (slot + 1).
constexpr const char* kUnpluggedMessages[] = {
    "The controller in slot %d has been disconnected.\nPlease reconnect it and press START to continue.",
    "The controller in slot %d has changed.\nPress START on the controller you want to use.",
};

// The nine cells: the corner art sits in the texture's top-left quarter, the edge piece in its
// bottom-left quarter and the fill in its bottom-right quarter, each turned to its place.
struct UnpluggedCell {
  int column, row;  // 0 border before, 1 inside, 2 border after
  float uv[4][2];
};
// The top-right cell, for example, puts texture point (0, 0) at its top-right corner instead of
// its top-left, which turns the corner art a quarter clockwise.
constexpr UnpluggedCell kUnpluggedCells[] = {
    {0, 0, {{0, 0}, {0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}}}, {1, 0, {{0, 1}, {0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}}},
    {2, 0, {{0, 0.5f}, {0, 0}, {0.5f, 0}, {0.5f, 0.5f}}}, {0, 1, {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}}},
    {1, 1, {{0.5f, 0.5f}, {1, 0.5f}, {1, 1}, {0.5f, 1}}}, {2, 1, {{0.5f, 1}, {0, 1}, {0, 0.5f}, {0.5f, 0.5f}}},
    {0, 2, {{0.5f, 0}, {0.5f, 0.5f}, {0, 0.5f}, {0, 0}}}, {1, 2, {{0.5f, 0.5f}, {0.5f, 1}, {0, 1}, {0, 0.5f}}},
    {2, 2, {{0.5f, 0.5f}, {0, 0.5f}, {0, 0}, {0.5f, 0}}},
};

}  // namespace

void CUnplugged::FindArt() {
  if (!m_font) g_fontmanager.FindFont(kFontFace, kFontSize, &m_font, &m_fontScale);
  if (!m_background) m_background = CHeadsUpDisplay::GetSprite(kFrameArtId).sprite;
}

void CUnplugged::GetWarningMessage(int controller, uint16_t* buffer, int capacity, ePrompt prompt) const {
  if (!buffer || capacity <= 0) return;
  char text[kMaxMessageChars];
  std::snprintf(text, sizeof text, kUnpluggedMessages[prompt == PROMPT_WRONG_CONTROLLER ? 1 : 0], controller + 1);
  Utf8_To_Unicode(text, buffer, capacity);
}

void CUnplugged::Display(int controller, ePrompt prompt) {
  FindArt();
  if (!m_font) return;
  uint16_t message[kMaxMessageChars];
  GetWarningMessage(controller, message, kMaxMessageChars, prompt);
  const float cx = float(CScreen::m_sWidth) / 2.0f;
  const float cy = float(CScreen::m_sHeight) / 2.0f;
  // The font comes from the font manager and is not this box's own, so the settings changed below
  // are put back by Restore at the end.
  const SavedFontSettings saved(*m_font);
  m_font->SetSnap(false, false);
  m_font->SetJustification(CFont::JUSTIFY_HCENTRE);
  m_font->SetScale(m_fontScale * CScreen::m_sWidthScale, m_fontScale * CScreen::m_sHeightScale);
  int w = 0;
  int h = 0;
  g_fontmanager.FormatTextToFitWidth(message, m_font, kTextWidth, &w, &h);
  const float halfW = float(w) / 2.0f;
  const float halfH = float(h) / 2.0f;
  // On a 640 by 480 screen, text measured at 300 by 40 gives a frame from (150, 200) to (490,
  // 280), with the text starting at y 220.
  DrawBackground(cx - halfW - kMargin, cy - halfH - kMargin, cx + halfW + kMargin, cy + halfH + kMargin);
  m_font->SetColor(kUnpluggedTextColour);
  g_fontmanager.RenderMultiLine(m_font, cx, cy - halfH, message);
  saved.Restore();
}

void CUnplugged::DrawBackground(float x0, float y0, float x1, float y1) {
  if (!m_background) return;
  // Only the middle column and row stretch: a frame from x 150 to 490 is cut at 158 and 482.
  // Display's margins make it at least 40 wide, so the two borders cannot cross.
  const float xs[4] = {x0, x0 + kBorder, x1 - kBorder, x1};
  const float ys[4] = {y0, y0 + kBorder, y1 - kBorder, y1};
  for (const UnpluggedCell& cell : kUnpluggedCells)
    DrawBox(m_background, kUnpluggedFrameColour, cell.uv, xs[cell.column], ys[cell.row], xs[cell.column + 1],
            ys[cell.row + 1]);
}

void CUnplugged::DrawBox(CSprite* sprite, CColor colour, const float (&uv)[4][2], float x0, float y0, float x1,
                         float y1) {
  if (!sprite) return;
  const QelGL::Colour c{colour.r, colour.g, colour.b, colour.a};
  const _spritepolyvert corners[4] = {
      {uv[0][0], uv[0][1], x0, y0, kUnpluggedDepth, c},
      {uv[1][0], uv[1][1], x1, y0, kUnpluggedDepth, c},
      {uv[2][0], uv[2][1], x1, y1, kUnpluggedDepth, c},
      {uv[3][0], uv[3][1], x0, y1, kUnpluggedDepth, c},
  };
  sprite->DrawPoly(corners, 4, CSprite::POLY_POLYGON);
}
