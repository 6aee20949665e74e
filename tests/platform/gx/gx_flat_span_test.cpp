// Triangles shaded alike at every pixel (clears, flat rectangles) are filled span by span: the
// frame, the depths and the pixel counters must be those of drawing them pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "platform/gx/gx_host.h"
#include "platform/gx/gx_local.h"
#include "testing/gx_frame.h"

using namespace tools::gxframe;

namespace {

constexpr u32 kW = 96, kH = 80;

struct Lcg {
  u32 s;
  u32 Next() { return s = s * 1664525u + 1013904223u; }
  // A coordinate in 1/64 pixel from lo to hi, so vertices fall on and between pixel centres.
  f32 Coord(f32 lo, f32 hi) { return lo + static_cast<f32>(Next() >> 8 & 0xFFFF) / 65536.0f * (hi - lo); }
  f32 Snapped(f32 lo, f32 hi) { return std::floor(Coord(lo, hi) * 64.0f) / 64.0f; }
  u8 Byte() { return static_cast<u8>(Next() >> 24); }
};

// A background of varied colour, alpha and depth, then flat triangles and rectangles of all
// kinds (on and across the frame's edges, on pixel boundaries, sloped and level in depth, one
// covering the whole frame) and a few shaded ones among them, in the state `setUp` gives.
std::vector<u32> DrawScene(bool flatSpans, const std::function<void()>& setUp) {
  gxi::RasterSetFlatSpans(flatSpans);
  ResetFrame({10, 20, 30, 255}, kW, kH);
  GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
  Draw(GX_TRIANGLES,
       {{0, 0, -0.2f, 255, 0, 40, 10}, {kW, 0, -0.8f, 0, 200, 90, 250}, {0, kH, -0.5f, 30, 60, 255, 120}});
  Draw(GX_TRIANGLES,
       {{kW, 0, -0.8f, 0, 200, 90, 250}, {kW, kH, -0.1f, 90, 90, 0, 60}, {0, kH, -0.5f, 30, 60, 255, 120}});
  GXClearPixMetric();
  setUp();
  Lcg rng{12345};
  Rect(0, 0, kW, kH, {70, 80, 90, 100}, 0.75f);
  for (int i = 0; i < 120; ++i) {
    const u8 r = rng.Byte(), g = rng.Byte(), b = rng.Byte(), a = rng.Byte();
    const f32 z = -rng.Coord(0, 1);
    const bool level = i % 3 == 0, shaded = i % 11 == 0;
    auto vertex = [&](f32 x, f32 y) {
      const f32 vz = level ? z : -rng.Coord(0, 1);
      return Vtx{x, y, vz, shaded ? rng.Byte() : r, g, b, a};
    };
    if (i % 4 == 0) {
      // A rectangle on pixel edges or through pixel centres (where the top-left rule decides).
      const f32 half = i % 8 == 0 ? 0.5f : 0.0f;
      const f32 x0 = std::floor(rng.Coord(-8, kW)) + half, y0 = std::floor(rng.Coord(-8, kH)) + half;
      const f32 x1 = x0 + std::floor(rng.Coord(1, 40)), y1 = y0 + std::floor(rng.Coord(1, 30)) + 0.5f;
      Draw(GX_QUADS, {vertex(x0, y0), vertex(x1, y0), vertex(x1, y1), vertex(x0, y1)});
    } else {
      Draw(GX_TRIANGLES, {vertex(rng.Snapped(-20, kW + 20), rng.Snapped(-20, kH + 20)),
                          vertex(rng.Snapped(-20, kW + 20), rng.Snapped(-20, kH + 20)),
                          vertex(rng.Snapped(-20, kW + 20), rng.Snapped(-20, kH + 20))});
    }
  }
  std::vector<u32> out;
  for (u8 byte : ReadFrame()) out.push_back(byte);
  for (u32 y = 0; y < kH; ++y)
    for (u32 x = 0; x < kW; ++x) out.push_back(Depth(x, y));
  const PixCounts c = ReadPixCounts();
  out.insert(out.end(), {c.topIn, c.topOut, c.bottomIn, c.bottomOut});
  gxi::RasterSetFlatSpans(true);
  return out;
}

struct StateCase {
  const char* name;
  std::function<void()> setUp;
};

const StateCase kStates[] = {
    {"depth_write_always", [] { GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE); }},
    {"depth_before_texturing", [] { GXSetZCompLoc(GX_TRUE); }},
    {"depth_off", [] { GXSetZMode(GX_FALSE, GX_ALWAYS, GX_FALSE); }},
    {"depth_always_kept", [] { GXSetZMode(GX_TRUE, GX_ALWAYS, GX_FALSE); }},
    {"colour_masked",
     [] {
       GXSetColorUpdate(GX_FALSE);
       GXSetZCompLoc(GX_TRUE);
     }},
    {"alpha_masked", [] { GXSetAlphaUpdate(GX_FALSE); }},
    {"alpha_compare_early_depth",
     [] {
       GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
       GXSetZCompLoc(GX_TRUE);
     }},
    {"alpha_compare_late_depth", [] { GXSetAlphaCompare(GX_LEQUAL, 90, GX_AOP_OR, GX_NEVER, 0); }},
    {"rgb8", [] { GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR); }},
    {"rgb565", [] { GXSetPixelFmt(GX_PF_RGB565_Z16, GX_ZC_LINEAR); }},
    {"scissored", [] { GXSetScissor(7, 5, 61, 43); }},
    {"constant_colour",
     [] {
       GXSetTevColor(GX_TEVREG0, {200, 30, 140, 33});
       GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_RASC, GX_CC_C0, GX_CC_ZERO);
       GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_A0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA);
     }},
    // Depth-tested, blended and fogged triangles take the pixel-by-pixel path either way.
    {"depth_tested", [] { GXSetZMode(GX_TRUE, GX_LEQUAL, GX_TRUE); }},
    {"blended", [] { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY); }},
};

