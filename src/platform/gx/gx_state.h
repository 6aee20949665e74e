#pragma once
// The graphics processor's state model as the layer keeps it: what tests of the code that
// drives the processor read back (GXHostGetState in gx_host.h) besides the call log. The
// fields hold the values of the calls that set them.

#include <cstdint>

#include "platform/gx/gx.h"

namespace gxi {

constexpr u32 kNumAttrs = 26;
constexpr u32 kNumArrays = 16;      // indexed arrays: attributes 9 .. 24
constexpr u32 kLastArray = 24;      // the last indexed array (the lights')
constexpr u32 kLastPosNrmMtx = 27;  // id of the last of the ten position/normal matrices
constexpr u32 kNumTexCoords = 8;
constexpr u32 kNumTexMaps = 8;
constexpr u32 kNumTevStages = 16;

struct AttrFmt {
  u32 cnt = 0;
  u32 type = 0;
  u8 frac = 0;
};

struct ChanCtrl {
  bool enable = false;
  u32 ambSrc = GX_SRC_REG;
  u32 matSrc = GX_SRC_REG;
  u32 lightMask = 0;
  u32 diffFn = GX_DF_NONE;
  u32 attnFn = GX_AF_NONE;
};

struct TexGen {
  u32 func = GX_TG_MTX2x4;
  u32 src = GX_TG_TEX0;
  u32 mtx = GX_IDENTITY;
  bool normalize = false;
  u32 postMtx = GX_PTIDENTITY;
};

struct TevCombiner {
  u32 in[4] = {0, 0, 0, 0};
  u32 op = GX_TEV_ADD;
  u32 bias = GX_TB_ZERO;
  u32 scale = GX_CS_SCALE_1;
  bool clamp = true;
  u32 out = GX_TEVPREV;
};

struct TevIndirect {
  u32 indStage = 0;
  u32 format = GX_ITF_8;
  u32 bias = GX_ITB_NONE;
  u32 mtx = GX_ITM_OFF;
  u32 wrapS = GX_ITW_OFF;
  u32 wrapT = GX_ITW_OFF;
  bool addPrev = false;
  bool utcLod = false;
  u32 alphaSel = GX_ITBA_OFF;
};

struct TevStage {
  u32 coord = GX_TEXCOORD_NULL;
  u32 map = GX_TEXMAP_NULL;
  u32 chan = GX_COLOR_NULL;
  TevCombiner color, alpha;
  u32 kcsel = GX_TEV_KCSEL_1;
  u32 kasel = GX_TEV_KASEL_1;
  u32 rasSwap = 0;
  u32 texSwap = 0;
  TevIndirect ind;
};

// What a texture object holds (GXTexObj's bytes).
struct TexObj {
  u32 image;  // address of the level chain, below 4 GiB; 0: none
  u16 width, height;
  f32 minLod, maxLod, lodBias;
  u8 format;  // GXTexFmt or GXCITexFmt
  u8 wrapS, wrapT;
  u8 mipmap;
  u8 minFilter, magFilter;
  u8 biasClamp, edgeLod;
  u8 maxAniso;
  u8 tlut;  // palette slot of a colour-index texture
  u8 ci;
};
static_assert(sizeof(TexObj) <= sizeof(GXTexObj));

// What a palette object holds (GXTlutObj's bytes).
struct TlutObj {
  u32 lut;  // address of the colours, below 4 GiB; 0: none
  u16 entries;
  u8 format;  // GXTlutFmt
};
static_assert(sizeof(TlutObj) <= sizeof(GXTlutObj));

TexObj ReadTexObj(const GXTexObj& obj);
TlutObj ReadTlutObj(const GXTlutObj& obj);
// The host address of a 32-bit address an object keeps.
inline const u8* HostAddress(u32 addr) { return reinterpret_cast<const u8*>(static_cast<uintptr_t>(addr)); }

struct State {
  // Vertex description.
  u32 vcd[kNumAttrs] = {};
  AttrFmt vat[GX_MAX_VTXFMT][kNumAttrs];
  const u8* arrayBase[kNumArrays] = {};
  u8 arrayStride[kNumArrays] = {};

