/*
 * Copies the current view out of the frame buffer and runs textured-quad passes for full-screen
 * effects. The view's rectangle is worked out first, GetCopy grabs it into s_BackBuffer, and
 * GetQuarterCopy draws that copy small over a saved corner of the view and grabs it into
 * s_Blurred. Two flags let the effects of one view share these copies until InvalidateCache. The
 * passes follow one pattern: save the graphics state, set up, bind textures, choose stages and
 * blending, send a quad. InitClass has to run before the rest, since it reads the screen size and
 * creates the buffers.
 */
#include "gfx/backbuffercopy.h"

#include <algorithm>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/viewport.h"
#include "platform/gx/gx_mtx.h"

using GCRenderUtil::CRectRegion;
using GCRenderUtil::CTextureBuffer;
using GCRenderUtil::CTextureRenderViewport;

CTextureBuffer BackBufferCopy::s_BackBuffer;
// Given to the work region in GetQuarterCopy as the place to keep the frame-buffer pixels that the
// pass draws over.
CTextureBuffer BackBufferCopy::s_SaveBuffer;
CTextureBuffer BackBufferCopy::s_Blurred;
CTextureBuffer BackBufferCopy::s_BlurredBloomedColor;
float BackBufferCopy::m_fRCW = 0.0f;
float BackBufferCopy::m_fRCH = 0.0f;
int32_t BackBufferCopy::m_RCW = 0;
int32_t BackBufferCopy::m_RCH = 0;
// The view with its size rounded up to even and moved back inside the right and bottom screen
// edges. Copies are grabbed from here, so texture rectangles are computed relative to it.
CRectRegion BackBufferCopy::m_AdjustVPRect;
CRectRegion BackBufferCopy::m_WorkVPRect;
float BackBufferCopy::m_fViewW = 1.0f;
float BackBufferCopy::m_fViewH = 1.0f;
int32_t BackBufferCopy::m_viewXAdjustDelta = 0;
int32_t BackBufferCopy::m_viewYAdjustDelta = 0;
// Tells whether s_BackBuffer holds the view's colour. A depth grab or a memory loan clears it,
// because both reuse the same pixels.
bool BackBufferCopy::s_backBufferValid = false;
bool BackBufferCopy::s_blurredValid = false;

