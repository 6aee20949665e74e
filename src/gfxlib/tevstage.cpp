/*
 * Keeps a table of texture-environment stage records in memory and sends it to the graphics
 * processor in one pass. Callers fill a record through its setters, copy it into the table with
 * Use and set the active count; SetHardware then sends the active entries if the shared dirty flag
 * is up. The setters raise that flag for a record inside or outside the table. The swap tables
 * take another path: ResetToDefault sends them directly, and SetHardware sends only which of them
 * a stage selects.
 */
#include "gfxlib/tevstage.h"

#include "gfxlib/services.h"

namespace QelGL {

TevStage TevStages::gTevStages[TevStages::kNumStages];
uint8_t TevStage::gNumActiveStages = 1;
// Starts raised so that the first SetHardware sends the table even if no setter has run. The stage
// fields and the active count are public, so code that writes them directly has to raise the flag
// itself.
bool TevStage::gTevStageDirtyFlag = true;
bool TevStage::gPS2StyleOverBrightColours = false;
bool TevStage::gPS2StyleOverBrightAlpha = false;

void TevStage::SetAlphaIn(GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d) {
  m_alphaIn[0] = a, m_alphaIn[1] = b, m_alphaIn[2] = c, m_alphaIn[3] = d;
  gTevStageDirtyFlag = true;
}

void TevStage::SetAlphaOp(GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out) {
  m_alphaOp = op, m_alphaBias = bias, m_alphaScale = scale, m_alphaClamp = clamp, m_alphaOut = out;
  gTevStageDirtyFlag = true;
}

// The stage blends from a to b by c and adds the result to d, or subtracts it, according to the
// op. With a and d zero, b the texture and c the raster colour, this gives texture times raster.
void TevStage::SetColourIn(GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d) {
  m_colourIn[0] = a, m_colourIn[1] = b, m_colourIn[2] = c, m_colourIn[3] = d;
  gTevStageDirtyFlag = true;
}

void TevStage::SetColourOp(GXTevOp op, GXTevBias bias, GXTevScale scale, bool clamp, GXTevRegID out) {
  m_colourOp = op, m_colourBias = bias, m_colourScale = scale, m_colourClamp = clamp, m_colourOut = out;
  gTevStageDirtyFlag = true;
}

void TevStage::SetKColourSel(GXTevKColorSel selection) {
  m_kColourSel = selection;
  gTevStageDirtyFlag = true;
}

void TevStage::SetKAlphaSel(GXTevKAlphaSel selection) {
  m_kAlphaSel = selection;
  gTevStageDirtyFlag = true;
}

void TevStage::SetSwapMode(GXTevSwapSel raster, GXTevSwapSel texture) {
  m_rasterSwap = raster, m_textureSwap = texture;
  gTevStageDirtyFlag = true;
}

void TevStage::SetTextureMapAndUVs(uint32_t map, GXTexCoordID coordinate) {
  m_textureMap = map, m_textureCoordinate = coordinate;
  gTevStageDirtyFlag = true;
}

void TevStage::SetColourSource(GXChannelID channel) {
  m_colourChannel = channel;
  gTevStageDirtyFlag = true;
}

void TevStage::Use(unsigned n) const {
  if (n >= TevStages::kNumStages) {
    PrintMessage(0, "TevStage::Use: there is no stage %u\n", n);
    return;
  }
  // A table entry may call Use on its own slot; the copy is skipped but the flag is still raised.
  if (this != &TevStages::gTevStages[n]) TevStages::gTevStages[n] = *this;
  gTevStageDirtyFlag = true;
}

void TevStage::SetNumActiveStages(uint8_t n) {
  gNumActiveStages = n;
  gTevStageDirtyFlag = true;
}

void TevStage::SetPS2StyleOverBright(bool colours, bool alpha) {
  // The comparison has to come before the stores below, or the old pair would be lost and no
  // change seen.
  if (colours != gPS2StyleOverBrightColours || alpha != gPS2StyleOverBrightAlpha) gTevStageDirtyFlag = true;
  gPS2StyleOverBrightColours = colours;
  gPS2StyleOverBrightAlpha = alpha;
}

void TevStage::GetPS2StyleOverBright(bool& colours, bool& alpha) {
  colours = gPS2StyleOverBrightColours;
  alpha = gPS2StyleOverBrightAlpha;
}

void TevStage::ResetToDefault() {
  TevStages::gTevStages[0] = TevStage();
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  // Swaps 1 to 3 each spread one colour channel over red, green and blue and keep alpha, so a
  // stage can read a single channel as grey.
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_BLUE, GX_CH_BLUE, GX_CH_BLUE, GX_CH_ALPHA);
  for (unsigned i = 1; i < TevStages::kNumStages; ++i) {
    TevStage white;
    white.m_textureMap = i;
    white.m_textureCoordinate = GXTexCoordID(i);
    // With a, b and c zero the result is d, which is one. Alpha gets its one from the konst input,
    // through the default m_kAlphaSel of GX_TEV_KASEL_1.
    white.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ONE);
    white.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    TevStages::gTevStages[i] = white;
    GXSetTevSwapMode(GXTevStageID(i), GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  gNumActiveStages = 1;
  gTevStageDirtyFlag = true;
}

namespace {

// One step up: a half becomes one, one two, two four; four is the top.
GXTevScale RaisedScale(GXTevScale scale) {
  switch (scale) {
    case GX_CS_SCALE_1:
      return GX_CS_SCALE_2;
    case GX_CS_SCALE_2:
    case GX_CS_SCALE_4:
      return GX_CS_SCALE_4;
    case GX_CS_DIVIDE_2:
      return GX_CS_SCALE_1;
  }
  return scale;
}

// Bit 31 of the stored map. A map stored as 0x80000003 is sent as map 3.
constexpr uint32_t kMapMark = 0x80000000u;

}  // namespace

void TevStage::SetHardware() {
  if (!gTevStageDirtyFlag) return;
  gTevStageDirtyFlag = false;
  GXSetNumTevStages(gNumActiveStages);
  // Bounds the loop by the table: a count of 20 visits 16 records, a count of 0 none.
  const unsigned active = gNumActiveStages < TevStages::kNumStages ? gNumActiveStages : TevStages::kNumStages;
  for (unsigned i = 0; i < active; ++i) {
    const TevStage& st = TevStages::gTevStages[i];
    // The last active stage produces the final pixel, so only its scale is raised; raising earlier
    // stages too would multiply the brightening. With three active stages this is stage 2.
    const bool last = i + 1 == active;
    const GXTevScale colourScale =
        last && gPS2StyleOverBrightColours ? RaisedScale(st.m_colourScale) : st.m_colourScale;
    const GXTevScale alphaScale = last && gPS2StyleOverBrightAlpha ? RaisedScale(st.m_alphaScale) : st.m_alphaScale;
    const auto stage = GXTevStageID(i);
    GXSetTevOrder(stage, st.m_textureCoordinate, st.m_textureMap & ~kMapMark, st.m_colourChannel);
    GXSetTevAlphaIn(stage, st.m_alphaIn[0], st.m_alphaIn[1], st.m_alphaIn[2], st.m_alphaIn[3]);
    GXSetTevAlphaOp(stage, st.m_alphaOp, st.m_alphaBias, alphaScale, st.m_alphaClamp, st.m_alphaOut);
    GXSetTevColorIn(stage, st.m_colourIn[0], st.m_colourIn[1], st.m_colourIn[2], st.m_colourIn[3]);
    GXSetTevColorOp(stage, st.m_colourOp, st.m_colourBias, colourScale, st.m_colourClamp, st.m_colourOut);
    GXSetTevKColorSel(stage, st.m_kColourSel);
    GXSetTevKAlphaSel(stage, st.m_kAlphaSel);
    GXSetTevSwapMode(stage, st.m_rasterSwap, st.m_textureSwap);
  }
}

}  // namespace QelGL
