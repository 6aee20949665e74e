// Copies out of the frame buffer: to textures (formats, half size, clear, used as a texture)
// and to the display (the host frame, line scaling, vertical filter, clear).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/gx/gx_host.h"
#include "platform/gx/texdecode.h"
#include "platform/vi/vi.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"

using namespace tools::gxframe;

namespace {

// The triangle has a red, a green and a blue corner, so its colours vary in both directions and a
// copy that flips, shifts or swaps channels changes the picture. The plain yellow rectangle adds
// hard edges for the half-size filter to soften.
void Scene() {
  Draw(GX_TRIANGLES, {{8, 4, -0.5f, 255, 0, 0, 255}, {56, 20, -0.5f, 0, 255, 0, 255}, {20, 44, -0.5f, 0, 0, 255, 255}});
  Rect(40, 30, 60, 44, {255, 255, 0, 255}, 0.4f);
}

TEST(CopyTex, FrameCopiedToATextureIsDrawnWithIt) {
  ResetFrame({20, 20, 60, 255});
  Scene();
  // Half-size RGB565 copy of the whole frame, clearing it, as the motion blur does.
  std::span<u8> tex = tools::LowBlock(GXGetTexBufferSize(kFrameW / 2, kFrameH / 2, GX_TF_RGB565, GX_FALSE, 0));
  GXSetTexCopySrc(0, 0, kFrameW, kFrameH);
  GXSetTexCopyDst(kFrameW / 2, kFrameH / 2, GX_TF_RGB565, GX_TRUE);
  GXSetCopyClear({0, 0, 0, 255}, 0xFFFFFF);
  GXCopyTex(tex.data(), GX_TRUE);
  GXDrawDone();
  // This pixel lies inside the triangle, and the background is not black either, so black can only
  // come from the clear that follows the copy.
  EXPECT_EQ(Pixel(30, 20), (std::vector<u8>{0, 0, 0, 255})) << "the copy cleared the frame";
  // The copy wrote the texture's memory directly, so texels cached from that address have to be
  // dropped before it is sampled.
  GXInvalidateTexAll();
  GXTexObj obj;
  // The wrap mode has to be GX_REPEAT in s, because the top quad's s runs past 1.
  GXInitTexObj(&obj, tex.data(), kFrameW / 2, kFrameH / 2, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, GX_FALSE);
  GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
  GXLoadTexObj(&obj, GX_TEXMAP0);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  // The stage outputs the texel alone, which is why the vertices below need to carry no colour.
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  // What is sent between GXBegin and GXEnd has to match this description exactly: a position and
  // then a texture coordinate for each vertex, and nothing else.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XY, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  // Two copies side by side in the top half, one mirrored upside down in the bottom half.
  GXBegin(GX_QUADS, GX_VTXFMT1, 8);
  // Each row is x, y, s, t. In the first quad s goes from 0 to 2 over 64 pixels, so the picture
  // repeats every 32. In the second t falls from 1 at y 24 to 0 at y 48, which turns it upside
  // down.
  const f32 q[8][4] = {{0, 0, 0, 0},  {64, 0, 2, 0},  {64, 24, 2, 1}, {0, 24, 0, 1},
                       {0, 24, 0, 1}, {64, 24, 1, 1}, {64, 48, 1, 0}, {0, 48, 0, 0}};
  for (const auto& v : q) {
    GXPosition2f32(v[0], v[1]);
    GXTexCoord2f32(v[2], v[3]);
  }
  GXEnd();
  tools::ExpectGolden("gx_copy_to_texture", FramePicture());
}

TEST(CopyTex, FullSizeRgba8KeepsThePixelsAndDepthCopyKeepsTheDepth) {
  ResetFrame();
  Rect(4, 4, 12, 12, {10, 100, 200, 255}, 0.25f);
  std::vector<u8> colour(GXGetTexBufferSize(16, 16, GX_TF_RGBA8, GX_FALSE, 0));
  std::vector<u8> depth(GXGetTexBufferSize(16, 16, GX_TF_Z24X8, GX_FALSE, 0));
  GXSetTexCopySrc(0, 0, 16, 16);
  GXSetTexCopyDst(16, 16, GX_TF_RGBA8, GX_FALSE);
  // Neither copy clears, so the depth copy below still finds the frame that the colour copy read.
  GXCopyTex(colour.data(), GX_FALSE);
  GXSetTexCopyDst(16, 16, GX_TF_Z24X8, GX_FALSE);
  GXCopyTex(depth.data(), GX_FALSE);
  GXDrawDone();
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(colour, GX_TF_RGBA8, 16, 16, nullptr, &level));
  // Texel (6, 6) is inside the rectangle, which covers 4 to 11 both ways. Decoded levels are rows
  // of four bytes a texel, so it starts at byte (6 * 16 + 6) * 4 = 408.
  const u8* p = &level.rgba[(6 * 16 + 6) * 4];
  // Each channel keeps its top six bits and is widened again by repeating the highest ones: 10
  // becomes 2 and then 8, 100 becomes 25 and then 101, 200 becomes 50 and then 203.
  EXPECT_EQ(std::vector<u8>(p, p + 3), (std::vector<u8>{8, 101, 203}));  // 6 bits a channel
  ASSERT_TRUE(GXTexDecodeLevel(depth, GX_TF_Z24X8, 16, 16, nullptr, &level));
  p = &level.rgba[(6 * 16 + 6) * 4];
  // A decoded Z24X8 texel holds the depth in its first three channels, highest byte first.
  u32 z = static_cast<u32>(p[0]) << 16 | p[1] << 8 | p[2];
  EXPECT_NEAR(static_cast<double>(z), 0.25 * 0xFFFFFF, 2.0);
  // Texel (0, 0) is outside the rectangle, so it must hold the depth the frame was reset to, the
  // farthest one.
  p = &level.rgba[0];
  EXPECT_EQ(static_cast<u32>(p[0]) << 16 | p[1] << 8 | p[2], 0xFFFFFFu);
}

