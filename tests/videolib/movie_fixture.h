#pragma once
// The video library over the core memory manager (below 4 GiB, as the display path needs), a
// manual clock, and written movies played from memory.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "corelib/mem.h"
#include "gfxlib/shape.h"
#include "platform/os/os_host.h"
#include "platform/vp6/vp6_host.h"
#include "system/alloc.h"
#include "videolib/avplayer.h"
#include "videolib/zmvp.h"
#include "writers/vp6.h"
#include "writers/zmvpmovie.h"

namespace videotest {

inline void* Alloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir) {
  return MEM_allocalign(label, size, alignment, offset, memdir);
}
inline bool Free(void* block) { return MEM_free(block) == 0; }

// A one-byte frame: the fake kit decodes it to a flat picture of that value; an empty one fails.
inline tools::ChunkDesc Key(uint8_t v) { return tools::Vp6KeyFrameChunk({v}); }
inline tools::ChunkDesc Inter(uint8_t v) { return tools::Vp6InterFrameChunk({v}); }
inline tools::ChunkDesc BadInter() { return tools::Vp6InterFrameChunk({}); }
inline tools::ChunkDesc Head(uint16_t w = 64, uint16_t h = 48, uint32_t num = 30, uint16_t den = 1) {
  return tools::Vp6HeadChunk(w, h, num, den);
}

// The Y value at the picture's top-left pixel of a VP6 frame (the kit's 48-pixel border and
// bottom-up rows).
inline int TopLeftY(const ZMVP::FRAME* frame) {
  const SHAPE* s = frame->m_Shp;
  const int w = s->width, h = s->height;
  const uint8_t* y = SHAPE_data(s);
  return y[size_t(48 + h - 1) * size_t(w + 96) + 48];
}

class MovieTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    ZMVP::zmvp_sys.AllocMemFunc = Alloc;
    ZMVP::zmvp_sys.FreeMemFunc = Free;
    OSHostSetManualTime(true);
    VP6HostUseFake(true);
  }
  void TearDown() override {
    m_player.reset();
    VP6HostUseFake(false);
    OSHostSetManualTime(false);
  }

  // Plays the chunks from memory, sound off.
  ZMVP::AV_PLAYER& Play(const std::vector<tools::ChunkDesc>& chunks, int sndMode = ZMVP::SOUND_OFF) {
    m_image = tools::WriteZmvpMovie(chunks);
    m_player = std::make_unique<ZMVP::AV_PLAYER>();
    m_player->Init(reinterpret_cast<const char*>(m_image.data()), uint32_t(m_image.size()), 64 * 1024, 0, nullptr, 0, 0,
                   0, ZMVP::LOAD_MEMORY, sndMode);
    return *m_player;
  }
  void Advance(int ms) { OSHostAdvanceTime(OSMillisecondsToTicks(ms)); }

  std::vector<uint8_t> m_image;
  std::unique_ptr<ZMVP::AV_PLAYER> m_player;
};

}  // namespace videotest