namespace {

constexpr int kBufferDepth = 32;
// The position-matrix slot that holds the identity: vertices are frame-buffer pixels.
constexpr u32 kIdentityMatrixSlot = 60;
constexpr GXVtxFmt kPassVertexFormat = GX_VTXFMT5;
constexpr float kPassDepth = 0.5f;
constexpr u32 kOpaqueWhiteWord = 0xFFFFFFFF;
// Blur weights out of 255: centre, the four edge neighbours, the four diagonal ones.
constexpr int kCentreWeight = 64;
constexpr int kEdgeWeight = 32;
constexpr int kDiagonalWeight = 16;
constexpr int kBlurTaps = 4;  // neighbours per pass, after the centre stage
// Texture matrices of the blur's shifted coordinates 1 to 4.
constexpr GXTexMtx kTapMatrices[kBlurTaps] = {GX_TEXMTX0, GX_TEXMTX1, GX_TEXMTX2, GX_TEXMTX3};

struct TexRect {
  float s0, t0, s1, t1;
};

TexRect RectOf(const CTextureBuffer& buffer) { return {buffer.m_u0, buffer.m_v0, buffer.m_u1, buffer.m_v1}; }

struct Quad {
  float x0, y0, x1, y1;
};

Quad QuadOver(const CRectRegion& r) {
  return {float(r.x), float(r.y), float(r.x) + float(r.width), float(r.y) + float(r.height)};
}

// The current viewport of the render context as x, y, width, height; the whole context when it
// has none.
void CurrentViewRect(QelGL::RenderContext* context, float out[4]) {
  // The whole screen is filled in first, so the early return below still leaves a usable
  // rectangle.
  out[0] = out[1] = 0.0f;
  out[2] = BackBufferCopy::m_fRCW;
  out[3] = BackBufferCopy::m_fRCH;
  QelGL::ViewPort* view = context ? context->GetCurrentViewPort() : nullptr;
  if (!view) return;
  float depthNear = 0.0f, depthFar = 0.0f;
  view->GetShape(out[0], out[1], out[2], out[3], depthNear, depthFar);
}

// Copies take the destination's texel depth.
GXTexFmt CopyFormat(const CTextureBuffer& dst) {
  switch (SHAPE_depth(dst.GetShape())) {
    case 8:
      return GX_CTF_R8;
    case 15:
      return GX_TF_RGB5A3;
    case 16:
      return GX_TF_RGB565;
    default:
      return GX_TF_RGBA8;
  }
}

// The part of a half-size copy of m_AdjustVPRect that shows the current view.
void SetHalfCopyRect(CTextureBuffer& copy) {
  const float w = float(copy.GetShapeW()), h = float(copy.GetShapeH());
  // An empty copy keeps its old rectangle, which also avoids dividing by zero.
  if (w <= 0.0f || h <= 0.0f) return;
  float view[4];
  CurrentViewRect(GCRenderUtil::CurrentScreenContext(), view);
  // The grabbed region can start left of or above the view, so the difference is added to the
  // texture rectangle. With the region at x = 0, the view at x = 1 and 639 wide, and a copy 320
  // wide, u runs from 0.5 / 320 to 640 * 0.5 / 320 = 1.
  const float dx = view[0] - float(BackBufferCopy::m_AdjustVPRect.x);
  const float dy = view[1] - float(BackBufferCopy::m_AdjustVPRect.y);
  copy.m_u0 = dx * 0.5f / w;
  copy.m_v0 = dy * 0.5f / h;
  copy.m_u1 = (dx + view[2]) * 0.5f / w;
  copy.m_v1 = (dy + view[3]) * 0.5f / h;
}

// Channels are floats on a 0 to 255 scale, clamped and then cut to whole numbers, with red in the
// top byte: (255, 128, 0, 300) gives 0xFF8000FF.
u32 PackColour(const CColor4f& c) {
  auto byte = [](float v) { return u32(std::clamp(v, 0.0f, 255.0f)); };
  return byte(c.r) << 24 | byte(c.g) << 16 | byte(c.b) << 8 | byte(c.a);
}

// Every pass samples its sources clamped: a tap past the edge repeats the edge, never the far side.
void Bind(QelGL::TAR* texture, GXTexMapID map) {
  if (!texture) return;
  texture->SetClampMode(QelGL::CM_CLAMP);
  QelGL::TARExtension::Use(texture, map, 0);
}

void Bind(CTextureBuffer* buffer, GXTexMapID map) { Bind(buffer ? buffer->GetTAR() : nullptr, map); }

// What every pass shares: no over-bright, no fog, no culling, the frame buffer's pixels as
// coordinates, the vertex colour unlit, every pixel passing the alpha test, no depth test or
// write; vertices of float positions, a colour and `texCoords` float coordinate pairs, each
// pair feeding the generator of its own number untransformed.
void SetUpPass(int texCoords) {
  QelGL::TevStage::SetPS2StyleOverBright(false, false);
  if (QelGL::RenderContextExtensionBase* settings = GCRenderUtil::CurrentContextSettings())
    settings->SetFogEnable(false);
  const float w = BackBufferCopy::m_fRCW, h = BackBufferCopy::m_fRCH;
  GXSetViewport(0.0f, 0.0f, w, h, 0.0f, 1.0f);
  Mtx44 projection;
  // The top is 0 and the bottom is h, so y grows downward and region coordinates can be sent as
  // vertices unchanged.
  C_MTXOrtho(projection, 0.0f, h, 0.0f, w, 0.0f, -2.0f);
  GXSetProjection(projection, GX_ORTHOGRAPHIC);
  GXSetCurrentMtx(kIdentityMatrixSlot);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, GX_LIGHT_NULL, GX_DF_NONE, GX_AF_NONE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
  // A pass that needs depth writes has to set its own mode after this call, as BlitAsZBuffer does.
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

  using QelGL::GeoPrimStateExtension;
  uint32_t mask = GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kColour0Bit;
  // The texture bits are consecutive, so two coordinate pairs add kTexture0Bit and the bit above
  // it.
  for (int i = 0; i < texCoords; ++i) mask |= GeoPrimStateExtension::kTexture0Bit << i;
  GeoPrimStateExtension::SetCurrentVertex(mask, GX_DIRECT);
  GeoPrimStateExtension::SetAttributeFormat(kPassVertexFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(kPassVertexFormat, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  for (int i = 0; i < texCoords; ++i)
    GeoPrimStateExtension::SetAttributeFormat(kPassVertexFormat, GXAttr(GX_VA_TEX0 + i), GX_TEX_ST, GX_F32, 0);
  QelGL::TARExtension::SetNumTexGens(texCoords);
  for (int i = 0; i < texCoords; ++i)
    QelGL::TARExtension::SetTexCoordGen(i, GX_TG_MTX2x4, GX_TG_TEX0 + i, GX_IDENTITY, false, GX_PTIDENTITY);
}

void SetBlending(GXBlendMode mode, GXBlendFactor src, GXBlendFactor dst) { GXSetBlendMode(mode, src, dst, GX_LO_COPY); }

// A stage that passes texture colour and alpha on from its own map and coordinate.
QelGL::TevStage TexturePassStage(GXTexMapID map, GXTexCoordID coordinate) {
  QelGL::TevStage stage;
  // A stage computes d + (1 - c) * a + c * b from its four inputs. With the first three at zero,
  // the texture in d comes through unchanged.
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  stage.SetTextureMapAndUVs(map, coordinate);
  return stage;
}

void UseStages(const QelGL::TevStage* stages, int count) {
  for (int i = 0; i < count; ++i) stages[i].Use(unsigned(i));
  QelGL::TevStage::SetNumActiveStages(uint8_t(count));
  QelGL::TevStage::SetHardware();
}

// One quad, corners clockwise from (x0, y0), each with every rectangle's matching corner.
void SendQuad(const Quad& q, u32 colour, const TexRect* rects, int count) {
  const float xs[4] = {q.x0, q.x1, q.x1, q.x0}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
  // The vertex data must match the description made in SetUpPass: position, colour, then the
  // coordinate pairs in order. `count` therefore has to equal the `texCoords` given there, or the
  // processor would read the stream out of step.
  GXBegin(GX_QUADS, kPassVertexFormat, 4);
  for (int corner = 0; corner < 4; ++corner) {
    GXPosition3f32(xs[corner], ys[corner], kPassDepth);
    GXColor1u32(colour);
    for (int i = 0; i < count; ++i) {
      const TexRect& r = rects[i];
      // Corners 1 and 2 are on the right and take s1; corners 2 and 3 are at the bottom and take
      // t1.
      GXTexCoord2f32(corner == 1 || corner == 2 ? r.s1 : r.s0, corner >= 2 ? r.t1 : r.t0);
    }
  }
  GXEnd();
}

void CopyRegion(const CRectRegion& region, CTextureBuffer& dst, bool pixSync, bool blur) {
  dst.GrabEFB(region, CopyFormat(dst), false, false, pixSync, blur);
}

// Stage i of a blur pass: texture times a constant, added to the previous stages.
QelGL::TevStage BlurStage(int i, GXTevKColorSel colour, GXTevKAlphaSel alpha) {
  QelGL::TevStage stage;
  const bool first = i == 0;
  // Texture goes in b, the constant in c and the running sum in d, giving sum + texture *
  // constant. The first stage starts from zero because no earlier stage has produced a sum.
  stage.SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, first ? GX_CC_ZERO : GX_CC_CPREV);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, first ? GX_CA_ZERO : GX_CA_APREV);
  stage.SetKColourSel(colour);
  stage.SetKAlphaSel(alpha);
  stage.SetTextureMapAndUVs(GX_TEXMAP0 + uint32_t(i), GXTexCoordID(i));
  return stage;
}

// Loads one translation per neighbour, in texture coordinates. The stages stay bound to the same
// matrices, so moving the taps for another pass takes just a new call.
void LoadTapOffsets(const float (&offsets)[kBlurTaps][2]) {
  for (int i = 0; i < kBlurTaps; ++i) {
    Mtx shift;
    PSMTXTrans(shift, offsets[i][0], offsets[i][1], 0.0f);
    GXLoadTexMtxImm(shift, kTapMatrices[i], GX_MTX2x4);
  }
}

void SetKonst(GXTevKColorID id, int weight) {
  // The limit keeps a large boost from wrapping in the byte: 64 + 255 = 319 becomes 255, where a
  // plain cast would give 63.
  const u8 v = u8(std::min(weight, 255));
  GXSetTevKColor(id, GXColor{v, v, v, v});
}

}  // namespace