TEST(CopyTex, WritesNoMoreThanTheDestinationSize) {
  ResetFrame();
  Rect(0, 0, 16, 16, {255, 0, 0, 255});
  const u32 size = GXGetTexBufferSize(8, 8, GX_TF_RGBA8, GX_FALSE, 0);
  // The 64 bytes past the texture's end are a guard: the loop below expects each of them to keep
  // the fill value 0xAB.
  std::vector<u8> buf(size + 64, 0xAB);
  GXSetTexCopySrc(0, 0, 16, 16);
  GXSetTexCopyDst(8, 8, GX_TF_RGBA8, GX_FALSE);  // smaller than the source, no box filter
  GXCopyTex(buf.data(), GX_FALSE);
  GXDrawDone();
  for (u32 i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], 0xAB) << "byte " << i;
  GXTexLevel level;
  ASSERT_TRUE(GXTexDecodeLevel(std::span<const u8>(buf.data(), size), GX_TF_RGBA8, 8, 8, nullptr, &level));
  EXPECT_EQ(level.rgba[0], 255);
}

// A destination wider and taller than the source repeats the source's last column and row,
// for colour and depth alike; copies made one after another keep no texel of the one before.
TEST(CopyTex, ADestinationLargerThanTheSourceRepeatsItsEdges) {
  ResetFrame({0, 0, 0, 255});
  // The two rectangles differ in depth as well as colour, so the last column can be told from the
  // others in the Z24X8 copy too.
  Rect(0, 0, 8, 8, {0, 255, 0, 255}, 0.5f);
  Rect(7, 0, 8, 8, {255, 0, 0, 255}, 0.25f);  // the source's last column
  GXSetTexCopySrc(0, 0, 8, 8);
  struct Case {
    u32 format;
    u16 w, h;
  } cases[] = {{GX_TF_RGBA8, 8, 8}, {GX_TF_RGBA8, 12, 10}, {GX_TF_Z24X8, 12, 10}};
  for (const Case& c : cases) {
    std::vector<u8> tex(GXGetTexBufferSize(c.w, c.h, c.format, GX_FALSE, 0));
    GXSetTexCopyDst(c.w, c.h, c.format, GX_FALSE);
    GXCopyTex(tex.data(), GX_FALSE);
    GXDrawDone();
    GXTexLevel level;
    ASSERT_TRUE(GXTexDecodeLevel(tex, c.format, c.w, c.h, nullptr, &level)) << c.format;
    // Only three channels are compared: the colour without its alpha, or the three bytes of the
    // depth.
    auto at = [&](u32 x, u32 y) {
      return std::vector<u8>(&level.rgba[(y * c.w + x) * 4], &level.rgba[(y * c.w + x) * 4 + 3]);
    };
    const std::vector<u8> inside = at(3, 3), edge = at(7, 0);
    // If the two samples were equal, the checks below would pass without showing which column was
    // repeated.
    EXPECT_NE(inside, edge) << c.format;
    // Columns 7 to w - 1 must all match the source's last column, on the extra rows as well.
    for (u32 y = 0; y < c.h; ++y)
      for (u32 x = 7; x < c.w; ++x) ASSERT_EQ(at(x, y), edge) << c.format << " at " << x << "," << y;
    // With h = 10 this is row 9, which must repeat source row 7: the inner colour or depth in
    // columns 0 to 6.
    for (u32 x = 0; x < 7; ++x) ASSERT_EQ(at(x, c.h - 1), inside) << c.format << " bottom row " << x;
  }
}

