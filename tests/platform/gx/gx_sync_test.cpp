// Synchronisation with the processor (draw-sync tokens, the breakpoint, draw-done, FIFO
// positions, pixel counters), the state model's log and getters, and the tiled rasteriser.

#include <gtest/gtest.h>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_local.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

// Checks how work queued in the FIFO is ordered against what the program sees, then the state
// getters and the tiled rasteriser. The Sync tests queue rectangles and tokens, hold the processor
// at a breakpoint taken from the FIFO write pointer, and compare pixels and recorded tokens before
// and after release. Their callbacks report through the globals below, which the fixture resets
// before each test. The State and Tiles tests use no fixture, so they call ResetFrame themselves.
std::vector<u16> g_tokens;
std::vector<std::vector<u8>> g_pixelAtToken;
int g_breaks = 0;

// Samples the frame while the token is being handled, so the stored pixel shows which draws had
// finished by then. Pixel (4, 4) lies inside the 8 by 8 rectangle the tests draw at the origin.
// Entry i of both vectors belongs to the same token.
void OnToken(u16 token) {
  g_tokens.push_back(token);
  g_pixelAtToken.push_back(Pixel(4, 4));
}

void OnBreak() { ++g_breaks; }

class Sync : public testing::Test {
 protected:
  void SetUp() override {
    ResetFrame();
    g_tokens.clear();
    g_pixelAtToken.clear();
    g_breaks = 0;
    GXSetDrawSyncCallback(OnToken);
    GXSetBreakPtCallback(OnBreak);
  }
  // The breakpoint goes first: disabling it lets a held processor run what is still queued, so the
  // next test does not start behind a stop.
  void TearDown() override {
    GXDisableBreakPt();
    GXSetDrawSyncCallback(nullptr);
    GXSetBreakPtCallback(nullptr);
  }
};

TEST_F(Sync, TokensArriveInOrderBehindTheDrawsBeforeThem) {
  GXSetDrawSync(1);
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXSetDrawSync(2);
  GXDrawDone();
  ASSERT_EQ(g_tokens, (std::vector<u16>{1, 2}));
  EXPECT_EQ(g_pixelAtToken[0][0], 0) << "token 1 came before the draw";
  EXPECT_EQ(g_pixelAtToken[1][0], 255) << "token 2 came after it";
  EXPECT_EQ(GXReadDrawSync(), 2);
}

TEST_F(Sync, BreakpointHoldsTheProcessorUntilReleased) {
  void* write = nullptr;
  // The write pointer is where the next command will go, so a breakpoint there lets everything
  // already queued run and holds everything queued later.
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  GXEnableBreakPt(write);
  EXPECT_EQ(g_breaks, 1) << "idle at the breakpoint: reached at once";
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXSetDrawSync(7);
  // A flush is used here because GXDrawDone would wait for a processor that is being held.
  GXFlush();
  EXPECT_TRUE(g_tokens.empty());
  EXPECT_EQ(Pixel(4, 4)[0], 0) << "the draw waits behind the breakpoint";
  GXDisableBreakPt();
  ASSERT_EQ(g_tokens, (std::vector<u16>{7}));
  EXPECT_EQ(Pixel(4, 4)[0], 255);
}

TEST_F(Sync, BreakpointAheadStopsThereAndMovesOn) {
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXSetDrawSync(1);
  // Arm at the position right behind token 1 while the processor is held, so the queue runs
  // up to it when released elsewhere.
  void* first = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &first);
  GXEnableBreakPt(first);
  ASSERT_EQ(g_breaks, 1);
  Rect(8, 0, 16, 8, {0, 255, 0, 255});
  GXSetDrawSync(2);
  void* second = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &second);
  // Queued after `second` was read, so this rectangle lies behind the second stop while token 2
  // lies before it.
  Rect(16, 0, 24, 8, {0, 0, 255, 255});
  // Moving the breakpoint to `second` releases the first stop; the processor runs up to it.
  GXEnableBreakPt(second);
  EXPECT_EQ(g_breaks, 2);
  EXPECT_EQ(g_tokens, (std::vector<u16>{1, 2}));
  EXPECT_EQ(Pixel(20, 4)[2], 0) << "behind the second stop";
  GXDisableBreakPt();
  EXPECT_EQ(Pixel(20, 4)[2], 255);
}

