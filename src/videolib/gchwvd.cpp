/*
 * Shows decoded movie frames as one textured quad on GX, reading the luma and the two chroma
 * planes as three separate textures. The constructor takes the quad's size from the first frame
 * and centres it. Draw then takes over a frame, gives the one before it back to the decoder, and
 * iDraw points the textures at the planes, draws and resets GX state. Every later frame must have
 * the first one's size, because the texture coordinates come from it.
 */
#include "gfxlib/rendercontext.h"
#include "gfxlib/shape.h"
#include "platform/gx/gx_texfmt.h"
#include "videolib/videodriver.h"
#include "videolib/vp6codec_local.h"

namespace ZMVP {

namespace {

struct Planes {
  const uint8_t* y = nullptr;
  const uint8_t* cb = nullptr;
  const uint8_t* cr = nullptr;
  int width = 0;   // of the luma texture (the plane's row length)
  int height = 0;  // rows shown
};

// Where the frame's planes lie. A VP6 frame keeps the kit's layout: bordered (chroma by half the
// luma border), bottom row first.
Planes PlanesOf(const FRAME* frame) {
  Planes p;
  const SHAPE* s = frame->m_Shp;
  const uint8_t* y = SHAPE_data(s);
  if (frame->m_FrameType == FRAME_VP6) {
    // A 640x480 frame with a border of 32 has rows of 704 and 544 rows in all, so Cb begins at
    // byte 382976 and Cr at 478720. Luma then skips 32 rows (22528 bytes) and each chroma plane 16
    // rows of 352. Only border rows are skipped here; QuadOf trims the border columns.
    const int border = VP6_CODEC_frame_border(frame);
    const int w = s->width + 2 * border, h = s->height + 2 * border;
    p.width = w;
    p.height = s->height;
    p.cb = y + size_t(w) * size_t(h);
    p.cr = p.cb + size_t(w / 2) * size_t(h / 2);
    p.y = y + size_t(border) * size_t(w);
    p.cb += size_t(border / 2) * size_t(w / 2);
    p.cr += size_t(border / 2) * size_t(w / 2);
    return p;
  }
  p.width = s->width;
  p.height = s->height;
  p.y = y;
  p.cb = y + size_t(p.width) * size_t(p.height);
  p.cr = p.cb + size_t(p.width / 2) * size_t(p.height / 2);
  return p;
}

// The planes are 8-bit indices, so each sample is looked up in the palette slot `tlut`. The
// constructor and iDraw must give a plane the same slot.
void InitPlane(GXTexObj* obj, const void* image, int width, int height, uint32_t tlut) {
  GXInitTexObjCI(obj, image, uint16_t(width), uint16_t(height), GX_TF_C8, GX_CLAMP, GX_CLAMP, GX_FALSE, tlut);
  GXInitTexObjLOD(obj, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
}

}  // namespace

GCHW_VD::GCHW_VD(DECODER* decoder, FRAME* firstFrame, const GXRenderModeObj* renderMode)
    : VIDEO_DRIVER(decoder), m_RenderMode(renderMode) {
  // The texture size counts the border on both sides, the quad size leaves it out. Both must be
  // set before SetPosition, which derives the right and bottom edges from them.
  const SHAPE* s = firstFrame->m_Shp;
  const int border = 2 * VP6_CODEC_frame_border(firstFrame);
  m_TexWidth = s->width + border;
  m_TexHeight = s->height + border;
  m_shpw = float(s->width);
  m_shph = float(s->height);
  const float fbw = renderMode ? float(renderMode->fbWidth) : m_shpw;
  const float fbh = renderMode ? float(renderMode->efbHeight) : m_shph;
  SetPosition((fbw - m_shpw) * 0.5f, (fbh - m_shph) * 0.5f, 0.0f);
  InitPlane(&YTexObj, nullptr, m_TexWidth, m_TexHeight, GX_TLUT2);
  InitPlane(&CbTexObj, nullptr, m_TexWidth / 2, m_TexHeight / 2, GX_TLUT0);
  InitPlane(&CrTexObj, nullptr, m_TexWidth / 2, m_TexHeight / 2, GX_TLUT1);
  // The images are still null here, since iDraw supplies them for each frame. Cr goes before Cb in
  // this call and in tBigYUVSwizzler_DrawSetup.
  m_pYUVSwizzler = NEW_tBigYUVSwizzlerTexture(&YTexObj, &CrTexObj, &CbTexObj);
}

GCHW_VD::~GCHW_VD() {
  // The last frame drawn is still held, so the decoder must outlive the driver.
  if (m_CurrentFrame) m_FramesDecoder->ReleaseFrame(m_CurrentFrame);
  DELETE_tBigYUVSwizzler(m_pYUVSwizzler);
}

void GCHW_VD::SetPosition(float x, float y, float z) {
  m_l = x;
  m_t = y;
  m_z = z;
  m_r = x + m_shpw * m_sx;
  m_b = y + m_shph * m_sy;
}

void GCHW_VD::SetScale(float sx, float sy) {
  m_sx = sx;
  m_sy = sy;
  m_r = m_l + m_shpw * m_sx;
  m_b = m_t + m_shph * m_sy;
}

void GCHW_VD::Draw(FRAME* frame) {
  // The textures read the frame's own memory, so a frame stays held until another replaces it.
  // Drawing the same frame again releases nothing.
  if (m_CurrentFrame && m_CurrentFrame != frame) m_FramesDecoder->ReleaseFrame(m_CurrentFrame);
  m_CurrentFrame = frame;
  iDraw();
}

void GCHW_VD::ReDraw() { iDraw(); }

GCHW_VD::Quad GCHW_VD::QuadOf() const {
  Quad q{m_l, m_t, m_r, m_b, m_z, 0, 1, 0, 1};
  if (m_CurrentFrame && m_CurrentFrame->m_FrameType == FRAME_VP6) {
    const float w = float(m_TexWidth);
    const float border = float(VP6_CODEC_frame_border(m_CurrentFrame));
    // With a border of 32 in rows of 704, u runs from 0.045 to 0.955.
    q.u0 = border / w;
    q.u1 = (w - border) / w;
    // The kit's rows run bottom-up: the top of the quad shows the last row in memory.
    q.vTop = 1.0f;
    q.vBottom = 0.0f;
  }
  return q;
}

void GCHW_VD::iDraw() {
  if (!m_CurrentFrame || !m_pYUVSwizzler) return;
  const Planes p = PlanesOf(m_CurrentFrame);
  if (!p.y) return;
  // The planes change in place from frame to frame: no decoded copy may be reused.
  GXInvalidateTexAll();
  InitPlane(&YTexObj, p.y, p.width, p.height, GX_TLUT2);
  InitPlane(&CbTexObj, p.cb, p.width / 2, p.height / 2, GX_TLUT0);
  InitPlane(&CrTexObj, p.cr, p.width / 2, p.height / 2, GX_TLUT1);
  tBigYUVSwizzler_DrawSetup(m_pYUVSwizzler, &YTexObj, &CrTexObj, &CbTexObj);

  // The caller's vertex layout is put back at the end, but GX_VTXFMT7 keeps the formats set here.
  GXVtxDescList saved[GX_VA_MAX_ATTR + 1];
  GXGetVtxDescv(saved);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE);

