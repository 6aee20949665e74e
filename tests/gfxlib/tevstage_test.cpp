// Texture-environment stages: what SetHardware sends (read from the gx call log), when it sends
// it, and what the stage table keeps.
#include "gfxlib/tevstage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/gx/gx_host.h"

namespace {

using QelGL::TevStage;
using QelGL::TevStages;
using Log = std::vector<std::string>;

// Runs the stage code against the logging gx host and compares the logged calls, as strings, with
// the expected ones. The stages, their count, the dirty flag and the over-bright switches are
// static, so the fixture puts them back to a known start before and after a test; that start has
// the dirty flag set, which lets the first send go out. A test fills a local record with setters,
// copies it into the table with Use and runs SetHardware through Sent. Sent and stored values are
// checked apart, because scales and texture maps can differ between the two.
void ResetStageStatics() {
  for (TevStage& st : TevStages::gTevStages) st = TevStage();
  TevStage::gNumActiveStages = 1;
  TevStage::gTevStageDirtyFlag = true;
  TevStage::gPS2StyleOverBrightColours = false;
  TevStage::gPS2StyleOverBrightAlpha = false;
}

class TevStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetStageStatics();
    GXHostSetCallLog(true);
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    GXHostClearCallLog();
    ResetStageStatics();
  }

  // Clears the log on both sides of the run, so the result holds just the calls made by `run`. It
  // relies on SetUp having switched logging on.
  static Log Sent(const std::function<void()>& run) {
    GXHostClearCallLog();
    run();
    Log log = GXHostCallLog();
    GXHostClearCallLog();
    return log;
  }
  static bool Has(const Log& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

// The eight calls of one default stage (texture times raster) numbered `i`.
Log DefaultStageCalls(int i, int colourScale = 0, int alphaScale = 0) {
  const std::string n = std::to_string(i);
  // A default record uses coordinate 0 and map 0 at whatever index it sits, so stage 1 sends
  // "GXSetTevOrder(1, 0, 0, 4)". The colour inputs 15, 8, 10, 15 are zero, texture, raster and
  // zero, which the stage formula d + (1 - c) * a + c * b turns into texture times raster. The
  // order of the lines matters, since whole logs are compared.
  return {"GXSetTevOrder(" + n + ", 0, 0, 4)",
          "GXSetTevAlphaIn(" + n + ", 7, 4, 5, 7)",
          "GXSetTevAlphaOp(" + n + ", 0, 0, " + std::to_string(alphaScale) + ", 1, 0)",
          "GXSetTevColorIn(" + n + ", 15, 8, 10, 15)",
          "GXSetTevColorOp(" + n + ", 0, 0, " + std::to_string(colourScale) + ", 1, 0)",
          "GXSetTevKColorSel(" + n + ", 12)",
          "GXSetTevKAlphaSel(" + n + ", 0)",
          "GXSetTevSwapMode(" + n + ", 0, 0)"};
}

TEST_F(TevStageTest, SetHardwareSendsOnlyAfterAChange) {
  Log first = Sent(TevStage::SetHardware);
  Log expected = {"GXSetNumTevStages(1)"};
  for (const std::string& line : DefaultStageCalls(0)) expected.push_back(line);
  EXPECT_EQ(first, expected);
  EXPECT_FALSE(TevStage::gTevStageDirtyFlag);
  EXPECT_TRUE(Sent(TevStage::SetHardware).empty()) << "nothing changed in between";

  // A setter on a record outside the table still marks it, and the next send goes out.
  TevStage st;
  st.SetKColourSel(GX_TEV_KCSEL_K1);
  EXPECT_EQ(Sent(TevStage::SetHardware), expected) << "the table itself did not change";
  // Use copies the record into stage 0, so the selector changes from the default 12 to 13 in the
  // next send.
  st.Use(0);
  EXPECT_TRUE(Has(Sent(TevStage::SetHardware), "GXSetTevKColorSel(0, 13)"));
}

// With two active stages, stage 0 goes out at scale 0 although the colour switch is on; stage 1,
// the last one, gets the raised scale.
TEST_F(TevStageTest, OverBrightRaisesTheLastActiveStageAsSentOnly) {
  TevStage::SetNumActiveStages(2);
  TevStage::SetPS2StyleOverBright(true, false);
  Log log = Sent(TevStage::SetHardware);
  Log expected = {"GXSetNumTevStages(2)"};
  for (const std::string& line : DefaultStageCalls(0)) expected.push_back(line);
  for (const std::string& line : DefaultStageCalls(1, /*colourScale=*/GX_CS_SCALE_2)) expected.push_back(line);
  EXPECT_EQ(log, expected);
  EXPECT_EQ(TevStages::gTevStages[1].m_colourScale, GX_CS_SCALE_1) << "the table keeps its scale";

  struct Step {
    GXTevScale stored, sent;
  };
  // A raise is one step: 1 goes out as 2, 2 as 4 and a half as 1, while 4 is the largest scale and
  // stays.
  const Step steps[] = {{GX_CS_SCALE_1, GX_CS_SCALE_2},
                        {GX_CS_SCALE_2, GX_CS_SCALE_4},
                        {GX_CS_SCALE_4, GX_CS_SCALE_4},
                        {GX_CS_DIVIDE_2, GX_CS_SCALE_1}};
  TevStage::SetNumActiveStages(1);
  TevStage::SetPS2StyleOverBright(false, true);
  for (const Step& step : steps) {
    TevStage st;
    // Alpha and colour store the same scale while just the alpha switch is on, so the two logged
    // calls show that the switches work separately.
    st.SetAlphaOp(GX_TEV_ADD, GX_TB_ZERO, step.stored, true, GX_TEVPREV);
    st.SetColourOp(GX_TEV_ADD, GX_TB_ZERO, step.stored, true, GX_TEVPREV);
    st.Use(0);
    log = Sent(TevStage::SetHardware);
    EXPECT_TRUE(Has(log, "GXSetTevAlphaOp(0, 0, 0, " + std::to_string(step.sent) + ", 1, 0)")) << step.stored;
    EXPECT_TRUE(Has(log, "GXSetTevColorOp(0, 0, 0, " + std::to_string(step.stored) + ", 1, 0)"))
        << "over-bright colours is off";
    EXPECT_EQ(TevStages::gTevStages[0].m_alphaScale, step.stored);
  }
}

TEST_F(TevStageTest, OverBrightPairAlreadyStoredLeavesTheDirtyFlag) {
  // Sending first clears the flag, so the check after the next call sees that call's effect alone.
  TevStage::SetHardware();
  TevStage::SetPS2StyleOverBright(false, false);
  EXPECT_FALSE(TevStage::gTevStageDirtyFlag);
  TevStage::SetPS2StyleOverBright(true, false);
  EXPECT_TRUE(TevStage::gTevStageDirtyFlag);
  TevStage::SetHardware();
  TevStage::SetPS2StyleOverBright(true, false);
  EXPECT_FALSE(TevStage::gTevStageDirtyFlag);
  // Both start at the opposite of the expected value, so the getter has to write both to pass.
  bool colours = false, alpha = true;
  TevStage::GetPS2StyleOverBright(colours, alpha);
  EXPECT_TRUE(colours);
  EXPECT_FALSE(alpha);
}

TEST_F(TevStageTest, ResetToDefaultIsTextureTimesRasterWithWhiteStagesBehind) {
  // Gives the reset something to undo in the active stage, in a stage behind it and in the stage
  // count.
  TevStage odd;
  odd.SetColourIn(GX_CC_C0, GX_CC_C1, GX_CC_C2, GX_CC_KONST);
  odd.SetTextureMapAndUVs(0x80000003u, GX_TEXCOORD5);
  odd.Use(0);
  odd.Use(4);
  TevStage::SetNumActiveStages(5);
  TevStage::SetPS2StyleOverBright(true, true);
  TevStage::SetHardware();

  const Log reset = Sent(TevStage::ResetToDefault);
  const Log expectedReset = {"GXSetTevSwapMode(0, 0, 0)", "GXSetTevSwapModeTable(0, 0, 1, 2, 3)",
                             "GXSetTevSwapModeTable(1, 0, 0, 0, 3)", "GXSetTevSwapModeTable(2, 1, 1, 1, 3)",
                             "GXSetTevSwapModeTable(3, 2, 2, 2, 3)"};
  // Stage 0's swap mode and the four swap tables make 5 calls; the other 15 end with the swap mode
  // of stage 15.
  ASSERT_EQ(reset.size(), 5u + 15u);
  EXPECT_EQ(Log(reset.begin(), reset.begin() + 5), expectedReset);
  EXPECT_EQ(reset.back(), "GXSetTevSwapMode(15, 0, 0)");
  EXPECT_EQ(TevStage::gNumActiveStages, 1);
  EXPECT_TRUE(TevStage::gTevStageDirtyFlag);
  bool colours = false, alpha = false;
  TevStage::GetPS2StyleOverBright(colours, alpha);
  EXPECT_TRUE(colours && alpha) << "the switches stay";

  // Behind stage 0, a stage takes its own index as map and coordinate, unlike a freshly
  // constructed record.
  for (unsigned i = 1; i < TevStages::kNumStages; ++i) {
    const TevStage& st = TevStages::gTevStages[i];
    EXPECT_EQ(st.m_textureMap, i);
    EXPECT_EQ(st.m_textureCoordinate, GXTexCoordID(i));
    EXPECT_EQ(st.m_colourIn[3], GX_CC_ONE);
    EXPECT_EQ(st.m_alphaIn[3], GX_CA_KONST);
    EXPECT_EQ(st.m_kAlphaSel, GX_TEV_KASEL_1) << "konst alpha is one: opaque";
  }

  // The reset leaves over-bright on, and the single active stage would then go out with raised
  // scales instead of the defaults.
  TevStage::SetPS2StyleOverBright(false, false);
  Log expected = {"GXSetNumTevStages(1)"};
  for (const std::string& line : DefaultStageCalls(0)) expected.push_back(line);
  EXPECT_EQ(Sent(TevStage::SetHardware), expected);
}

TEST_F(TevStageTest, UseCopiesIntoTheTableAndRefusesStagesPastIt) {
  TevStage st;
  // The top bit is the mark: the table holds 0x80000002, while the order call gets map 2.
  st.SetTextureMapAndUVs(0x80000002u, GX_TEXCOORD1);
  st.Use(3);
  EXPECT_EQ(TevStages::gTevStages[3].m_textureMap, 0x80000002u) << "the mark is kept in the table";
  // Stage 3 is sent only when at least four stages are active.
  TevStage::SetNumActiveStages(4);
  EXPECT_TRUE(Has(Sent(TevStage::SetHardware), "GXSetTevOrder(3, 1, 2, 4)")) << "and cleared when sent";

  TevStage::SetHardware();
  TevStages::gTevStages[0].Use(0);
  EXPECT_TRUE(TevStage::gTevStageDirtyFlag) << "using stage 0 as stage 0 only marks the table";

  // The last entry is compared afterwards because an index clamped to the table would overwrite
  // its map with 0x80000002. 16 is the first index past the end, and 0xFFFFFFFF is what -1 becomes
  // as an unsigned number.
  const TevStage before = TevStages::gTevStages[15];
  testing::internal::CaptureStdout();
  st.Use(16);
  st.Use(0xFFFFFFFFu);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no stage 16"), std::string::npos);
  EXPECT_EQ(TevStages::gTevStages[15].m_textureMap, before.m_textureMap);
}

TEST_F(TevStageTest, MoreActiveStagesThanTheTableSendsTheTableOnly) {
  TevStage::SetNumActiveStages(40);
  const Log log = Sent(TevStage::SetHardware);
  // One call for the stage count plus 16 stages of 8 calls gives 129 lines, although 40 stages
  // were asked for.
  EXPECT_EQ(log.size(), 1u + 16u * 8u);
  EXPECT_EQ(log.back(), "GXSetTevSwapMode(15, 0, 0)");
}

}  // namespace
