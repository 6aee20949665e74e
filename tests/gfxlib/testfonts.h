// Small font files for the font tests, made with the font writer and loaded where fonts live:
// 32-byte aligned memory below 4 GiB.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

#include "gfxlib/fontlib.h"
#include "platform/gx/gx_texfmt.h"
#include "testing/low_memory.h"
#include "writers/fntg.h"
#include "writers/gxtexture.h"

namespace testfonts {

constexpr int kAdvance = 8;
constexpr int kSide = 32;

// A 32 x 32 intensity image: glyph cells of 8 x 8, lit where x + y is even.
inline tools::ShpgImage CheckerImage() {
  std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 0);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int c = 0; c < 4; ++c) rgba[(size_t(y) * kSide + size_t(x)) * 4 + size_t(c)] = (x + y) % 2 ? 0 : 255;
  tools::ShpgImage image;
  image.id = 0x11;  // I8
  image.width = image.height = kSide;
  image.pixels = tools::EncodeGXTexture(GX_TF_I8, rgba, kSide, kSide);
  return image;
}

// One character of 6 x 7 texels, advance 8, in cell `index` of the image.
inline tools::FntgChar Char(uint16_t code, int index = 0) {
  tools::FntgChar c;
  c.code = code;
  c.width = 6;
  c.height = 7;
  c.u = uint16_t((index % 4) * 8);
  c.v = uint16_t((index / 4 % 4) * 8);
  c.advance = kAdvance;
  return c;
}

inline tools::FntgFont Font(std::initializer_list<uint16_t> codes, bool wide = false) {
  tools::FntgFont font;
  font.wideEntries = wide;
  int index = 0;
  for (uint16_t code : codes) font.chars.push_back(Char(code, index++));
  font.image = CheckerImage();
  return font;
}

// The file in low memory; stays valid until the test pool starts over.
inline FONT* Load(const std::vector<uint8_t>& bytes) { return reinterpret_cast<FONT*>(tools::LowCopy(bytes).data()); }
inline FONT* Load(const tools::FntgFont& font) { return Load(tools::WriteFntg(font)); }

}  // namespace testfonts
