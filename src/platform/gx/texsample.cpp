/*
 * Reads texels out of decoded textures in software and keeps those textures in a cache. A read
 * first picks its level or levels from the level of detail, then filters inside each level, and
 * finally mixes the two results when a blend was chosen. The cache decodes a stored chain on a
 * miss and hands out shared pointers, so sampling itself needs no lock. The entry map and its
 * running byte total change together under one mutex.
 */
#include "platform/gx/texsample_local.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "platform/os/os.h"

namespace {

// Linear filtering weighs texels in 1/256 steps.
constexpr int kFracBits = 8;
constexpr int kFracOne = 1 << kFracBits;

// A coordinate in texels of a level, kept where integer conversion is defined.
double TexelCoord(f32 s, u32 size) {
  double u = static_cast<double>(s) * size;
  if (!std::isfinite(u)) return 0.0;
  // At 1e9 a double still holds fractions much finer than 1/256, so the filter weights survive the
  // clamp.
  return std::clamp(u, -1.0e9, 1.0e9);
}

u32 Wrap(s64 i, u32 n, u32 mode) {
  s64 size = n;
  switch (mode) {
    case GX_REPEAT: {
      // Most textures are a power of two wide: the remainder is then a mask (the same value,
      // negative coordinates included).
      if (n != 0 && (n & (n - 1)) == 0) return static_cast<u32>(i & (size - 1));
      // The remainder takes the sign of i: with n = 6, i = -1 gives -1, which becomes 5.
      s64 m = i % size;
      return static_cast<u32>(m < 0 ? m + size : m);
    }
    case GX_MIRROR: {
      // One period is the texture forwards, then backwards, with the edge texels doubled. For size
      // 4, i = 5 reads texel 2 (8 - 1 - 5), and i = -1 becomes 7 and reads texel 0.
      s64 period = 2 * size;
      s64 m = i % period;
      if (m < 0) m += period;
      return static_cast<u32>(m < size ? m : period - 1 - m);
    }
    default:  // GX_CLAMP, and any value the hardware does not define
      return static_cast<u32>(std::clamp<s64>(i, 0, size - 1));
  }
}

const u8* Texel(const GXTexLevel& level, const GXTexSampler& smp, s64 x, s64 y) {
  u32 wx = Wrap(x, level.width, smp.wrapS);
  u32 wy = Wrap(y, level.height, smp.wrapT);
  return &level.rgba[(static_cast<size_t>(wy) * level.width + wx) * 4];
}

const u8* WrappedTexel(const GXTexLevel& level, u32 wx, u32 wy) {
  return &level.rgba[(static_cast<size_t>(wy) * level.width + wx) * 4];
}

void SampleLevel(const GXTexLevel& level, const GXTexSampler& smp, f32 s, f32 t, bool linear, u8 out[4]) {
  double u = TexelCoord(s, level.width);
  double v = TexelCoord(t, level.height);
  if (!linear) {
    std::copy_n(Texel(level, smp, static_cast<s64>(std::floor(u)), static_cast<s64>(std::floor(v))), 4, out);
    return;
  }
  // Texel centres lie at half-integer coordinates.
  u -= 0.5;
  v -= 0.5;
  double x0 = std::floor(u);
  double y0 = std::floor(v);
  // The fraction is truncated to 1/256 steps. For example, u = 2.25 is 1.75 after the half-texel
  // shift, so x is 1 and fx is 192: column 2 weighs 192 and column 1 weighs 64.
  int fx = static_cast<int>((u - x0) * kFracOne);
  int fy = static_cast<int>((v - y0) * kFracOne);
  s64 x = static_cast<s64>(x0);
  s64 y = static_cast<s64>(y0);
  // Each column and row of the 2 x 2 footprint is wrapped once.
  const u32 wx0 = Wrap(x, level.width, smp.wrapS), wx1 = Wrap(x + 1, level.width, smp.wrapS);
  const u32 wy0 = Wrap(y, level.height, smp.wrapT), wy1 = Wrap(y + 1, level.height, smp.wrapT);
  const u8* c00 = WrappedTexel(level, wx0, wy0);
  const u8* c10 = WrappedTexel(level, wx1, wy0);
  const u8* c01 = WrappedTexel(level, wx0, wy1);
  const u8* c11 = WrappedTexel(level, wx1, wy1);
  // The four weights add up to 65536 whatever the fractions, so a flat colour comes out unchanged
  // and the sum fits an int.
  int w00 = (kFracOne - fx) * (kFracOne - fy);
  int w10 = fx * (kFracOne - fy);
  int w01 = (kFracOne - fx) * fy;
  int w11 = fx * fy;
  for (int k = 0; k < 4; ++k) {
    int sum = c00[k] * w00 + c10[k] * w10 + c01[k] * w01 + c11[k] * w11;
    // Adding half of 65536 before the shift rounds to nearest.
    out[k] = static_cast<u8>((sum + (1 << (2 * kFracBits - 1))) >> (2 * kFracBits));
  }
}

bool MinLinear(u32 filter) { return filter == GX_LINEAR || filter == GX_LIN_MIP_NEAR || filter == GX_LIN_MIP_LIN; }

u64 HashBytes(std::span<const u8> bytes) {
  u64 h = 0xcbf29ce484222325ull;  // FNV-1a
  for (u8 b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

}  // namespace

GXTexLevelChoice GXTexChooseLevels(const GXTexture& texture, const GXTexSampler& smp, f32 lod) {
  GXTexLevelChoice c;
  f32 l = std::isfinite(lod) ? lod + smp.lodBias : 0.0f;
  l = std::max(l, smp.minLod);
  // Applied after minLod, so maxLod wins if the two are crossed.
  l = std::min(l, smp.maxLod);
  l = std::min(l, static_cast<f32>(texture.levels.size() - 1));
  // Written as a negation so that a NaN, for example from the bias, also lands on level 0.
  if (!(l > 0.0f)) {
    c.linear = smp.magFilter == GX_LINEAR;
    return c;
  }
  c.linear = MinLinear(smp.minFilter);
  switch (smp.minFilter) {
    case GX_NEAR_MIP_NEAR:
    case GX_LIN_MIP_NEAR: {
      // Rounds to the nearest level: 1.4 reads level 1, 1.5 reads level 2.
      const size_t level = static_cast<size_t>(std::floor(l + 0.5f));
      c.first = static_cast<u32>(std::min(level, texture.levels.size() - 1));
      return c;
    }
    case GX_NEAR_MIP_LIN:
    case GX_LIN_MIP_LIN: {
      const size_t l0 = static_cast<size_t>(std::floor(l));
      c.first = static_cast<u32>(l0);
      c.second = static_cast<u32>(std::min(l0 + 1, texture.levels.size() - 1));
      // l = 1.25 blends levels 1 and 2 with frac 64. On the last level frac is 0 and second equals
      // first.
      c.frac = static_cast<int>((l - static_cast<f32>(l0)) * kFracOne);
      c.blend = true;
      return c;
    }
    default:  // GX_NEAR, GX_LINEAR: no mipmapping
      return c;
  }
}

void GXTexSample(const GXTexture& texture, const GXTexSampler& smp, f32 s, f32 t, f32 lod, u8 out[4]) {
  if (texture.levels.empty() || texture.levels[0].rgba.empty()) {
    std::fill_n(out, 4, u8{0});
    return;
  }
  const GXTexLevelChoice c = GXTexChooseLevels(texture, smp, lod);
  SampleLevel(texture.levels[c.first], smp, s, t, c.linear, out);
  if (!c.blend) return;
  u8 b[4];
  SampleLevel(texture.levels[c.second], smp, s, t, c.linear, b);
  for (int k = 0; k < 4; ++k) out[k] = GXTexBlendLevels(out[k], b[k], c.frac);
}

size_t GXTexCache::KeyHash::operator()(const Key& k) const {
  u64 h = k.address;
  for (u64 v :
       {u64{k.format}, u64{k.width}, u64{k.height}, u64{k.levels}, u64{k.tlutFormat}, u64{k.tlutEntries}, k.tlutHash}) {
    // Folding the high bits down lets them reach the low bits of the result; keys that still
    // collide are told apart by Key's equality.
    h = (h ^ v) * 0x100000001b3ull + (h >> 29);
  }
  return static_cast<size_t>(h);
}

std::shared_ptr<const GXTexture> GXTexCache::Get(const GXTexSource& src) {
  Key key{reinterpret_cast<uintptr_t>(src.data), src.format, src.width, src.height, src.levels, 0, 0, 0};
  // For other formats the palette fields stay 0, so a palette left in the source does not split
  // one texture into several entries.
  if (GXTexIsColorIndex(src.format) && src.palette != nullptr) {
    const GXTexPalette& p = *src.palette;
    size_t bytes = std::min(p.data.size(), size_t{p.entries} * 2);
    key.tlutFormat = p.format;
    key.tlutEntries = p.entries;
    key.tlutHash = HashBytes(p.data.first(bytes));
  }
  // Held through the decode as well, so threads asking for the same new texture decode it once,
  // while other lookups wait.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_entries.find(key);
  if (found != m_entries.end()) return found->second.texture;

  auto texture = std::make_shared<GXTexture>();
  std::span<const u8> bytes(src.data, src.data != nullptr ? src.size : 0);
  if (!GXTexDecodeChain(bytes, src.format, src.width, src.height, src.levels, src.palette, &texture->levels)) {
    return nullptr;
  }
  size_t decoded = 0;
  for (const GXTexLevel& level : texture->levels) decoded += level.rgba.size();
  // The new texture is stored even if it alone exceeds the limit.
  if (m_bytes + decoded > kMaxBytes) {
    OSReport("gx: texture cache full (%zu bytes), starting over\n", m_bytes);
    m_entries.clear();
    m_bytes = 0;
  }
  u32 stored = GXTexChainSize(src.format, src.width, src.height, src.levels);
  m_entries[key] = Entry{texture, key.address + stored, decoded};
  m_bytes += decoded;
  return texture;
}

void GXTexCache::InvalidateAll() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.clear();
  m_bytes = 0;
}

void GXTexCache::InvalidateRange(const void* address, size_t size) {
  uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  uintptr_t end = begin + size;
  std::lock_guard<std::mutex> lock(m_mutex);
  std::erase_if(m_entries, [&](const auto& item) {
    // Both ranges are half-open, so an entry ending exactly where the range begins is kept.
    bool overlaps = item.first.address < end && item.second.end > begin;
    if (overlaps) m_bytes -= item.second.bytes;
    return overlaps;
  });
}

size_t GXTexCache::Count() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_entries.size();
}
