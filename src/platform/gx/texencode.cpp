/*
 * Writes linear RGBA8 or depth rectangles as tiled, big-endian texture levels, the reverse of the
 * texel layouts read by the decoder. GXTexEncode and GXTexEncodeDepth first call Admit, which
 * checks format, size, stride and both buffers, so a refused call leaves the destination
 * untouched. Each then takes a direct loop for its 32-bit format or a general loop through the
 * tile table. Colours are reduced by Quantise and GXTexIntensity, while depth is cut to its top
 * bits without rounding.
 */
#include "platform/gx/texencode.h"

#include <algorithm>

#include "platform/gx/texdecode.h"
#include "platform/gx/texlayout.h"
#include "platform/os/byteorder.h"
#include "platform/os/os.h"

namespace {

using gxtex::Kind;

// v (0-255) to the nearest of `steps` + 1 stored steps.
u32 Quantise(u32 v, u32 steps) { return (v * steps + 127) / 255; }

// Replaces one half of a byte and keeps the other, which belongs to the neighbouring texel. The
// value must fit in 4 bits, since higher bits would spill into the other half or be lost.
void PutNibble(u8* p, u32 x, u32 v) {
  if (x & 1) {
    p[0] = static_cast<u8>((p[0] & 0xF0) | v);
  } else {
    p[0] = static_cast<u8>((p[0] & 0x0F) | (v << 4));
  }
}

void EncodeTexel(const gxtex::FormatInfo& info, const u8* c, u32 x, u32 y, u32 width, u8* dst) {
  u8* p = dst + gxtex::TexelOffset(info.tile, x, y, width);
  switch (info.kind) {
    case Kind::I4:
      PutNibble(p, x, Quantise(GXTexIntensity(c), 15));
      break;
    case Kind::I8:
      p[0] = GXTexIntensity(c);
      break;
    case Kind::R8:
      p[0] = c[0];
      break;
    case Kind::IA4:
      // Alpha goes in the high nibble: opaque grey 128 is stored as 0xF8, because 128 rounds to
      // step 8 of 15.
      p[0] = static_cast<u8>((Quantise(c[3], 15) << 4) | Quantise(GXTexIntensity(c), 15));
      break;
    case Kind::IA8:
      byteorder::StoreBE<u16>(p, GXTexPack16(GX_TL_IA8, c));
      break;
    case Kind::RGB565:
      byteorder::StoreBE<u16>(p, GXTexPack16(GX_TL_RGB565, c));
      break;
    case Kind::RGB5A3:
      byteorder::StoreBE<u16>(p, GXTexPack16(GX_TL_RGB5A3, c));
      break;
    case Kind::RGBA8:
      p[0] = c[3];
      p[1] = c[0];
      p[32] = c[1];
      p[33] = c[2];
      break;
    default:
      break;
  }
}

// Where texel (x, y) of a 32-bit format starts: 4 x 4 tiles of 64 bytes, the first two bytes of
// each texel in the tile's first 32 bytes and the last two 32 bytes on. The same place as
// TexelOffset gives, with the tile's size known to the compiler (frame-sized copies spend most of
// their time here).
size_t Offset32(u32 x, u32 y, size_t tilesX) { return ((y / 4) * tilesX + x / 4) * 64 + ((y % 4) * 4 + x % 4) * 2; }

// Every byte of a 32-bit level whose sides are whole tiles is written by its texels.
bool WholeTiles32(u32 width, u32 height) { return width % 4 == 0 && height % 4 == 0; }

// Keep this list in step with EncodeTexel: a kind accepted here without a case there would produce
// a level of zeros and still return true.
bool IsColourTarget(Kind k) {
  switch (k) {
    case Kind::I4:
    case Kind::I8:
    case Kind::IA4:
    case Kind::IA8:
    case Kind::RGB565:
    case Kind::RGB5A3:
    case Kind::RGBA8:
    case Kind::R8:
      return true;
    default:
      return false;
  }
}

bool IsDepthTarget(Kind k) { return k == Kind::Z8 || k == Kind::Z16 || k == Kind::Z24X8; }

// The checks both encoders share; the level size in *size.
bool Admit(const gxtex::FormatInfo* info, bool depth, u32 format, size_t srcCount, size_t perTexel, u32 width,
           u32 height, u32 stride, size_t dstSize, u32* size) {
  // The null test must come first, since the kind is read through info.
  if (info == nullptr || (depth ? !IsDepthTarget(info->kind) : !IsColourTarget(info->kind))) {
    OSReport("gx: no %s encoder for texture format 0x%x\n", depth ? "depth" : "colour", format);
    return false;
  }
  *size = GXTexLevelSize(format, width, height);
  if (*size == 0 || stride < width) {
    OSReport("gx: texture encode of %u x %u (stride %u) refused\n", width, height, stride);
    return false;
  }
  // The last row needs only width texels, not a full stride. For 4 x 2 texels with stride 10 that
  // is 14 texels, or 56 bytes of RGBA8. Height is at least 1 here, so the subtraction cannot wrap.
  // The depth encoder passes 1 for perTexel because its span counts entries, not bytes.
  size_t needed = (static_cast<size_t>(height - 1) * stride + width) * perTexel;
  if (srcCount < needed || dstSize < *size) {
    OSReport("gx: texture encode of %u x %u: source %zu of %zu, destination %zu of %u\n", width, height, srcCount,
             needed, dstSize, *size);
    return false;
  }
  return true;
}

}  // namespace

