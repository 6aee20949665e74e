/*
 * Fades a text banner in for the player's pause and out again after the resume. Draw first lets
 * FollowPause compare the mask in g_PauseScreen with bPaused; a change there sets the starting
 * alpha, its step and the frame count. Draw then picks the text and passes it to DrawText with the
 * current alpha. All of this state is static and carries over from frame to frame.
 */
#include "userinterface/pausetransitionobject.h"

#include <algorithm>

#include "corelib/sysprint.h"
#include "display/screen.h"
#include "gfx/font.h"
#include "system/stringtable.h"
#include "system/utf8.h"
#include "userinterface/fontmanager.h"
#include "userinterface/fontsettings_local.h"
#include "userinterface/headsupdisplay.h"
#include "userinterface/pausemenu.h"

CFont* PauseTransitionObject::m_pFont = nullptr;
float PauseTransitionObject::m_fFontScale = 0.0f;
CSprite* PauseTransitionObject::m_pBackgroundSprite = nullptr;
int32_t PauseTransitionObject::bPaused = 0;
int32_t PauseTransitionObject::iTickCount = 0;
int32_t PauseTransitionObject::currentAlpha = 0;
int32_t PauseTransitionObject::iIncrementAlpha = 0;

namespace {

constexpr unsigned kBannerJustification = CFont::JUSTIFY_HCENTRE | CFont::JUSTIFY_BOTTOM;
constexpr float kBannerScale = 1.2f;
constexpr int kBannerWidth = 400;

}  // namespace

// The font is cleared before the lookup, so a lookup that writes nothing leaves null and DrawText
// draws nothing.
void PauseTransitionObject::Init() {
  m_pFont = nullptr;
  m_fFontScale = 0.0f;
  g_fontmanager.FindFont(kFontFace, kFontSize, &m_pFont, &m_fFontScale);
  m_pBackgroundSprite = CHeadsUpDisplay::GetSprite(kBackgroundArtId).sprite;
}

// If bPaused stayed set, the next Draw outside a pause would start a resumed banner.
void PauseTransitionObject::Shutdown() {
  bPaused = 0;
  iTickCount = 0;
}

// The paused banner starts on the frame the player's pause alone is active (not while it is being
// ended), the resumed banner on the frame that stops.
void PauseTransitionObject::FollowPause() {
  // The whole mask is compared: PAUSE_USER with PAUSE_TUTORIAL is 65, not 1, so a second reason
  // also ends the paused state.
  const bool userPauseAlone = g_PauseScreen.m_pauseType == CPauseMenu::PAUSE_USER && g_PauseScreen.m_unpausingType != 1;
  if (userPauseAlone) {
    if (bPaused) return;
    bPaused = 1;
    currentAlpha = 0;
    iIncrementAlpha = kFadeStep;
    iTickCount = 0;
  } else if (bPaused) {
    bPaused = 0;
    iTickCount = kResumedFrames;
    currentAlpha = 255;
    iIncrementAlpha = -kFadeStep;
  }
}

void PauseTransitionObject::Draw() {
  FollowPause();
  if (!bPaused && iTickCount <= 0) return;
  const int32_t id = bPaused ? kPausedTextId : kResumedTextId;
  if (!bPaused) --iTickCount;
  const char* text = System::StringTable::Find(id);
  if (!text) {
    SysPrintMsg("Missing PauseTransition Text: Check PauseTransitionText is in Lexora");
    text = bPaused ? "$Paused..." : "$Resumed...";
  }
  // The alpha from before the step is drawn, so a fade-in shows 0, 25, 50 and so on to 250, then
  // 255 on the twelfth frame.
  const int32_t alpha = currentAlpha;
  currentAlpha = std::clamp(currentAlpha + iIncrementAlpha, 0, 255);
  DrawText(text, alpha);
}

void PauseTransitionObject::DrawText(const char* text, int32_t alpha) {
  if (!m_pFont) return;
  uint16_t wide[kMaxTextChars + 1];
  Utf8_To_Unicode(text, wide, kMaxTextChars + 1);
  const SavedFontSettings saved(*m_pFont);
  m_pFont->SetColor(CColor{255, 255, 255, uint8_t(alpha)});
  m_pFont->SetSnap(false, false);
  m_pFont->SetJustification(kBannerJustification);
  m_pFont->SetScale(kBannerScale, kBannerScale);
  int width = 0;
  int height = 0;
  g_fontmanager.FormatTextToFitWidth(wide, m_pFont, kBannerWidth, &width, &height);
  g_fontmanager.RenderMultiLine(m_pFont, float(CScreen::m_sWidth) / 2.0f,
                                float(CScreen::m_sHeight) / 2.0f - float(height) * CScreen::m_sHeightScale * 0.5f,
                                wide);
  saved.Restore();
}