void BackBufferCopy::InitClass() {
  QelGL::RenderContext* context = GCRenderUtil::CurrentScreenContext();
  if (context) context->GetSize(m_fRCW, m_fRCH);
  m_RCW = int32_t(m_fRCW);
  m_RCH = int32_t(m_fRCH);
  const int halfW = m_RCW / 2, halfH = m_RCH / 2;
  // Quarter sizes are rounded up to a multiple of 8: a screen 648 wide has half 324, a quarter of
  // 162, and so a buffer width of 168.
  const int quarterW = (halfW / 2 + 7) & ~7, quarterH = (halfH / 2 + 7) & ~7;
  m_AdjustVPRect = {0, 0, m_RCW, m_RCH};
  m_WorkVPRect = {0, 0, quarterW, quarterH};
  m_fViewW = m_fViewH = 1.0f;
  m_viewXAdjustDelta = m_viewYAdjustDelta = 0;
  s_backBufferValid = s_blurredValid = false;
  // The sizes, regions and flags above are set even when no buffer can be created, so no values
  // from an earlier call remain in them.
  if (!context || halfW <= 0 || halfH <= 0) return;
  s_BackBuffer.Create(halfW, halfH, kBufferDepth);
  s_SaveBuffer.Create(quarterW, quarterH, kBufferDepth);
  s_Blurred.Create(quarterW, quarterH, kBufferDepth);
  s_BlurredBloomedColor.Create(quarterW >> 1, quarterH >> 1, kBufferDepth);
  if (s_Blurred.GetTAR()) QelGL::DynamicLoader::RegisterVar("BackBufferCopy::pScreenTexture", s_Blurred.GetTAR());
}

