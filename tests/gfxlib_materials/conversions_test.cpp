// The float conversions of the material blocks over values a field may hold, NaN and
// infinities included (run under the undefined-behaviour checker).
#include "gfxlib/materials/conversions_local.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

// Holds three float conversions to fixed tables of results, covering in-range, overflowing,
// infinite and NaN input, and a fourth that clamps values already on the 0 to 255 scale. Each row
// runs in its own trace scope, so a failure names the input.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Case {
  float v;
  int32_t flag;
  uint8_t saturating, truncating;
};

TEST(MaterialConversions, EveryFloatGivesAFixedResult) {
  // Saturating and truncating bytes part once the scaled value leaves 0 to 255: 1.5 gives 255
  // against 126. NaN must give 0 in all three columns.
  const Case cases[] = {
      {0.0f, 0, 0, 0},
      {-0.0f, 0, 0, 0},
      {0.5f, 0, 127, 127},
      {0.999f, 0, 254, 254},
      {1.0f, 1, 255, 255},
      {1.5f, 1, 255, 126},  // 382 -> low byte 0x7E
      {2.0f, 2, 255, 254},  // 510 -> 0xFE
      {3.7f, 3, 255, 175},  // 943 -> 0x3AF
      {-0.5f, 0, 0, 129},   // -127 -> 0x81
      {-1.0f, -1, 0, 1},    // -255 -> 0x01
      {-2.9f, -2, 0, 29},   // -739 -> 0x1D
      {1e10f, INT32_MAX, 255, 0},
      {-1e10f, INT32_MIN, 0, 0},
      {kInf, INT32_MAX, 255, 0},
      {-kInf, INT32_MIN, 0, 0},
      {kNaN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.v);
    EXPECT_EQ(QelGLMaterials::FloatFlag(c.v), c.flag);
    EXPECT_EQ(QelGLMaterials::SaturatingByte(c.v), c.saturating);
    EXPECT_EQ(QelGLMaterials::TruncatingByte(c.v), c.truncating);
  }
}

TEST(MaterialConversions, AByteScaleValueIsClamped) {
  // The input is not multiplied by 255 here, and the fraction is dropped, not rounded: 12.9 gives
  // 12.
  const std::pair<float, uint8_t> cases[] = {{0.0f, 0},    {-3.0f, 0},  {12.9f, 12}, {254.99f, 254}, {255.0f, 255},
                                             {1e20f, 255}, {kInf, 255}, {-kInf, 0},  {kNaN, 0}};
  for (const auto& [v, byte] : cases) {
    SCOPED_TRACE(v);
    EXPECT_EQ(QelGLMaterials::ClampedByte(v), byte);
  }
}

}  // namespace
