#pragma once
// The graphics processor's interface, hosted: every call goes into the command queue in order
// and updates the processor's state model when the processor reaches it; primitives are
// drawn by a software rasteriser into an embedded frame buffer (RGBA + depth, at most
// 640 x 528). Vertices come through the write-gather port (the immediate vertex calls below,
// or raw bytes written with the GXWGFifo calls) or through display lists, both in the
// console's big-endian command format. Host-only controls (call log, display frame, threads)
// are in gx_host.h. Texture enumerations are in gx_texfmt.h.

#include "platform/gx/gx_texfmt.h"
#include "platform/gx/gx_types_local.h"
#include "platform/vi/vi.h"

// ---------------------------------------------------------------------------------------------
// Matrices and colours

using Mtx = f32[3][4];
using Mtx44 = f32[4][4];

struct GXColor {
  u8 r, g, b, a;
};

// ---------------------------------------------------------------------------------------------
// Enumerations (hardware values)

enum GXPrimitive : u32 {
  GX_QUADS = 0x80,
  GX_TRIANGLES = 0x90,
  GX_TRIANGLESTRIP = 0x98,
  GX_TRIANGLEFAN = 0xA0,
  GX_LINES = 0xA8,
  GX_LINESTRIP = 0xB0,
  GX_POINTS = 0xB8,
};

enum GXVtxFmt : u32 {
  GX_VTXFMT0 = 0,
  GX_VTXFMT1,
  GX_VTXFMT2,
  GX_VTXFMT3,
  GX_VTXFMT4,
  GX_VTXFMT5,
  GX_VTXFMT7 = 7,
  GX_MAX_VTXFMT = 8,
};

enum GXAttr : u32 {
  GX_VA_PNMTXIDX = 0,
  GX_VA_TEX0MTXIDX,
  GX_VA_TEX1MTXIDX,
  GX_VA_TEX2MTXIDX,
  GX_VA_TEX3MTXIDX,
  GX_VA_TEX4MTXIDX,
  GX_VA_TEX5MTXIDX,
  GX_VA_TEX6MTXIDX,
  GX_VA_TEX7MTXIDX,
  GX_VA_POS = 9,
  GX_VA_NRM,
  GX_VA_CLR0,
  GX_VA_CLR1,
  GX_VA_TEX0,
  GX_VA_TEX1,
  GX_VA_TEX2,
  GX_VA_TEX3,
  GX_VA_TEX4,
  GX_VA_TEX5,
  GX_VA_TEX6,
  GX_VA_TEX7,
  GX_VA_NBT = 25,
  GX_VA_MAX_ATTR = 26,
  GX_VA_NULL = 0xFF,
};

enum GXAttrType : u32 {
  GX_NONE = 0,
  GX_DIRECT,
  GX_INDEX8,
  GX_INDEX16,
};

// Component counts; the names share values per attribute kind.
enum GXCompCnt : u32 {
  GX_POS_XY = 0,
  GX_POS_XYZ = 1,
  GX_NRM_XYZ = 0,
  GX_NRM_NBT = 1,
  GX_NRM_NBT3 = 2,
  GX_CLR_RGBA = 1,
  GX_TEX_ST = 1,
};

// Component types: numbers for positions, normals and texture coordinates; colour layouts
// for colours.
enum GXCompType : u32 {
  GX_U8 = 0,
  GX_S8 = 1,
  GX_U16 = 2,
  GX_S16 = 3,
  GX_F32 = 4,
  GX_RGB565 = 0,
  GX_RGB8 = 1,
  GX_RGBX8 = 2,
  GX_RGBA4 = 3,
  GX_RGBA6 = 4,
  GX_RGBA8 = 5,
};

struct GXVtxDescList {
  GXAttr attr;
  GXAttrType type;
};

enum GXPosNrmMtx : u32 {
  GX_PNMTX0 = 0,
  GX_PNMTX1 = 3,
};

enum GXTexMtx : u32 {
  GX_TEXMTX0 = 30,
  GX_TEXMTX1 = 33,
  GX_TEXMTX2 = 36,
  GX_TEXMTX3 = 39,
  GX_TEXMTX6 = 48,
  GX_TEXMTX7 = 51,
  GX_IDENTITY = 60,
};

