// The UI movie members' calls: the colour transform in its registers at a state reset, the
// material colour on every draw, one reference triangle per new depth, co-planar mode ended at
// the next material change, and each member's stage programme.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "texturefixture.h"
#include "vyxfixture.h"

namespace {

using vyxtest::g_vyx;
using vyxtest::kFlat;
using vyxtest::kTextured;
using vyxtest::Quad;
using vyxtest::Shape;

using Logs = std::vector<std::vector<std::string>>;

class Vyx : public vyxtest::VyxFixture {
 protected:
  void TearDown() override {
    m_textures.Release();
    VyxFixture::TearDown();
  }

  static int CountAll(const Logs& logs, const std::string& prefix) {
    int n = 0;
    for (const auto& log : logs) n += Count(log, prefix);
    return n;
  }
  static size_t IndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    return size_t(std::find_if(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
                  log.begin());
  }

  membertest::Textures m_textures;
};

// Each component x 255 saturated: a multiplier of 1.5 is 255 and an offset of -0.5 is 0, not the
// low bytes of the products (126 and 129). The registers change only at the state reset; the
// material colour on every draw.
TEST_F(Vyx, TheColourTransformGoesIntoItsRegistersAtTheStateResetSaturated) {
  struct Case {
    float modulator[4], translate[4];
    const char *c0, *c2;
  } cases[] = {
      {{1, 1, 1, 1}, {0, 0, 0, 0}, "GXSetTevColor(1, 255, 255, 255, 255)", "GXSetTevColor(3, 0, 0, 0, 0)"},
      {{1, 1, 1, 0.5f}, {0, 0, 0, 0}, "GXSetTevColor(1, 255, 255, 255, 127)", "GXSetTevColor(3, 0, 0, 0, 0)"},
      {{1, 1, 1, 1}, {0.2f, 0, 0, 0.7f}, "GXSetTevColor(1, 255, 255, 255, 255)", "GXSetTevColor(3, 51, 0, 0, 178)"},
      {{1.5f, 0.5f, 1, 1}, {-0.5f, 2, 0, 0}, "GXSetTevColor(1, 255, 127, 255, 255)", "GXSetTevColor(3, 0, 255, 0, 0)"},
  };
  LoadMembers({Shape(kFlat, Quad(0, 0, 8, 8), {10, 20, 30, 40}), Shape(kFlat, Quad(0, 0, 8, 8), {50, 60, 70, 80})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c0);
    std::copy(c.modulator, c.modulator + 4, g_vyx.modulator);
    std::copy(c.translate, c.translate + 4, g_vyx.translate);
    const Logs logs = DrawModel({0, 1});
    EXPECT_TRUE(Has(logs[0], c.c0));
    EXPECT_TRUE(Has(logs[0], c.c2));
    EXPECT_TRUE(Has(logs[0], "GXSetTevColor(2, 10, 20, 30, 40)"));
    EXPECT_EQ(Count(logs[1], "GXSetTevColor(1,") + Count(logs[1], "GXSetTevColor(3,"), 0);
    EXPECT_TRUE(Has(logs[1], "GXSetTevColor(2, 50, 60, 70, 80)"));
  }
}

// The depth is vertex 0's z plus the model view's z translation; a reference triangle goes out
// only when it differs from the last plane's (a return to an earlier depth too), and the marker
// depth itself needs none.
TEST_F(Vyx, AReferenceTriangleGoesOutOnlyWhenTheDepthChanges) {
  struct Case {
    float translation;
    std::vector<float> z0;
    int triangles;
  } cases[] = {{5, {0, 0}, 1}, {5, {0, 1}, 2}, {4, {1, 1, 0, 1}, 3}, {1234.5678f, {0}, 0}, {1234.5678f, {0, 0.5f}, 1}};
  for (const char* member : {kFlat, kTextured}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(member) + " at " + std::to_string(c.translation));
      std::vector<tools::MemberGeoPrimDesc> prims;
      std::vector<size_t> order;
      for (float z : c.z0) {
        order.push_back(prims.size());
        prims.push_back(Shape(member, Quad(0, 0, 8, 8, z)));
      }
      LoadMembers(prims);
      g_vyx.modelView[3][2] = c.translation;
      const Logs logs = DrawModel(order);
      EXPECT_EQ(CountAll(logs, "GXSetCoPlanar(1)"), c.triangles);
      EXPECT_EQ(CountAll(logs, "GXBegin(0x90, 5, 3)"), c.triangles) << "one culled reference triangle each";
    }
  }
}

