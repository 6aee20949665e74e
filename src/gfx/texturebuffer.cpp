/*
 * Copies frame-buffer rectangles into tiled textures, lets the CPU read and write their texels,
 * and draws a saved rectangle back onto the screen. A buffer has to be created before a grab does
 * anything; the grab then records which part of the image it filled, and the restoring draw uses
 * that record as its texture coordinates. The draw sends its own graphics state straight to the
 * hardware, so it runs inside a scope object that captures projection, viewport, fog and
 * over-bright settings first and puts them back afterwards.
 */
#include "gfx/texturebuffer.h"

#include "gfxlib/device.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_mtx.h"

namespace GCRenderUtil {

namespace {

constexpr int kTileSide = 4;
constexpr int kTileBytes = 64;
constexpr int kGreenBlueOffset = 32;
constexpr int kRGBA8Depth = 32;
constexpr int kStandardAllocFlags = 0;
// The position-matrix slot that holds the identity.
constexpr u32 kIdentityMatrixSlot = 60;
constexpr GXVtxFmt kRestoreVertexFormat = GX_VTXFMT5;
constexpr float kRestoreDepth = 0.5f;

// Works in whole tiles, then in two-byte pairs inside the tile. With width 64, texel (5, 6) lies
// in tile 1 * 16 + 1 = 17, which starts at byte 1088; its place in the tile is row 2, column 1, so
// 9 pairs or 18 bytes further, giving 1106. The green-blue pair follows 32 bytes later, at 1138.
// Nothing is checked here: a width that isn't a multiple of 4 would make tile rows overlap.
int TiledPairOffset(int width, int x, int y) {
  const int tile = (y / kTileSide) * (width / kTileSide) + x / kTileSide;
  return tile * kTileBytes + ((y % kTileSide) * kTileSide + x % kTileSide) * 2;
}

// Position first, then texture coordinate: the order and the float formats must match the vertex
// description set in SetUpRestoreDraw, because the hardware reads the stream by that description.
void SendRestoreVertex(float x, float y, float s, float t) {
  GXPosition3f32(x, y, kRestoreDepth);
  GXTexCoord2f32(s, t);
}

// The texture's colour and alpha as they stand, through the identity matrices, with no blending
// or depth test: the region comes back exactly as it was saved.
void SetUpRestoreDraw(QelGL::TAR& texture, float width, float height) {
  GXSetViewport(0.0f, 0.0f, width, height, 0.0f, 1.0f);
  Mtx44 projection;
  // Top 0 and bottom `height` make y grow downwards, so vertices can be given in frame-buffer
  // pixels. Near 0 and far -2 accept depths from 0 to 2, and kRestoreDepth lies inside that range.
  C_MTXOrtho(projection, 0.0f, height, 0.0f, width, 0.0f, -2.0f);
  GXSetProjection(projection, GX_ORTHOGRAPHIC);
  // Selects the slot without loading it, so it must already hold the identity.
  GXSetCurrentMtx(kIdentityMatrixSlot);

  texture.Use();
  QelGL::TevStage stage;
  // With the first three inputs zero the stage adds nothing to the fourth, so the texture's colour
  // passes through unchanged; the alpha inputs work the same way.
  stage.SetColourIn(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
  stage.SetAlphaIn(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
  stage.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
  stage.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, true, GX_TEVPREV);
  stage.SetTextureMapAndUVs(GX_TEXMAP0, GX_TEXCOORD0);
  stage.SetColourSource(GX_COLOR0A0);
  stage.Use(0);
  QelGL::TevStage::SetNumActiveStages(1);
  QelGL::TevStage::SetHardware();
  GXSetNumTevStages(1);
  GXSetNumTexGens(1);
  GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY, GX_FALSE, GX_PTIDENTITY);

  using QelGL::GeoPrimStateExtension;
  GeoPrimStateExtension::SetCurrentVertex(GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kTexture0Bit,
                                          GX_DIRECT);
  GeoPrimStateExtension::SetAttributeFormat(kRestoreVertexFormat, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GeoPrimStateExtension::SetAttributeFormat(kRestoreVertexFormat, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetNumChans(1);
  GXSetBlendMode(GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
  // Accepts every pixel, so saved texels with zero alpha are written back too.
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);
  GXSetCullMode(GX_CULL_NONE);
}

}  // namespace

QelGL::RenderContext* CurrentScreenContext() {
  QelGL::Device* device = QelGL::Device::Get();
  return device ? device->GetCurrentRenderContext() : nullptr;
}

QelGL::RenderContextExtensionBase* CurrentContextSettings() {
  QelGL::Device* device = QelGL::Device::Get();
  QelGL::RenderContextBase* context = device ? device->GetCurrentContext() : nullptr;
  return context ? context->GetExtension() : nullptr;
}

// Checks neither bounds nor format; SetTexel does that through PairOffset before calling, and
// other callers must do it themselves.
void WriteTiledRGBA8(uint8_t* texels, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  uint8_t* p = texels + TiledPairOffset(width, x, y);
  p[0] = a, p[1] = r;
  p[kGreenBlueOffset] = g, p[kGreenBlueOffset + 1] = b;
}

CTextureBuffer::~CTextureBuffer() { Destroy(); }

void CTextureBuffer::Destroy() {
  // The texture reference was built over the shape, so it goes before the shape does.
  delete m_pTAR;
  m_pTAR = nullptr;
  SHAPE_destroy(m_pShape);
  m_pShape = nullptr;
}

// Frees the old image before trying the new one, so a failure leaves the buffer empty: the size
// then reads as 0 and GrabEFB returns without copying.
bool CTextureBuffer::Create(int width, int height, int bitsPerTexel) {
  Destroy();
  SHAPE* shape = SHAPE_create(width, height, bitsPerTexel, 0, 0, kStandardAllocFlags);
  if (!shape) return false;
  shape->flags = uint32_t(shape->flags) | SHAPE_FLAG_TILED;
  m_pShape = shape;
  m_pTAR = new QelGL::TAR(shape);
  m_pTAR->SetClampMode(QelGL::CM_CLAMP);
  return true;
}

int CTextureBuffer::GetShapeW() const { return m_pShape ? int(m_pShape->width) : 0; }
int CTextureBuffer::GetShapeH() const { return m_pShape ? int(m_pShape->height) : 0; }

void CTextureBuffer::GrabEFB(int x, int y, int width, int height, GXTexFmt format, bool halfSize, bool clear, bool sync,
                             bool blur) {
  const int imageWidth = GetShapeW(), imageHeight = GetShapeH();
  if (imageWidth <= 0 || imageHeight <= 0) return;
  m_u0 = m_v0 = 0.0f;
  // The filled part as a fraction of the image. A 320 x 240 grab into a 512 x 256 image gives
  // 0.625 and 0.9375; at half size the copy covers half as much each way, so 0.3125 and 0.46875.
  m_u1 = float(width) / float(imageWidth);
  m_v1 = float(height) / float(imageHeight);
  if (halfSize) m_u1 *= 0.5f, m_v1 *= 0.5f;
  QelGL::RenderContextExtension::SetEFBCopy(x, y, width, height, imageWidth, imageHeight, format, halfSize ? 1 : 0);
  if (QelGL::RenderContext* context = CurrentScreenContext())
    context->GetScreenExtension().GetEFBAsTAR(m_pTAR, clear, sync, blur);
  // The image's memory has new contents, so texels cached from before the copy must not be used by
  // the next draw.
  GXInvalidateTexAll();
}

void CTextureBuffer::GrabEFB(const CRectRegion& region, GXTexFmt format, bool halfSize, bool clear, bool sync,
                             bool blur) {
  GrabEFB(region.x, region.y, region.width, region.height, format, halfSize, clear, sync, blur);
}

void CTextureBuffer::InvalidateCache() { GXInvalidateTexAll(); }

// Doubles as the validity test for SetTexel and GetTexel: a negative result means there is no such
// texel or no 32-bit image, and both then do nothing.
int CTextureBuffer::PairOffset(int x, int y) const {
  if (!m_pShape || SHAPE_depth(m_pShape) != kRGBA8Depth) return -1;
  const int width = GetShapeW(), height = GetShapeH();
  if (x < 0 || y < 0 || x >= width || y >= height) return -1;
  return TiledPairOffset(width, x, y);
}

void CTextureBuffer::SetTexel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (PairOffset(x, y) < 0) return;
  WriteTiledRGBA8(SHAPE_data(m_pShape), GetShapeW(), x, y, r, g, b, a);
}

void CTextureBuffer::GetTexel(int x, int y, uint8_t out[4]) const {
  const int offset = PairOffset(x, y);
  if (offset < 0) return;
  const uint8_t* p = SHAPE_data(m_pShape) + offset;
  // Memory holds alpha, red, then green, blue 32 bytes on; the output order is r, g, b, a.
  out[0] = p[1], out[1] = p[kGreenBlueOffset], out[2] = p[kGreenBlueOffset + 1], out[3] = p[0];
}

// The buffer pointer is kept but not owned, so the buffer must outlive its use here.
void CTextureRenderViewport::Set(int x, int y, int width, int height, CTextureBuffer* buffer) {
  this->x = x;
  this->y = y;
  this->width = width;
  this->height = height;
  m_pBuffer = buffer;
}

void CTextureRenderViewport::SaveRegion(bool clear) {
  if (!m_pBuffer) return;
  // Full size without blur, so that RestoreRegion can map one texel to one pixel.
  m_pBuffer->GrabEFB(*this, GX_TF_RGBA8, false, clear, true, false);
}

void CTextureRenderViewport::RestoreRegion() {
  QelGL::TAR* texture = m_pBuffer ? m_pBuffer->GetTAR() : nullptr;
  QelGL::RenderContext* context = CurrentScreenContext();
  if (!texture || !context) return;
  int filterMode = QelGL::FM_BILINEAR;
  texture->GetFilterMode(filterMode);
  // Point sampling keeps neighbouring texels from mixing; the texture's own mode is read first and
  // set again after the draw.
  texture->SetFilterMode(QelGL::FM_POINT);
  {
    // Must be constructed before any state below changes, since it records the values to go back
    // to. The enclosing braces end its life, and so restore the state, before the filter mode is
    // reset.
    GraphicStateSave saved(true);
    QelGL::TevStage::SetPS2StyleOverBright(false, false);
    if (QelGL::RenderContextExtensionBase* settings = CurrentContextSettings()) settings->SetFogEnable(false);
    float w = 0.0f, h = 0.0f;
    // The viewport and projection span the whole context, not just the region, so the corners
    // below are plain screen pixels.
    context->GetSize(w, h);
    SetUpRestoreDraw(*texture, w, h);
    const float left = float(x), top = float(y), right = float(x + width), bottom = float(y + height);
    const CTextureBuffer& b = *m_pBuffer;
    GXBegin(GX_QUADS, kRestoreVertexFormat, 4);
    SendRestoreVertex(left, top, b.m_u0, b.m_v0);
    SendRestoreVertex(right, top, b.m_u1, b.m_v0);
    SendRestoreVertex(right, bottom, b.m_u1, b.m_v1);
    SendRestoreVertex(left, bottom, b.m_u0, b.m_v1);
    GXEnd();
  }
  texture->SetFilterMode(filterMode);
}

GraphicStateSave::GraphicStateSave(bool save) : m_saved(save) {
  if (save) Save();
}

GraphicStateSave::~GraphicStateSave() {
  if (m_saved) Restore();
}

// Marks the state as held even when the constructor was told not to save, so the destructor
// restores it. There is room for one set of values: a second call overwrites the first.
void GraphicStateSave::Save() {
  m_saved = true;
  QelGL::TevStage::GetPS2StyleOverBright(m_overBrightColours, m_overBrightAlpha);
  GXGetProjectionv(m_projection);
  GXGetViewportv(m_viewport);
  if (QelGL::RenderContextExtensionBase* settings = CurrentContextSettings()) settings->GetFogEnable(m_fogEnable);
}

void GraphicStateSave::Restore() {
  GXSetProjectionv(m_projection);
  GXSetViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3], m_viewport[4], m_viewport[5]);
  QelGL::TevStage::SetPS2StyleOverBright(m_overBrightColours, m_overBrightAlpha);
  if (QelGL::RenderContextExtensionBase* settings = CurrentContextSettings()) settings->SetFogEnable(m_fogEnable);
  // Blending, depth, culling and the vertex description were sent behind the library's back.
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  QelGL::GeoPrimStateExtension::gVertexFormat = 0;
  QelGL::GeoPrimStateExtension::gVertexDataType = 0;
  // Keeps the destructor from restoring a second time after an explicit call.
  m_saved = false;
}

}  // namespace GCRenderUtil
