// The font driver for the graphics processor: a font's image becomes a texture object when the
// font is created, and glyphs are drawn as textured quads in the screen space of the current
// viewport, between a start that saves the cached render state and an end that sends it again.
#pragma once

#include "gfxlib/fontlib.h"
#include "gfxlib/geoprimstate.h"

namespace QelGL {

class QelGLFont {
 public:
  // Resets the font's run-time fields and makes its texture (and palette) objects; the per-font
  // state is allocated once and found again through the font's header.
  static void createfont(FONT* font);
  static void startdraw(FONT* font);
  static void drawarray(FONT* font, FONTCHARBUF* glyphs, int count);
  static void draw(FONT* font, const FONTCHAR* entry, float x, float y);
  static void enddraw(FONT* font);
  // Frees the per-font state and clears the font's pointer to it.
  static void destroyfont(FONT* font);

  // The render state cached when drawing started.
  static GeoPrimStateExtension savestate;

  static constexpr const char* kStateLabel = "FONT::GCHW_FONT_STATES";
};

// {draw, startdraw, enddraw, createfont, destroyfont} and {28, drawarray}: the renderer installs
// both when it starts.
extern const FONTDRIVER QelGLdriver;
extern const FONTDRIVEREXT QelGLdriverext;

}  // namespace QelGL