void BackBufferCopy::InvalidateCache() { s_backBufferValid = s_blurredValid = false; }

void BackBufferCopy::AdjustViewportParameters(QelGL::RenderContext* context) {
  float view[4];
  CurrentViewRect(context, view);
  const int x = int(view[0]), y = int(view[1]);
  const int w2 = (int(view[2]) + 1) & ~1, h2 = (int(view[3]) + 1) & ~1;
  // The work region starts on even pixels, rounded up: x = 3 becomes 4. Its width and height stay
  // as InitClass set them.
  m_WorkVPRect.x = (x + 1) & ~1;
  m_WorkVPRect.y = (y + 1) & ~1;
  m_AdjustVPRect = {x, y, w2, h2};
  // The share of the screen that the view covers, used by RadialBlurImpl as the texture extent of
  // the view. It falls back to 1 while the screen size is unknown.
  m_fViewW = m_fRCW > 0.0f ? float(w2) / m_fRCW : 1.0f;
  m_fViewH = m_fRCH > 0.0f ? float(h2) / m_fRCH : 1.0f;
  // Rounding up to even can push the region past the screen edge. With x = 1 and width 639 on a
  // screen 640 wide, w2 is 640, the delta is 641 - 640 = 1, and the region moves back to x = 0.
  m_viewXAdjustDelta = std::max(0, x + w2 - m_RCW);
  m_viewYAdjustDelta = std::max(0, y + h2 - m_RCH);
  m_AdjustVPRect.x -= m_viewXAdjustDelta;
  m_AdjustVPRect.y -= m_viewYAdjustDelta;
}

CTextureBuffer* BackBufferCopy::GetCopy(bool halfSize) {
  // A held copy is returned as it is, so `halfSize` matters just for the call that makes the copy.
  if (s_backBufferValid) return &s_BackBuffer;
  // Has to come before the grab and SetHalfCopyRect, since both read m_AdjustVPRect.
  AdjustViewportParameters(GCRenderUtil::CurrentScreenContext());
  s_BackBuffer.GrabEFB(m_AdjustVPRect, GX_TF_RGBA8, halfSize, false, true, false);
  s_backBufferValid = true;
  SetHalfCopyRect(s_BackBuffer);
  return &s_BackBuffer;
}