enum GXPTTexMtx : u32 {
  GX_PTTEXMTX0 = 64,
  GX_PTTEXMTX1 = 67,
  GX_PTIDENTITY = 125,
};

enum GXTexMtxType : u32 {
  GX_MTX3x4 = 0,
  GX_MTX2x4,
};

enum GXProjectionType : u32 {
  GX_PERSPECTIVE = 0,
  GX_ORTHOGRAPHIC,
};

enum GXCullMode : u32 {
  GX_CULL_NONE = 0,
  GX_CULL_FRONT,
  GX_CULL_BACK,
  GX_CULL_ALL,
};

enum GXChannelID : u32 {
  GX_COLOR0 = 0,
  GX_COLOR1,
  GX_ALPHA0,
  GX_ALPHA1,
  GX_COLOR0A0,
  GX_COLOR1A1,
  GX_COLOR_NULL = 0xFF,
};

enum GXColorSrc : u32 {
  GX_SRC_REG = 0,
  GX_SRC_VTX,
};

enum GXLightID : u32 {
  GX_LIGHT0 = 0x001,
  GX_LIGHT2 = 0x004,
  GX_LIGHT7 = 0x080,
  GX_LIGHT_NULL = 0,
};

enum GXDiffuseFn : u32 {
  GX_DF_NONE = 0,
  GX_DF_SIGN,
  GX_DF_CLAMP,
};

enum GXAttnFn : u32 {
  GX_AF_SPEC = 0,
  GX_AF_SPOT,
  GX_AF_NONE,
};

enum GXSpotFn : u32 {
  GX_SP_OFF = 0,
  GX_SP_FLAT,
  GX_SP_COS,
};

enum GXDistAttnFn : u32 {
  GX_DA_OFF = 0,
  GX_DA_GENTLE,
  GX_DA_STEEP = 3,
};

enum GXTexCoordID : u32 {
  GX_TEXCOORD0 = 0,
  GX_TEXCOORD1,
  GX_TEXCOORD2,
  GX_TEXCOORD3,
  GX_TEXCOORD4,
  GX_TEXCOORD5,
  GX_TEXCOORD6,
  GX_TEXCOORD7,
  GX_TEXCOORD_NULL = 0xFF,
};

enum GXTexMapID : u32 {
  GX_TEXMAP0 = 0,
  GX_TEXMAP1,
  GX_TEXMAP2,
  GX_TEXMAP3,
  GX_TEXMAP4,
  GX_TEXMAP5,
  GX_TEXMAP6,
  GX_TEXMAP7,
  GX_TEXMAP_NULL = 0xFF,
  GX_TEX_DISABLE = 0x100,  // or-ed into a map id: the stage looks up no texture
};

enum GXTexGenType : u32 {
  GX_TG_MTX3x4 = 0,
  GX_TG_MTX2x4,
};

enum GXTexGenSrc : u32 {
  GX_TG_POS = 0,
  GX_TG_NRM,
  GX_TG_TEX0 = 4,
  GX_TG_TEX1 = 5,
  GX_TG_TEX2 = 6,
  GX_TG_TEX3 = 7,
  GX_TG_TEX4 = 8,
  GX_TG_TEX5 = 9,
  GX_TG_TEX6 = 10,
  GX_TG_TEX7 = 11,
  GX_TG_TEXCOORD0 = 12,
  GX_TG_TEXCOORD6 = 18,
  GX_TG_COLOR0 = 19,
  GX_TG_COLOR1 = 20,
};

enum GXTevStageID : u32 {
  GX_TEVSTAGE0 = 0,
  GX_TEVSTAGE1,
  GX_TEVSTAGE2,
  GX_TEVSTAGE3,
  GX_TEVSTAGE4,
};

enum GXTevMode : u32 {
  GX_MODULATE = 0,
  GX_DECAL,
  GX_BLEND,
  GX_REPLACE,
  GX_PASSCLR,
};