class FlatSpans : public testing::TestWithParam<StateCase> {};

// Where the two drawings first differ (colour, depth or counter), or "" when they do not.
std::string FirstDifference(const std::vector<u32>& spans, const std::vector<u32>& pixels) {
  if (spans.size() != pixels.size()) return "sizes";
  const size_t i = static_cast<size_t>(std::mismatch(spans.begin(), spans.end(), pixels.begin()).first - spans.begin());
  const size_t colourEnd = size_t{kW} * kH * 4, depthEnd = colourEnd + size_t{kW} * kH;
  if (i == spans.size()) return "";
  if (i < colourEnd) {
    return "colour at " + std::to_string(i / 4 % kW) + "," + std::to_string(i / 4 / kW) + " channel " +
           std::to_string(i % 4);
  }
  if (i < depthEnd)
    return "depth at " + std::to_string((i - colourEnd) % kW) + "," + std::to_string((i - colourEnd) / kW);
  return "pixel counter " + std::to_string(i - depthEnd);
}

TEST_P(FlatSpans, GiveThePixelByPixelFrameDepthsAndCounts) {
  const StateCase& c = GetParam();
  EXPECT_EQ(FirstDifference(DrawScene(true, c.setUp), DrawScene(false, c.setUp)), "");
}

INSTANTIATE_TEST_SUITE_P(States, FlatSpans, testing::ValuesIn(kStates),
                         [](const testing::TestParamInfo<StateCase>& i) { return std::string(i.param.name); });

// A level quad in perspective: its vertices share one weight, and the colours come back from
// the perspective division unchanged.
TEST(FlatSpansInPerspective, GiveThePixelByPixelFrame) {
  auto scene = [](bool flatSpans) {
    gxi::RasterSetFlatSpans(flatSpans);
    ResetFrame({0, 0, 0, 255}, kW, kH);
    Mtx44 persp = {};
    persp[0][0] = 1.5f;
    persp[1][1] = 2.0f;
    persp[2][2] = -0.01f;
    persp[2][3] = -1.01f;
    persp[3][2] = -1.0f;
    GXSetProjection(persp, GX_PERSPECTIVE);
    GXSetZMode(GX_TRUE, GX_ALWAYS, GX_TRUE);
    Lcg rng{777};
    for (int i = 0; i < 40; ++i) {
      const f32 z = -rng.Coord(1.5f, 9.0f), x = rng.Coord(-4, 4), y = rng.Coord(-3, 3), s = rng.Coord(0.1f, 3);
      const u8 r = rng.Byte(), g = rng.Byte(), b = rng.Byte();
      Draw(GX_QUADS, {{x, y, z, r, g, b, 255},
                      {x + s, y, z, r, g, b, 255},
                      {x + s, y - s, z, r, g, b, 255},
                      {x, y - s, z, r, g, b, 255}});
    }
    std::vector<u32> out;
    for (u8 byte : ReadFrame()) out.push_back(byte);
    for (u32 y = 0; y < kH; ++y)
      for (u32 x = 0; x < kW; ++x) out.push_back(Depth(x, y));
    gxi::RasterSetFlatSpans(true);
    return out;
  };
  EXPECT_EQ(FirstDifference(scene(true), scene(false)), "");
}

}  // namespace
