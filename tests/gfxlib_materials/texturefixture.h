// Small textures the member pictures draw with, made in memory and freed with their keeper: a
// grey checker and a checker whose palette is kept in two 16-bit halves.
#pragma once

#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "writers/gxtexture.h"

namespace membertest {

class Textures {
 public:
  Textures() = default;
  Textures(const Textures&) = delete;
  Textures& operator=(const Textures&) = delete;
  ~Textures() { Release(); }
  // Frees every texture made so far; a fixture calls it before its device goes.
  void Release() {
    for (QelGL::TAR* t : m_textures) delete t;
    for (SHAPE* s : m_shapes) SHAPE_destroy(s);
    m_textures.clear();
    m_shapes.clear();
  }

  // A 4 x 4 checker of white and grey.
  QelGL::TAR* Checker() {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t v = (x + y) % 2 ? 255 : 150;
        rgba.insert(rgba.end(), {v, v, v, 255});
      }
    SHAPE* shape = SHAPE_create(4, 4, 32, 0, 0, 0);
    shape->id = kRGBA8Shape;
    const std::vector<uint8_t> texels = tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 4, 4);
    std::memcpy(SHAPE_data(shape), texels.data(), texels.size());
    return Keep(shape);
  }

  // An 8 x 4 checker of two palette colours, the palette kept as two 16-bit halves: red and alpha
  // in the first, green and blue in the second.
  QelGL::TAR* SplitChecker() {
    SHAPE* shape = SHAPE_create(8, 4, 8, 32, 0, 0);
    uint8_t* texels = static_cast<uint8_t*>(SHAPE_data(shape));
    // One 8 x 4 tile holds the whole image, row by row.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) texels[8 * y + x] = uint8_t((x / 2 + y) % 2);
    SHAPE* clut = SHAPE_clut(shape);
    clut->id = 0x33;
    auto* palette = static_cast<uint8_t*>(SHAPE_data(clut));
    const uint32_t entries = uint32_t(uint16_t(clut->width));
    const uint32_t second = (2 * entries + 31) & ~31u;
    const uint8_t colours[2][4] = {{230, 120, 40, 255}, {60, 190, 220, 255}};
    for (int i = 0; i < 2; ++i) {
      const uint8_t* c = colours[i];
      corelib::StoreBE<uint16_t>(palette + 2 * i, uint16_t(c[3] << 8 | c[0]));
      corelib::StoreBE<uint16_t>(palette + second + 2 * i, uint16_t(c[1] << 8 | c[2]));
    }
    return Keep(shape);
  }

 private:
  static constexpr uint8_t kRGBA8Shape = 0x16;

  QelGL::TAR* Keep(SHAPE* shape) {
    m_shapes.push_back(shape);
    m_textures.push_back(new QelGL::TAR(shape));
    return m_textures.back();
  }

  std::vector<SHAPE*> m_shapes;
  std::vector<QelGL::TAR*> m_textures;
};

}  // namespace membertest
