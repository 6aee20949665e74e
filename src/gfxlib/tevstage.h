// Texture-environment stages: records of one stage's set-up, the table of the sixteen stages the
// graphics processor has, and the send of that table, made only after something changed.
#pragma once

#include <cstdint>

#include "platform/gx/gx.h"

namespace QelGL {

class TevStage {
 public:
  // Texture colour times raster colour, texture alpha times raster alpha, into the previous
  // register, from texture map 0 and coordinate 0 through colour channel 0.
  TevStage() = default;

  // The setters only store and mark the table dirty; nothing is sent.
  void SetAlphaIn(GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
  void SetAlphaOp(GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out);
  void SetColourIn(GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
  void SetColourOp(GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out);
  void SetKColourSel(GXTevKColorSel selection);
  void SetKAlphaSel(GXTevKAlphaSel selection);
  void SetSwapMode(GXTevSwapSel raster, GXTevSwapSel texture);
  // The map's top bit is the caller's own mark: it is kept here and cleared when sent.
  void SetTextureMapAndUVs(uint32_t map, GXTexCoordID coordinate);
  void SetColourSource(GXChannelID channel);

  // Copies this record into stage n of the table. An n of 16 or more is refused with a debug
  // print and leaves the table as it was.
  void Use(unsigned n) const;

  static void SetNumActiveStages(uint8_t n);
  // Marks the table dirty only when the pair differs from the one stored.
  static void SetPS2StyleOverBright(bool colours, bool alpha);
  static void GetPS2StyleOverBright(bool& colours, bool& alpha);
  // Stage 0 the default, stages 1 to 15 opaque white each from its own map and coordinate, one
  // active stage; the swap modes and tables are sent at once. The over-bright pair stays.
  static void ResetToDefault();
  // Sends the active stages when the table changed since the last send. The last active stage
  // goes out one scale step higher for each over-bright switch that is on; the table keeps the
  // scale it had.
  static void SetHardware();

  static uint8_t gNumActiveStages;
  static bool gTevStageDirtyFlag;
  static bool gPS2StyleOverBrightColours;
  static bool gPS2StyleOverBrightAlpha;

  GXTevAlphaArg m_alphaIn[4] = {GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO};
  GXTevColorArg m_colourIn[4] = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO};
  GXTevOp m_alphaOp = GX_TEV_ADD;
  GXTevBias m_alphaBias = GX_TB_ZERO;
  GXTevScale m_alphaScale = GX_CS_SCALE_1;
  bool m_alphaClamp = true;
  GXTevRegID m_alphaOut = GX_TEVPREV;
  GXTevOp m_colourOp = GX_TEV_ADD;
  GXTevBias m_colourBias = GX_TB_ZERO;
  GXTevScale m_colourScale = GX_CS_SCALE_1;
  bool m_colourClamp = true;
  GXTevRegID m_colourOut = GX_TEVPREV;
  uint32_t m_textureMap = GX_TEXMAP0;
  GXTexCoordID m_textureCoordinate = GX_TEXCOORD0;
  GXChannelID m_colourChannel = GX_COLOR0A0;
  GXTevKColorSel m_kColourSel = GX_TEV_KCSEL_K0;
  GXTevKAlphaSel m_kAlphaSel = GX_TEV_KASEL_1;
  GXTevSwapSel m_rasterSwap = GX_TEV_SWAP0;
  GXTevSwapSel m_textureSwap = GX_TEV_SWAP0;
};

struct TevStages {
  static constexpr unsigned kNumStages = 16;
  // The processor's stages as the library last set them up.
  static TevStage gTevStages[kNumStages];
};

}  // namespace QelGL
