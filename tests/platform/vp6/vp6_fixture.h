#pragma once
// Shared set-up of the decoder kit's tests: the kit started, its memory counted through the
// allocator hook, and reading the picture buffer in the picture's own coordinates.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "platform/vp6/vp6.h"
#include "platform/vp6/vp6_host.h"

namespace vp6test {

// Hands out C-heap blocks and keeps the live ones; can be told to refuse.
class CountingAllocator : public Vp6::KitAllocator {
 public:
  void* Alloc(uint32_t size) override {
    ++allocations;
    if (refuse) return nullptr;
    void* block = std::malloc(size);
    live[block] = size;
    return block;
  }
  void Free(void* block) override {
    ++frees;
    live.erase(block);
    std::free(block);
  }
  std::map<void*, uint32_t> live;
  int allocations = 0;
  int frees = 0;
  bool refuse = false;
};

class Vp6Test : public ::testing::Test {
 protected:
  void SetUp() override {
    Vp6::SetAllocator(&m_allocator);
    VP6HostUseFake(false);
    ASSERT_EQ(VP6_VPInitLibrary(), 0);
  }
  void TearDown() override {
    VP6_StopDecoder(&m_instance);
    VP6_VPDeInitLibrary();
    VP6HostUseFake(false);
    EXPECT_TRUE(m_allocator.live.empty()) << "kit memory left behind";
    Vp6::SetAllocator(nullptr);
  }

  void Start(int width, int height) {
    ASSERT_EQ(VP6_StartDecoder(&m_instance, width, height), 0);
    ASSERT_EQ(VP6_SetPbParam(m_instance, PBC_SET_POSTPROC, 0), 0);
    m_width = width;
    m_height = height;
  }
  int Decode(const std::vector<uint8_t>& frame) {
    return VP6_DecodeFrameToYUV(m_instance, frame.data(), uint32_t(frame.size()), m_width, m_height);
  }
  YUV_BUFFER_CONFIG Config() {
    YUV_BUFFER_CONFIG c;
    EXPECT_EQ(VP6_GetYUVConfig(m_instance, &c), 0);
    return c;
  }
  // The whole buffer: three planes.
  std::vector<uint8_t> Buffer() {
    const YUV_BUFFER_CONFIG c = Config();
    const size_t y = size_t(c.YStride) * size_t(c.YHeight + 2 * c.YBorder);
    const size_t uv = size_t(c.UVStride) * size_t((c.YHeight + 2 * c.YBorder) / 2);
    return {c.YBufferStart, c.YBufferStart + y + 2 * uv};
  }
  // Pixel (x, y) of a plane (0 Y, 1 U, 2 V), y counted from the picture's top row as seen;
  // x and y may reach into the border.
  int Pixel(int plane, int x, int y) {
    const YUV_BUFFER_CONFIG c = Config();
    const int height = plane == 0 ? c.YHeight : c.UVHeight;
    const int border = plane == 0 ? c.YBorder : c.UVBorder;
    const int stride = plane == 0 ? c.YStride : c.UVStride;
    const uint8_t* start = plane == 0 ? c.YBufferStart : plane == 1 ? c.UBufferStart : c.VBufferStart;
    const int memoryRow = border + (height - 1 - y);  // rows run bottom-up
    return start[memoryRow * stride + border + x];
  }

  CountingAllocator m_allocator;
  PB_INSTANCE* m_instance = nullptr;
  int m_width = 0;
  int m_height = 0;
};

}  // namespace vp6test