// A half-size copy averages each 2 x 2 block of the source, rounding, whatever the source's width:
// even, odd (the last column is left out) and one pixel wide (the column stands in for its pair).
TEST(CopyTex, HalfSizeAveragesEachBlockForEvenOddAndSinglePixelWidths) {
  ResetFrame({0, 0, 0, 255});
  // The corner colours differ, so neighbouring pixels do too and an average over the wrong pixels
  // gives another value.
  Draw(GX_TRIANGLES, {{0, 0, -0.5f, 255, 0, 0, 255}, {16, 1, -0.5f, 0, 255, 0, 255}, {2, 9, -0.5f, 0, 0, 255, 255}});
  for (const u16 w : {u16{10}, u16{7}, u16{1}}) {
    // Widths 10, 7 and 1 give 5, 3 and 1 texels. Without the lower bound the last would be 0.
    const u16 ow = std::max<u16>(1, w / 2);
    std::vector<u8> tex(GXGetTexBufferSize(ow, 4, GX_TF_RGBA8, GX_FALSE, 0));
    // The source starts at column 1, which is the 1 added to x0 and x1 below.
    GXSetTexCopySrc(1, 0, w, 8);
    GXSetTexCopyDst(ow, 4, GX_TF_RGBA8, GX_TRUE);
    GXCopyTex(tex.data(), GX_FALSE);
    GXDrawDone();
    GXTexLevel level;
    ASSERT_TRUE(GXTexDecodeLevel(tex, GX_TF_RGBA8, ow, 4, nullptr, &level)) << w;
    for (u32 y = 0; y < 4; ++y)
      for (u32 x = 0; x < ow; ++x)
        for (u32 k = 0; k < 3; ++k) {
          // For width 7 the last texel, x = 2, averages columns 5 and 6, and column 7 is never
          // read. For width 1 both indices are clamped to 0, so column 1 is counted twice.
          const u32 x0 = 1 + std::min<u32>(w - 1, 2 * x), x1 = 1 + std::min<u32>(w - 1, 2 * x + 1);
          const u32 sum = Pixel(x0, 2 * y)[k] + Pixel(x1, 2 * y)[k] + Pixel(x0, 2 * y + 1)[k] + Pixel(x1, 2 * y + 1)[k];
          // Adding 2 before dividing by 4 rounds to the nearest value, with halves going up: a sum
          // of 6 gives 2, not 1.
          ASSERT_EQ(level.rgba[(y * ow + x) * 4 + k], (sum + 2) / 4) << "width " << w << " at " << x << "," << y;
        }
  }
}

