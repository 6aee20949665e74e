// Pictures drawn by the rasteriser, compared with golden pictures checked by eye once.

#include "gx_test_util.h"

using namespace gxtest;

namespace {

TEST(GxRender, FlatTriangle) {
  ResetFrame({20, 20, 40, 255});
  Draw(GX_TRIANGLES, {{8, 4, -0.5f, 255, 0, 0, 255}, {56, 20, -0.5f, 0, 255, 0, 255},
                      {20, 44, -0.5f, 0, 0, 255, 255}});
  ExpectGolden("flat_triangle", ReadFrame());
}

}  // namespace
