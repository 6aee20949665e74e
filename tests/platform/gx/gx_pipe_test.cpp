// The write-gather pipe: writes gather on the writing thread and reach the processor whole and
// in order: ahead of the next call from any thread, before memory goes back to an allocator, and
// when the writing thread ends; a bad command drops only the rest of the write it lies in.

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/gx/gx.h"
#include "platform/os/os_host.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "writers/gxtexture.h"

#if defined(__SANITIZE_ADDRESS__)
#define PIPE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIPE_TEST_ASAN 1
#endif
#endif
#if defined(PIPE_TEST_ASAN)
#include <sanitizer/asan_interface.h>
#endif

using namespace tools::gxframe;

namespace {

const std::vector<u8> kPipeBlack{0, 0, 0, 255};
const std::vector<u8> kPipeYellow{255, 255, 0, 255};
const std::vector<u8> kPipeBlue{0, 0, 255, 255};

// A triangle over the frame's top-left corner, written word by word as raw pipe bytes.
void PipeCornerTriangle(u32 rgba = 0xFFFF00FF) {
  GXWGFifoU8(static_cast<u8>(GX_TRIANGLES | u32{GX_VTXFMT0}));
  GXWGFifoU16(3);
  const f32 xy[3][2] = {{0, 0}, {16, 0}, {0, 16}};
  for (const auto& p : xy) {
    GXWGFifoF32(p[0]);
    GXWGFifoF32(p[1]);
    GXWGFifoF32(-0.5f);
    GXWGFifoU32(rgba);
  }
}

// Many small triangles in one primitive, far more bytes than a thread gathers before handing
// them over, away from the corner the other triangle covers.
void PipeLongPrimitive(u16 triangles) {
  GXWGFifoU8(static_cast<u8>(GX_TRIANGLES | u32{GX_VTXFMT0}));
  GXWGFifoU16(static_cast<u16>(triangles * 3));
  for (u16 i = 0; i < triangles; ++i) {
    const f32 x = 40 + static_cast<f32>(i % 16), y = 30 + static_cast<f32>(i % 8);
    const f32 xy[3][2] = {{x, y}, {x + 2, y}, {x, y + 2}};
    for (const auto& p : xy) {
      GXWGFifoF32(p[0]);
      GXWGFifoF32(p[1]);
      GXWGFifoF32(-0.5f);
      GXWGFifoU32(0x00FFFFFF);
    }
  }
}

// An 8 x 8 blue RGBA8 texture in memory the layer may keep by address.
u8* PipeBlueTexels(size_t* size) {
  std::vector<u8> rgba(8 * 8 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i + 2] = rgba[i + 3] = 255;
  const std::span<u8> block = tools::LowCopy(tools::EncodeGXTexture(GX_TF_RGBA8, rgba, 8, 8));
  *size = block.size();
  return block.data();
}

// Loads the texture and draws it over the frame's top-left corner: the state through calls,
// the quad through the pipe.
void PipeTexturedQuad(const u8* texels) {
  GXTexObj tex;
  GXInitTexObj(&tex, const_cast<u8*>(texels), 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXInitTexObjLOD(&tex, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&tex, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  const f32 q[4][4] = {{0, 0, 0, 0}, {16, 0, 1, 0}, {16, 16, 1, 1}, {0, 16, 0, 1}};
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (const auto& v : q) {
    GXPosition2f32(v[0], v[1]);
    GXTexCoord2f32(v[2], v[3]);
  }
  GXEnd();
}

// What an allocator does to memory it takes back: whatever reads it afterwards reads other
// bytes, and AddressSanitizer reports the read.
void PipeTakeBack(u8* texels, size_t size) {
  std::fill(texels, texels + size, u8{0xA5});
#if defined(PIPE_TEST_ASAN)
  ASAN_POISON_MEMORY_REGION(texels, size);
#endif
}

void PipeGiveBack(u8* texels, size_t size) {
#if defined(PIPE_TEST_ASAN)
  ASAN_UNPOISON_MEMORY_REGION(texels, size);
#endif
  (void)texels;
  (void)size;
}

// A thread that stays alive between steps the test lets it take.
class PipeWorker {
 public:
  template <typename Fn>
  explicit PipeWorker(Fn fn)
      : m_thread([this, fn] {
          fn();
          std::unique_lock<std::mutex> hold(m_mutex);
          m_done = true;
          m_changed.notify_all();
          m_changed.wait(hold, [this] { return m_release; });
        }) {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_changed.wait(hold, [this] { return m_done; });
  }
  ~PipeWorker() {
    {
      std::lock_guard<std::mutex> hold(m_mutex);
      m_release = true;
      m_changed.notify_all();
    }
    m_thread.join();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_done = false;
  bool m_release = false;
  std::thread m_thread;
};

TEST(Pipe, ABadCommandDropsTheRestOfItsWriteAndTheNextWriteDecodes) {
  // 0xFF is no command; the 0x40 behind it in the same write would, read as a command, take the
  // triangle's bytes as a display-list call. With and without a long primitive ahead of it
  // (whose bytes are handed over in several parts, the bad write among them).
  for (u16 ahead : {u16{0}, u16{400}}) {
    ResetFrame();
    if (ahead > 0) PipeLongPrimitive(ahead);
    GXWGFifoU32(0xFF404040);
    PipeCornerTriangle();
    GXDrawDone();
    EXPECT_EQ(Pixel(3, 3), kPipeYellow) << ahead;
    if (ahead > 0) {
      EXPECT_EQ(Pixel(41, 31), (std::vector<u8>{0, 255, 255, 255})) << ahead;
    }
  }
}

TEST(Pipe, AnUnreadableVertexFormatDropsTheRestOfTheWriteThatShowedIt) {
  // Format 1 gives colours a component type that has no size. Its header comes in two writes;
  // the second one (count 0x4040) is the one that shows the format unreadable.
  ResetFrame();
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, static_cast<GXCompType>(7), 0);
  GXWGFifoU8(static_cast<u8>(GX_TRIANGLES | u32{GX_VTXFMT1}));
  GXWGFifoU16(0x4040);
  PipeCornerTriangle();
  GXDrawDone();
  EXPECT_EQ(Pixel(3, 3), kPipeYellow);
}

TEST(Pipe, WritesGoAheadOfTheCallsThatFollowThem) {
  // The triangle's bytes wait on the writing thread; the copy that clears the frame must find
  // them drawn first.
  ResetFrame();
  PipeCornerTriangle();
  std::vector<u8> tex(GXGetTexBufferSize(kFrameW, kFrameH, GX_TF_RGBA8, GX_FALSE, 0));
  GXSetTexCopySrc(0, 0, kFrameW, kFrameH);
  GXSetTexCopyDst(kFrameW, kFrameH, GX_TF_RGBA8, GX_FALSE);
  GXCopyTex(tex.data(), GX_TRUE);
  GXDrawDone();
  EXPECT_EQ(Pixel(3, 3), kPipeBlack) << "the clear came after the triangle";
  EXPECT_EQ(tex[1], 255) << "the copy saw the triangle";  // the first texel's red
}

TEST(Pipe, AnotherThreadsSynchronisingCallDecodesWhatAWorkerGathered) {
  ResetFrame();
  PipeWorker worker([] { PipeCornerTriangle(); });
  GXDrawDone();  // the worker is still alive, its writes gathered
  EXPECT_EQ(Pixel(3, 3), kPipeYellow);
}

TEST(Pipe, AWorkersGatheredDrawGoesAheadOfWhatAnotherThreadWritesAfterIt) {
  ResetFrame();
  PipeWorker worker([] { PipeCornerTriangle(); });
  // Written after the worker's triangle, with no call between: the black one covers it.
  PipeCornerTriangle(0x000000FF);
  GXDrawDone();
  EXPECT_EQ(Pixel(3, 3), kPipeBlack);
}

TEST(Pipe, ATextureFreedRightAfterAWorkersDrawWasReadBeforeTheFree) {
  // The worker draws, and its allocator takes the texture back at once, before any call that
  // reaches the processor: the draw must have read the texels by then.
  ResetFrame();
  size_t size = 0;
  u8* texels = PipeBlueTexels(&size);
  {
    PipeWorker worker([texels, size] {
      PipeTexturedQuad(texels);
      OSHostBeforeRelease();
      PipeTakeBack(texels, size);
    });
    EXPECT_EQ(Pixel(3, 3), kPipeBlue);
  }
  PipeGiveBack(texels, size);
}

TEST(Pipe, AThreadThatEndsWithGatheredDrawsHandsThemOverBeforeItsMemoryGoes) {
  // Gathered writes left when a thread ends are decoded as it ends: a texture its owner frees
  // after the thread has gone (no allocator hook in between) was read already.
  ResetFrame();
  size_t size = 0;
  u8* texels = PipeBlueTexels(&size);
  std::thread writer([texels] { PipeTexturedQuad(texels); });
  writer.join();
  PipeTakeBack(texels, size);
  EXPECT_EQ(Pixel(3, 3), kPipeBlue);
  PipeGiveBack(texels, size);
}

TEST(Pipe, SeveralThreadsThatEachDrawAndEndLeaveEveryDrawInTheFrame) {
  // Threads end and new ones take their rings; none of their draws is lost.
  ResetFrame();
  for (u32 i = 0; i < 4; ++i) {
    std::thread writer([i] { Rect(f32(10 * i), 30, f32(10 * i + 8), 40, {255, 255, 0, 255}); });
    writer.join();
  }
  for (u32 i = 0; i < 4; ++i) EXPECT_EQ(Pixel(10 * i + 4, 35), kPipeYellow) << i;
}

}  // namespace