enum GXTevColorArg : u32 {
  GX_CC_CPREV = 0,
  GX_CC_APREV,
  GX_CC_C0,
  GX_CC_A0,
  GX_CC_C1,
  GX_CC_A1,
  GX_CC_C2,
  GX_CC_A2,
  GX_CC_TEXC,
  GX_CC_TEXA,
  GX_CC_RASC,
  GX_CC_RASA,
  GX_CC_ONE,
  GX_CC_HALF,
  GX_CC_KONST,
  GX_CC_ZERO,
};

enum GXTevAlphaArg : u32 {
  GX_CA_APREV = 0,
  GX_CA_A0,
  GX_CA_A1,
  GX_CA_A2,
  GX_CA_TEXA,
  GX_CA_RASA,
  GX_CA_KONST,
  GX_CA_ZERO,
};

enum GXTevOp : u32 {
  GX_TEV_ADD = 0,
  GX_TEV_SUB = 1,
  GX_TEV_COMP_R8_GT = 8,
  GX_TEV_COMP_R8_EQ = 9,
  GX_TEV_COMP_GR16_GT = 10,
  GX_TEV_COMP_GR16_EQ = 11,
  GX_TEV_COMP_BGR24_GT = 12,
  GX_TEV_COMP_BGR24_EQ = 13,
  GX_TEV_COMP_RGB8_GT = 14,
  GX_TEV_COMP_A8_GT = 14,  // alpha operations only
};

enum GXTevBias : u32 {
  GX_TB_ZERO = 0,
  GX_TB_ADDHALF,
  GX_TB_SUBHALF,
};

enum GXTevScale : u32 {
  GX_CS_SCALE_1 = 0,
  GX_CS_SCALE_2,
  GX_CS_SCALE_4,
  GX_CS_DIVIDE_2,
};

enum GXTevRegID : u32 {
  GX_TEVPREV = 0,
  GX_TEVREG0,
  GX_TEVREG1,
  GX_TEVREG2,
};

enum GXTevKColorID : u32 {
  GX_KCOLOR0 = 0,
  GX_KCOLOR1,
  GX_KCOLOR2,
  GX_KCOLOR3,
};

enum GXTevKColorSel : u32 {
  GX_TEV_KCSEL_1 = 0x00,
  GX_TEV_KCSEL_1_4 = 0x06,
  GX_TEV_KCSEL_K0 = 0x0C,
  GX_TEV_KCSEL_K1 = 0x0D,
  GX_TEV_KCSEL_K2 = 0x0E,
  GX_TEV_KCSEL_K1_G = 0x15,
};

enum GXTevKAlphaSel : u32 {
  GX_TEV_KASEL_3_8 = 0x05,
  GX_TEV_KASEL_1 = 0x00,
  GX_TEV_KASEL_K0_A = 0x1C,
  GX_TEV_KASEL_K1_A = 0x1D,
};

enum GXTevSwapSel : u32 {
  GX_TEV_SWAP0 = 0,
  GX_TEV_SWAP1,
  GX_TEV_SWAP2,
  GX_TEV_SWAP3,
};

enum GXTevColorChan : u32 {
  GX_CH_RED = 0,
  GX_CH_GREEN,
  GX_CH_BLUE,
  GX_CH_ALPHA,
};

enum GXCompare : u32 {
  GX_NEVER = 0,
  GX_LESS,
  GX_EQUAL,
  GX_LEQUAL,
  GX_GREATER,
  GX_NEQUAL,
  GX_GEQUAL,
  GX_ALWAYS,
};

enum GXAlphaOp : u32 {
  GX_AOP_AND = 0,
  GX_AOP_OR,
  GX_AOP_XOR,
  GX_AOP_XNOR,
};

enum GXBlendMode : u32 {
  GX_BM_NONE = 0,
  GX_BM_BLEND,
  GX_BM_LOGIC,
  GX_BM_SUBTRACT,
};

enum GXBlendFactor : u32 {
  GX_BL_ZERO = 0,
  GX_BL_ONE,
  GX_BL_SRCCLR,  // as a source factor it reads the destination colour
  GX_BL_INVSRCCLR,
  GX_BL_SRCALPHA,
  GX_BL_INVSRCALPHA,
  GX_BL_DSTALPHA,
  GX_BL_INVDSTALPHA,
  GX_BL_DSTCLR = GX_BL_SRCCLR,
  GX_BL_INVDSTCLR = GX_BL_INVSRCCLR,
};