u8 GXTexIntensity(const u8 rgba[4]) {
  // The weights add up to 256 and 128 rounds the shift, so the result never exceeds 255. Pure red
  // gives 19763 >> 8 = 77.
  return static_cast<u8>((77 * rgba[0] + 150 * rgba[1] + 29 * rgba[2] + 128) >> 8);
}

u16 GXTexPack16(u32 tlutFormat, const u8 c[4]) {
  switch (tlutFormat) {
    case GX_TL_IA8:
      return static_cast<u16>((c[3] << 8) | GXTexIntensity(c));
    case GX_TL_RGB565:
      return static_cast<u16>((Quantise(c[0], 31) << 11) | (Quantise(c[1], 63) << 5) | Quantise(c[2], 31));
    case GX_TL_RGB5A3: {
      u32 a = Quantise(c[3], 7);
      // Alpha from 237 up rounds to step 7 and is stored as opaque, giving its bits to colour; 236
      // gives step 6 and keeps 3-bit alpha.
      if (a == 7) {
        return static_cast<u16>(0x8000 | (Quantise(c[0], 31) << 10) | (Quantise(c[1], 31) << 5) | Quantise(c[2], 31));
      }
      // The top bit stays clear to mark this layout. Red 255 with alpha 109 packs to 0x3F00, which
      // GXTexUnpack16 turns back into the same values.
      return static_cast<u16>((a << 12) | (Quantise(c[0], 15) << 8) | (Quantise(c[1], 15) << 4) | Quantise(c[2], 15));
    }
    default:
      return 0;
  }
}

bool GXTexEncode(u32 format, std::span<const u8> rgba, u32 width, u32 height, u32 stride, std::span<u8> dst) {
  const gxtex::FormatInfo* info = gxtex::FindFormat(format);
  u32 size = 0;
  if (!Admit(info, false, format, rgba.size(), 4, width, height, stride, dst.size(), &size)) {
    return false;
  }
  if (info->kind == Kind::RGBA8) {
    // The zero fill is needed only when a partial tile leaves bytes that no texel writes.
    if (!WholeTiles32(width, height)) std::fill_n(dst.begin(), size, u8{0});
    const size_t tilesX = (width + 3) / 4;
    for (u32 y = 0; y < height; ++y) {
      const u8* c = &rgba[static_cast<size_t>(y) * stride * 4];
      for (u32 x = 0; x < width; ++x, c += 4) {
        // In a level 6 texels wide, tilesX is 2 and texel (5, 1) has its A R pair at 64 + 10 = 74
        // and its G B pair at 106.
        u8* p = dst.data() + Offset32(x, y, tilesX);
        p[0] = c[3], p[1] = c[0], p[32] = c[1], p[33] = c[2];
      }
    }
    return true;
  }
  // Clears padding texels, including the unused half of a shared 4-bit byte, which PutNibble would
  // otherwise keep from the old contents. Bytes of dst past the level are left alone.
  std::fill_n(dst.begin(), size, u8{0});
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      // The source steps by stride and the destination by width, so a rectangle can be taken from
      // a wider picture.
      EncodeTexel(*info, &rgba[(static_cast<size_t>(y) * stride + x) * 4], x, y, width, dst.data());
    }
  }
  return true;
}

bool GXTexEncodeDepth(u32 format, std::span<const u32> depth, u32 width, u32 height, u32 stride, std::span<u8> dst) {
  const gxtex::FormatInfo* info = gxtex::FindFormat(format);
  u32 size = 0;
  if (!Admit(info, true, format, depth.size(), 1, width, height, stride, dst.size(), &size)) {
    return false;
  }
  if (info->kind == Kind::Z24X8) {
    if (!WholeTiles32(width, height)) std::fill_n(dst.begin(), size, u8{0});
    const size_t tilesX = (width + 3) / 4;
    for (u32 y = 0; y < height; ++y) {
      const u32* row = &depth[static_cast<size_t>(y) * stride];
      for (u32 x = 0; x < width; ++x) {
        u8* p = dst.data() + Offset32(x, y, tilesX);
        // X is written as 255, so the level decodes with full alpha. Depth 0x123456 is stored as
        // FF 12 and, 32 bytes on, 34 56; the casts drop anything above bit 23.
        p[0] = 0xFF, p[1] = static_cast<u8>(row[x] >> 16), p[32] = static_cast<u8>(row[x] >> 8),
        p[33] = static_cast<u8>(row[x]);
      }
    }
    return true;
  }
  std::fill_n(dst.begin(), size, u8{0});
  for (u32 y = 0; y < height; ++y) {
    for (u32 x = 0; x < width; ++x) {
      // The top byte of an entry is not part of the depth and is masked off.
      u32 z = depth[static_cast<size_t>(y) * stride + x] & 0xFFFFFF;
      u8* p = dst.data() + gxtex::TexelOffset(info->tile, x, y, width);
      if (info->kind == Kind::Z24X8) {
        p[0] = 0xFF;
        p[1] = static_cast<u8>(z >> 16);
        p[32] = static_cast<u8>(z >> 8);
        p[33] = static_cast<u8>(z);
      } else if (info->kind == Kind::Z16) {
        // Keeps the upper 16 of the 24 bits, so 0x123456 becomes 0x1234; the 8-bit format below
        // keeps just 0x12.
        byteorder::StoreBE<u16>(p, static_cast<u16>(z >> 8));
      } else {
        p[0] = static_cast<u8>(z >> 16);
      }
    }
  }
  return true;
}
