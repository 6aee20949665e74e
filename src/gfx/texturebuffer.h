// Render targets: a texture that receives copies of frame-buffer rectangles, a rectangle of the
// frame buffer saved into such a texture and drawn back, and a scope that saves and restores the
// graphics state full-screen passes disturb.
#pragma once

#include <cstdint>

#include "gfxlib/tar.h"
#include "platform/gx/gx.h"

namespace QelGL {
class RenderContext;
class RenderContextExtensionBase;
}  // namespace QelGL

namespace GCRenderUtil {

// The device's current screen render context, and the settings of its current context; null
// without a device or context.
QelGL::RenderContext* CurrentScreenContext();
QelGL::RenderContextExtensionBase* CurrentContextSettings();

// A rectangle of the frame buffer, in pixels.
struct CRectRegion {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class CTextureBuffer {
 public:
  CTextureBuffer() = default;
  ~CTextureBuffer();
  CTextureBuffer(const CTextureBuffer&) = delete;
  CTextureBuffer& operator=(const CTextureBuffer&) = delete;

  // A new image in the tiled layout and a clamped texture reference over it; an image made
  // before goes. False (nothing made) when the size is impossible or memory runs out.
  bool Create(int width, int height, int bitsPerTexel);
  // Copies the frame-buffer rectangle into the image (half size: box-filtered to half) and
  // records the part of the image it filled in m_u0..m_v1.
  void GrabEFB(int x, int y, int width, int height, GXTexFmt format, bool halfSize, bool clear, bool sync, bool blur);
  void GrabEFB(const CRectRegion& region, GXTexFmt format, bool halfSize, bool clear, bool sync, bool blur);
  // After the CPU wrote texels: the texture cache may hold the old ones.
  static void InvalidateCache();

  int GetShapeW() const;
  int GetShapeH() const;
  SHAPE* GetShape() const { return m_pShape; }
  QelGL::TAR* GetTAR() const { return m_pTAR; }

  // Texel access for the 32-bit tiled images the CPU fills (4 x 4 texel tiles of 64 bytes,
  // alpha-red pairs then green-blue pairs); other images and texels outside are left alone.
  void SetTexel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // The texel's r, g, b, a; untouched for texels outside.
  void GetTexel(int x, int y, uint8_t out[4]) const;

  float m_u0 = 0.0f;
  float m_v0 = 0.0f;
  float m_u1 = 1.0f;
  float m_v1 = 1.0f;

 private:
  void Destroy();
  // Byte offset of the texel's alpha-red pair; -1 when the texel is outside or not RGBA8.
  int PairOffset(int x, int y) const;

  SHAPE* m_pShape = nullptr;
  QelGL::TAR* m_pTAR = nullptr;
};

// Writes a texel in the tiled RGBA8 layout of an image `width` texels wide (a multiple of 4).
void WriteTiledRGBA8(uint8_t* texels, int width, int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

class CTextureRenderViewport : public CRectRegion {
 public:
  CTextureRenderViewport() = default;
  CTextureRenderViewport(int x, int y, int width, int height, CTextureBuffer* buffer) {
    Set(x, y, width, height, buffer);
  }
  void Set(int x, int y, int width, int height, CTextureBuffer* buffer);
  // Copies the region into the buffer as RGBA8, waiting for the pixels.
  void SaveRegion(bool clear);
  // Draws the buffer back over the region, as one unblended quad.
  void RestoreRegion();

  CTextureBuffer* m_pBuffer = nullptr;
};

// Saves the state a full-screen pass changes and restores it when it goes out of scope.
class GraphicStateSave {
 public:
  explicit GraphicStateSave(bool save);
  ~GraphicStateSave();
  GraphicStateSave(const GraphicStateSave&) = delete;
  GraphicStateSave& operator=(const GraphicStateSave&) = delete;

  void Save();
  void Restore();

 private:
  bool m_overBrightColours = false;
  bool m_overBrightAlpha = false;
  bool m_fogEnable = false;
  float m_projection[7] = {};
  float m_viewport[6] = {};
  bool m_saved = false;
};

}  // namespace GCRenderUtil