enum GXLogicOp : u32 {
  GX_LO_CLEAR = 0,
  GX_LO_AND,
  GX_LO_REVAND,
  GX_LO_COPY,
  GX_LO_INVAND,
  GX_LO_NOOP,
  GX_LO_XOR,
  GX_LO_OR,
  GX_LO_NOR,
  GX_LO_EQUIV,
  GX_LO_INV,
  GX_LO_REVOR,
  GX_LO_INVCOPY,
  GX_LO_INVOR,
  GX_LO_NAND,
  GX_LO_SET,
};

enum GXFogType : u32 {
  GX_FOG_NONE = 0,
  GX_FOG_PERSP_LIN = 2,
  GX_FOG_PERSP_EXP = 4,
  GX_FOG_PERSP_EXP2 = 5,
  GX_FOG_PERSP_REVEXP = 6,
  GX_FOG_PERSP_REVEXP2 = 7,
  GX_FOG_ORTHO_LIN = 10,
  GX_FOG_LIN = GX_FOG_PERSP_LIN,
};

// Depth from a texture: the last active stage's texel, read as a depth, replaces the pixel's
// depth or is added to it.
enum GXZTexOp : u32 {
  GX_ZT_DISABLE = 0,
  GX_ZT_ADD,
  GX_ZT_REPLACE,
};

struct GXFogAdjTable {
  u16 r[10];
};

enum GXPixelFmt : u32 {
  GX_PF_RGB8_Z24 = 0,
  GX_PF_RGBA6_Z24,
  GX_PF_RGB565_Z16,
};

enum GXZFmt16 : u32 {
  GX_ZC_LINEAR = 0,
};

enum GXGamma : u32 {
  GX_GM_1_0 = 0,
};

enum GXMiscToken : u32 {
  GX_MT_XF_FLUSH = 1,
};

enum GXIndTexStageID : u32 {
  GX_INDTEXSTAGE0 = 0,
  GX_INDTEXSTAGE1,
  GX_INDTEXSTAGE2,
  GX_INDTEXSTAGE3,
};

enum GXIndTexScale : u32 {
  GX_ITS_1 = 0,
};

enum GXIndTexFormat : u32 {
  GX_ITF_8 = 0,
};

enum GXIndTexBiasSel : u32 {
  GX_ITB_NONE = 0,
  GX_ITB_S = 1,
  GX_ITB_T = 2,
  GX_ITB_ST = 3,
  GX_ITB_STU = 7,
};

enum GXIndTexAlphaSel : u32 {
  GX_ITBA_OFF = 0,
};

enum GXIndTexMtxID : u32 {
  GX_ITM_OFF = 0,
  GX_ITM_0,
  GX_ITM_1,
  GX_ITM_2,
  GX_ITM_S0 = 5,
  GX_ITM_S2 = 7,
  GX_ITM_T0 = 9,
  GX_ITM_T2 = 11,
};

enum GXIndTexWrap : u32 {
  GX_ITW_OFF = 0,
  GX_ITW_0 = 6,
};

// ---------------------------------------------------------------------------------------------
// Objects filled by the Init calls; their fields are the layer's own.

struct GXFifoObj {
  u8* base;
  u32 size;
};

struct GXLightObj {
  GXColor color;
  f32 pos[3];
  f32 dir[3];
  f32 a[3];  // angle attenuation coefficients
  f32 k[3];  // distance attenuation coefficients
};

// Texture and palette objects are opaque plain-byte records (no host pointers: the image and
// palette addresses are kept as 32-bit values), so they can be built in place inside records of
// loaded data. Their contents belong to the Init calls.
struct GXTexObj {
  u32 opaque[8];
};
struct GXTlutObj {
  u32 opaque[3];
};
static_assert(sizeof(GXTexObj) == 32 && alignof(GXTexObj) <= 4, "the texture object is a 32-byte record");
static_assert(sizeof(GXTlutObj) == 12 && alignof(GXTlutObj) <= 4, "the palette object is a 12-byte record");

