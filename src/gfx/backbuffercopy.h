// Frame-buffer utilities of the full-screen effects: reduced copies of the current view (shared
// by every effect of one view), and the drawing steps the bloom and blur filters chain together
// in regions of the frame buffer (stretch, blur, mask, additive bloom, depth write-back, radial
// blur). Every pass draws in frame-buffer pixels and restores the graphics state it changed.
#pragma once

#include <cstdint>

#include "corelib/color.h"
#include "gfx/texturebuffer.h"

namespace QelGL {
class RenderContext;
class TAR;
}  // namespace QelGL

class BackBufferCopy {
 public:
  using CTextureBuffer = GCRenderUtil::CTextureBuffer;
  using CTextureRenderViewport = GCRenderUtil::CTextureRenderViewport;
  using CRectRegion = GCRenderUtil::CRectRegion;

  // Sizes the four buffers from the current render context and registers
  // "BackBufferCopy::pScreenTexture"; without a render context the buffers stay empty.
  static void InitClass();
  // The view ended: the next colour copy is made again.
  static void InvalidateCache();
  static bool IsCopyValid() { return s_backBufferValid; }
  static bool IsQuarterCopyValid() { return s_blurredValid; }

  // The region the current view's copies take, from the render context's current viewport.
  static void AdjustViewportParameters(QelGL::RenderContext* context);
  // The view's colour at half size in s_BackBuffer, copied only when no valid copy is held.
  static CTextureBuffer* GetCopy(bool halfSize);
  // The view's colour at quarter size in s_Blurred, made only when no valid copy is held.
  static CTextureBuffer* GetQuarterCopy(bool halfSize);
  // The depth of m_AdjustVPRect at half size in s_BackBuffer, which then holds no colour copy.
  static CTextureBuffer* GetZBufferHalfSize();

  // Lends the pixel memory of s_BackBuffer (its colour copy is lost); null when it has no
  // picture or less room than `bytes`, the cache left as it was.
  static void* BorrowMemory(int bytes);
  // Hands the memory back: nothing to do.
  static bool Release() { return true; }

  // The render context's depth-write flag and the processor's depth mode (compare on,
  // less-or-equal, updates when `on`).
  static void ForceZWrite(QelGL::RenderContext* context, bool on);
  // The region at half size into `dst` (format by its depth), cleared when asked.
  static void GrabMaskHalfSize(CTextureRenderViewport* region, CTextureBuffer* dst, bool clear);
  // The region's depth replaced from a depth copy; the caller turns colour writes off.
  static void BlitAsZBuffer(CTextureRenderViewport* region, CTextureBuffer* depth);
  // `src` stretched over the region, copied into `dst`.
  static void MakeTextureFullSize(CTextureRenderViewport* region, CTextureBuffer* src, CTextureBuffer* dst,
                                  bool pixSync);
  // One nine-tap blur pass from `src` into `dst` through the region, the taps `spread` source
  // texels apart, their weights raised by `boost`.
  static void MakeBlurredTexture(CTextureRenderViewport* region, CTextureBuffer* src, CTextureBuffer* dst, bool pixSync,
                                 float spread, unsigned char boost);
  // a times b over the region, copied into `dst`.
  static void MakeMaskedTexture(CTextureRenderViewport* region, CTextureBuffer* a, CTextureBuffer* b,
                                CTextureBuffer* dst, bool pixSync);
  // src times the colour added over the current viewport.
  static void ApplyBloom(CTextureBuffer* src, const CColor4f& colour);

  // Zoomed copies of the screen drawn over the view: construction sets the drawing state up
  // (saved first), each Apply draws one copy, destruction restores the state.
  class RadialBlurImpl {
   public:
    RadialBlurImpl(QelGL::TAR* src, QelGL::TAR* mask, bool additive);
    ~RadialBlurImpl();
    RadialBlurImpl(const RadialBlurImpl&) = delete;
    RadialBlurImpl& operator=(const RadialBlurImpl&) = delete;

    // The view's part of the copy, shrunk by the margins (fractions of the view) on every side,
    // drawn over m_AdjustVPRect in the colour.
    void Apply(const CColor4f& colour, float insetU, float insetV);

   private:
    GCRenderUtil::GraphicStateSave m_saved;
    bool m_hasMask = false;
  };

  static CTextureBuffer s_BackBuffer;
  static CTextureBuffer s_SaveBuffer;
  static CTextureBuffer s_Blurred;
  static CTextureBuffer s_BlurredBloomedColor;
  static float m_fRCW;
  static float m_fRCH;
  static int32_t m_RCW;
  static int32_t m_RCH;
  static CRectRegion m_AdjustVPRect;
  static CRectRegion m_WorkVPRect;
  static float m_fViewW;
  static float m_fViewH;
  static int32_t m_viewXAdjustDelta;
  static int32_t m_viewYAdjustDelta;

 private:
  static bool s_backBufferValid;
  static bool s_blurredValid;
};