// Counts the stop as OnBreak does, then releases the processor from inside the breakpoint
// callback, so the release has to work while the stop is still being reported.
void ReleaseFromTheCallback() {
  ++g_breaks;
  GXDisableBreakPt();
}

TEST_F(Sync, BreakpointReleasedByItsOwnCallbackLetsTheProcessorRunOn) {
  void* first = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &first);
  GXEnableBreakPt(first);
  ASSERT_EQ(g_breaks, 1);
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXSetDrawSync(2);
  void* second = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &second);
  GXSetDrawSync(3);
  // Swapped in after the first stop, which must keep holding while the commands are queued. With
  // OnBreak left in place, token 3 would stay behind the second stop.
  GXSetBreakPtCallback(ReleaseFromTheCallback);
  // The processor runs up to the second stop, whose callback lets it go on at once.
  GXEnableBreakPt(second);
  EXPECT_EQ(g_breaks, 2);
  EXPECT_EQ(g_tokens, (std::vector<u16>{2, 3})) << "the token behind the released stop ran";
  EXPECT_EQ(Pixel(4, 4)[0], 255);
}

void ReleaseOnRetrace(u32) { GXDisableBreakPt(); }

TEST_F(Sync, DrawDoneOnAHeldProcessorWaitsForTheRetraceThatReleasesIt) {
  VIInit();
  VIRetraceCallback old = VISetPostRetraceCallback(ReleaseOnRetrace);
  u32 before = VIGetRetraceCount();
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  GXEnableBreakPt(write);
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXDrawDone();
  EXPECT_EQ(Pixel(4, 4)[0], 255);
  // Exactly one retrace passes: the wait inside GXDrawDone reaches it, its callback lifts the
  // breakpoint, and the queued draw completes.
  EXPECT_EQ(VIGetRetraceCount(), before + 1);
  VISetPostRetraceCallback(old);
}

TEST_F(Sync, DrawDoneOnAProcessorNobodyReleasesGivesUp) {
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  GXEnableBreakPt(write);
  Rect(0, 0, 8, 8, {255, 0, 0, 255});
  GXDrawDone();  // reports and returns instead of hanging
  EXPECT_EQ(Pixel(4, 4)[0], 0);
  GXDisableBreakPt();
  // Giving up does not discard the queue: the rectangle is still there and is drawn once the
  // breakpoint is lifted.
  EXPECT_EQ(Pixel(4, 4)[0], 255);
}

TEST_F(Sync, FifoWritePositionAdvancesAndWraps) {
  void* a = nullptr;
  void* b = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &a);
  // Writes 16,387 words, or 65,548 bytes, which is 64 KiB plus 12. The pointer must therefore come
  // round to its starting place and end 12 bytes further on.
  for (int i = 0; i < 0x10000 / 4 + 3; ++i) GXWGFifoU32(0);  // no-ops
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &b);
  EXPECT_EQ(static_cast<u8*>(b) - static_cast<u8*>(a), 12);
}

u32 g_visible[2];
// Reads the counters while the token is handled, so later draws are not in them. Tokens whose top
// four bits are not 4 are ignored; 0x4005 passes. The top and bottom counts are added to give one
// total for each side of the depth test.
void ReadMetricOnToken(u16 token) {
  if ((token & 0xF000) != 0x4000) return;
  u32 topIn, topOut, botIn, botOut;
  GXReadPixMetric(&topIn, &topOut, &botIn, &botOut, nullptr, nullptr);
  g_visible[0] = topIn + botIn;
  g_visible[1] = topOut + botOut;
}