// A destination past the largest texture is refused without reading the frame, and the clear
// still happens.
TEST(CopyTex, ADestinationPastTheLargestTextureIsRefusedAndStillClears) {
  ResetFrame();
  Rect(0, 0, 16, 16, {255, 0, 0, 255}, 0.4f);
  // The buffer is far smaller than the size asked for, and any texel written into it would replace
  // the 0xAB fill.
  std::vector<u8> tex(64, 0xAB);
  GXSetTexCopySrc(0, 0, 16, 16);
  GXSetTexCopyDst(0xFFFF, 0xFFFF, GX_TF_RGBA8, GX_FALSE);
  GXSetCopyClear({0, 0, 255, 255}, 0x111111);
  GXCopyTex(tex.data(), GX_TRUE);
  GXDrawDone();
  EXPECT_TRUE(std::all_of(tex.begin(), tex.end(), [](u8 b) { return b == 0xAB; }));
  EXPECT_EQ(Pixel(5, 5), (std::vector<u8>{0, 0, 255, 255}));
}

TEST(CopyTex, TheClearWritesOnlyWhatUpdatesAreOnFor) {
  struct Case {
    GXBool colour, depth;
    std::vector<u8> pixel;
    // The depth expected after the clear. Where depth writes are off it stays at the rectangle's
    // own, 0.4 * 0xFFFFFF = 0x666666.
    u32 z;
  } cases[] = {{GX_TRUE, GX_TRUE, {0, 0, 255, 255}, 0x111111},
               {GX_TRUE, GX_FALSE, {0, 0, 255, 255}, 0x666666},
               {GX_FALSE, GX_TRUE, {255, 0, 0, 255}, 0x111111}};
  std::span<u8> tex = tools::LowBlock(GXGetTexBufferSize(16, 16, GX_TF_RGBA8, GX_FALSE, 0));
  for (const Case& c : cases) {
    ResetFrame();
    Rect(0, 0, 16, 16, {255, 0, 0, 255}, 0.4f);
    GXSetTexCopySrc(0, 0, 16, 16);
    GXSetTexCopyDst(16, 16, GX_TF_RGBA8, GX_FALSE);
    GXSetCopyClear({0, 0, 255, 255}, 0x111111);
    // The masks are set only after the rectangle is drawn, because they would hold back its colour
    // or depth as well as the clear's.
    GXSetColorUpdate(c.colour);
    GXSetZMode(GX_TRUE, GX_LEQUAL, c.depth);
    GXCopyTex(tex.data(), GX_TRUE);
    GXDrawDone();
    EXPECT_EQ(Pixel(5, 5), c.pixel) << int(c.colour) << int(c.depth);
    EXPECT_EQ(Depth(5, 5), c.z) << int(c.colour) << int(c.depth);
    // Colour writes go back on at the end of each case, whatever the case had set.
    GXSetColorUpdate(GX_TRUE);
  }
}

TEST(CopyDisp, MakesTheHostFrameScaledAndClears) {
  ResetFrame({0, 0, 0, 255});
  Rect(0, 0, 64, 24, {255, 0, 0, 255});
  Rect(0, 24, 64, 48, {0, 0, 255, 255});
  GXSetDispCopySrc(0, 0, kFrameW, kFrameH);
  GXSetDispCopyDst(kFrameW, kFrameH * 2);
  u32 lines = GXSetDispCopyYScale(GXGetYScaleFactor(kFrameH, kFrameH * 2));
  EXPECT_EQ(lines, kFrameH * 2);
  GXSetCopyClear({5, 6, 7, 255}, 0x123456);
  // Two bytes a pixel and twice the frame's lines. The fill value shows below whether the end of
  // the buffer was reached.
  std::vector<u8> xfb(kFrameW * kFrameH * 2 * 2, 0xEE);
  GXCopyDisp(xfb.data(), GX_TRUE);
  GXDrawDone();
  u32 w = 0, h = 0;
  const u8* rgba = nullptr;
  ASSERT_TRUE(GXHostGetDisplayFrame(&w, &h, &rgba));
  EXPECT_EQ(w, kFrameW);
  EXPECT_EQ(h, kFrameH * 2);
  EXPECT_EQ(rgba[(10 * w + 5) * 4], 255);
  EXPECT_EQ(rgba[(60 * w + 5) * 4 + 2], 255);
  // The console's display buffer is Y Cb Y Cr: red has a high Cr.
  EXPECT_GT(xfb[3], 200);
  // The last byte is the Cr of a blue pair, about 110, so it cannot equal the fill value by
  // chance.
  EXPECT_NE(xfb.back(), 0xEE) << "every line of the buffer was written";
  u8 px[4];
  u32 z = 0;
  GXHostReadEfb(10, 10, px, &z);
  EXPECT_EQ(std::vector<u8>(px, px + 3), (std::vector<u8>{4, 4, 4}));  // clear colour in 6 bits
  EXPECT_EQ(z, 0x123456u);
}