CTextureBuffer* BackBufferCopy::GetZBufferHalfSize() {
  // Uses m_AdjustVPRect as the last AdjustViewportParameters call left it; the region is not
  // worked out again here.
  s_BackBuffer.GrabEFB(m_AdjustVPRect, GX_TF_Z24X8, true, false, true, false);
  SetHalfCopyRect(s_BackBuffer);
  // The depth has replaced the colour, so the next GetCopy must grab again. The quarter copy sits
  // in its own buffer and stays valid.
  s_backBufferValid = false;
  return &s_BackBuffer;
}

CTextureBuffer* BackBufferCopy::GetQuarterCopy(bool halfSize) {
  if (s_blurredValid) return &s_Blurred;
  // The copy is taken before anything is drawn, while the view is still intact. This call also
  // brings m_WorkVPRect up to date if no copy was held, so the region below must be built after
  // it.
  CTextureBuffer* copy = GetCopy(halfSize);
  CTextureRenderViewport region(m_WorkVPRect.x, m_WorkVPRect.y, s_SaveBuffer.GetShapeW(), s_SaveBuffer.GetShapeH(),
                                &s_SaveBuffer);
  // The shrinking is done by drawing into the visible frame buffer, so the pixels there are kept
  // first and put back once s_Blurred has its copy.
  region.SaveRegion(false);
  MakeTextureFullSize(&region, copy, &s_Blurred, true);
  region.RestoreRegion();
  s_blurredValid = true;
  return &s_Blurred;
}

void* BackBufferCopy::BorrowMemory(int bytes) {
  const SHAPE* picture = s_BackBuffer.GetShape();
  if (!picture) return nullptr;
  // The picture's size includes its header, which is taken off to leave the room for pixels.
  const int room = SHAPE_size(picture) - int(sizeof(SHAPE));
  if (room < bytes) return nullptr;
  // The borrower may overwrite the pixels, so the colour copy is given up before the address is
  // handed out. The memory still belongs to s_BackBuffer and must not be freed by the borrower.
  s_backBufferValid = false;
  return SHAPE_data(picture);
}

void BackBufferCopy::ForceZWrite(QelGL::RenderContext* context, bool on) {
  if (context) context->SetZWritesEnable(on);
  GXSetZMode(GX_TRUE, GX_LEQUAL, on ? GX_TRUE : GX_FALSE);
}

void BackBufferCopy::GrabMaskHalfSize(CTextureRenderViewport* region, CTextureBuffer* dst, bool clear) {
  if (!region || !dst) return;
  dst->GrabEFB(*region, CopyFormat(*dst), true, clear, true, false);
}

void BackBufferCopy::BlitAsZBuffer(CTextureRenderViewport* region, CTextureBuffer* depth) {
  QelGL::TAR* texture = depth ? depth->GetTAR() : nullptr;
  if (!region || !texture) return;
  // Depths must not be blended between texels.
  int filterMode = QelGL::FM_BILINEAR;
  texture->GetFilterMode(filterMode);
  // The filter mode is set on the texture object itself, so the old one is put back by hand after
  // the pass.
  texture->SetFilterMode(QelGL::FM_POINT);
  {
    GCRenderUtil::GraphicStateSave saved(true);
    SetUpPass(1);
    Bind(depth, GX_TEXMAP0);
    const QelGL::TevStage stage = TexturePassStage(GX_TEXMAP0, GX_TEXCOORD0);
    UseStages(&stage, 1);
    SetBlending(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO);
    // Each pixel's depth comes from the texture in place of the quad's own depth.
    GXSetZTexture(GX_ZT_REPLACE, GX_TF_Z24X8, 0);
    // Replaces the mode SetUpPass chose. The compare has to be on for depth to be written at all,
    // and GX_ALWAYS lets each pixel through whatever depth was there.
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    const TexRect rect = RectOf(*depth);
    SendQuad(QuadOver(*region), kOpaqueWhiteWord, &rect, 1);
    // Turned off again so that later drawing uses its own depth.
    GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0);
  }
  texture->SetFilterMode(filterMode);
}