TEST_F(Sync, PixelCountersServeAVisibilityTest) {
  Rect(0, 0, 16, 16, {255, 0, 0, 255}, 0.5f);  // occluder
  GXSetDrawSyncCallback(ReadMetricOnToken);
  GXClearPixMetric();
  // Covers 16 by 10 pixels. The occluder reaches x = 16, so columns 8 to 15 are hidden: 8 by 10
  // gives the 80 that fail, and 160 - 80 = 80 pass.
  Rect(8, 0, 24, 10, {0, 255, 0, 255}, 0.7f);  // 160 pixels, 80 behind the occluder
  GXPixModeSync();
  GXSetDrawSync(0x4000 | 5);
  Rect(30, 30, 40, 40, {0, 255, 0, 255}, 0.7f);  // after the token: not counted
  GXDrawDone();
  EXPECT_EQ(g_visible[0], 160u);
  EXPECT_EQ(g_visible[1], 80u);
}

TEST(State, CallLogRecordsCallsWithTheirArguments) {
  ResetFrame();
  GXHostClearCallLog();
  GXHostSetCallLog(true);
  GXSetZMode(GX_TRUE, GX_LEQUAL, GX_FALSE);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP2, GX_COLOR0A0);
  GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
  GXHostSetCallLog(false);
  // Made after logging is switched off, so it must be absent from the expected list.
  GXSetCullMode(GX_CULL_ALL);
  EXPECT_EQ(GXHostCallLog(), (std::vector<std::string>{"GXSetZMode(1, 3, 0)", "GXSetTevOrder(1, 0, 2, 4)",
                                                       "GXSetBlendMode(1, 4, 5, 3)"}));
}

TEST_F(Sync, StateModelShowsCallsBeforeTheHeldProcessorReachesThem) {
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  GXEnableBreakPt(write);
  GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY);
  GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_ALPHA, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE);
  // This is the state as the calls have set it, while gxi::GpState() is what the processor has
  // executed. The two differ as long as commands wait behind the breakpoint.
  const gxi::State& s = GXHostGetState();
  EXPECT_EQ(s.blendMode, u32{GX_BM_SUBTRACT});
  EXPECT_EQ(s.swapTable[3][0], GX_CH_ALPHA);
  EXPECT_EQ(gxi::GpState().blendMode, u32{GX_BM_NONE}) << "the processor has not got there";
  GXDisableBreakPt();
  EXPECT_EQ(gxi::GpState().blendMode, u32{GX_BM_SUBTRACT});
}

TEST(State, GettersReadWhatWasSet) {
  ResetFrame();
  Mtx44 p = {{2, 0, 0.5f, 0}, {0, 3, 0.25f, 0}, {0, 0, -1.5f, -2}, {0, 0, -1, 0}};
  GXSetProjection(p, GX_PERSPECTIVE);
  f32 pv[7];
  GXGetProjectionv(pv);
  // The vector holds the projection type, 0 for perspective, then elements [0][0], [0][2], [1][1],
  // [1][2], [2][2] and [2][3] of the matrix.
  EXPECT_EQ(std::vector<f32>(pv, pv + 7), (std::vector<f32>{0, 2, 0.5f, 3, 0.25f, -1.5f, -2}));
  GXSetViewport(1, 2, 30, 40, 0.1f, 0.9f);
  f32 vp[6];
  GXGetViewportv(vp);
  EXPECT_EQ(std::vector<f32>(vp, vp + 6), (std::vector<f32>{1, 2, 30, 40, 0.1f, 0.9f}));
  GXSetVtxDesc(GX_VA_TEX3, GX_INDEX8);
  GXVtxDescList list[GX_VA_MAX_ATTR + 1];
  GXGetVtxDescv(list);
  int n = 0;
  GXAttrType tex3 = GX_NONE;
  // The list ends at the GX_VA_NULL entry, not at the array's size, so the loop depends on that
  // terminator.
  for (; list[n].attr != GX_VA_NULL; ++n) {
    if (list[n].attr == GX_VA_TEX3) tex3 = list[n].type;
  }
  EXPECT_EQ(n, 22);
  EXPECT_EQ(tex3, GX_INDEX8);
}

