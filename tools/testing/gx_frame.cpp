/*
 * Draws flat coloured shapes through GX and reads the frame buffer back for checking. ResetFrame
 * comes first: it starts GX, sets up drawing in pixel coordinates through SetScreenDrawing and
 * clears the frame. Draw and Rect then send vertices in the format set there, and the readers
 * fetch colours, depths or pixel counts. The frame's size is kept from the last ResetFrame and
 * sets how much ReadFrame returns.
 */
#include "testing/gx_frame.h"

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_mtx.h"

namespace tools::gxframe {

namespace {
u32 s_width = kFrameW;
u32 s_height = kFrameH;
}  // namespace

u32 FrameWidth() { return s_width; }
u32 FrameHeight() { return s_height; }

void SetScreenDrawing(u32 width, u32 height) {
  const f32 w = static_cast<f32>(width), h = static_cast<f32>(height);
  GXSetViewport(0, 0, w, h, 0, 1);
  GXSetScissor(0, 0, width, height);
  // x: 0..W -> -1..1, y: 0..H -> 1..-1, z: 0..-1 -> -1..0
  Mtx44 ortho;
  C_MTXOrtho(ortho, 0, h, 0, w, 0, 1);
  GXSetProjection(ortho, GX_ORTHOGRAPHIC);
  Mtx id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(id, GX_PNMTX0);
  GXLoadNrmMtxImm(id, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetCullMode(GX_CULL_NONE);
  GXSetNumChans(1);
  // Lighting is off and the material comes from the vertex, so GX_PASSCLR passes on the vertex
  // colour unaltered.
  GXSetChanCtrl(GX_COLOR0A0, GX_FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_COPY);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  // Draw sends each vertex as three floats and four bytes, position first; a change here must be
  // matched there.
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
}

void ResetFrame(GXColor clear, u32 width, u32 height) {
  s_width = width;
  s_height = height;
  // Static because GX goes on using the buffer after this function returns.
  static std::vector<u8> fifo(0x10000);
  GXInit(fifo.data(), static_cast<u32>(fifo.size()));
  GXHostSetThreads(1);
  GXInvalidateTexAll();
  SetScreenDrawing(width, height);
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  // Clear through a texture copy of the whole frame with its clear.
  GXSetCopyClear(clear, 0xFFFFFF);
  GXSetTexCopySrc(0, 0, static_cast<u16>(width), static_cast<u16>(height));
  GXSetTexCopyDst(static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGBA8, GX_FALSE);
  std::vector<u8> scratch(
      GXGetTexBufferSize(static_cast<u16>(width), static_cast<u16>(height), GX_TF_RGBA8, GX_FALSE, 0));
  GXCopyTex(scratch.data(), GX_TRUE);
  // Waits for the copy before scratch is freed; the pixel counters are then zeroed so that they
  // leave out this setup.
  GXDrawDone();
  GXClearPixMetric();
}

void Draw(GXPrimitive prim, const std::vector<Vtx>& v) {
  GXBegin(prim, GX_VTXFMT0, static_cast<u16>(v.size()));
  for (const Vtx& p : v) {
    GXPosition3f32(p.x, p.y, p.z);
    GXColor4u8(p.r, p.g, p.b, p.a);
  }
  GXEnd();
}

// z is a depth from 0, nearest, to 1. It is negated because the view looks down -z: 0.25 goes in
// as -0.25, projects to -0.75 and lands a quarter of the way into the depth range.
void Rect(f32 x0, f32 y0, f32 x1, f32 y1, GXColor c, f32 z) {
  Draw(GX_QUADS, {{x0, y0, -z, c.r, c.g, c.b, c.a},
                  {x1, y0, -z, c.r, c.g, c.b, c.a},
                  {x1, y1, -z, c.r, c.g, c.b, c.a},
                  {x0, y1, -z, c.r, c.g, c.b, c.a}});
}

std::vector<u8> ReadFrame() {
  GXDrawDone();
  std::vector<u8> out(static_cast<size_t>(s_width) * s_height * 4);
  for (u32 y = 0; y < s_height; ++y)
    for (u32 x = 0; x < s_width; ++x) GXHostReadEfb(x, y, &out[(static_cast<size_t>(y) * s_width + x) * 4], nullptr);
  return out;
}

Picture FramePicture() { return Picture{s_width, s_height, ReadFrame()}; }

std::vector<u8> Pixel(u32 x, u32 y) {
  std::vector<u8> p(4);
  GXHostReadEfb(x, y, p.data(), nullptr);
  return p;
}

u32 Depth(u32 x, u32 y) {
  u8 rgba[4];
  u32 z = 0;
  GXHostReadEfb(x, y, rgba, &z);
  return z;
}

PixCounts ReadPixCounts() {
  PixCounts c;
  GXReadPixMetric(&c.topIn, &c.topOut, &c.bottomIn, &c.bottomOut, nullptr, nullptr);
  return c;
}

void ForcePixCounts(const PixCounts& c) { GXHostForcePixMetric(c.topIn, c.topOut, c.bottomIn, c.bottomOut); }

}  // namespace tools::gxframe