void BackBufferCopy::MakeTextureFullSize(CTextureRenderViewport* region, CTextureBuffer* src, CTextureBuffer* dst,
                                         bool pixSync) {
  if (!region || !src || !dst || !src->GetTAR()) return;
  {
    GCRenderUtil::GraphicStateSave saved(true);
    SetUpPass(1);
    Bind(src, GX_TEXMAP0);
    const QelGL::TevStage stage = TexturePassStage(GX_TEXMAP0, GX_TEXCOORD0);
    UseStages(&stage, 1);
    SetBlending(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO);
    const TexRect rect = RectOf(*src);
    SendQuad(QuadOver(*region), kOpaqueWhiteWord, &rect, 1);
  }
  // The copy is taken after the saved state's scope has ended. The quad's pixels stay in the
  // region, so a caller that needs what was there must save and restore it, as GetQuarterCopy
  // does.
  CopyRegion(*region, *dst, pixSync, false);
}

void BackBufferCopy::MakeBlurredTexture(CTextureRenderViewport* region, CTextureBuffer* src, CTextureBuffer* dst,
                                        bool pixSync, float spread, unsigned char boost) {
  // The size test guards the divisions below.
  if (!region || !src || !dst || src->GetShapeW() <= 0 || src->GetShapeH() <= 0) return;
  // Turns the distance from texels into texture coordinates: a spread of 1 on a source 160 wide
  // gives du = 1 / 160 = 0.00625.
  const float du = spread / float(src->GetShapeW()), dv = spread / float(src->GetShapeH());
  const TexRect rect = RectOf(*src);
  const Quad quad = QuadOver(*region);
  {
    GCRenderUtil::GraphicStateSave saved(true);
    SetUpPass(1);
    for (int i = 0; i <= kBlurTaps; ++i) {
      Bind(src, GXTexMapID(GX_TEXMAP0 + i));
      // The quad carries one coordinate pair, and the five generators derive theirs from it:
      // number 0 unshifted for the centre, 1 to 4 through the tap matrices.
      QelGL::TARExtension::SetTexCoordGen(i, GX_TG_MTX2x4, GX_TG_TEX0, i == 0 ? GX_IDENTITY : kTapMatrices[i - 1],
                                          false, GX_PTIDENTITY);
    }
    // SetUpPass(1) enabled one generator, but the five stages each read their own.
    QelGL::TARExtension::SetNumTexGens(kBlurTaps + 1);
    QelGL::TevStage stages[kBlurTaps + 1];
    stages[0] = BlurStage(0, GX_TEV_KCSEL_K0, GX_TEV_KASEL_K0_A);
    for (int i = 1; i <= kBlurTaps; ++i) stages[i] = BlurStage(i, GX_TEV_KCSEL_K1, GX_TEV_KASEL_K1_A);

    // The centre and the four edge neighbours.
    SetKonst(GX_KCOLOR0, kCentreWeight + boost);
    SetKonst(GX_KCOLOR1, kEdgeWeight + (boost >> 1));
    LoadTapOffsets({{du, 0.0f}, {-du, 0.0f}, {0.0f, dv}, {0.0f, -dv}});
    UseStages(stages, kBlurTaps + 1);
    // The first pass overwrites the region, so its old pixels do not enter the sum.
    SetBlending(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO);
    SendQuad(quad, kOpaqueWhiteWord, &rect, 1);

    // The four diagonal neighbours added on top; the centre stage gives nothing.
    stages[0].SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO);
    stages[0].SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO);
    SetKonst(GX_KCOLOR1, kDiagonalWeight + (boost >> 2));
    LoadTapOffsets({{du, dv}, {-du, dv}, {-du, -dv}, {du, -dv}});
    UseStages(stages, kBlurTaps + 1);
    // Adds this pass to the first one in the frame buffer, which completes the nine taps before
    // the copy.
    SetBlending(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE);
    SendQuad(quad, kOpaqueWhiteWord, &rect, 1);
  }
  CopyRegion(*region, *dst, pixSync, true);
}

