// Holds only what the compartments call so far.
#include "gfx/texturebuffer.h"

#include "system/alloc.h"

namespace GCRenderUtil {

namespace {

constexpr int kTileSide = 4;
constexpr int kTileBytes = 64;

}  // namespace

CTextureBuffer* CTextureBuffer::Create(int width, int height, int format) {
  if (format != kFormatRGBA8 || width <= 0 || height <= 0 || width % kTileSide || height % kTileSide) return nullptr;
  // An image of its own, 16 bytes into a 32-byte aligned block so that its texels are aligned;
  // they are written in the tiled layout.
  const int size = SHAPE_createsize(width, height, 32, 0, 0, 0, 0);
  if (size == 0) return nullptr;
  auto* block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, size_t(size) + 16, 32, ZNK_ALLOC_STD));
  if (!block) return nullptr;
  SHAPE* image = SHAPE_createat(reinterpret_cast<SHAPE*>(block + 16), width, height, 32, 0, 0, 0, 0);
  image->flags = uint32_t(image->flags) | SHAPE_FLAG_TILED;
  return new CTextureBuffer(width, height, block, image);
}

CTextureBuffer::CTextureBuffer(int width, int height, uint8_t* block, SHAPE* image)
    : m_width(width), m_height(height), m_pTexels(SHAPE_data(image)), m_block(block), m_tar(image) {}

CTextureBuffer::~CTextureBuffer() { ZNK_free(m_block); }

int CTextureBuffer::PairOffset(int x, int y) const {
  const int tile = (y / kTileSide) * (m_width / kTileSide) + x / kTileSide;
  return tile * kTileBytes + ((y % kTileSide) * kTileSide + x % kTileSide) * 2;
}

void CTextureBuffer::SetTexel(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  uint8_t* p = m_pTexels + PairOffset(x, y);
  p[0] = a, p[1] = r;
  p[32] = g, p[33] = b;
}

void CTextureBuffer::GetTexel(int x, int y, uint8_t out[4]) const {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  const uint8_t* p = m_pTexels + PairOffset(x, y);
  out[0] = p[1], out[1] = p[32], out[2] = p[33], out[3] = p[0];
}

}  // namespace GCRenderUtil