// The copies split their rows across the rasteriser's threads: the display copy (filtered,
// scaled, in YUV) and a half-size texture copy come out byte for byte as on one thread.
TEST(CopyDisp, CopiesOnSeveralThreadsGiveTheSingleThreadedBytes) {
  auto copies = [](int threads) {
    ResetFrame({0, 0, 0, 255});
    GXHostSetThreads(threads);
    Draw(GX_TRIANGLES,
         {{2, 1, -0.5f, 255, 0, 0, 255}, {63, 20, -0.5f, 0, 255, 0, 255}, {9, 47, -0.5f, 0, 0, 255, 255}});
    // The weights sum to 64 and give 12 to the line above and 12 to the line below, so a thread
    // also needs source rows next to the ones it was given.
    const u8 vf[7] = {4, 8, 12, 16, 12, 8, 4};
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, vf);
    GXSetDispCopySrc(0, 0, kFrameW, kFrameH);
    GXSetDispCopyDst(kFrameW, kFrameH * 2);
    GXSetDispCopyYScale(GXGetYScaleFactor(kFrameH, kFrameH * 2));
    std::vector<u8> out(kFrameW * kFrameH * 2 * 2);
    GXCopyDisp(out.data(), GX_FALSE);
    std::vector<u8> tex(GXGetTexBufferSize(kFrameW / 2, kFrameH / 2, GX_TF_RGBA8, GX_FALSE, 0));
    GXSetTexCopySrc(0, 0, kFrameW, kFrameH);
    GXSetTexCopyDst(kFrameW / 2, kFrameH / 2, GX_TF_RGBA8, GX_TRUE);
    GXCopyTex(tex.data(), GX_FALSE);
    GXDrawDone();
    // The filter and the thread count are global state, so both are put back before the lambda
    // returns.
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    GXHostSetThreads(1);
    // The texture's bytes go after the display buffer's, so a single comparison covers both
    // copies.
    out.insert(out.end(), tex.begin(), tex.end());
    return out;
  };
  const std::vector<u8> one = copies(1);
  EXPECT_EQ(copies(4), one);
  EXPECT_EQ(copies(8), one);
}

