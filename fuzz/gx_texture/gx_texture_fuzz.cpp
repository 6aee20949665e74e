// Texture decoding over arbitrary bytes. The first bytes pick the format (mostly one of the
// stored formats, sometimes any value), the size, the levels of a chain and a palette of the
// next bytes whose entry count may claim more than it holds; the rest is the stored image.
// Each decode that succeeds must give width x height RGBA texels per level.
//
// QRV_FUZZ_WRITE_SEEDS=DIR writes one whole 8 x 8 two-level image per format into DIR.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/gx/texdecode.h"

namespace {

const u32 kFormats[] = {GX_TF_I4, GX_TF_I8,    GX_TF_IA4,  GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_C4,
                        GX_TF_C8, GX_TF_C14X2, GX_TF_CMPR, GX_TF_Z8,  GX_TF_Z16,    GX_TF_Z24X8,  GX_CTF_R8};

// A side: mostly small, sometimes up to past the largest the hardware addresses.
u32 Side(uint8_t b) { return (b & 0x80) ? (u32(b & 0x7F) << 4) : u32(b & 0x3F); }

void CheckLevel(const GXTexLevel& level, u32 width, u32 height) {
  if (level.width != width || level.height != height || level.rgba.size() != size_t(width) * height * 4) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QRV_FUZZ_WRITE_SEEDS");
  if (dir == nullptr) return 0;
  for (u8 f = 0; f < std::size(kFormats); ++f) {
    // Format f, 8 x 8, two levels, an RGB5A3 palette of 16 entries that holds them all.
    std::vector<u8> seed = {f, 8, 8, 2, GX_TL_RGB5A3, 0, 16, 16};
    for (u32 i = 0; i < 32; ++i) seed.push_back(static_cast<u8>(0x80 + i * 7));
    const u32 bytes = GXTexChainSize(kFormats[f], 8, 8, 2);
    for (u32 i = 0; i < bytes; ++i) seed.push_back(static_cast<u8>(i * 37 + f));
    std::ofstream out(std::string(dir) + "/seed" + std::to_string(f), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  const u32 format = (data[0] & 0x80) ? data[0] & 0x7F : kFormats[data[0] % std::size(kFormats)];
  const u32 width = Side(data[1]);
  const u32 height = Side(data[2]);
  const u32 levels = data[3] & 0x0F;
  GXTexPalette palette;
  palette.format = data[4] & 3;
  palette.entries = u32(data[5]) << 8 | data[6];
  size_t paletteBytes = std::min<size_t>(data[7] * 2u, size - 8);
  // Separate heap copies, so a read past either one is caught.
  std::vector<u8> tlut(data + 8, data + 8 + paletteBytes);
  std::vector<u8> image(data + 8 + paletteBytes, data + size);
  palette.data = tlut;
  const GXTexPalette* pal = (data[4] & 4) ? nullptr : &palette;

  GXTexLevel level;
  if (GXTexDecodeLevel(image, format, width, height, pal, &level)) {
    fuzzseeds::PassedFirstCheck();
    CheckLevel(level, width, height);
  }

  std::vector<GXTexLevel> chain;
  if (GXTexDecodeChain(image, format, width, height, levels, pal, &chain)) {
    if (chain.size() != GXTexChainLevels(width, height, levels)) __builtin_trap();
    for (size_t i = 0; i < chain.size(); ++i) {
      CheckLevel(chain[i], std::max<u32>(1, width >> i), std::max<u32>(1, height >> i));
    }
  } else if (!chain.empty()) {
    __builtin_trap();
  }
  return 0;
}
