// The write-gather pipe: writes gathered on the writing thread reach the processor in order,
// across its buffer's fills, from other threads, and with a bad command dropping only the rest
// of the write it lies in.

#include <gtest/gtest.h>

#include <thread>

#include "platform/gx/gx.h"
#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

const std::vector<u8> kPipeBlack{0, 0, 0, 255};
const std::vector<u8> kPipeYellow{255, 255, 0, 255};

// A triangle over the frame's top-left corner, written word by word as raw pipe bytes.
void PipeCornerTriangle() {
  GXWGFifoU8(static_cast<u8>(GX_TRIANGLES | u32{GX_VTXFMT0}));
  GXWGFifoU16(3);
  const f32 xy[3][2] = {{0, 0}, {16, 0}, {0, 16}};
  for (const auto& p : xy) {
    GXWGFifoF32(p[0]);
    GXWGFifoF32(p[1]);
    GXWGFifoF32(-0.5f);
    GXWGFifoU32(0xFFFF00FF);
  }
}

// Many small triangles in one primitive, far more bytes than the pipe gathers before handing
// them over, ending away from the corner the other triangle covers.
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

TEST(Pipe, ABadCommandDropsTheRestOfItsWriteAndTheNextWriteDecodes) {
  // 0xFF is no command; the 0x40 behind it in the same write would, read as a command, take the
  // triangle's bytes as a display-list call. With and without a long primitive ahead of it
  // (whose bytes the pipe hands over in several parts, the bad write among them).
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
  // The triangle's bytes wait in the writing thread's buffer; the copy that clears the frame
  // must find them drawn first, and the pixel counters must see them.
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

TEST(Pipe, AThreadsWritesReachTheProcessorWhenItEnds) {
  ResetFrame();
  std::thread writer([] { PipeCornerTriangle(); });
  writer.join();
  GXDrawDone();
  EXPECT_EQ(Pixel(3, 3), kPipeYellow);
}

}  // namespace