// The clean-up the state reset leaves ends co-planar mode before another member draws, and before
// the first draw of the next model; that model's first shape sends a new triangle at the same depth.
TEST_F(Vyx, TheNextMaterialChangeEndsCoPlanarModeBeforeItDraws) {
  tools::MemberGeoPrimDesc glow = membertest::Prim("Qrv3_Msh_Glow", membertest::Vertices(3));
  LoadMembers({Shape(kFlat, Quad(0, 0, 8, 8)), glow, Shape(kFlat, Quad(0, 0, 8, 8))});
  SetComputationIndex(3);
  const Logs first = DrawModel({0, 1});
  ASSERT_EQ(Count(first[0], "GXSetCoPlanar(1)"), 1);
  EXPECT_EQ(Count(first[0], "GXSetCoPlanar(0)"), 0);
  EXPECT_LT(IndexOf(first[1], "GXSetCoPlanar(0)"), IndexOf(first[1], "GXBegin"));
  EXPECT_EQ(IndexOf(first[1], "GXSetCoPlanar(0)"), 0u) << "before anything of the other member";

  DrawModel({0});
  const Logs next = DrawModel({2});
  EXPECT_EQ(IndexOf(next[0], "GXSetCoPlanar(0)"), 0u);
  EXPECT_EQ(Count(next[0], "GXSetCoPlanar(1)"), 1) << "a new plane after the state reset";
}

// GouraudVyx: one stage without texture or rasterised colour, C0 x C1 + C2 and A0 x A1.
TEST_F(Vyx, TheFlatMemberDrawsTheTransformedMaterialColourInOneStage) {
  LoadMembers({Shape(kFlat, Quad(0, 0, 8, 8))});
  const Logs logs = DrawModel({0});
  EXPECT_TRUE(Has(logs[0], "GXSetTevColorIn(0, 15, 2, 4, 6)"));
  EXPECT_TRUE(Has(logs[0], "GXSetTevAlphaIn(0, 7, 1, 2, 7)"));
  EXPECT_TRUE(Has(logs[0], "GXSetTevOrder(0, 255, 255, 4)"));
  EXPECT_TRUE(Has(logs[0], "GXSetNumTevStages(1)"));
  EXPECT_EQ(Count(logs[0], "GXSetNumTexGens(0)"), Count(logs[0], "GXSetNumTexGens"));
}

// TextureVyx: coordinates from the positions through texture matrix 0; two stages for a plain
// texture, four for a split palette, whose swap tables are put back after the draw.
TEST_F(Vyx, TheTexturedMemberBuildsItsProgrammeForPlainAndSplitTextures) {
  LoadMembers({Shape(kTextured, Quad(0, 0, 8, 8)), Shape(kTextured, Quad(0, 0, 8, 8))});
  BindTexture(0, m_textures.Checker());
  BindTexture(1, m_textures.SplitChecker());
  const Logs logs = DrawModel({0, 1});
  const std::vector<std::string>& plain = logs[0];
  EXPECT_EQ(Count(plain, "GXSetTexCoordGen2(0, 1, 0, 30, 0, 125)"), 1);
  EXPECT_TRUE(Has(plain, "GXSetNumTexGens(1)"));
  EXPECT_EQ(Count(plain, "GXLoadTexMtxImm(30, 0)"), 1);
  EXPECT_TRUE(Has(plain, "GXSetNumTevStages(2)"));
  EXPECT_TRUE(Has(plain, "GXSetTevColorIn(0, 15, 8, 2, 15)"));
  EXPECT_TRUE(Has(plain, "GXSetTevAlphaIn(0, 7, 4, 1, 7)"));
  EXPECT_TRUE(Has(plain, "GXSetTevColorIn(1, 15, 0, 4, 6)"));
  EXPECT_TRUE(Has(plain, "GXSetTevAlphaIn(1, 7, 0, 2, 7)"));

  const std::vector<std::string>& split = logs[1];
  EXPECT_TRUE(Has(split, "GXSetNumTevStages(4)"));
  EXPECT_TRUE(Has(split, "GXSetTevColorIn(2, 15, 0, 2, 15)"));
  EXPECT_TRUE(Has(split, "GXSetTevColorIn(3, 15, 0, 4, 6)"));
  EXPECT_LT(IndexOf(split, "GXSetTevSwapModeTable(1, 0, 1, 1, 3)"), IndexOf(split, "GXBegin(0x90, 0"));
  EXPECT_EQ(split.back(), "GXSetTevSwapModeTable(2, 1, 1, 1, 3)") << "put back after the draw";
}

}  // namespace
