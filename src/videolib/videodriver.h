#pragma once
// Picture output of the video library. GCHW_VD shows a decoded YUV 4:2:0 frame as one textured
// quad and turns it into RGB on the graphics processor: each plane is read where the codec wrote
// it, as an 8-bit palette texture, through two look-up textures per plane that turn a screen
// position into the tiled texel holding that byte of the linear plane.

#include <cstdint>

#include "platform/gx/gx.h"
#include "videolib/zmvp.h"

namespace QelGL {
class Device;
class RenderContext;
}  // namespace QelGL

namespace ZMVP {

class VIDEO_DRIVER {
 public:
  explicit VIDEO_DRIVER(DECODER* decoder) : m_FramesDecoder(decoder) {}
  virtual ~VIDEO_DRIVER() = default;
  virtual void SetPosition(float x, float y, float z) = 0;
  virtual void SetScale(float sx, float sy) = 0;
  // Shows the frame (held until the next Draw, the one before released to the decoder).
  virtual void Draw(FRAME* frame) = 0;
  virtual void ReDraw() = 0;
  virtual void CompleteDraw() {}

 protected:
  DECODER* m_FramesDecoder;
};

// Tiles of a texture format: 8 x 8 for 4-bit, 8 x 4 for 8-bit, 4 x 4 for 16-bit, 0 x 0 others.
struct tTileSize2d {
  int TileSizeX = 0, TileSizeY = 0;
  int SizeX = 0, SizeY = 0;
  int MaxTileX = 0, MaxTileY = 0;
  int TileSize = 0;
};
tTileSize2d CON_tTileSize2d(int bitsPerTexel, int sizeX, int sizeY);

struct tPixAdr2d {
  int PixX = 0, PixY = 0;
};
// The texel of a tiled texture that holds byte `g` of the linear plane (8-bit texels).
tPixAdr2d CON_tPixAdr2d(const tTileSize2d& tiles, int g);

// Byte offset of texel (x, y) in a tiled 16-bit texture of width `width`.
uint32_t GC_swizzleGetPixelOffset16(int x, int y, int width);

// Look-up tables of one plane's texture: TileLut(x, y) = the tile of the texel holding linear byte
// x + y * width, PixLut(x, y) = its place in the tile (t biased by 128 and relative to y). Both
// 16-bit intensity/alpha textures (s in alpha, t in intensity), tiled, width x tile height.
struct tBigSwizzler {
  int TileSizeX = 0, TileSizeY = 0;
  int TileLutSizeX = 0, TileLutSizeY = 0;
  int PixLutSizeX = 0, PixLutSizeY = 0;
  uint8_t* TileLut = nullptr;
  uint8_t* PixLut = nullptr;
  GXTexObj TileLutObj{};
  GXTexObj PixLutObj{};
};
// For a texture of format GX_TF_C8 (or another; 0 x 0 tiles and empty tables). Null without memory.
tBigSwizzler* NEW_tBigSwizzlerTexture(const GXTexObj* texture);
void DELETE_tBigSwizzler(tBigSwizzler* swizzler);

// Palettes of (alpha, intensity) pairs: Y (255, v); Cr and Cb hold the halved, biased colour terms.
struct tBigYUVSwizzler {
  uint8_t YPalette[256][2];
  uint8_t CrPalette[256][2];
  uint8_t CbPalette[256][2];
  tBigSwizzler* YSwizzler = nullptr;
  tBigSwizzler* CSwizzler = nullptr;
  GXTlutObj YTlut{}, CrTlut{}, CbTlut{};
};
tBigYUVSwizzler* NEW_tBigYUVSwizzlerTexture(const GXTexObj* y, const GXTexObj* cr, const GXTexObj* cb);
void DELETE_tBigYUVSwizzler(tBigYUVSwizzler* swizzler);
// Loads palettes, planes and tables and sets up the indirect and colour stages.
void tBigYUVSwizzler_DrawSetup(tBigYUVSwizzler* swizzler, const GXTexObj* y, const GXTexObj* cr, const GXTexObj* cb);

class GCHW_VD final : public VIDEO_DRIVER {
 public:
  GCHW_VD(DECODER* decoder, FRAME* firstFrame, const GXRenderModeObj* renderMode);
  ~GCHW_VD() override;
  GCHW_VD(const GCHW_VD&) = delete;
  GCHW_VD& operator=(const GCHW_VD&) = delete;

  void SetPosition(float x, float y, float z) override;
  void SetScale(float sx, float sy) override;
  void Draw(FRAME* frame) override;
  void ReDraw() override;

  // The quad's edges and texture coordinates as the last draw used them.
  struct Quad {
    float l, t, r, b, z;
    float u0, u1, vTop, vBottom;
  };
  Quad QuadOf() const;
  int TextureWidth() const { return m_TexWidth; }
  int TextureHeight() const { return m_TexHeight; }
  bool Ready() const { return m_pYUVSwizzler != nullptr; }

 private:
  void iDraw();

  tBigYUVSwizzler* m_pYUVSwizzler = nullptr;
  GXTexObj YTexObj{}, CbTexObj{}, CrTexObj{};
  FRAME* m_CurrentFrame = nullptr;
  float m_shpw = 0, m_shph = 0;
  float m_z = 0;
  float m_l = 0, m_t = 0, m_r = 0, m_b = 0;
  float m_sx = 1, m_sy = 1;
  const GXRenderModeObj* m_RenderMode = nullptr;
  int m_TexWidth = 0, m_TexHeight = 0;
};

// Takes the frame buffer's mode from the render context. Null without memory.
VIDEO_DRIVER* QelGL_VD_create(DECODER* decoder, FRAME* firstFrame, QelGL::Device* device,
                              QelGL::RenderContext* renderContext);

}  // namespace ZMVP