// ---------------------------------------------------------------------------------------------
// Start-up, command FIFO and synchronisation

// Sets up the processor state and takes `base` (size bytes) as the command FIFO's ring; the
// ring's addresses are what GXGetFifoPtrs and the breakpoint speak of.
GXFifoObj* GXInit(void* base, u32 size);
GXFifoObj* GXGetCPUFifo();
void GXGetFifoPtrs(GXFifoObj* fifo, void** readPtr, void** writePtr);
// Makes everything written so far visible to the processor (the host queue runs it).
void GXFlush();
// Drops every queued command the processor has not reached yet.
void GXAbortFrame();
void GXSetMisc(GXMiscToken token, u32 value);

// Bytes written to the write-gather port go into the block at `dest` (size bytes) from now on,
// until restored; nothing reaches the command stream meanwhile. Writes past the block are dropped
// (one debug print); a second redirect before the restore is refused (debug print).
void GXRedirectWriteGatherPipe(void* dest, u32 size);
void GXRestoreWriteGatherPipe();

// The write-gather port (the FIFO's hardware address): big-endian stores into the command
// stream, or into memory while redirected.
void GXWGFifoU8(u8 v);
void GXWGFifoU16(u16 v);
void GXWGFifoU32(u32 v);
void GXWGFifoF32(f32 v);

// Draw sync: the token reaches the processor in order; its callback runs then, holding the
// interrupt lock.
using GXDrawSyncCallback = void (*)(u16 token);
using GXBreakPtCallback = void (*)();
void GXSetDrawSync(u16 token);
u16 GXReadDrawSync();
GXDrawSyncCallback GXSetDrawSyncCallback(GXDrawSyncCallback cb);
// Blocks until the processor has run every queued command (and drawn every pixel). While the
// processor is held at the breakpoint the wait lasts retraces (VIWaitForRetrace), as the frame's
// release comes with a retrace; after two seconds of them it reports and returns.
void GXDrawDone();
void GXPixModeSync();
// The breakpoint: the processor stops when its read position reaches `addr` (an address in
// the FIFO ring), runs the callback holding the interrupt lock, and stays stopped until the
// breakpoint is moved or disabled.
void GXEnableBreakPt(void* addr);
void GXDisableBreakPt();
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb);

// ---------------------------------------------------------------------------------------------
// Vertex description, arrays and primitives

void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list);  // ends at GX_VA_NULL
void GXGetVtxDescv(GXVtxDescList* list);        // fills every attribute, then GX_VA_NULL
void GXClearVtxDesc();
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac);
// Indexed attributes read element i at base + i * stride (addresses the caller keeps valid).
void GXSetArray(GXAttr attr, const void* base, u8 stride);
void GXInvalidateVtxCache();

// Writes the primitive header into the command stream; the vertices follow through the port.
void GXBegin(GXPrimitive type, GXVtxFmt fmt, u16 nverts);
void GXEnd();

void GXPosition3f32(f32 x, f32 y, f32 z);
void GXPosition2f32(f32 x, f32 y);
void GXPosition3s16(s16 x, s16 y, s16 z);
void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXColor1u32(u32 rgba);
void GXTexCoord2f32(f32 s, f32 t);
void GXTexCoord2s16(s16 s, s16 t);
void GXTexCoord2u8(u8 s, u8 t);
void GXMatrixIndex1u8(u8 index);

// Runs a display list (big-endian command bytes). A list that ends inside a command is cut
// there with a debug print.
void GXCallDisplayList(const void* list, u32 nbytes);

// ---------------------------------------------------------------------------------------------
// Transform unit: matrices, viewport, culling

