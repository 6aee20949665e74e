#pragma once
// Decoded textures and how the rasteriser reads them: wrap modes per axis, nearest and linear
// filters, level selection from a level-of-detail value; and the texture cache, which keeps
// decoded textures until the graphics layer is told to invalidate them, as the hardware's
// texture cache keeps what it fetched.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/gx/texdecode.h"

// A decoded texture: level 0 first, each following level half the size of the one before.
struct GXTexture {
  std::vector<GXTexLevel> levels;
};

// How a texture is read (the filtering part of a texture object).
struct GXTexSampler {
  u32 wrapS = GX_REPEAT;  // GXTexWrapMode
  u32 wrapT = GX_REPEAT;
  u32 minFilter = GX_LINEAR;  // GXTexFilter
  u32 magFilter = GX_LINEAR;  // GX_NEAR or GX_LINEAR
  f32 minLod = 0.0f;
  f32 maxLod = 0.0f;
  f32 lodBias = 0.0f;
};

// Reads the texture at normalised coordinates (s, t) (1.0 spans level 0 once) into
// out = r g b a. `lod` is log2 of the texels of level 0 per pixel, before the bias; after
// the bias it is clamped to the sampler's range and to the levels present. At 0 or below the
// magnification filter reads level 0; above, the minification filter reads its level(s).
// An empty texture gives transparent black; coordinates that are not finite count as 0.
void GXTexSample(const GXTexture& texture, const GXTexSampler& sampler, f32 s, f32 t, f32 lod, u8 out[4]);

// The level(s) a read at level of detail `lod` (as GXTexSample takes it) goes to: level
// `first`, blended with level `second` by frac / 256 when `blend`; `linear` is the filter
// within a level. The texture has at least one level.
struct GXTexLevelChoice {
  u32 first = 0, second = 0;
  int frac = 0;
  bool blend = false;
  bool linear = false;
};
GXTexLevelChoice GXTexChooseLevels(const GXTexture& texture, const GXTexSampler& sampler, f32 lod);
// The texel between two levels' texels a and b of a blended read, channel k.
inline u8 GXTexBlendLevels(u8 a, u8 b, int frac) { return static_cast<u8>((a * (256 - frac) + b * frac + 128) >> 8); }

// What identifies a texture in the cache, and where its bytes are.
struct GXTexSource {
  const u8* data = nullptr;  // the stored level chain
  size_t size = 0;           // bytes readable at data
  u32 format = GX_TF_RGBA8;  // GXTexFmt or GXCITexFmt
  u32 width = 0;
  u32 height = 0;
  u32 levels = 1;
  const GXTexPalette* palette = nullptr;  // colour-index formats only
};

// Decoded textures keyed by source address, format, size, levels and palette (format, entries
// and a hash of its colours, since a palette load changes the colours without any texture
// invalidation). Safe to use from several threads; a texture handed out stays alive while its
// holder keeps the pointer, even when the cache drops it.
class GXTexCache {
 public:
  // The decoded texture, decoded now when not cached. Null (with a debug print) when the
  // source cannot be decoded; such sources are not remembered.
  std::shared_ptr<const GXTexture> Get(const GXTexSource& source);
  // Drops everything (GXInvalidateTexAll).
  void InvalidateAll();
  // Drops the textures whose stored bytes overlap [address, address + size).
  void InvalidateRange(const void* address, size_t size);
  size_t Count() const;

  // Decoded bytes above which the cache starts over, as the hardware's cache refetches what it
  // evicted.
  static constexpr size_t kMaxBytes = size_t{96} << 20;

 private:
  struct Key {
    uintptr_t address;
    u32 format, width, height, levels, tlutFormat, tlutEntries;
    u64 tlutHash;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const;
  };
  struct Entry {
    std::shared_ptr<const GXTexture> texture;
    uintptr_t end;  // one past the last stored byte
    size_t bytes;   // decoded bytes
  };

  mutable std::mutex m_mutex;
  std::unordered_map<Key, Entry, KeyHash> m_entries;
  size_t m_bytes = 0;
};
