// Reading decoded textures: wrap modes, filters, level selection, and the texture cache.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/gx/texsample_local.h"
#include "writers/gxtexture.h"

namespace {

// A texture whose levels are w x h, w/2 x h/2 ...; level i has red = reds[i] everywhere,
// except level 0, whose texel x has red = row[x] when row is given.
GXTexture Texture(uint32_t w, uint32_t h, std::vector<uint8_t> reds, std::vector<uint8_t> row = {}) {
  GXTexture t;
  for (size_t i = 0; i < reds.size(); ++i) {
    GXTexLevel level;
    level.width = std::max(1u, w >> i);
    level.height = std::max(1u, h >> i);
    level.rgba.assign(size_t{level.width} * level.height * 4, 255);
    for (uint32_t y = 0; y < level.height; ++y) {
      for (uint32_t x = 0; x < level.width; ++x) {
        level.rgba[(y * level.width + x) * 4] = (i == 0 && !row.empty()) ? row[x] : reds[i];
      }
    }
    t.levels.push_back(std::move(level));
  }
  return t;
}

uint8_t Red(const GXTexture& t, const GXTexSampler& smp, float s, float tt = 0.5f, float lod = 0.0f) {
  uint8_t out[4];
  GXTexSample(t, smp, s, tt, lod, out);
  return out[0];
}

TEST(TexSample, WrapModesPerAxis) {
  GXTexture t = Texture(4, 1, {0}, {10, 20, 30, 40});
  struct Case {
    uint32_t wrap;
    float s;
    uint8_t red;
  } cases[] = {
      {GX_CLAMP, 0.1f, 10},   {GX_CLAMP, -0.5f, 10},  {GX_CLAMP, 1.2f, 40},  {GX_REPEAT, 1.1f, 10},
      {GX_REPEAT, -0.1f, 40}, {GX_REPEAT, -1.3f, 30}, {GX_MIRROR, 1.1f, 40}, {GX_MIRROR, 1.3f, 30},
      {GX_MIRROR, -0.1f, 10}, {GX_MIRROR, 2.1f, 10},
  };
  for (const Case& c : cases) {
    GXTexSampler smp;
    smp.wrapS = c.wrap;
    smp.magFilter = GX_NEAR;
    EXPECT_EQ(Red(t, smp, c.s), c.red) << "wrap " << c.wrap << " s " << c.s;
  }

  // T wraps on its own: a 1 x 4 column, clamped in T while S repeats.
  GXTexture column;
  column.levels.push_back({1, 4, {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255}});
  GXTexSampler smp;
  smp.wrapS = GX_REPEAT;
  smp.wrapT = GX_CLAMP;
  smp.magFilter = GX_NEAR;
  EXPECT_EQ(Red(column, smp, 7.5f, 1.5f), 40);
  EXPECT_EQ(Red(column, smp, -3.2f, -2.0f), 10);
}

TEST(TexSample, NearestAndLinearFilters) {
  GXTexture t = Texture(2, 1, {0}, {0, 200});
  struct Case {
    uint32_t filter, wrap;
    float s;
    uint8_t red;
  } cases[] = {
      {GX_NEAR, GX_CLAMP, 0.49f, 0},     {GX_NEAR, GX_CLAMP, 0.51f, 200},
      {GX_LINEAR, GX_CLAMP, 0.5f, 100},   // half way between the two centres
      {GX_LINEAR, GX_CLAMP, 0.25f, 0},    // on the first texel's centre
      {GX_LINEAR, GX_CLAMP, 0.375f, 50},  // a quarter of the way
      {GX_LINEAR, GX_CLAMP, 0.0f, 0},     // the edge blends with the clamped texel itself
      {GX_LINEAR, GX_REPEAT, 0.0f, 100},  // ... or with the texel across the seam
  };
  for (const Case& c : cases) {
    GXTexSampler smp;
    smp.wrapS = c.wrap;
    smp.magFilter = c.filter;
    EXPECT_EQ(Red(t, smp, c.s), c.red) << "filter " << c.filter << " s " << c.s;
  }
}

TEST(TexSample, CoordinatesThatAreNotFiniteStayInsideTheTexture) {
  GXTexture t = Texture(4, 4, {0, 100, 200}, {10, 20, 30, 40});
  GXTexSampler smp;
  smp.minFilter = GX_LIN_MIP_LIN;
  smp.maxLod = 2.0f;
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity(), 1e30f, -1e30f};
  for (float s : odd) {
    for (float lod : odd) {
      uint8_t out[4];
      GXTexSample(t, smp, s, s, lod, out);  // the sanitiser catches any stray read
    }
  }
  GXTexture empty;
  uint8_t out[4] = {1, 1, 1, 1};
  GXTexSample(empty, smp, 0.5f, 0.5f, 0.0f, out);
  EXPECT_EQ(out[3], 0);
}

