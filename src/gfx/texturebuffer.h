// Holds only what the compartments call so far: a texture with a writable texel buffer in the
// graphics processor's tiled layout and a texture object over it.
#pragma once

#include <cstdint>

#include "gfxlib/dynamicloader.h"

namespace GCRenderUtil {

class CTextureBuffer {
 public:
  // 32-bit colour: 4 x 4 texel tiles of 64 bytes, the first 32 alpha-red pairs, the next 32
  // green-blue pairs, tiles row by row.
  static constexpr int kFormatRGBA8 = 0x20;

  // Null when the format is not RGBA8 or a side is not a positive multiple of 4.
  static CTextureBuffer* Create(int width, int height, int format);
  ~CTextureBuffer();
  CTextureBuffer(const CTextureBuffer&) = delete;
  CTextureBuffer& operator=(const CTextureBuffer&) = delete;

  void SetTexel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a);
  // The texel's components r, g, b, a.
  void GetTexel(int x, int y, uint8_t out[4]) const;
  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  const uint8_t* GetTexels() const { return m_pTexels; }
  QelGL::TAR& GetTAR() { return m_tar; }

 private:
  CTextureBuffer(int width, int height, uint8_t* block, SHAPE* image);
  // Offset of the texel's alpha-red pair in its tile.
  int PairOffset(int x, int y) const;

  int m_width;
  int m_height;
  uint8_t* m_pTexels;
  uint8_t* m_block;  // holds the image
  QelGL::TAR m_tar;
};

}  // namespace GCRenderUtil
