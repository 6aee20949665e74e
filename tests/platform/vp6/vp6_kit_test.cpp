// The kit's life cycle and memory: only the picture buffer comes through the hooks, and start,
// stop and the end of the kit leave nothing behind; the calls refuse what they cannot do.
#include "vp6_fixture.h"
#include "writers/chunkstream.h"
#include "writers/vp6.h"

namespace vp6test {
namespace {

using Vp6Kit = Vp6Test;

TEST_F(Vp6Kit, PictureBufferIsTheOnlyKitMemory) {
  Start(640, 480);
  ASSERT_EQ(m_allocator.live.size(), 1u);
  const auto& [block, size] = *m_allocator.live.begin();
  EXPECT_EQ(block, Config().YBufferStart);
  EXPECT_EQ(size, 736u * 576u + 2u * 368u * 288u);
  ASSERT_EQ(Decode(tools::WriteVp6KeyFrame(tools::Vp6FlatPicture(640, 480, 90, 100, 110), 20)), 0);
  ASSERT_EQ(Decode(tools::WriteVp6RepeatFrame(640, 480)), 0);
  EXPECT_EQ(m_allocator.allocations, 1) << "decoding takes no kit memory";
  VP6_StopDecoder(&m_instance);
  EXPECT_EQ(m_instance, nullptr);
  EXPECT_TRUE(m_allocator.live.empty());
  EXPECT_EQ(m_allocator.frees, 1);
}

TEST_F(Vp6Kit, InstancesComeAndGoWhileTheKitRuns) {
  PB_INSTANCE* a = nullptr;
  PB_INSTANCE* b = nullptr;
  ASSERT_EQ(VP6_StartDecoder(&a, 64, 48), 0);
  ASSERT_EQ(VP6_StartDecoder(&b, 32, 32), 0);
  EXPECT_EQ(m_allocator.live.size(), 2u);
  VP6_StopDecoder(&a);
  VP6_StopDecoder(&a);  // already stopped: nothing happens
  VP6_StopDecoder(nullptr);
  VP6_StopDecoder(&b);
  EXPECT_TRUE(m_allocator.live.empty());
}

TEST_F(Vp6Kit, StartRefusesWhatItCannotDecode) {
  PB_INSTANCE* instance = reinterpret_cast<PB_INSTANCE*>(&m_allocator);  // anything but null
  struct Case {
    int width, height;
  };
  for (const Case c : {Case{0, 48}, Case{64, 0}, Case{-16, 48}, Case{4081, 48}, Case{64, 4096}}) {
    EXPECT_NE(VP6_StartDecoder(&instance, c.width, c.height), 0) << c.width << "x" << c.height;
    EXPECT_EQ(instance, nullptr);
  }
  EXPECT_NE(VP6_StartDecoder(nullptr, 64, 48), 0);
  m_allocator.refuse = true;
  EXPECT_NE(VP6_StartDecoder(&instance, 64, 48), 0) << "no memory for the picture";
  EXPECT_EQ(instance, nullptr);
  m_allocator.refuse = false;
  EXPECT_TRUE(m_allocator.live.empty());
  // The largest picture a frame can code starts.
  ASSERT_EQ(VP6_StartDecoder(&instance, 4080, 4080), 0);
  VP6_StopDecoder(&instance);
}

TEST_F(Vp6Kit, StartNeedsTheKitStarted) {
  PB_INSTANCE* instance = nullptr;
  VP6_VPDeInitLibrary();
  EXPECT_NE(VP6_StartDecoder(&instance, 64, 48), 0);
  // Starts nest: the kit is ready until each start has had its end.
  ASSERT_EQ(VP6_VPInitLibrary(), 0);
  ASSERT_EQ(VP6_VPInitLibrary(), 0);
  VP6_VPDeInitLibrary();
  EXPECT_EQ(VP6_StartDecoder(&instance, 64, 48), 0);
  VP6_StopDecoder(&instance);
}

TEST_F(Vp6Kit, OnlyPostProcessingOffIsAccepted) {
  Start(64, 48);
  EXPECT_EQ(VP6_SetPbParam(m_instance, PBC_SET_POSTPROC, 0), 0);
  EXPECT_NE(VP6_SetPbParam(m_instance, PBC_SET_POSTPROC, 1), 0);
  EXPECT_NE(VP6_SetPbParam(m_instance, PB_COMMAND_TYPE(7), 0), 0);
  EXPECT_NE(VP6_SetPbParam(nullptr, PBC_SET_POSTPROC, 0), 0);
  YUV_BUFFER_CONFIG c;
  EXPECT_NE(VP6_GetYUVConfig(nullptr, &c), 0);
  EXPECT_NE(VP6_GetYUVConfig(m_instance, nullptr), 0);
  EXPECT_NE(VP6_DecodeFrameToYUV(nullptr, nullptr, 0, 64, 48), 0);
  EXPECT_NE(VP6_DecodeFrameToYUV(m_instance, nullptr, 10, 64, 48), 0);
}

// Without an allocator the hooks use the C heap.
TEST(Vp6Memory, HooksFallBackToTheCHeap) {
  Vp6::SetAllocator(nullptr);
  void* block = vp6kit_malloc(100);
  ASSERT_NE(block, nullptr);
  vp6kit_free(block);
  vp6kit_free(nullptr);
  CountingAllocator counting;
  Vp6::SetAllocator(&counting);
  EXPECT_EQ(Vp6::gAllocator, &counting);
  block = vp6kit_malloc(24);
  EXPECT_EQ(counting.live.count(block), 1u);
  vp6kit_free(block);
  EXPECT_TRUE(counting.live.empty());
  Vp6::SetAllocator(nullptr);
}

// The movie chunks as the player reads them: tags as four characters, little-endian sizes, the
// head's size and rate at their offsets.
TEST(Vp6Chunks, HeadAndFrameChunksAsStored) {
  const std::vector<uint8_t> bytes = tools::WriteChunks(
      {tools::Vp6HeadChunk(640, 480, 30000, 1001), tools::Vp6KeyFrameChunk({1, 2, 3}), tools::Vp6InterFrameChunk({4})});
  ASSERT_GE(bytes.size(), 32u + 11u + 9u);
  auto le = [&](size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | bytes[at + size_t(i)];
    return v;
  };
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MVhd");
  EXPECT_EQ(le(4, 4), 32u);
  EXPECT_EQ(le(12, 2), 640u);
  EXPECT_EQ(le(14, 2), 480u);
  EXPECT_EQ(le(24, 4), 30000u);
  EXPECT_EQ(le(28, 2), 1001u);
  EXPECT_EQ(std::string(bytes.begin() + 32, bytes.begin() + 36), "MV0K");
  EXPECT_EQ(le(36, 4), 11u);
  EXPECT_EQ(bytes[40], 1);
  EXPECT_EQ(std::string(bytes.begin() + 43, bytes.begin() + 47), "MV0F");
}

}  // namespace
}  // namespace vp6test
