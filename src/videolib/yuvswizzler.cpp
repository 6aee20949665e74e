// The palettes and look-up tables of the YUV display, and the graphics processor's program that
// reads a linear plane through them.

#include <cstring>

#include "platform/gx/gx_texfmt.h"
#include "videolib/videodriver.h"

namespace ZMVP {

namespace {

// The tables repeat vertically every tile height; their t is biased by this.
constexpr int kPixLutBias = 128;

// Palette terms: each entry holds half of a colour difference, biased, so that the colour stages
// can add them at double strength.
struct PaletteTerm {
  float scale, bias;
};
constexpr PaletteTerm kCrAlpha{0.701f, 128.0f};             // red
constexpr PaletteTerm kCrIntensity{-0.35705f, 85.333336f};  // green's part from Cr
constexpr PaletteTerm kCbAlpha{-0.17205f, 42.666668f};      // green's part from Cb
constexpr PaletteTerm kCbIntensity{0.886f, 128.0f};         // blue

uint8_t Term(const PaletteTerm& term, int v) { return uint8_t(int(float(v - 128) * term.scale + term.bias)); }

int TexelBits(uint32_t format) {
  switch (format) {
    case GX_TF_C4:
    case GX_TF_I4:
      return 4;
    case GX_TF_C8:
    case GX_TF_I8:
    case GX_TF_IA4:
      return 8;
    case GX_TF_IA8:
    case GX_TF_RGB565:
    case GX_TF_RGB5A3:
    case GX_TF_C14X2:
      return 16;
    default:
      return 0;
  }
}

// Loads a palette of 256 (alpha, intensity) pairs into its slot.
void InitPalette(GXTlutObj* obj, const uint8_t (*palette)[2]) { GXInitTlutObj(obj, palette, GX_TL_IA8, 256); }

}  // namespace

tTileSize2d CON_tTileSize2d(int bitsPerTexel, int sizeX, int sizeY) {
  tTileSize2d t;
  switch (bitsPerTexel) {
    case 4:
      t.TileSizeX = 8, t.TileSizeY = 8;
      break;
    case 8:
      t.TileSizeX = 8, t.TileSizeY = 4;
      break;
    case 16:
      t.TileSizeX = 4, t.TileSizeY = 4;
      break;
    default:
      break;
  }
  t.SizeX = sizeX;
  t.SizeY = sizeY;
  if (t.TileSizeX) {
    t.MaxTileX = (sizeX + t.TileSizeX - 1) / t.TileSizeX;
    t.MaxTileY = (sizeY + t.TileSizeY - 1) / t.TileSizeY;
  }
  t.TileSize = t.TileSizeX * t.TileSizeY;
  return t;
}

tPixAdr2d CON_tPixAdr2d(const tTileSize2d& tiles, int g) {
  tPixAdr2d p;
  if (tiles.TileSize == 0 || tiles.MaxTileX == 0) return p;
  const int tile = g / tiles.TileSize;
  const int inTile = g % tiles.TileSize;
  p.PixX = tiles.TileSizeX * (tile % tiles.MaxTileX) + inTile % tiles.TileSizeX;
  p.PixY = inTile / tiles.TileSizeX + (tile / tiles.MaxTileX) * tiles.TileSizeY;
  return p;
}

uint32_t GC_swizzleGetPixelOffset16(int x, int y, int width) {
  return uint32_t((((x >> 2) + (y >> 2) * ((width + 3) >> 2)) << 5) | ((y << 3) & 0x18) | ((x << 1) & 6));
}

tBigSwizzler* NEW_tBigSwizzlerTexture(const GXTexObj* texture) {
  auto* s = ZMVP_new<tBigSwizzler>("VD::tBigSwizzler");
  if (!s) return nullptr;
  const int width = GXGetTexObjWidth(texture);
  const tTileSize2d tiles = CON_tTileSize2d(TexelBits(GXGetTexObjFmt(texture)), width, GXGetTexObjHeight(texture));
  s->TileSizeX = tiles.TileSizeX;
  s->TileSizeY = tiles.TileSizeY;
  s->TileLutSizeX = s->PixLutSizeX = width;
  s->TileLutSizeY = s->PixLutSizeY = tiles.TileSizeY;
  if (tiles.TileSize == 0) return s;
  // 16-bit tables in 4 x 4 tiles: whole tiles in both directions.
  const int bytes = ((width + 3) & ~3) * ((tiles.TileSizeY + 3) & ~3) * 2;
  s->TileLut = static_cast<uint8_t*>(ZMVP_alloc("VD::TileLut", bytes, 32));
  s->PixLut = static_cast<uint8_t*>(ZMVP_alloc("VD::PixLut", bytes, 32));
  if (!s->TileLut || !s->PixLut) {
    DELETE_tBigSwizzler(s);
    return nullptr;
  }
  std::memset(s->TileLut, 0, size_t(bytes));
  std::memset(s->PixLut, 0, size_t(bytes));
  for (int y = 0; y < tiles.TileSizeY; ++y) {
    for (int x = 0; x < width; ++x) {
      const tPixAdr2d p = CON_tPixAdr2d(tiles, x + y * width);
      const uint32_t at = GC_swizzleGetPixelOffset16(x, y, width);
      s->TileLut[at] = uint8_t(p.PixX / tiles.TileSizeX);
      s->TileLut[at + 1] = uint8_t(p.PixY / tiles.TileSizeY);
      s->PixLut[at] = uint8_t(p.PixX % tiles.TileSizeX);
      s->PixLut[at + 1] = uint8_t(p.PixY % tiles.TileSizeY - y + kPixLutBias);
    }
  }
  for (auto [lut, obj] : {std::pair{s->TileLut, &s->TileLutObj}, std::pair{s->PixLut, &s->PixLutObj}}) {
    GXInitTexObj(obj, lut, uint16_t(width), uint16_t(tiles.TileSizeY), GX_TF_IA8, GX_CLAMP, GX_REPEAT, GX_FALSE);
    GXInitTexObjLOD(obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  }
  return s;
}

void DELETE_tBigSwizzler(tBigSwizzler* swizzler) {
  if (!swizzler) return;
  ZMVP_free(swizzler->TileLut);
  ZMVP_free(swizzler->PixLut);
  ZMVP_delete(swizzler);
}

tBigYUVSwizzler* NEW_tBigYUVSwizzlerTexture(const GXTexObj* y, const GXTexObj* cr, const GXTexObj*) {
  void* block = ZMVP_alloc("VD::tBigSwizzler", int32_t(sizeof(tBigYUVSwizzler)), 32);
  if (!block) return nullptr;
  auto* s = new (block) tBigYUVSwizzler{};
  for (int v = 0; v < 256; ++v) {
    s->YPalette[v][0] = 255;
    s->YPalette[v][1] = uint8_t(v);
    s->CrPalette[v][0] = Term(kCrAlpha, v);
    s->CrPalette[v][1] = Term(kCrIntensity, v);
    s->CbPalette[v][0] = Term(kCbAlpha, v);
    s->CbPalette[v][1] = Term(kCbIntensity, v);
  }
  InitPalette(&s->YTlut, s->YPalette);
  InitPalette(&s->CrTlut, s->CrPalette);
  InitPalette(&s->CbTlut, s->CbPalette);
  s->YSwizzler = NEW_tBigSwizzlerTexture(y);
  s->CSwizzler = NEW_tBigSwizzlerTexture(cr);
  if (!s->YSwizzler || !s->CSwizzler) {
    DELETE_tBigYUVSwizzler(s);
    return nullptr;
  }
  return s;
}

void DELETE_tBigYUVSwizzler(tBigYUVSwizzler* swizzler) {
  if (!swizzler) return;
  DELETE_tBigSwizzler(swizzler->YSwizzler);
  DELETE_tBigSwizzler(swizzler->CSwizzler);
  ZMVP_free(swizzler);
}

namespace {

// Texture maps of the program.
enum : uint32_t { kMapCb = 0, kMapCr, kMapY, kMapCTile, kMapCPix, kMapYTile, kMapYPix };
// Coordinates: the quad's (s, t) over the planes, and the same over each plane's tables.
enum : uint32_t { kCoordPlane = 0, kCoordYLut, kCoordCLut };

// A stage that adds its indirect offset to the one before it (or starts a new sum).
void IndirectStage(GXTevStageID stage, GXIndTexStageID ind, GXIndTexBiasSel bias, GXIndTexMtxID mtx, bool addPrev) {
  GXSetTevIndirect(stage, ind, GX_ITF_8, bias, mtx, GX_ITW_0, GX_ITW_OFF, addPrev ? GX_TRUE : GX_FALSE, GX_FALSE,
                   GX_ITBA_OFF);
}

void ColourStage(GXTevStageID stage, uint32_t map, uint32_t coord, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c,
                 GXTevColorArg d, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out) {
  GXSetTevOrder(stage, GXTexCoordID(coord), map, GX_COLOR_NULL);
  GXSetTevColorIn(stage, a, b, c, d);
  GXSetTevColorOp(stage, GX_TEV_ADD, bias, scale, clamp, out);
  GXSetTevAlphaIn(stage, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  GXSetTevAlphaOp(stage, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, GX_TRUE, out);
  GXSetTevKAlphaSel(stage, GX_TEV_KASEL_1);
}

// Texels of a tile in the tables' offsets: the tile stage scales (tile x, tile y) by the tile size.
void LoadTileMatrix(GXIndTexMtxID id, int tileW, int tileH) {
  const f32 m[2][3] = {{float(tileW) / 16.0f, 0, 0}, {0, float(tileH) / 16.0f, 0}};
  GXSetIndTexMtx(id, m, 4);
}

}  // namespace

void tBigYUVSwizzler_DrawSetup(tBigYUVSwizzler* s, const GXTexObj* y, const GXTexObj* cr, const GXTexObj* cb) {
  GXLoadTlut(&s->CbTlut, GX_TLUT0);
  GXLoadTlut(&s->CrTlut, GX_TLUT1);
  GXLoadTlut(&s->YTlut, GX_TLUT2);
  GXLoadTexObj(cb, GXTexMapID(kMapCb));
  GXLoadTexObj(cr, GXTexMapID(kMapCr));
  GXLoadTexObj(y, GXTexMapID(kMapY));
  GXLoadTexObj(&s->CSwizzler->TileLutObj, GXTexMapID(kMapCTile));
  GXLoadTexObj(&s->CSwizzler->PixLutObj, GXTexMapID(kMapCPix));
  GXLoadTexObj(&s->YSwizzler->TileLutObj, GXTexMapID(kMapYTile));
  GXLoadTexObj(&s->YSwizzler->PixLutObj, GXTexMapID(kMapYPix));

  // The tables' coordinates: t counts plane rows in tile heights.
  const float yRows = float(GXGetTexObjHeight(y)) / float(s->YSwizzler->TileSizeY);
  const float cRows = float(GXGetTexObjHeight(cr)) / float(s->CSwizzler->TileSizeY);
  const Mtx yLut = {{1, 0, 0, 0}, {0, yRows, 0, 0}, {0, 0, 1, 0}};
  const Mtx cLut = {{1, 0, 0, 0}, {0, cRows, 0, 0}, {0, 0, 1, 0}};
  GXLoadTexMtxImm(yLut, GX_TEXMTX0, GX_MTX2x4);
  GXLoadTexMtxImm(cLut, GX_TEXMTX1, GX_MTX2x4);
  GXSetNumTexGens(3);
  GXSetTexCoordGen(GXTexCoordID(kCoordPlane), GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GXTexCoordID(kCoordYLut), GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXSetTexCoordGen(GXTexCoordID(kCoordCLut), GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1);

  // Four indirect look-ups: the tile and the place in it, for Y and for the chroma planes.
  GXSetNumIndStages(4);
  GXSetIndTexOrder(GX_INDTEXSTAGE0, GXTexCoordID(kCoordYLut), GXTexMapID(kMapYTile));
  GXSetIndTexOrder(GX_INDTEXSTAGE1, GXTexCoordID(kCoordYLut), GXTexMapID(kMapYPix));
  GXSetIndTexOrder(GX_INDTEXSTAGE2, GXTexCoordID(kCoordCLut), GXTexMapID(kMapCTile));
  GXSetIndTexOrder(GX_INDTEXSTAGE3, GXTexCoordID(kCoordCLut), GXTexMapID(kMapCPix));
  for (GXIndTexStageID i : {GX_INDTEXSTAGE0, GX_INDTEXSTAGE1, GX_INDTEXSTAGE2, GX_INDTEXSTAGE3}) {
    GXSetIndTexCoordScale(i, GX_ITS_1, GX_ITS_1);
  }
  LoadTileMatrix(GX_ITM_0, s->YSwizzler->TileSizeX, s->YSwizzler->TileSizeY);
  const f32 identity[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
  GXSetIndTexMtx(GX_ITM_1, identity, 1);

  // Five colour stages: C0 = Y / 2; C1 = C0 + (Cr.alpha, Cr.intensity, 0);
  // out = 2 x (C1 + (0, Cb.alpha, Cb.intensity) - 128) = Y + the colour differences.
  GXSetNumTevStages(5);
  GXSetNumChans(0);
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_ALPHA, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_RED, GX_CH_ALPHA, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetTevKColor(GX_KCOLOR0, GXColor{255, 255, 0, 255});
  GXSetTevKColor(GX_KCOLOR1, GXColor{0, 255, 255, 255});

  IndirectStage(GX_TEVSTAGE0, GX_INDTEXSTAGE0, GX_ITB_NONE, GX_ITM_0, false);
  ColourStage(GX_TEVSTAGE0, kMapY, kCoordPlane, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_TB_ZERO,
              GX_CS_SCALE_1, GX_TRUE, GX_TEVREG0);
  IndirectStage(GX_TEVSTAGE1, GX_INDTEXSTAGE1, GX_ITB_T, GX_ITM_1, true);
  ColourStage(GX_TEVSTAGE1, kMapY, kCoordPlane, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC, GX_TB_ZERO,
              GX_CS_DIVIDE_2, GX_FALSE, GX_TEVREG0);
  IndirectStage(GX_TEVSTAGE2, GX_INDTEXSTAGE2, GX_ITB_NONE, GX_ITM_0, false);
  ColourStage(GX_TEVSTAGE2, kMapCr, kCoordPlane, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_C0, GX_TB_ZERO,
              GX_CS_SCALE_1, GX_FALSE, GX_TEVREG0);
  IndirectStage(GX_TEVSTAGE3, GX_INDTEXSTAGE3, GX_ITB_T, GX_ITM_1, true);
  GXSetTevSwapMode(GX_TEVSTAGE3, GX_TEV_SWAP0, GX_TEV_SWAP1);
  GXSetTevKColorSel(GX_TEVSTAGE3, GX_TEV_KCSEL_K0);
  ColourStage(GX_TEVSTAGE3, kMapCr, kCoordPlane, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C0, GX_TB_ZERO,
              GX_CS_SCALE_1, GX_FALSE, GX_TEVREG1);
  // The same place in the Cb plane: the sum of the two offsets before, nothing added.
  GXSetTevIndirect(GX_TEVSTAGE4, GX_INDTEXSTAGE3, GX_ITF_8, GX_ITB_NONE, GX_ITM_OFF, GX_ITW_0, GX_ITW_OFF, GX_TRUE,
                   GX_FALSE, GX_ITBA_OFF);
  GXSetTevSwapMode(GX_TEVSTAGE4, GX_TEV_SWAP0, GX_TEV_SWAP2);
  GXSetTevKColorSel(GX_TEVSTAGE4, GX_TEV_KCSEL_K1);
  ColourStage(GX_TEVSTAGE4, kMapCb, kCoordPlane, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C1, GX_TB_SUBHALF,
              GX_CS_SCALE_2, GX_TRUE, GX_TEVPREV);
}

}  // namespace ZMVP
