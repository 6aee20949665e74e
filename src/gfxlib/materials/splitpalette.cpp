/*
 * Rebuilds a colour from two palette lookups by routing each through its own swap table and adding
 * two masked stages. HasSplitPalette makes the choice; for a split texture the swap tables must be
 * set before the draw and restored after it, since they are global GX state that later draws would
 * inherit.
 */
#include "gfxlib/materials/splitpalette_local.h"

#include "gfxlib/shape.h"

namespace QelGLMaterials {

namespace {

constexpr int kSplitPalette = 0x33;

}  // namespace

bool HasSplitPalette(const QelGL::TAR* texture) {
  const SHAPE* shape = texture ? texture->GetShape() : nullptr;
  const SHAPE* clut = shape ? SHAPE_clut(shape) : nullptr;
  return clut && clut->id == kSplitPalette;
}

void SetSplitSwapTables() {
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_ALPHA, GX_CH_RED, GX_CH_GREEN);
}

void RestoreSwapTables() {
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
}

QelGL::TevStage& AppendSwapped(MeshProgramme& p, const MeshStage& stage, GXTevSwapSel texture) {
  QelGL::TevStage& t = p.Append(stage);
  // Only the texture input takes the chosen table; the rasterised colour stays on table 0.
  t.SetSwapMode(GX_TEV_SWAP0, texture);
  return t;
}

void AppendTextureColourStages(MeshProgramme& p, bool split) {
  MeshStage s;
  s.channel = GX_COLOR_NULL;
  s.map = GX_TEXMAP0;
  s.coordinate = GX_TEXCOORD0;
  s.colour[0] = GX_CC_ZERO, s.colour[1] = GX_CC_ZERO, s.colour[2] = GX_CC_ZERO, s.colour[3] = GX_CC_TEXC;
  s.alpha[3] = GX_CA_TEXA;
  if (!split) {
    AppendSwapped(p, s);
    return;
  }
  // The constants mask channels: map 0 red 200, alpha 128 leaves (200, 0, 0, 128), then map 1
  // alpha 90, red 40 adds (0, 90, 40), giving (200, 90, 40, 128).
  s.colour[1] = GX_CC_TEXC, s.colour[2] = GX_CC_KONST, s.colour[3] = GX_CC_ZERO;
  p.SelectConstant(AppendSwapped(p, s, GX_TEV_SWAP1), {255, 0, 0, 255});
  s.map = GX_TEXMAP1;
  s.colour[3] = GX_CC_CPREV;
  s.alpha[3] = GX_CA_APREV;
  p.SelectConstant(AppendSwapped(p, s, GX_TEV_SWAP2), {0, 255, 255, 0});
}

}  // namespace QelGLMaterials