void GXSetProjection(const Mtx44 mtx, GXProjectionType type);
// Seven floats: type (0 perspective, 1 orthographic) then the six projection terms.
void GXSetProjectionv(const f32* p);
void GXGetProjectionv(f32* p);
void GXLoadPosMtxImm(const Mtx mtx, u32 id);
void GXLoadNrmMtxImm(const Mtx mtx, u32 id);
void GXLoadTexMtxImm(const Mtx mtx, u32 id, GXTexMtxType type);
void GXSetCurrentMtx(u32 id);
void GXSetViewport(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz);
void GXSetViewportJitter(f32 left, f32 top, f32 wd, f32 ht, f32 nearz, f32 farz, u32 field);
// Six floats: left, top, width, height, near, far.
void GXGetViewportv(f32* vp);
void GXSetScissor(u32 left, u32 top, u32 wd, u32 ht);
void GXSetCullMode(GXCullMode mode);
void GXGetCullMode(GXCullMode* mode);
void GXSetCoPlanar(GXBool enable);
// Transforms a point as the processor does: model-view, projection, viewport.
void GXProject(f32 x, f32 y, f32 z, const Mtx mtx, const f32* pm, const f32* vp, f32* sx, f32* sy, f32* sz);

// ---------------------------------------------------------------------------------------------
// Colour channels and lights

void GXSetNumChans(u8 n);
void GXSetChanCtrl(GXChannelID chan, GXBool enable, GXColorSrc ambSrc, GXColorSrc matSrc, u32 lightMask,
                   GXDiffuseFn diffFn, GXAttnFn attnFn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);
void GXInitLightPos(GXLightObj* lt, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* lt, f32 nx, f32 ny, f32 nz);
void GXInitLightColor(GXLightObj* lt, GXColor color);
void GXInitLightSpot(GXLightObj* lt, f32 cutoff, GXSpotFn fn);
void GXInitLightDistAttn(GXLightObj* lt, f32 refDistance, f32 refBrightness, GXDistAttnFn fn);
void GXLoadLightObjImm(const GXLightObj* lt, GXLightID light);

// ---------------------------------------------------------------------------------------------
// Texture coordinates and textures

void GXSetNumTexGens(u8 n);
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx, GXBool normalize, u32 postMtx);
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType func, GXTexGenSrc src, u32 mtx);

// The image and palette must lie below 4 GiB (the objects keep 32-bit addresses): another
// address is refused with a debug print and the object reads no texels.
void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format, GXTexWrapMode wrapS,
                  GXTexWrapMode wrapT, GXBool mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, GXCITexFmt format, GXTexWrapMode wrapS,
                    GXTexWrapMode wrapT, GXBool mipmap, u32 tlut);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter minFilter, GXTexFilter magFilter, f32 minLod, f32 maxLod, f32 lodBias,
                     GXBool biasClamp, GXBool edgeLod, GXAnisotropy maxAniso);
void GXInitTexObjTlut(GXTexObj* obj, u32 tlut);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode s, GXTexWrapMode t);
// What an object was set up with: its size and format (a GXTexFmt or GXCITexFmt value).
u16 GXGetTexObjWidth(const GXTexObj* obj);
u16 GXGetTexObjHeight(const GXTexObj* obj);
u32 GXGetTexObjFmt(const GXTexObj* obj);
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
void GXInitTlutObj(GXTlutObj* obj, const void* lut, GXTlutFmt format, u16 entries);
void GXLoadTlut(const GXTlutObj* obj, u32 tlut);
// Forgets every decoded texture: images are read again at their next use.
void GXInvalidateTexAll();

// ---------------------------------------------------------------------------------------------
// Texture environment

void GXSetNumTevStages(u8 n);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, GXChannelID chan);
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c, GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c, GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, GXBool clamp, GXTevRegID out);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel ras, GXTevSwapSel tex);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan r, GXTevColorChan g, GXTevColorChan b, GXTevColorChan a);

void GXSetNumIndStages(u8 n);
void GXSetIndTexOrder(GXIndTexStageID stage, GXTexCoordID coord, GXTexMapID map);
void GXSetIndTexCoordScale(GXIndTexStageID stage, GXIndTexScale s, GXIndTexScale t);
// The matrix's 2 x 3 entries are scaled by 2^scaleExp.
void GXSetIndTexMtx(GXIndTexMtxID id, const f32 offset[2][3], s8 scaleExp);
void GXSetTevIndirect(GXTevStageID stage, GXIndTexStageID indStage, GXIndTexFormat format, GXIndTexBiasSel bias,
                      GXIndTexMtxID mtx, GXIndTexWrap wrapS, GXIndTexWrap wrapT, GXBool addPrev, GXBool utcLod,
                      GXIndTexAlphaSel alphaSel);