void BackBufferCopy::MakeMaskedTexture(CTextureRenderViewport* region, CTextureBuffer* a, CTextureBuffer* b,
                                       CTextureBuffer* dst, bool pixSync) {
  if (!region || !a || !b || !dst) return;
  {
    GCRenderUtil::GraphicStateSave saved(true);
    SetUpPass(2);
    Bind(a, GX_TEXMAP0);
    Bind(b, GX_TEXMAP1);
    QelGL::TevStage stages[2] = {TexturePassStage(GX_TEXMAP0, GX_TEXCOORD0),
                                 TexturePassStage(GX_TEXMAP1, GX_TEXCOORD1)};
    // The colour is the product of both textures, while the alpha is passed on from `a`; the alpha
    // of `b` is not used.
    stages[1].SetColourIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
    stages[1].SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV);
    UseStages(stages, 2);
    SetBlending(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO);
    const TexRect rects[2] = {RectOf(*a), RectOf(*b)};
    SendQuad(QuadOver(*region), kOpaqueWhiteWord, rects, 2);
  }
  CopyRegion(*region, *dst, pixSync, false);
}

void BackBufferCopy::ApplyBloom(CTextureBuffer* src, const CColor4f& colour) {
  if (!src || !src->GetTAR()) return;
  float view[4];
  CurrentViewRect(GCRenderUtil::CurrentScreenContext(), view);
  GCRenderUtil::GraphicStateSave saved(true);
  SetUpPass(1);
  Bind(src, GX_TEXMAP0);
  const QelGL::TevStage stage;  // texture times vertex colour
  UseStages(&stage, 1);
  // The source factor is one, so the alpha of `colour` does not weaken the glow. Its strength lies
  // in the colour channels: 128 adds about half of the texture.
  SetBlending(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE);
  const TexRect rect = RectOf(*src);
  SendQuad({view[0], view[1], view[0] + view[2], view[1] + view[3]}, PackColour(colour), &rect, 1);
}

// The state is saved in the initialiser list, before SetUpPass changes anything. Apply sends just
// a quad and relies on this setup, so other drawing must not alter the state while the object
// lives.
BackBufferCopy::RadialBlurImpl::RadialBlurImpl(QelGL::TAR* src, QelGL::TAR* mask, bool additive) : m_saved(true) {
  m_hasMask = mask != nullptr;
  SetUpPass(m_hasMask ? 2 : 1);
  QelGL::TevStage stages[2];
  stages[0].SetColourIn(GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  // The alpha comes from the Apply colour, not from the source, and sets how strongly each copy is
  // blended. With a mask, the mask's alpha scales it further.
  stages[0].SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
  stages[0].SetTextureMapAndUVs(GX_TEXMAP0, GX_TEXCOORD0);
  Bind(src, GX_TEXMAP0);
  if (m_hasMask) {
    stages[1].SetColourIn(GX_CC_ZERO, GX_CC_CPREV, GX_CC_TEXC, GX_CC_ZERO);
    stages[1].SetAlphaIn(GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
    stages[1].SetTextureMapAndUVs(GX_TEXMAP1, GX_TEXCOORD1);
    Bind(mask, GX_TEXMAP1);
  }
  UseStages(stages, m_hasMask ? 2 : 1);
  SetBlending(GX_BM_BLEND, GX_BL_SRCALPHA, additive ? GX_BL_ONE : GX_BL_INVSRCALPHA);
}

BackBufferCopy::RadialBlurImpl::~RadialBlurImpl() = default;

void BackBufferCopy::RadialBlurImpl::Apply(const CColor4f& colour, float insetU, float insetV) {
  // Insets are fractions of the view, scaled to its share of the texture. With insetU = 0.1 and
  // m_fViewW = 0.5, s runs from 0.05 to 0.45, so the middle 80% is stretched over the view, a zoom
  // of 1.25. The mask is not zoomed and keeps its full 0 to 1 range.
  const float s0 = insetU * m_fViewW, t0 = insetV * m_fViewH;
  const TexRect rects[2] = {{s0, t0, m_fViewW - s0, m_fViewH - t0}, {0.0f, 0.0f, 1.0f, 1.0f}};
  SendQuad(QuadOver(m_AdjustVPRect), PackColour(colour), rects, m_hasMask ? 2 : 1);
}