TEST(State, ProjectMatchesWhereTheRasteriserDraws) {
  ResetFrame();
  Mtx44 persp = {};
  persp[0][0] = 1.0f;
  persp[1][1] = 1.0f;
  persp[2][2] = -0.01f;
  persp[2][3] = -1.01f;
  persp[3][2] = -1.0f;
  GXSetProjection(persp, GX_PERSPECTIVE);
  f32 pm[7], vp[6];
  GXGetProjectionv(pm);
  GXGetViewportv(vp);
  Mtx id = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  f32 sx, sy, sz;
  GXProject(0.55f, 0.27f, -2.0f, id, pm, vp, &sx, &sy, &sz);
  // With z = -2 the divisor w is 2, so x becomes 0.55 / 2 = 0.275 and y 0.135. The viewport centre
  // (32, 24) then gives 40.8 and 20.76, with y flipped because screen rows run downwards. The
  // point is looked up at pixel (40, 20).
  EXPECT_FLOAT_EQ(sx, 32 + 32 * 0.275f);
  EXPECT_FLOAT_EQ(sy, 24 - 24 * 0.135f);
  Draw(GX_POINTS, {{0.55f, 0.27f, -2.0f, 255, 255, 255, 255}});
  EXPECT_EQ(Pixel(static_cast<u32>(sx), static_cast<u32>(sy))[0], 255);
  (void)sz;
}

TEST(State, BadArgumentsAreRefusedWithoutHarm) {
  ResetFrame();
  GXSetVtxDesc(static_cast<GXAttr>(99), GX_DIRECT);
  GXSetVtxAttrFmt(static_cast<GXVtxFmt>(9), GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXTexObj obj{};
  GXLoadTexObj(&obj, static_cast<GXTexMapID>(12));
  GXSetTevOrder(static_cast<GXTevStageID>(20), GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  Mtx zero = {};
  GXLoadPosMtxImm(zero, 200);
  GXSetIndTexMtx(GX_ITM_S0, nullptr, 0);
  GXCallDisplayList(nullptr, 16);
  // A texture object whose image is null draws as black instead of reading anything.
  GXInitTexObj(&obj, nullptr, 16, 16, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  Rect(0, 0, 8, 8, {255, 255, 255, 255});
  EXPECT_EQ(Pixel(4, 4)[0], 0);
}

TEST(Tiles, TiledDrawingGivesTheSingleThreadedPictureAndCounts) {
  auto scene = [](int threads) {
    ResetFrame({5, 5, 5, 255});
    GXHostSetThreads(threads);
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY);
    // 40 overlapping triangles of about 1,900 pixels of bounding box each: enough to be split
    // into tiles.
    for (int i = 0; i < 40; ++i) {
      // The offsets stay below 16 and 8, so the farthest corners are x = 63 and y = 47. Blending
      // and varied depths make the result depend on drawing order, which the tiles must preserve.
      f32 x = f32((i * 7) % 16), y = f32((i * 5) % 8);
      u8 c = static_cast<u8>(i * 6);
      Draw(GX_TRIANGLES, {{x, y, -0.1f - 0.02f * f32(i % 7), c, 255, static_cast<u8>(255 - c), 160},
                          {x + 48, y + 8, -0.5f, 255, c, 0, 200},
                          {x + 4, y + 40, -0.9f, 0, c, 255, 255}});
    }
    std::vector<u8> f = ReadFrame();
    u32 in, out;
    GXReadPixMetric(&in, &out, nullptr, nullptr, nullptr, nullptr);
    // The low byte of each counter joins the picture, so one vector comparison covers pixels and
    // counts.
    f.push_back(static_cast<u8>(in));
    f.push_back(static_cast<u8>(out));
    // The thread count is put back to one so that later tests do not inherit it.
    GXHostSetThreads(1);
    return f;
  };
  std::vector<u8> single = scene(1);
  EXPECT_EQ(scene(4), single);
  EXPECT_EQ(scene(3), single);
}

}  // namespace