// Every byte of a display copy against the filter and the conversion worked out pixel by pixel
// here: shaded triangles and pure black and white strips, widths that leave pixels over after
// whole blocks of sixteen (and an odd one, whose last pixel has no pair), and filters whose
// weights sum to 64 and past 256.
TEST(CopyDisp, FilterAndYuvMatchThePixelByPixelFormulaAtEveryWidth) {
  struct DispCase {
    u32 width;
    u8 vf[7];
  };
  // Past whole blocks of sixteen, width 37 leaves 5 pixels and width 50 leaves 2. Seven weights of
  // 63 sum to 441, so a white area comes to (255 * 441 + 32) >> 6 = 1757 and has to be clamped to
  // 255.
  const DispCase cases[] = {{64, {0, 0, 21, 22, 21, 0, 0}},
                            {37, {4, 8, 12, 16, 12, 8, 4}},
                            {50, {63, 63, 63, 63, 63, 63, 63}},
                            {16, {0, 0, 64, 0, 0, 0, 0}}};
  for (const DispCase& c : cases) {
    ResetFrame({0, 0, 0, 255});
    Draw(GX_TRIANGLES, {{0, 0, -0.5f, 255, 10, 200, 255},
                        {64, 3, -0.5f, 0, 255, 30, 255},
                        {5, 48, -0.5f, 90, 0, 255, 255},
                        {64, 10, -0.4f, 250, 250, 5, 255},
                        {64, 48, -0.4f, 1, 2, 3, 255},
                        {20, 48, -0.4f, 200, 90, 160, 255}});
    Rect(0, 40, 64, 42, {255, 255, 255, 255}, 0.1f);
    Rect(0, 42, 64, 44, {0, 0, 0, 255}, 0.1f);
    // The frame is read before the copy and serves as the unfiltered input of the formulas below.
    const std::vector<u8> efb = ReadFrame();
    GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, c.vf);
    GXSetDispCopySrc(0, 0, static_cast<u16>(c.width), kFrameH);
    GXSetDispCopyDst(static_cast<u16>(c.width), kFrameH);
    GXSetDispCopyYScale(1.0f);
    std::vector<u8> xfb(c.width * kFrameH * 2, 0xEE);
    GXCopyDisp(xfb.data(), GX_FALSE);
    GXDrawDone();
    GXSetCopyFilter(GX_FALSE, nullptr, GX_FALSE, nullptr);
    u32 w = 0, h = 0;
    const u8* rgba = nullptr;
    ASSERT_TRUE(GXHostGetDisplayFrame(&w, &h, &rgba));
    ASSERT_EQ(w, c.width);
    // The first two weights apply to the line above, the middle three to the line itself and the
    // last two to the line below. {4, 8, 12, 16, 12, 8, 4} gives 12, 40 and 12.
    const u32 wa = c.vf[0] + c.vf[1], wm = c.vf[2] + c.vf[3] + c.vf[4], wb = c.vf[5] + c.vf[6];
    int filterMisses = 0, yuvMisses = 0;
    for (u32 y = 0; y < kFrameH; ++y) {
      // The first and last lines have no neighbour on one side and stand in for it themselves.
      const u32 ya = y == 0 ? 0 : y - 1, yb = std::min(y + 1, kFrameH - 1);
      for (u32 x = 0; x < c.width; ++x)
        for (u32 k = 0; k < 3; ++k) {
          // Weights are in 64ths, so 32 is added for rounding before the shift by 6.
          const u32 v = (efb[(ya * kFrameW + x) * 4 + k] * wa + efb[(y * kFrameW + x) * 4 + k] * wm +
                         efb[(yb * kFrameW + x) * 4 + k] * wb + 32) >>
                        6;
          // Misses are counted, not asserted one by one, so a broken filter reports one number for
          // each width.
          filterMisses += rgba[(y * w + x) * 4 + k] != std::min(255u, v);
        }
      // Pixels are stored in pairs. At width 37 this checks 18 pairs, and the last pixel is
      // covered by the filter check alone.
      for (u32 x = 0; x + 1 < c.width; x += 2) {
        const u8* a = &rgba[(y * w + x) * 4];
        const u8* b = a + 4;
        // Both pixels share one Cb and one Cr, taken from their average, while each keeps its own
        // Y.
        const int r = (a[0] + b[0]) / 2, g = (a[1] + b[1]) / 2, bl = (a[2] + b[2]) / 2;
        // The order is Y, Cb, Y, Cr. A pure red pair gives 82, 91, 82, 240. The divisions truncate
        // towards zero, also for negative sums, so a shift in their place would give other bytes.
        const u8 want[4] = {static_cast<u8>((66 * a[0] + 129 * a[1] + 25 * a[2] + 128) / 256 + 16),
                            static_cast<u8>((-38 * r - 74 * g + 112 * bl + 128) / 256 + 128),
                            static_cast<u8>((66 * b[0] + 129 * b[1] + 25 * b[2] + 128) / 256 + 16),
                            static_cast<u8>((112 * r - 94 * g - 18 * bl + 128) / 256 + 128)};
        yuvMisses += !std::equal(want, want + 4, &xfb[(y * c.width + x) * 2]);
      }
    }
    EXPECT_EQ(filterMisses, 0) << "width " << c.width;
    EXPECT_EQ(yuvMisses, 0) << "width " << c.width;
  }
}