  // Transform unit memory: position/texture matrices (64 rows of 4), normal matrices (32 rows
  // of 3), post-transform matrices (64 rows of 4) and lights.
  f32 posMem[256] = {};
  f32 nrmMem[96] = {};
  f32 postMem[256] = {};
  GXLightObj lights[8] = {};
  u32 curMtx = GX_PNMTX0;
  u32 texMtx[8] = {};
  u32 projType = GX_PERSPECTIVE;
  f32 proj[6] = {1, 0, 1, 0, 1, 0};
  f32 viewport[6] = {0, 0, 640, 480, 0, 1};
  u32 scissor[4] = {0, 0, 640, 480};
  u32 cull = GX_CULL_BACK;
  bool coplanar = false;

  u32 numChans = 0;
  ChanCtrl chan[4];  // GX_COLOR0, GX_COLOR1, GX_ALPHA0, GX_ALPHA1
  GXColor amb[2] = {};
  GXColor mat[2] = {};
  u32 numTexGens = 0;
  TexGen texGen[kNumTexCoords];

  // Texture environment.
  u32 numTevStages = 1;
  TevStage tev[kNumTevStages];
  s16 tevReg[4][4] = {};  // GX_TEVPREV, REG0..2: r g b a, 11-bit signed
  GXColor kcolor[4] = {};
  u8 swapTable[4][4] = {{0, 1, 2, 3}, {0, 0, 0, 3}, {1, 1, 1, 3}, {2, 2, 2, 3}};
  u32 numIndStages = 0;
  u32 indCoord[4] = {};
  u32 indMap[4] = {};
  u32 indScaleS[4] = {};
  u32 indScaleT[4] = {};
  f32 indMtx[3][2][3] = {};
  s8 indMtxExp[3] = {};

  // Textures.
  TexObj texMap[kNumTexMaps] = {};
  bool texLoaded[kNumTexMaps] = {};
  TlutObj tlut[20] = {};

  // Pixel engine.
  u32 alphaComp[2] = {GX_ALWAYS, GX_ALWAYS};
  u8 alphaRef[2] = {};
  u32 alphaOp = GX_AOP_AND;
  bool zCompare = true;
  u32 zFunc = GX_LEQUAL;
  bool zUpdate = true;
  bool zBeforeTex = true;
  u32 zTexOp = GX_ZT_DISABLE;
  u32 zTexFormat = GX_TF_Z24X8;
  u32 zTexBias = 0;
  u32 blendMode = GX_BM_NONE;
  u32 blendSrc = GX_BL_ONE;
  u32 blendDst = GX_BL_ZERO;
  u32 logicOp = GX_LO_COPY;
  bool colorUpdate = true;
  bool alphaUpdate = true;
  bool dither = true;
  u32 pixelFmt = GX_PF_RGB8_Z24;
  u32 zFmt = GX_ZC_LINEAR;
  u32 fogType = GX_FOG_NONE;
  f32 fogStart = 0, fogEnd = 0, fogNear = 0, fogFar = 0;
  GXColor fogColor = {};
  bool fogRangeAdj = false;
  u16 fogRangeCenter = 0;      // screen column of the view axis
  u16 fogRangeTable[10] = {};  // GXFogAdjTable factors, 1/256

  // Copies.
  GXColor copyClearColor = {};
  u32 copyClearZ = 0xFFFFFF;
  bool copyVf = false;
  u8 copyVfilter[7] = {0, 0, 21, 22, 21, 0, 0};
  u16 dispSrc[4] = {0, 0, 640, 480};
  u16 dispDstWidth = 640;
  u16 dispDstHeight = 480;
  f32 dispYScale = 1.0f;
  bool fieldMode = false;
  bool halfAspectRatio = false;
  u16 texSrc[4] = {0, 0, 0, 0};
  u16 texDstWidth = 0, texDstHeight = 0;
  u32 texDstFormat = GX_TF_RGBA8;
  bool texDstHalf = false;
};

}  // namespace gxi
