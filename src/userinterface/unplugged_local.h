#pragma once
// The framed message box of the controller pauses, drawn centred on the screen by the pause menu.

#include <cstdint>

#include "corelib/color.h"

class CFont;
class CSprite;

class CUnplugged {
 public:
  // 0 for the controller pauses 2 and 16, 1 for 128 and 256.
  enum ePrompt : int32_t { PROMPT_RECONNECT = 0, PROMPT_WRONG_CONTROLLER = 1 };
  static constexpr int kMaxMessageChars = 512;
  static constexpr unsigned int kFontFace = 0xfd0b0fe4;
  static constexpr int kFontSize = 16;
  static constexpr int kFrameArtId = int(0xfacb8295);
  static constexpr int kTextWidth = 400;
  static constexpr float kMargin = 20.0f;
  static constexpr float kBorder = 8.0f;

  CUnplugged() = default;
  ~CUnplugged() = default;
  CUnplugged(const CUnplugged&) = delete;
  CUnplugged& operator=(const CUnplugged&) = delete;

  void DisplayInit() {}
  // Draws nothing without a font.
  void Display(int controller, ePrompt prompt);
  // The message of the prompt for the controller slot, cut to the capacity (which counts the 0).
  void GetWarningMessage(int controller, uint16_t* buffer, int capacity, ePrompt prompt) const;
  // The frame in nine cells; nothing without a background sprite.
  void DrawBackground(float x0, float y0, float x1, float y1);
  // One textured quad; uv holds the texture coordinates of its top-left, top-right, bottom-right
  // and bottom-left corners.
  static void DrawBox(CSprite* sprite, CColor colour, const float (&uv)[4][2], float x0, float y0, float x1, float y1);

  CFont* GetFont() const { return m_font; }

 private:
  // The font and frame art come from the level's fonts and HUD art on first use.
  void FindArt();

  CFont* m_font = nullptr;
  float m_fontScale = 1.0f;
  CSprite* m_background = nullptr;
};
