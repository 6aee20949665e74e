#pragma once
// The banner of the player's pause: "$Paused..." fades in while the player's own pause is the only
// one, and "$Resumed..." fades out for a short while after it ends. Static: one banner for the
// whole program.

#include <cstdint>

class CFont;
class CSprite;

class PauseTransitionObject {
 public:
  static constexpr unsigned int kFontFace = 0xfd0b0fe4;
  static constexpr int kFontSize = 16;
  static constexpr int32_t kPausedTextId = 0x1033f1e0;
  static constexpr int32_t kResumedTextId = 0x1eac83ac;
  static constexpr int kBackgroundArtId = int(0xfacb8295);
  static constexpr int32_t kFadeStep = 25;
  // Frames the resumed banner shows.
  static constexpr int32_t kResumedFrames = 40;
  static constexpr int kMaxTextChars = 63;

  // At every user pause: the banner's font and art.
  static void Init();
  // Level shutdown: the banner is idle.
  static void Shutdown();
  // Once a frame: follows the pause mask and draws the banner that is up (nothing without a font).
  static void Draw();

  static CFont* m_pFont;
  static float m_fFontScale;
  static CSprite* m_pBackgroundSprite;
  static int32_t bPaused;
  static int32_t iTickCount;
  static int32_t currentAlpha;
  static int32_t iIncrementAlpha;

 private:
  static void FollowPause();
  static void DrawText(const char* text, int32_t alpha);
};