  const Quad q = QuadOf();
  // GX takes the attributes of a vertex in this fixed order: position, colour, texture coordinate.
  auto vertex = [&q](float x, float y, float u, float v) {
    GXPosition3f32(x, y, q.z);
    GXColor1u32(0xFFFFFFFF);
    GXTexCoord2f32(u, v);
  };
  GXBegin(GX_QUADS, GX_VTXFMT7, 4);
  vertex(q.l, q.t, q.u0, q.vTop);
  vertex(q.r, q.t, q.u1, q.vTop);
  vertex(q.r, q.b, q.u1, q.vBottom);
  vertex(q.l, q.b, q.u0, q.vBottom);
  GXEnd();

  // Back to plain texturing for whoever draws next.
  GXSetNumIndStages(0);
  for (GXTevStageID s : {GX_TEVSTAGE0, GX_TEVSTAGE1, GX_TEVSTAGE2, GX_TEVSTAGE3, GX_TEVSTAGE4}) {
    GXSetTevDirect(s);
    GXSetTevSwapMode(s, GX_TEV_SWAP0, GX_TEV_SWAP0);
  }
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_GREEN, GX_CH_GREEN, GX_CH_GREEN, GX_CH_ALPHA);
  GXSetVtxDescv(saved);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
}

VIDEO_DRIVER* QelGL_VD_create(DECODER* decoder, FRAME* firstFrame, QelGL::Device*,
                              QelGL::RenderContext* renderContext) {
  // The call fills both values, but only the mode is used, to centre the picture.
  void* frameBuffer = nullptr;
  GXRenderModeObj* mode = nullptr;
  renderContext->GetScreenExtension().GetXFBInformation(frameBuffer, mode);
  return ZMVP_new<GCHW_VD>("", decoder, firstFrame, mode);
}

}  // namespace ZMVP