void GXSetTevDirect(GXTevStageID stage);

// ---------------------------------------------------------------------------------------------
// Pixel engine

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
void GXSetZMode(GXBool compare, GXCompare func, GXBool update);
// TRUE: depth is tested before texturing (the "top" of the pipeline).
void GXSetZCompLoc(GXBool beforeTex);
// While op is not GX_ZT_DISABLE, the texel of the last active stage becomes a depth (format
// GX_TF_Z8, GX_TF_Z16 or GX_TF_Z24X8 says which depth bits it holds: 23-16, 23-8 or all 24, as
// the depth copies write them) plus bias; GX_ZT_REPLACE takes it as the pixel's depth,
// GX_ZT_ADD adds it (clamped to 24 bits). The depth test then comes after texturing.
void GXSetZTexture(GXZTexOp op, GXTexFmt format, u32 bias);
void GXSetBlendMode(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetColorUpdate(GXBool enable);
void GXSetAlphaUpdate(GXBool enable);
void GXSetDither(GXBool enable);
void GXSetPixelFmt(GXPixelFmt pixFmt, GXZFmt16 zFmt);
void GXSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color);
void GXSetFogRangeAdj(GXBool enable, u16 center, const GXFogAdjTable* table);
void GXInitFogAdjTable(GXFogAdjTable* table, u16 width, const Mtx44 projmtx);

// Pixel counters: pixels that entered and passed the depth test at the top (depth before
// texturing) and bottom (after); the last two are always 0 here.
void GXClearPixMetric();
void GXReadPixMetric(u32* topIn, u32* topOut, u32* bottomIn, u32* bottomOut, u32* clksIn, u32* copyClks);

// ---------------------------------------------------------------------------------------------
// Copies out of the embedded frame buffer

void GXSetCopyClear(GXColor color, u32 z);
void GXSetCopyFilter(GXBool aa, const u8 samplePattern[12][2], GXBool vf, const u8 vfilter[7]);
void GXSetDispCopySrc(u16 left, u16 top, u16 wd, u16 ht);
void GXSetDispCopyDst(u16 wd, u16 ht);
// Returns the number of lines the copy writes.
u32 GXSetDispCopyYScale(f32 yscale);
f32 GXGetYScaleFactor(u16 efbHeight, u16 xfbHeight);
void GXSetDispCopyGamma(GXGamma gamma);
// Field rendering (each frame draws one field of an interlaced picture) and the half aspect
// ratio of a frame buffer with half the lines of the picture. Kept in the state; the host draws
// and copies whole frames either way.
void GXSetFieldMode(GXBool fieldMode, GXBool halfAspectRatio);
// Copies the display source to the display buffer `dest` in the video interface's layout: two
// bytes a pixel, Y Cb Y Cr for each pair of pixels (BT.601, Y 16-235), rows of the destination's
// width, at most its height; the video interface shows it once given as the next frame buffer.
// clear: afterwards the source region takes the copy-clear colour and depth.
void GXCopyDisp(void* dest, GXBool clear);
void GXSetTexCopySrc(u16 left, u16 top, u16 wd, u16 ht);
// The destination size is that of the source, or its half with the box filter.
void GXSetTexCopyDst(u16 wd, u16 ht, u32 format, GXBool mipmap);
// Encodes the texture-copy source into `dest` in the tiled layout of the format.
void GXCopyTex(void* dest, GXBool clear);
// Bytes a frame-to-texture copy of that size and format writes.
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, GXBool mipmap, u8 maxLod);

// ---------------------------------------------------------------------------------------------
// Video modes (the video interface's GXRenderModeObj): interlaced, double-field, deflickered.

extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXPal528IntDf;
extern GXRenderModeObj GXMpal480IntDf;
extern GXRenderModeObj GXEurgb60Hz480IntDf;

// A copy of `rmin` shrunk by `hor` pixels at each side and `ver` lines at top and bottom, the
// frame buffers with it.
void GXAdjustForOverscan(const GXRenderModeObj* rmin, GXRenderModeObj* rmout, u16 hor, u16 ver);