TEST(TexSample, LevelFromLodBiasAndRange) {
  GXTexture t = Texture(4, 4, {0, 100, 200});
  struct Case {
    uint32_t minFilter;
    float lod, bias, minLod, maxLod;
    uint8_t red;
  } cases[] = {
      {GX_NEAR_MIP_NEAR, 0.0f, 0.0f, 0.0f, 2.0f, 0},  // magnified: level 0
      {GX_NEAR_MIP_NEAR, 0.4f, 0.0f, 0.0f, 2.0f, 0},  // nearest level rounds
      {GX_NEAR_MIP_NEAR, 0.6f, 0.0f, 0.0f, 2.0f, 100},
      {GX_NEAR_MIP_NEAR, 5.0f, 0.0f, 0.0f, 10.0f, 200},  // past the last level
      {GX_NEAR_MIP_NEAR, 0.0f, 1.0f, 0.0f, 2.0f, 100},   // bias
      {GX_NEAR_MIP_NEAR, 1.0f, -1.0f, 0.0f, 2.0f, 0},
      {GX_NEAR_MIP_NEAR, 2.0f, -0.4f, 0.0f, 2.0f, 200},
      {GX_NEAR_MIP_NEAR, -3.0f, 0.0f, 1.0f, 2.0f, 100},  // min LOD
      {GX_NEAR_MIP_NEAR, 5.0f, 0.0f, 0.0f, 1.0f, 100},   // max LOD
      {GX_LIN_MIP_NEAR, 1.2f, 0.0f, 0.0f, 2.0f, 100},
      {GX_NEAR_MIP_LIN, 0.5f, 0.0f, 0.0f, 2.0f, 50},  // between levels 0 and 1
      {GX_LIN_MIP_LIN, 1.25f, 0.0f, 0.0f, 2.0f, 125},
      {GX_LIN_MIP_LIN, 1.25f, 0.0f, 0.0f, 0.0f, 0},  // max LOD 0: no mipmapping
      {GX_LINEAR, 2.0f, 0.0f, 0.0f, 2.0f, 0},        // no mipmapped filter: level 0
  };
  for (const Case& c : cases) {
    GXTexSampler smp;
    smp.minFilter = c.minFilter;
    smp.lodBias = c.bias;
    smp.minLod = c.minLod;
    smp.maxLod = c.maxLod;
    EXPECT_EQ(Red(t, smp, 0.3f, 0.3f, c.lod), c.red)
        << "filter " << c.minFilter << " lod " << c.lod << " bias " << c.bias;
  }
}

TEST(TexCache, KeepsDecodedTexturesUntilInvalidated) {
  std::vector<uint8_t> picture(4 * 4 * 4, 50);
  std::vector<uint8_t> stored = tools::EncodeGXTexture(GX_TF_RGBA8, picture, 4, 4);
  std::vector<uint8_t> other = stored;
  GXTexCache cache;
  GXTexSource src{stored.data(), stored.size(), GX_TF_RGBA8, 4, 4, 1, nullptr};
  std::shared_ptr<const GXTexture> first = cache.Get(src);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache.Get(src), first);

  // Memory written behind the cache's back is not seen until an invalidation, as on the
  // hardware.
  stored[1] = 99;  // red of texel 0
  EXPECT_EQ(cache.Get(src)->levels[0].rgba[0], 50);
  cache.InvalidateRange(stored.data() + 64, 16);  // past the texture: kept
  EXPECT_EQ(cache.Count(), 1u);
  cache.InvalidateRange(stored.data() + 63, 1);
  EXPECT_EQ(cache.Count(), 0u);
  EXPECT_EQ(cache.Get(src)->levels[0].rgba[0], 99);
  EXPECT_EQ(first->levels[0].rgba[0], 50);  // a holder's texture outlives the entry

  GXTexSource second{other.data(), other.size(), GX_TF_RGBA8, 4, 4, 1, nullptr};
  cache.Get(second);
  EXPECT_EQ(cache.Count(), 2u);
  cache.InvalidateAll();
  EXPECT_EQ(cache.Count(), 0u);

  // A source that cannot be decoded gives null and is not remembered.
  GXTexSource shortSrc{stored.data(), 63, GX_TF_RGBA8, 4, 4, 1, nullptr};
  EXPECT_EQ(cache.Get(shortSrc), nullptr);
  EXPECT_EQ(cache.Count(), 0u);
}

TEST(TexCache, NewPaletteColoursGiveANewTexture) {
  std::vector<uint16_t> indices(64, 1);
  std::vector<uint8_t> stored = tools::EncodeGXIndices(GX_TF_C4, indices, 8, 8);
  std::vector<uint8_t> entries = {0x00, 0x00, 0xFF, 0x10};  // IA8: entry 1 = I 0x10, A 0xFF
  GXTexPalette palette{entries, GX_TL_IA8, 2};
  GXTexCache cache;
  GXTexSource src{stored.data(), stored.size(), GX_TF_C4, 8, 8, 1, &palette};
  EXPECT_EQ(cache.Get(src)->levels[0].rgba[0], 0x10);
  entries[3] = 0x80;  // a palette load with new colours at the same place
  EXPECT_EQ(cache.Get(src)->levels[0].rgba[0], 0x80);
  EXPECT_EQ(cache.Count(), 2u);
}

}  // namespace