TEST(CopyDisp, VerticalFilterMixesNeighbouringLines) {
  ResetFrame({0, 0, 0, 255});
  Rect(0, 20, 64, 21, {255, 255, 255, 255});  // one white line
  GXSetDispCopySrc(0, 0, kFrameW, kFrameH);
  GXSetDispCopyDst(kFrameW, kFrameH);
  GXSetDispCopyYScale(1.0f);
  // The weights give 16 to the line above, 32 to the line itself and 16 to the line below, 64 in
  // all.
  const u8 blur[7] = {8, 8, 10, 12, 10, 8, 8};
  GXSetCopyFilter(GX_FALSE, nullptr, GX_TRUE, blur);
  // The host frame is expected even when there is no display buffer to write.
  GXCopyDisp(nullptr, GX_FALSE);
  GXDrawDone();
  u32 w, h;
  const u8* rgba;
  ASSERT_TRUE(GXHostGetDisplayFrame(&w, &h, &rgba));
  EXPECT_EQ(rgba[(19 * w) * 4], (255 * 16 + 32) >> 6);
  EXPECT_EQ(rgba[(20 * w) * 4], (255 * 32 + 32) >> 6);
  EXPECT_EQ(rgba[(21 * w) * 4], (255 * 16 + 32) >> 6);
  EXPECT_EQ(rgba[(23 * w) * 4], 0);
}

TEST(CopyDisp, ColourBarsReadBackThroughTheVideoInterface) {
  // Eight bars, each eight pixels wide, copied to a display buffer and shown.
  ResetFrame();
  const GXColor bars[8] = {{255, 255, 255, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}, {0, 255, 0, 255},
                           {255, 0, 255, 255},   {255, 0, 0, 255},   {0, 0, 255, 255},   {0, 0, 0, 255}};
  // A bar is an even number of pixels wide and starts on an even column, so no pair sharing its Cb
  // and Cr straddles two colours.
  for (int i = 0; i < 8; ++i) Rect(i * 8.0f, 0, i * 8.0f + 8, kFrameH, bars[i]);
  const std::vector<u8> frame = ReadFrame();
  // Only the sizes of a stock mode are changed, so that the shown picture has the frame's size and
  // can be compared pixel for pixel.
  GXRenderModeObj mode = GXNtsc480IntDf;
  mode.fbWidth = kFrameW;
  mode.efbHeight = kFrameH;
  mode.xfbHeight = kFrameH;
  VIConfigure(&mode);
  std::span<u8> xfb = tools::LowBlock(kFrameW * kFrameH * 2);
  GXSetDispCopySrc(0, 0, kFrameW, kFrameH);
  GXSetDispCopyDst(kFrameW, kFrameH);
  GXSetDispCopyYScale(1.0f);
  GXCopyDisp(xfb.data(), GX_FALSE);
  GXDrawDone();
  // These settings are only queued: VIFlush commits them and the next retrace puts them into
  // effect, so the picture is read after the wait.
  VISetNextFrameBuffer(xfb.data());
  VISetBlack(FALSE);
  VIFlush();
  VIWaitForRetrace();
  const tools::Picture shown = tools::ShownPicture();
  ASSERT_EQ(shown.width, kFrameW);
  ASSERT_EQ(shown.height, kFrameH);
  int worst = 0;
  // Steps over whole pixels and compares three channels. Alpha is left out, as YUV does not carry
  // it.
  for (size_t i = 0; i < frame.size(); i += 4)
    for (size_t k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(shown.rgba[i + k]) - int(frame[i + k])));
  EXPECT_LE(worst, 3) << "the YUV round trip keeps the bars";
}

}  // namespace
