// The screen fader: timed translucent quads over the whole screen or one player's viewport, for
// fades to and from a colour, additive flashes and cross-fades. One singleton (g_pFader) with five
// slots: 0 the whole screen, 1 to 4 the viewports of players 0 to 3. Every operation does nothing
// until InitClass has made the singleton. Times are in frames of 1/59.94 s.
#pragma once

#include <cstdint>

#include "corelib/color.h"
#include "gfxlib/drawshared.h"

class CViewport;

class CFader {
 public:
  // A locked fade may be replaced, while it runs, only by another locked one.
  enum EMode : int32_t { MODE_NORMAL = 0, MODE_LOCKED = 1 };

  static constexpr int kNumSlots = 5;
  // The fall time of a fade that holds its colour with no end.
  static constexpr float kHold = 3.4028235e38f;

  struct SFaderData {
    float target[4];  // red, green, blue, alpha in 0..255
    float start[4];   // of a cross-fade
    float riseTime;   // the quad grows from transparent black to the target
    float fallTime;   // then falls back (or crosses to the target); kHold holds the target
    float elapsed;
    int32_t crossFade;
    EMode mode;
  };

  static const CColor BLACK;
  static const CColor WHITE;
  static const CColor GREY;
  static const CColor CLEAR;

  // Makes the singleton once.
  static void InitClass();
  // Clears every slot.
  static void Reset();

  // From the colour to transparent over `time`.
  static void FadeIn(CColor colour, float time, bool fullScreen, int player, EMode mode);
  // From transparent to the colour over `time`, then holds it.
  static void FadeOut(CColor colour, float time, bool fullScreen, int player, EMode mode);
  // Additive: up to the colour over riseTime, back to transparent over fallTime.
  static void Flash(CColor colour, float riseTime, float fallTime, bool fullScreen, int player, EMode mode);
  // From one colour to the other over `time`, then holds `to`.
  static void CrossFade(CColor from, CColor to, float time, bool fullScreen, int player, EMode mode);

  // Draws and advances the screen's slot, then in a multiplayer game each player view's slot.
  static void Update(float frames);
  static void DrawFullScreen(float frames);
  static void DrawSplitScreen(const CViewport* viewport, float frames);
  // One full-screen quad of the colour as it is: no doubling, no timing.
  static void DrawFullScreen(CColor colour);

  // The screen's slot as a whole (an empty slot before InitClass); restoring keeps the drawer's
  // blend mode.
  static SFaderData GetFullscreenState();
  static void SetFullscreenState(const SFaderData& state);
  static bool IsFading() { return _IsFading(0); }
  static bool _IsFading(int slot);

  // The colour a slot shows for this frame as packed RGBA, advancing its time by `frames`; false
  // when its alpha is 0 and nothing is drawn.
  static bool ComputeSlotColour(SFaderData& slot, float frames, uint32_t& rgba);

 private:
  CFader();
  static bool MayStart(int slot, EMode mode);
  // The slot cleared and set up, or null when it may not start now.
  static SFaderData* StartSlot(CColor target, float riseTime, float fallTime, bool fullScreen, int player, EMode mode,
                               QelGL::AlphaBlendMode blend);
  void DrawSlot(int slot, float frames, float x0, float y0, float x1, float y1);

  SFaderData m_data[kNumSlots];
  QelGL::DrawGouraudShared m_drawers[kNumSlots];
};

// Null until CFader::InitClass.
extern CFader* g_pFader;
