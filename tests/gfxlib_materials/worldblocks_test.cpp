// The world computation blocks through the graphics call log and the vertices the command
// stream decodes: the stage programme each set-up builds, the state kept around fading, the
// hardware lights, the draw of generated indices, and the projective-texture pass.
#include "gfxlib/materials/worldblocks_local.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/coords.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/drawarray.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/worldmembers_local.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "worldfixture.h"
#include "writers/pcode.h"

namespace {

using QelGL::GeoPrimState;
using worldtest::g_engine;
using worldtest::Prim;

struct Engine {
  float fadeOpacity = 1.0f;
  float fogWeight = 0.0f;
  float projectorOpacity = 255.0f;
};

// Fixture for drawing one or more primitives and reading the graphics calls back as text. A test
// fills in the primitive descriptions, loads them, then changes the loaded state and the engine
// variables, and only then draws. The order matters because the state lives in the loaded
// primitive's own field data, so it can only be reached after the load, and the draw reads
// whatever the state and the engine variables hold at that moment.
class WorldBlocks : public worldtest::WorldFixture {
 protected:
  // Puts back the globals a test may have changed, so that a fade, fog weight or projector opacity
  // does not reach the next test. Clearing the lent index list also matters: a later test would
  // otherwise draw through a list it never lent.
  void TearDown() override {
    g_engine = worldtest::EngineVariables{};
    GXHostSetVertexCapture(false);
    GXHostClearCapturedVertices();
    QelGL::gpDisplayList = nullptr;
    QelGL::gDisplayListSize = 0;
    WorldFixture::TearDown();
  }

  // Finds the field slot by member name and returns a reference into the primitive's own data, so
  // a setter called on it is seen by the next draw. The name must be that of the member loaded at
  // this position, and the reference is good only until the next load.
  GeoPrimState& StateOf(size_t prim, const std::string& member) {
    const int slot = tools::WorldFieldSlot(member, "State");
    return *static_cast<GeoPrimState*>(PrimAt(prim)->GetFields()[slot].data.get());
  }

  // The log of one primitive drawn as the first of a model with `index`.
  std::vector<std::string> FirstDraw(int16_t index, size_t prim = 0) {
    // The index picks the computation block: 3, 4 and 5 are the ones drawn here. StartModel makes
    // the next primitive the first of a run, so a test that wants a later primitive of the same
    // run calls Logged directly afterwards.
    SetComputationIndex(index);
    StartModel();
    return Logged(PrimAt(prim));
  }

  static std::string Line(const char* call, std::initializer_list<int> args) {
    std::string s = std::string(call) + "(";
    bool first = true;
    for (int a : args) {
      s += (first ? "" : ", ") + std::to_string(a);
      first = false;
    }
    return s + ")";
  }
  // The lines of stage n's set-up as the stage table sends them.
  static std::vector<std::string> StageLines(const std::vector<std::string>& log, int n) {
    std::vector<std::string> lines;
    // The bracket and comma pin the first argument: for stage 1 the text "(1," matches
    // "GXSetTevOrder(1, 255, 256, 4)" but neither "GXSetTevOrder(0, 1, 7, 4)" nor a stage 10.
    // Constant colours and swap tables are left out below because their first argument is a
    // register or table number, not a stage.
    const std::string tail = std::string("(").append(std::to_string(n)).append(",");
    for (const std::string& l : log)
      if (l.rfind("GXSetTev", 0) == 0 && l.find(tail) != std::string::npos && l.rfind("GXSetTevKColor(", 0) != 0 &&
          l.rfind("GXSetTevSwapModeTable", 0) != 0)
        lines.push_back(l);
    return lines;
  }
  // Compares whole lines, so the arguments must be given to the closing bracket; HasPrefix is the
  // one to use for a line cut short.
  static bool StageHas(const std::vector<std::string>& log, int n, const std::string& line) {
    const std::vector<std::string> lines = StageLines(log, n);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static bool HasPrefix(const std::vector<std::string>& log, const std::string& prefix) {
    return Count(log, prefix) > 0;
  }
  static std::string Stages(int n) { return "GXSetNumTevStages(" + std::to_string(n) + ")"; }
};

// ---- the programme of block 003 from a table of set-ups -----------------------------------

struct BlockSetUp {
  const char* name;
  // Word 0 switches fog on, word 1 is the blend type and word 2 chooses how the lightmap members
  // combine their second layer.
  float renderFlags[4];
  uint32_t fixedAlpha;  // 0: off, else the fixed alpha
  // Exactly 1 adds no fade stage; 0.999 already does.
  float fadeOpacity;
  // Counts only while word 0 of the render flags is on; a weight of 0 adds no stage even then.
  float fogWeight;
  // While fading, a value other than 0 costs one more stage, which repeats the alpha test before
  // the fade scales the alpha. So with opacity 0.5 a plain texture takes 3 stages at 128 and 2 at
  // 0.
  int alphaCompare;  // the state's compare value, alpha test on
  int stages;
  // Entries here and in the next list are matched from the start of a line, so they may stop
  // before the last arguments.
  std::vector<std::string> expected;  // lines the log holds
  std::vector<std::string> absent;    // lines it must not hold
};

// Texture1's layer stage is stage 0; after it come fixed alpha, fade compare, fade, fog and
// pre-multiply, each only when its set-up asks for it.
const BlockSetUp kSetUps[] = {
    {"plain", {0, 1, 0, 0}, 0, 1.0f, 0.0f, 16, 1, {"GXSetTevAlphaIn(0, 7, 4, 5, 7)"}, {"GXSetTevKColor(0, "}},
    {"blend type 0 takes the constant alpha",
     {0, 0, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     1,
     {"GXSetTevAlphaIn(0, 7, 4, 6, 7)"},
     {}},
    {"fixed alpha on",
     {0, 1, 0, 0},
     77,
     1.0f,
     0.0f,
     16,
     2,
     {"GXSetTevKColor(0, 255, 255, 255, 77)", "GXSetTevAlphaIn(1, 7, 0, 6, 7)", "GXSetTevColorIn(1, 15, 15, 15, 0)",
      "GXSetTevKAlphaSel(1, 28)", "GXSetTevOrder(1, 255, 256, 4)"},
     {}},
    {"fading with alpha test 128",
     {0, 1, 0, 0},
     0,
     0.5f,
     0.0f,
     128,
     3,
     {"GXSetTevKColor(0, 255, 255, 255, 128)", "GXSetTevAlphaIn(1, 0, 6, 0, 7)", "GXSetTevAlphaOp(1, 14, 0, 0, 1, 0)",
      "GXSetTevAlphaIn(2, 7, 0, 4, 7)", "GXSetTevOrder(2, 1, 7, 4)", "GXSetTexCoordGen2(1, 1, 0, 51, 0, 125)",
      "GXSetAlphaCompare(4, 0, 1, 0, 0)"},
     {}},
    {"fading with alpha compare 0", {0, 1, 0, 0}, 0, 0.5f, 0.0f, 0, 2, {"GXSetTevAlphaIn(1, 7, 0, 4, 7)"}, {}},
    {"fixed alpha and fading take registers 0 and 1",
     {0, 1, 0, 0},
     77,
     0.5f,
     0.0f,
     128,
     4,
     {"GXSetTevKColor(1, 255, 255, 255, 128)", "GXSetTevKAlphaSel(2, 29)"},
     {}},
    {"opacity exactly 1 does not fade", {0, 0, 0, 0}, 0, 1.0f, 0.0f, 16, 1, {}, {"GXSetTexCoordGen2(1, 1, 0, 51"}},
    {"opacity 0.999 with blend type 0 replaces alpha",
     {0, 0, 0, 0},
     0,
     0.999f,
     0.0f,
     16,
     3,
     {"GXSetTevAlphaIn(2, 7, 7, 7, 4)", "GXSetBlendMode(1, 4, 5, 3)"},
     {}},
    {"fog weight 0", {1, 0, 0, 0}, 0, 1.0f, 0.0f, 16, 1, {}, {"GXSetTexCoordGen2(1, 1, 0, 48"}},
    {"fog weight 0.5 blends to the fog colour",
     {1, 0, 0, 0},
     0,
     1.0f,
     0.5f,
     16,
     2,
     {"GXSetTevColorIn(1, 0, 8, 9, 15)", "GXSetTevOrder(1, 1, 6, 4)", "GXSetTexCoordGen2(1, 1, 0, 48, 0, 125)"},
     {}},
    {"fog weight 0.5 with blend type 2 darkens",
     {1, 2, 0, 0},
     0,
     1.0f,
     0.5f,
     16,
     2,
     {"GXSetTevColorIn(1, 0, 15, 9, 15)"},
     {}},
    {"fog switched off by F0", {0, 2, 0, 0}, 0, 1.0f, 0.5f, 16, 1, {}, {}},
    {"blend type 3 pre-multiplies",
     {0, 3, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     2,
     {"GXSetTevColorIn(1, 15, 0, 1, 15)", "GXSetTevOrder(1, 255, 256, 4)"},
     {}},
    {"blend type 14 adds a half", {0, 14, 0, 0}, 0, 1.0f, 0.0f, 16, 1, {"GXSetTevColorOp(0, 0, 1, "}, {}},
};

TEST_F(WorldBlocks, Texture1BuildsItsProgrammeFromTheSetUp) {
  for (const BlockSetUp& s : kSetUps) {
    SCOPED_TRACE(s.name);
    auto p = Prim("Qrv3_Cpt_Texture1");
    std::copy(s.renderFlags, s.renderFlags + 4, p.renderFlags);
    // Word 0 is the on switch and word 1 the alpha value, so a table value of 0 means off and
    // cannot stand for a fixed alpha of 0.
    p.fixedAlphaBlend[0] = s.fixedAlpha ? 1 : 0;
    p.fixedAlphaBlend[1] = s.fixedAlpha;
    Load({p});
    // Must follow the load, which supplies the state this changes.
    StateOf(0, "Qrv3_Cpt_Texture1").SetAlphaCompareValue(s.alphaCompare);
    g_engine.fadeParams[3] = s.fadeOpacity;
    g_engine.fogParams[3] = s.fogWeight;
    const std::vector<std::string> log = FirstDraw(3);
    EXPECT_TRUE(Has(log, Stages(s.stages)));
    for (const std::string& line : s.expected) EXPECT_TRUE(HasPrefix(log, line)) << line;
    for (const std::string& line : s.absent)
      for (const std::string& l : log) EXPECT_NE(l.rfind(line, 0), 0u) << line;
  }
}

// ---- every member through blocks 003, 004 and 005 from one table of set-ups ----------------

const char* const kMembers[] = {
    "Qrv3_Cpt_Color",          "Qrv3_Cpt_Texture1",         "Qrv3_Cpt_Texture1OneBitAlpha",
    "Qrv3_Cpt_Texture1AnimUV", "Qrv3_Cpt_Texture1Lightmap", "Qrv3_Cpt_Texture1LightmapAnimUV"};
// Sizes the coordinate table and every row's member list. A member added to the names also needs
// an entry in each of those: a missing initialiser is filled with zeros without a compile error,
// and the row would then expect 0 stages with the marker at stage 0.
constexpr int kNumMembers = int(sizeof kMembers / sizeof kMembers[0]);
// The coordinate after the member's own layers, which the fade and fog generators take.
constexpr int kFirstFreeCoordinate[kNumMembers] = {0, 1, 1, 1, 2, 2};

// What one member should build from a set-up: the stage count sent to the hardware and where the
// stage under test lands. For fixed alpha, Texture1 has {2, 1}, while one-bit alpha has {3, 2}
// because its cut already takes stages 0 and 1.
struct MemberStages {
  int stages;
  int markerAt;  // the stage holding the set-up's marker line; -1: no stage holds it
};

// One set-up drawn with every member. The marker is a printf pattern for the one line that
// identifies the stage under test, which lets a single row find that stage at a different number
// in each member.
struct MemberSetUp {
  const char* name;
  float renderFlags[4];
  uint32_t fixedAlpha;  // 0: off
  float fadeOpacity;
  float fogWeight;
  int alphaCompare;
  const char* marker;                 // the stage's line: stage, then the first free coordinate
  MemberStages members[kNumMembers];  // in the order of kMembers
};

// Colour folds fixed alpha into its one stage; one-bit alpha cuts in two stages unless the
// blend type is 0 (and then clears the compare the fade would test); the lightmap members
// add their layer-1 stage after fixed alpha and have no pre-multiply stage.
const MemberSetUp kMemberSetUps[] = {
    {"fixed alpha off",
     {0, 1, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     "GXSetTevAlphaIn(%d, 7, 0, 6, 7)",
     {{1, -1}, {1, -1}, {2, -1}, {1, -1}, {2, -1}, {2, -1}}},
    {"fixed alpha on",
     {0, 1, 0, 0},
     77,
     1.0f,
     0.0f,
     16,
     "GXSetTevAlphaIn(%d, 7, 0, 6, 7)",
     {{1, -1}, {2, 1}, {3, 2}, {2, 1}, {3, 1}, {3, 1}}},
    {"fading with alpha compare 128",
     {0, 1, 0, 0},
     0,
     0.5f,
     0.0f,
     128,
     "GXSetTevOrder(%d, %d, 7, 4)",
     {{3, 2}, {3, 2}, {3, 2}, {3, 2}, {4, 3}, {4, 3}}},
    {"fading with alpha compare 0",
     {0, 1, 0, 0},
     0,
     0.5f,
     0.0f,
     0,
     "GXSetTevOrder(%d, %d, 7, 4)",
     {{2, 1}, {2, 1}, {3, 2}, {2, 1}, {3, 2}, {3, 2}}},
    {"opacity exactly 1 with blend type 0",
     {0, 0, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     "GXSetTevOrder(%d, %d, 7, 4)",
     {{1, -1}, {1, -1}, {1, -1}, {1, -1}, {2, -1}, {2, -1}}},
    {"opacity 0.999 with blend type 0",
     {0, 0, 0, 0},
     0,
     0.999f,
     0.0f,
     16,
     "GXSetTevAlphaIn(%d, 7, 7, 7, 4)",
     {{3, 2}, {3, 2}, {3, 2}, {3, 2}, {4, 3}, {4, 3}}},
    {"fog weight 0 with blend type 0",
     {1, 0, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     "GXSetTevOrder(%d, %d, 6, 4)",
     {{1, -1}, {1, -1}, {1, -1}, {1, -1}, {2, -1}, {2, -1}}},
    {"fog weight 0.5 with blend type 0",
     {1, 0, 0, 0},
     0,
     1.0f,
     0.5f,
     16,
     "GXSetTevOrder(%d, %d, 6, 4)",
     {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {3, 2}, {3, 2}}},
    {"fog weight 0 with blend type 2",
     {1, 2, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     "GXSetTevColorIn(%d, 0, 15, 9, 15)",
     {{1, -1}, {1, -1}, {2, -1}, {1, -1}, {2, -1}, {2, -1}}},
    {"fog weight 0.5 with blend type 2",
     {1, 2, 0, 0},
     0,
     1.0f,
     0.5f,
     16,
     "GXSetTevColorIn(%d, 0, 15, 9, 15)",
     {{2, 1}, {2, 1}, {3, 2}, {2, 1}, {3, 2}, {3, 2}}},
    {"blend type 3",
     {0, 3, 0, 0},
     0,
     1.0f,
     0.0f,
     16,
     "GXSetTevColorIn(%d, 15, 0, 1, 15)",
     {{2, 1}, {2, 1}, {3, 2}, {2, 1}, {2, -1}, {2, -1}}},
};

// Fills a marker pattern: "GXSetTevOrder(%d, %d, 7, 4)" with stage 2 and coordinate 1 becomes
// "GXSetTevOrder(2, 1, 7, 4)". Patterns with a single %d take only the stage, since printf ignores
// surplus arguments. The arguments must stay ints in this order.
std::string MarkerLine(const char* marker, int stage, int coordinate) {
  char line[96];
  std::snprintf(line, sizeof line, marker, stage, coordinate);
  return line;
}

// Draws every set-up with every member in both blocks, 11 x 6 x 2 cases, and expects the same
// stages from blocks 003 and 004. The blocks may differ only in how the vertex is lit, which the
// last two checks cover.
TEST_F(WorldBlocks, EveryMemberBuildsItsProgrammeFromTheSetUpInBlocks003And004) {
  for (const MemberSetUp& s : kMemberSetUps) {
    for (int m = 0; m < kNumMembers; ++m) {
      for (int16_t block : {int16_t(3), int16_t(4)}) {
        SCOPED_TRACE(std::string(s.name) + ", " + kMembers[m] + ", block " + std::to_string(block));
        auto p = Prim(kMembers[m]);
        std::copy(s.renderFlags, s.renderFlags + 4, p.renderFlags);
        p.fixedAlphaBlend[0] = s.fixedAlpha ? 1 : 0;
        p.fixedAlphaBlend[1] = s.fixedAlpha;
        Load({p});
        StateOf(0, kMembers[m]).SetAlphaCompareValue(s.alphaCompare);
        g_engine.fadeParams[3] = s.fadeOpacity;
        g_engine.fogParams[3] = s.fogWeight;
        const std::vector<std::string> log = FirstDraw(block);
        const MemberStages& expected = s.members[m];
        EXPECT_TRUE(Has(log, Stages(expected.stages))) << expected.stages << " stages";
        // Looks for the marker at its expected stage and also for its absence at all the others.
        // With -1 no n matches, so none of the eight may hold it. Eight is more than the 4 stages
        // that the longest row builds.
        for (int n = 0; n < 8; ++n) {
          const std::string line = MarkerLine(s.marker, n, kFirstFreeCoordinate[m]);
          EXPECT_EQ(StageHas(log, n, line), n == expected.markerAt) << line;
        }
        // Hardware lighting needs transformed normals, so block 004 loads the normal matrix once;
        // block 003 takes its colour from the vertices and must not load it.
        EXPECT_EQ(Count(log, "GXLoadNrmMtxImm(0)"), block == 4 ? 1 : 0);
        EXPECT_EQ(Has(log, "GXSetChanCtrl(4, 0, 1, 1, 0x00, 2, 2)"), block == 3) << "vertex colour, not lights";
      }
    }
  }
}

// The projective pass is one stage over one generated coordinate whatever the member and its
// set-up.
TEST_F(WorldBlocks, EveryMemberDrawsTheSameProjectivePassInBlock005) {
  // Runs the same table as the other blocks, but here the fade, fog and fixed alpha of each row
  // must leave no trace: one stage and one coordinate generator, whatever was asked for.
  for (const MemberSetUp& s : kMemberSetUps) {
    for (const char* member : kMembers) {
      SCOPED_TRACE(std::string(s.name) + ", " + member);
      auto p = Prim(member);
      std::copy(s.renderFlags, s.renderFlags + 4, p.renderFlags);
      p.fixedAlphaBlend[0] = s.fixedAlpha ? 1 : 0;
      p.fixedAlphaBlend[1] = s.fixedAlpha;
      Load({p});
      StateOf(0, member).SetAlphaCompareValue(s.alphaCompare);
      g_engine.fadeParams[3] = s.fadeOpacity;
      g_engine.fogParams[3] = s.fogWeight;
      // Below 255, so the pass sets a constant alpha, and the check for 128 further down cannot be
      // met by a row's fixed alpha of 77 or its compare value.
      g_engine.projInfo[3] = 128;
      const std::vector<std::string> log = FirstDraw(5);
      EXPECT_TRUE(Has(log, Stages(1)));
      EXPECT_TRUE(Has(log, "GXSetNumTexGens(1)"));
      EXPECT_TRUE(StageHas(log, 0, "GXSetTevOrder(0, 0, 0, 4)"));
      EXPECT_TRUE(StageHas(log, 0, "GXSetTevAlphaIn(0, 7, 4, 6, 7)"));
      EXPECT_TRUE(Has(log, "GXSetTevKColor(0, 255, 255, 255, 128)"));
      EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(0, 0, 0, 30, 0, 125)"));
      EXPECT_EQ(Count(log, "GXLoadNrmMtxImm"), 0);
    }
  }
}

TEST_F(WorldBlocks, FadingChangesTheStateOnlyForTheDraw) {
  auto p = Prim("Qrv3_Cpt_Texture1");
  p.renderFlags[1] = 0;
  Load({p});
  GeoPrimState& state = StateOf(0, "Qrv3_Cpt_Texture1");
  // Additive factors and a logic op unlike those of the fade, so blend line (1, 4, 5, 3) in the
  // log can only come from the fade path, not from the primitive's own state.
  state.SetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_SET);
  state.SetAlphaCompareValue(128);
  // Barely below 1, which is enough to take the fading path; with blend type 0 that path also has
  // to turn alpha blending on.
  g_engine.fadeParams[3] = 0.999f;
  const std::vector<std::string> log = FirstDraw(3);
  EXPECT_TRUE(Has(log, "GXSetBlendMode(1, 4, 5, 3)")) << "alpha blending for the draw";
  EXPECT_TRUE(Has(log, "GXSetAlphaCompare(4, 0, 1, 0, 0)")) << "greater than 0 for the draw";

  // From here the state is read back after the draw. Setting raw factors above made the mode a
  // custom one, and it must read as custom again: if the temporary alpha blend stayed, the
  // primitive would keep blending once its fade had ended.
  QelGL::AlphaBlendMode mode;
  state.GetAlphaBlendMode(mode);
  EXPECT_EQ(mode, QelGL::ABM_CUSTOM);
  GXBlendMode gxMode;
  GXBlendFactor source, destination;
  GXLogicOp op;
  state.GetBlendMode(gxMode, source, destination, op);
  EXPECT_EQ(gxMode, GX_BM_BLEND);
  EXPECT_EQ(source, GX_BL_ONE);
  EXPECT_EQ(destination, GX_BL_ONE);
  EXPECT_EQ(op, GX_LO_SET);
  int compare = 0;
  state.GetAlphaCompareValue(compare);
  EXPECT_EQ(compare, 128);
  QelGL::AlphaTestMethod method;
  state.GetAlphaTestMethod(method);
  EXPECT_EQ(method, QelGL::ATM_GREATER);
  QelGL::TransparencyMethod transparency;
  state.GetTransparencyMethod(transparency);
  EXPECT_EQ(transparency, QelGL::TM_OPAQUE);
}

TEST_F(WorldBlocks, BlockChangeSetUpsComeOnlyWithTheFirstPrimitiveOfARun) {
  Load({Prim("Qrv3_Cpt_Texture1"), Prim("Qrv3_Cpt_Texture1")});
  const std::vector<std::string> first = FirstDraw(3);
  // No StartModel in between, so this primitive continues the run and finds the lights, ramps and
  // coordinate set-up already in place.
  const std::vector<std::string> second = Logged(PrimAt(1));
  for (const char* call :
       {"GXSetChanCtrl(4, 0, 1, 1, 0x00, 2, 2)", "GXLoadTexMtxImm(30, 0)", "GXSetTexCoordGen2(0, 0, 4, 30, 0, 125)"}) {
    EXPECT_TRUE(Has(first, call)) << call;
    EXPECT_FALSE(Has(second, call)) << call;
  }
  EXPECT_EQ(Count(first, "GXLoadTexObj(7,"), 1) << "the fade ramp";
  EXPECT_EQ(Count(first, "GXLoadTexObj(6,"), 1) << "the fog ramp";
  EXPECT_EQ(Count(second, "GXLoadTexObj(7,"), 0);
  for (const std::vector<std::string>* log : {&first, &second}) {
    // The position matrix holds the primitive's own offset, so it goes out with each primitive and
    // not only at a block change.
    EXPECT_EQ(Count(*log, "GXLoadPosMtxImm(0)"), 1);
    EXPECT_EQ(Count(*log, "GXSetCurrentMtx(0)"), 1);
    EXPECT_EQ(Count(*log, "GXLoadNrmMtxImm"), 0) << "block 003 loads no normal matrix";
  }
}

// The position matrix is (p + Offset) x ViewMatrix in the processor's column form.
TEST_F(WorldBlocks, PositionsAreOffsetThenViewed) {
  auto p = Prim("Qrv3_Cpt_Color");
  p.offset[0] = 10, p.offset[1] = 20, p.offset[2] = 30;
  Load({p});
  // The view matrix is a global that other tests use too, so its sixteen floats are copied here
  // and put back straight after the draw, before anything is checked.
  float* view = &QelGLInternal::gGlobalViewMatrix[0][0];
  const float saved[16] = {view[0], view[1], view[2],  view[3],  view[4],  view[5],  view[6],  view[7],
                           view[8], view[9], view[10], view[11], view[12], view[13], view[14], view[15]};
  // Row-vector form, with scales 2, 3 and 4 on the diagonal and translation (1, 2, 3) in the last
  // row. All the factors differ, so a swapped axis or an offset added after the view would change
  // the results: x would be 10 + 1 = 11 instead of 21.
  const float v[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  std::copy(v, v + 16, view);
  FirstDraw(3);
  std::copy(saved, saved + 16, view);
  const float* m = GXHostGetState().posMem;  // rows of 4
  EXPECT_FLOAT_EQ(m[0], 2);
  EXPECT_FLOAT_EQ(m[3], 21) << "10 x 2 + 1";
  EXPECT_FLOAT_EQ(m[7], 62) << "20 x 3 + 2";
  EXPECT_FLOAT_EQ(m[11], 123) << "30 x 4 + 3";
}

// ---- the members' layer stages --------------------------------------------------------------

TEST_F(WorldBlocks, ColourFoldsItsFixedAlphaIntoStageZero) {
  auto p = Prim("Qrv3_Cpt_Color");
  p.renderFlags[1] = 2;
  p.fixedAlphaBlend[0] = 1;
  p.fixedAlphaBlend[1] = 128;
  Load({p});
  g_engine.fadeParams[3] = 0.5f;
  const std::vector<std::string> log = FirstDraw(3);
  EXPECT_TRUE(Has(log, Stages(3))) << "stage 0, fade compare, fade";
  EXPECT_TRUE(StageHas(log, 0, "GXSetTevOrder(0, 255, 255, 4)"));
  // One times the vertex colour: argument 12 is the constant one and 10 the rasterised colour. No
  // texture is read, which is why the order line above names no coordinate or map.
  EXPECT_TRUE(StageHas(log, 0, "GXSetTevColorIn(0, 15, 12, 10, 15)"));
  EXPECT_TRUE(StageHas(log, 0, "GXSetTevAlphaIn(0, 7, 5, 6, 7)")) << "vertex alpha x fixed alpha";
  EXPECT_TRUE(Has(log, "GXSetTevKColor(0, 255, 255, 255, 128)"));
  EXPECT_TRUE(Has(log, "GXSetTevKColor(1, 255, 255, 255, 16)")) << "the fade compare takes the next register";
  EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(0, 1, 0, 51, 0, 125)")) << "the fade uses coordinate 0";
}

// Stage 0 compares texture alpha with 240 and lets it through only when it is greater: 255 stays
// 255, while 240 itself becomes 0. Stage 1 multiplies the result by the vertex alpha and passes
// the colour on. Because the cut has already been made, the member lowers the state's own compare
// value to 0.
TEST_F(WorldBlocks, OneBitAlphaCutsAt240AndKeepsItsCompareChange) {
  auto p = Prim("Qrv3_Cpt_Texture1OneBitAlpha");
  p.renderFlags[1] = 2;
  Load({p});
  const std::vector<std::string> log = FirstDraw(3);
  EXPECT_TRUE(Has(log, Stages(2)));
  EXPECT_TRUE(Has(log, "GXSetTevKColor(0, 255, 255, 255, 240)"));
  EXPECT_TRUE(StageHas(log, 0, "GXSetTevAlphaIn(0, 4, 6, 4, 7)"));
  EXPECT_TRUE(StageHas(log, 0, "GXSetTevAlphaOp(0, 14, 0, 0, 1, 0)"));
  EXPECT_TRUE(StageHas(log, 1, "GXSetTevAlphaIn(1, 7, 0, 5, 7)"));
  EXPECT_TRUE(StageHas(log, 1, "GXSetTevColorIn(1, 15, 15, 15, 0)"));
  int compare = -1;
  StateOf(0, "Qrv3_Cpt_Texture1OneBitAlpha").GetAlphaCompareValue(compare);
  EXPECT_EQ(compare, 0) << "kept on the state when not fading";

  // Fading: the fade path finds compare 0 (no compare stage) and restores the state it kept.
  Load({p});
  // The second load brings a fresh state with compare value 16. The member still lowers it to 0
  // before the fade looks at it, so there are the two cut stages and the fade, 3 in all, and
  // afterwards 16 is back.
  g_engine.fadeParams[3] = 0.5f;
  const std::vector<std::string> faded = FirstDraw(3);
  EXPECT_TRUE(Has(faded, Stages(3)));
  StateOf(0, "Qrv3_Cpt_Texture1OneBitAlpha").GetAlphaCompareValue(compare);
  EXPECT_EQ(compare, 16);
}

// Without blending there is no cut: a single stage multiplies texture alpha by the constant, as
// Texture1 does for blend type 0.
TEST_F(WorldBlocks, OneBitAlphaWithBlendTypeZeroIsTheTextureStage) {
  Load({Prim("Qrv3_Cpt_Texture1OneBitAlpha")});
  const std::vector<std::string> log = FirstDraw(3);
  EXPECT_TRUE(Has(log, Stages(1)));
  EXPECT_TRUE(StageHas(log, 0, "GXSetTevAlphaIn(0, 7, 4, 6, 7)"));
}

struct Combine {
  // The combine number, stored as a float in word 2 of the render flags. The values 20 and -1 lie
  // outside the numbered combines and must give the same result as 1.
  int f2;
  // The stage's inputs a, b, c and d: the hardware blends from a to b by c, then adds the result
  // to d or subtracts it. So "15, 8, 9, 0" is the previous colour plus texture colour times
  // texture alpha, and "8, 0, 1, 15" blends from this layer to the previous colour by the previous
  // alpha.
  std::string colourIn;
  // Operation, bias and scale. "0, 0, 1" doubles the result, so combine 4 gives the previous
  // colour times texture alpha times two.
  std::string colourOp;
};

// Colour args: CPREV 0, APREV 1, TEXC 8, TEXA 9, ZERO 15; ops: add 0, sub 1; scale 2 is 1.
const Combine kCombines[] = {
    {0, "15, 15, 15, 8", "0, 0, 0"}, {1, "0, 8, 9, 15", "0, 0, 0"},   {2, "15, 8, 9, 0", "0, 0, 0"},
    {3, "15, 8, 9, 0", "1, 0, 0"},   {4, "15, 0, 9, 15", "0, 0, 1"},  {5, "8, 0, 1, 15", "0, 0, 0"},
    {6, "15, 15, 15, 0", "0, 0, 0"}, {7, "15, 8, 0, 15", "0, 0, 1"},  {8, "15, 0, 9, 15", "0, 0, 1"},
    {9, "15, 8, 9, 0", "0, 0, 0"},   {10, "15, 8, 1, 0", "0, 0, 0"},  {11, "15, 8, 9, 0", "0, 0, 0"},
    {12, "15, 8, 1, 0", "0, 0, 0"},  {13, "15, 8, 0, 15", "0, 0, 1"}, {14, "15, 8, 0, 15", "0, 0, 1"},
    {15, "15, 8, 1, 0", "0, 0, 0"},  {16, "15, 8, 1, 0", "1, 0, 0"},  {20, "0, 8, 9, 15", "0, 0, 0"},
    {-1, "0, 8, 9, 15", "0, 0, 0"},
};

// Three stages are expected: layer 0, the layer under test at stage 1, and fog. Alpha passes
// through from the previous stage except with combine 6, which keeps the previous colour and takes
// this layer's alpha instead.
TEST_F(WorldBlocks, LightmapCombinesLayerOneByRenderFlagsWordTwo) {
  for (const Combine& c : kCombines) {
    SCOPED_TRACE(c.f2);
    auto p = Prim("Qrv3_Cpt_Texture1Lightmap");
    // Blend type 3 adds no pre-multiply stage in this member; the fog stage keeps layer 1 from
    // being the last stage, whose scale the over-bright switch raises.
    p.renderFlags[0] = 1;
    p.renderFlags[1] = 3;
    p.renderFlags[2] = float(c.f2);
    Load({p});
    g_engine.fogParams[3] = 0.5f;
    const std::vector<std::string> log = FirstDraw(3);
    EXPECT_TRUE(Has(log, Stages(3)));
    EXPECT_TRUE(StageHas(log, 1, "GXSetTevOrder(1, 1, 1, 4)"));
    EXPECT_TRUE(StageHas(log, 1, "GXSetTevColorIn(1, " + c.colourIn + ")"));
    EXPECT_TRUE(StageHas(log, 1, "GXSetTevColorOp(1, " + c.colourOp + ", 1, 0)"));
    EXPECT_TRUE(StageHas(log, 1, c.f2 == 6 ? "GXSetTevAlphaIn(1, 7, 7, 7, 4)" : "GXSetTevAlphaIn(1, 7, 7, 7, 0)"));
  }
}

// The stages come out as layer 0, fixed alpha, layer 1, fade compare and fade. The place of fixed
// alpha matters because some layer 1 combines read the previous alpha and so see it already
// multiplied. The two constants, 50 and 100, need separate registers because both stages belong to
// the same draw.
TEST_F(WorldBlocks, LightmapOrdersFixedAlphaLayerOneThenFade) {
  auto p = Prim("Qrv3_Cpt_Texture1Lightmap");
  p.renderFlags[1] = 1;
  p.fixedAlphaBlend[0] = 1;
  p.fixedAlphaBlend[1] = 50;
  Load({p});
  StateOf(0, "Qrv3_Cpt_Texture1Lightmap").SetAlphaCompareValue(100);
  g_engine.fadeParams[3] = 0.5f;
  const std::vector<std::string> log = FirstDraw(3);
  EXPECT_TRUE(Has(log, Stages(5)));
  EXPECT_TRUE(StageHas(log, 1, "GXSetTevAlphaIn(1, 7, 0, 6, 7)")) << "fixed alpha";
  EXPECT_TRUE(StageHas(log, 2, "GXSetTevOrder(2, 1, 1, 4)")) << "layer 1";
  EXPECT_TRUE(StageHas(log, 3, "GXSetTevKAlphaSel(3, 29)")) << "the fade compare on register 1";
  EXPECT_TRUE(Has(log, "GXSetTevKColor(1, 255, 255, 255, 100)"));
  EXPECT_TRUE(StageHas(log, 4, "GXSetTevOrder(4, 2, 7, 4)")) << "the fade after both layer coordinates";
}

TEST_F(WorldBlocks, AnimatedMembersLoadTheirMatrixOnEveryDraw) {
  for (const char* member : {"Qrv3_Cpt_Texture1AnimUV", "Qrv3_Cpt_Texture1"}) {
    SCOPED_TRACE(member);
    Load({Prim(member), Prim(member)});
    FirstDraw(3);
    const std::vector<std::string> second = Logged(PrimAt(1));
    // Only the second primitive of the run is examined. The animated member must send its matrix
    // again, while the plain one relies on the matrix loaded at the block change.
    EXPECT_EQ(Count(second, "GXLoadTexMtxImm(30, 0)"), std::string(member).ends_with("AnimUV") ? 1 : 0);
  }
  Load({Prim("Qrv3_Cpt_Texture1LightmapAnimUV"), Prim("Qrv3_Cpt_Texture1LightmapAnimUV")});
  FirstDraw(3);
  const std::vector<std::string> second = Logged(PrimAt(1));
  EXPECT_EQ(Count(second, "GXLoadTexMtxImm(30, 0)"), 1);
  // A texture matrix takes three rows, so the second layer's matrix starts at 33, next to the
  // first one at 30.
  EXPECT_EQ(Count(second, "GXLoadTexMtxImm(33, 0)"), 1);
  EXPECT_TRUE(Has(second, "GXSetTexCoordGen2(1, 0, 5, 33, 0, 125)"));
}

// ---- block 004: hardware lights -------------------------------------------------------------

struct LightCase {
  const char* name;
  std::vector<int32_t> entries;  // up to four, the rest -1
  // How many light records the engine reports; an entry at or above this number is passed over.
  int records;
  int loaded;
  // One bit for each hardware light used, filled from bit 0 without gaps. For {1, 7, 0, -1} with 4
  // records, 7 is skipped, 1 and 0 take hardware lights 0 and 1, and the mask is 0x03.
  int mask;
};

// Only -1 ends the list; other unusable entries are stepped over. In {-2, 0, -1, 0} the -2 is
// skipped, 0 is loaded, and the last 0 is not reached, so one light is loaded.
const LightCase kLightCases[] = {
    {"index 2 then the end", {2, -1, 5, 5}, 4, 1, 0x01},
    {"four entries, no end", {0, 1, 2, 3}, 5, 4, 0x0F},
    {"an index past the block is skipped", {1, 7, 0, -1}, 4, 2, 0x03},
    {"a negative index is skipped", {-2, 0, -1, 0}, 4, 1, 0x01},
    {"none", {-1, 0, 0, 0}, 4, 0, 0x00},
};

TEST_F(WorldBlocks, Block004LightsTheListedLights) {
  for (const LightCase& c : kLightCases) {
    SCOPED_TRACE(c.name);
    auto p = Prim("Qrv3_Cpt_Texture1");
    // Byte offset of the light list within the model's variable block. The computation index
    // variable's data pointer serves below as the start of that block.
    constexpr uint32_t kLights = 16;
    p.modelVariables.push_back({"GeomName_ActiveLights", kLights});
    Load({p});
    uint8_t* scratch =
        static_cast<uint8_t*>(ModelAt().GetVariables().find(tools::kComputationIndexVariable)->GetData());
    // Stored big-endian like the rest of the model data. The cast keeps the bit pattern, so -1
    // becomes 0xFFFFFFFF and reads back as -1.
    for (size_t i = 0; i < 4; ++i) corelib::StoreBE<uint32_t>(scratch + kLights + 4 * i, uint32_t(c.entries[i]));
    g_engine.lights.count = c.records;
    // Fills all sixteen records, including those past the reported count. Index 7 therefore points
    // at a perfectly usable light, and only the comparison with the count can keep it out.
    for (int k = 0; k < 16; ++k) {
      float* r = g_engine.lights.records[k];
      // The first three floats are the colour on a 0 to 255 scale. 300 and -4 lie outside it on
      // purpose, to show that each component is clamped and does not wrap when it becomes a byte.
      r[0] = 300, r[1] = 100, r[2] = -4, r[3] = 50, r[4] = float(k), r[5] = 0, r[6] = 0, r[7] = 1;
    }
    const std::vector<std::string> log = FirstDraw(4);
    EXPECT_EQ(Count(log, "GXLoadLightObjImm"), c.loaded);
    char chan[64];
    // The channel stays lit even when the mask is 0x00, so an empty list still gives a lit channel
    // with no light in it, not a return to the vertex colour.
    std::snprintf(chan, sizeof chan, "GXSetChanCtrl(0, 1, 1, 0, 0x%02X, 2, 1)", c.mask);
    EXPECT_TRUE(Has(log, chan)) << chan;
    EXPECT_TRUE(Has(log, "GXSetChanCtrl(2, 0, 0, 1, 0x00, 0, 2)"));
    EXPECT_EQ(Count(log, "GXLoadNrmMtxImm(0)"), 1);
    // With no light loaded, hardware light 0 holds nothing from this draw, so there is nothing to
    // compare.
    if (c.loaded > 0) {
      const GXLightObj& light = GXHostGetState().lights[0];
      EXPECT_EQ(light.color.r, 255) << "saturated";
      EXPECT_EQ(light.color.g, 100);
      EXPECT_EQ(light.color.b, 0);
    }
  }
}

// The active-light variable holds four entries: a fifth valid index written just past it is
// never read, so its record's colour reaches no hardware light.
TEST_F(WorldBlocks, Block004ReadsNoFifthEntry) {
  auto p = Prim("Qrv3_Cpt_Texture1");
  constexpr uint32_t kLights = 16;
  p.modelVariables.push_back({"GeomName_ActiveLights", kLights});
  Load({p});
  uint8_t* scratch = static_cast<uint8_t*>(ModelAt().GetVariables().find(tools::kComputationIndexVariable)->GetData());
  for (uint32_t i = 0; i < 5; ++i) corelib::StoreBE<uint32_t>(scratch + kLights + 4 * i, i);
  g_engine.lights.count = 5;
  for (int k = 0; k < 5; ++k) {
    float* r = g_engine.lights.records[k];
    // Red 9 marks the fifth record and 200 the other four, so a single look at the hardware lights
    // shows whether the fifth got in.
    r[0] = k == 4 ? 9 : 200, r[1] = 100, r[2] = 0, r[3] = 50, r[4] = float(k), r[5] = 0, r[6] = 0, r[7] = 1;
  }
  const std::vector<std::string> log = FirstDraw(4);
  EXPECT_EQ(Count(log, "GXLoadLightObjImm"), 4);
  EXPECT_TRUE(Has(log, "GXSetChanCtrl(0, 1, 1, 0, 0x0F, 2, 1)"));
  for (int k = 0; k < 8; ++k) EXPECT_NE(GXHostGetState().lights[k].color.r, 9) << "hardware light " << k;
}

// ---- block 005: the projective-texture pass ----------------------------------------------

struct ProjectorCase {
  // On a 0 to 255 scale, unlike the fade opacity, which runs from 0 to 1.
  float opacity;
  int constant;  // -1: no constant set
};

TEST_F(WorldBlocks, TheProjectorOpacityBecomesTheConstantAlphaBelowOpaque) {
  // One value inside the range, the exact upper limit, one above it and one below zero. 255 and
  // 300 count as opaque and set no constant, while -5 is clamped to 0 and still sets one.
  for (const ProjectorCase& c : {ProjectorCase{128, 128}, {255, -1}, {300, -1}, {-5, 0}}) {
    SCOPED_TRACE(c.opacity);
    Load({Prim("Qrv3_Cpt_Texture1Lightmap")});
    g_engine.projInfo[3] = c.opacity;
    // State calls that would repeat what the hardware already has can be left out. Without this,
    // the later cases could lack the blend and compare lines checked below, because the case
    // before them had sent the same values.
    QelGL::GeoPrimStateExtension::gStateInitialized = false;  // the state goes out whole
    const std::vector<std::string> log = FirstDraw(5);
    EXPECT_TRUE(Has(log, Stages(1)));
    EXPECT_TRUE(Has(log, "GXSetNumTexGens(1)"));
    EXPECT_TRUE(StageHas(log, 0, "GXSetTevOrder(0, 0, 0, 4)"));
    EXPECT_TRUE(StageHas(log, 0, "GXSetTevColorIn(0, 15, 8, 12, 15)"));
    EXPECT_TRUE(StageHas(log, 0, "GXSetTevAlphaIn(0, 7, 4, 6, 7)"));
    if (c.constant >= 0) {
      EXPECT_TRUE(Has(log, "GXSetTevKColor(0, 255, 255, 255, " + std::to_string(c.constant) + ")"));
      EXPECT_TRUE(StageHas(log, 0, "GXSetTevKAlphaSel(0, 28)"));
    } else {
      EXPECT_EQ(Count(log, "GXSetTevKColor("), 0);
      EXPECT_TRUE(StageHas(log, 0, "GXSetTevKAlphaSel(0, 0)")) << "the default after a block change";
    }
    EXPECT_TRUE(Has(log, "GXSetBlendMode(1, 4, 5, 0)"));
    EXPECT_TRUE(Has(log, "GXSetAlphaCompare(4, 0, 1, 0, 0)"));
    EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(0, 0, 0, 30, 0, 125)")) << "positions through texture matrix 0";
    EXPECT_EQ(Count(log, "GXLoadTexObj(1,"), 0) << "the member's own layers stay unbound";
  }
}

// An opaque projector sends no constant and leaves the stage's selector alone, since only a block
// change resets it. The second primitive therefore still multiplies by the 128 the first one left
// in register 0, although its own opacity is 255.
TEST_F(WorldBlocks, AProjectorsConstantAlphaCarriesOverWithinARun) {
  Load({Prim("Qrv3_Cpt_Texture1"), Prim("Qrv3_Cpt_Texture1")});
  g_engine.projInfo[3] = 128;
  FirstDraw(5);
  g_engine.projInfo[3] = 255;
  const std::vector<std::string> second = Logged(PrimAt(1));
  EXPECT_EQ(Count(second, "GXSetTevKColor("), 0);
  EXPECT_EQ(QelGL::TevStages::gTevStages[0].m_kAlphaSel, GX_TEV_KASEL_K0_A);
  EXPECT_EQ(GXHostGetState().kcolor[0].a, 128);
}

TEST_F(WorldBlocks, TheProjectionPassRestoresTheStateExactly) {
  for (float opacity : {128.0f, 255.0f, 300.0f, -5.0f}) {
    SCOPED_TRACE(opacity);
    Load({Prim("Qrv3_Cpt_Color")});
    GeoPrimState& state = StateOf(0, "Qrv3_Cpt_Color");
    // Blend, test and compare settings that all differ from those of the projection pass, so any
    // one left unrestored shows up in the comparison.
    state.SetBlendMode(GX_BM_SUBTRACT, GX_BL_DSTCLR, GX_BL_SRCCLR, GX_LO_XOR);
    state.SetTransparencyMethod(QelGL::TM_OPAQUE);
    state.SetAlphaTestEnable(false);
    state.SetAlphaTestMethod(QelGL::ATM_LEQUAL);
    state.SetAlphaCompareValue(77);
    // Compares the whole object byte by byte, which also covers parts of the state that have no
    // getter. The loop runs it both with and without a constant alpha.
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(&state),
                                      reinterpret_cast<const uint8_t*>(&state) + sizeof state);
    g_engine.projInfo[3] = opacity;
    const std::vector<std::string> log = FirstDraw(5);
    EXPECT_TRUE(Has(log, "GXSetBlendMode(1, 4, 5, 0)")) << "blended for the draw";
    const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(&state),
                                     reinterpret_cast<const uint8_t*>(&state) + sizeof state);
    EXPECT_EQ(after, before);
  }
}

// (p + Offset) x projection, with the w row loaded in place of the third.
TEST_F(WorldBlocks, TheProjectionMatrixCarriesTheOffsetAndTheProjectiveRow) {
  auto p = Prim("Qrv3_Cpt_Texture1");
  p.offset[0] = 1, p.offset[1] = 2, p.offset[2] = 3;
  Load({p});
  // Row-vector form. Offset (1, 2, 3) gives 1 x 2 = 2 and 2 x 2 = 4 for the first two rows. The w
  // column gives 3 x 1 = 3, whereas the z column, with its translation of 5, would give 8, so the
  // last value tells which of the two was loaded.
  const float projection[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0};
  std::copy(projection, projection + 16, g_engine.projectorMatrix);
  FirstDraw(5);
  // GX_TEXMTX0 is a row number, 30, in the matrix memory shared with the position matrices. At
  // four floats a row, the matrix starts at float 120.
  const float* m = GXHostGetState().posMem + GX_TEXMTX0 * 4;
  const float rows[12] = {2, 0, 0, 2, 0, 2, 0, 4, 0, 0, 1, 3};
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(m[i], rows[i]) << i;
}

// ---- the draw -------------------------------------------------------------------------------

// Vertex i lies at x = i, so the decoded vertices show the indices drawn.
std::vector<tools::WorldVertex> Numbered(int n) {
  std::vector<tools::WorldVertex> v;
  v.resize(size_t(n));
  // Positions are stored in units of 1/64, so i x 64 decodes to x = i. The 16-bit value wraps at i
  // = 1024, far above the 130 vertices used here.
  for (int i = 0; i < n; ++i) v[size_t(i)].position[0] = uint16_t(i * 64);
  return v;
}

std::vector<int> DrawnIndices() {
  std::vector<int> indices;
  for (const GXHostVertex& v : GXHostCapturedVertices()) indices.push_back(int(v.pos[0]));
  return indices;
}

// Both ends are included: (58, 117) gives 60 numbers.
std::vector<int> Indices(int from, int to) {
  std::vector<int> r;
  for (int i = from; i <= to; ++i) r.push_back(i);
  return r;
}

class WorldDraw : public WorldBlocks {
 protected:
  // The drawers' 260-byte index list, empty, lent as they lend it. It lies in the library's
  // memory, which the processor reads lists from.
  void LendIndexList() {
    m_list = static_cast<uint8_t*>(QelGLInternal::QelGLMalloc(260, nullptr));
    ASSERT_NE(m_list, nullptr);
    // A non-zero filling, so that a zero found in the list after a draw must have been written by
    // that draw.
    std::memset(m_list, 0xFF, 260);
    QelGL::gpDisplayList = m_list;
    QelGL::gDisplayListSize = 260;
  }
  // The base class first takes the list away from the library; only then is its memory freed, so
  // the library never points at freed memory. Tests that lent no list have nothing to free.
  void TearDown() override {
    WorldBlocks::TearDown();
    if (m_list) QelGLInternal::QelGLFree(m_list, 260);
  }
  // Draws numbered vertices with block 003 and returns the indices in the order the processor
  // decoded them; the call log stays in m_log for further checks.
  std::vector<int> Draw(GXPrimitive type, int vertices) {
    auto p = Prim("Qrv3_Cpt_Texture1");
    p.vertices = Numbered(vertices);
    Load({p});
    StateOf(0, "Qrv3_Cpt_Texture1").SetPrimitiveType(QelGL::PrimitiveType(type));
    GXHostClearCapturedVertices();
    GXHostSetVertexCapture(true);
    m_log = FirstDraw(3);
    // Waits until the processor has taken in everything sent. Capture must stay on until then, or
    // the last vertices could be missing.
    GXDrawDone();
    GXHostSetVertexCapture(false);
    return DrawnIndices();
  }
  uint8_t* m_list = nullptr;
  std::vector<std::string> m_log;
};

// 130 vertices go out as 60, 60 and 10. A full batch takes 3 header bytes and 60 x 4 index bytes,
// 243 in all, which rounds up to the 256 bytes of the list call, because lists are called in
// multiples of 32.
TEST_F(WorldDraw, ACachedListDrawsBatchesOfSixty) {
  LendIndexList();
  std::vector<int> expected = Indices(0, 129);
  const std::vector<int> drawn = Draw(GX_TRIANGLES, 130);
  EXPECT_EQ(drawn, expected);
  EXPECT_EQ(Count(m_log, "GXCallDisplayList(256)"), 1) << "the first batch; the second goes through the FIFO";
  EXPECT_EQ(m_list[0], 0x90);
  EXPECT_EQ(m_list[1] << 8 | m_list[2], 60);
  // Each vertex has four one-byte indices, one for each attribute, so vertex i starts at byte 3 +
  // 4i, here 239.
  EXPECT_EQ(m_list[3 + 4 * 59], 59);
  EXPECT_EQ(m_list[3 + 4 * 60], 0) << "zero after the last index";
}

// Each new batch repeats the last two vertices of the one before, or the triangles across the seam
// would be lost. The batches hold 60, 60 and 14 vertices, giving 58 + 58 + 12 = 128 triangles, the
// same as one strip of 130. The step of 58 is even, which also keeps the winding the same.
TEST_F(WorldDraw, ACachedListDrawsStripsOverlappingByTwo) {
  LendIndexList();
  std::vector<int> expected = Indices(0, 59);
  for (int i : Indices(58, 117)) expected.push_back(i);
  for (int i : Indices(116, 129)) expected.push_back(i);
  EXPECT_EQ(Draw(GX_TRIANGLESTRIP, 130), expected);
}

TEST_F(WorldDraw, WithoutACachedListIndicesAreSixteenBit) {
  EXPECT_EQ(Draw(GX_TRIANGLES, 3), Indices(0, 2));
  // The count is 0 because this call only opens the way for the draw, which then writes its own
  // header and indices directly to the port.
  EXPECT_TRUE(Has(m_log, "GXBegin(0x90, 0, 0)"));
  EXPECT_EQ(Count(m_log, "GXCallDisplayList"), 0);
}

// 3 header bytes, 3 x 4 16-bit indices, then 5 zero bytes to the next 32.
TEST_F(WorldDraw, TheGeneratedPrimitiveIsPaddedToThirtyTwoBytes) {
  auto p = Prim("Qrv3_Cpt_Texture1");
  Load({p});
  SetComputationIndex(3);
  StartModel();
  // Everything the primitive sends goes through the write-gather port after its state; the
  // redirect catches what the draw writes after GXBegin.
  QelGLInternal::PCodeData data{};
  data.mFields = PrimAt(0)->GetFields();
  data.mNumFields = QelGL::RenderMethod::Find("Qrv3_Cpt_Texture1")->GetNumFields();
  data.mUsesDefaultPCode = true;
  QelGLInternal::StaticData statics{};
  statics.mIndicesPerVertex = 4;
  statics.mState = &StateOf(0, "Qrv3_Cpt_Texture1");
  // 0xEE marks bytes that were never written; the byte after the padded primitive must still hold
  // it.
  std::vector<uint8_t> sink(64, 0xEE);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 0);  // the state goes out before the redirect
  GXRedirectWriteGatherPipe(sink.data(), uint32_t(sink.size()));
  QelGLMaterials::DrawWorldPrimitive(data, statics, QelGLMaterials::kQrv3_Cpt_Texture1.slots);
  // Must come before anything else sends commands, as they would go into this local buffer instead
  // of to the processor.
  GXRestoreWriteGatherPipe();
  std::vector<uint8_t> expected = {0x90, 0, 3};
  for (uint8_t i = 0; i < 3; ++i)
    for (int w = 0; w < 4; ++w) expected.insert(expected.end(), {0, i});
  expected.insert(expected.end(), 5, 0);
  // GXBegin's own empty primitive comes first.
  const std::vector<uint8_t> empty = {0x90, 0, 0};
  // The draw's 3-byte empty primitive, then the 32 bytes of the real one, 3 + 24 + 5, end at byte
  // 35.
  EXPECT_EQ(std::vector<uint8_t>(sink.begin(), sink.begin() + 3), empty);
  EXPECT_EQ(std::vector<uint8_t>(sink.begin() + 3, sink.begin() + 35), expected);
  EXPECT_EQ(sink[35], 0xEE);
}

TEST_F(WorldDraw, MoreVerticesThanSixteenBitsHoldDrawNothing) {
  auto p = Prim("Qrv3_Cpt_Texture1");
  Load({p});
  const int slot = tools::WorldFieldSlot("Qrv3_Cpt_Texture1", "Parameters");
  // The first word of the parameters is the vertex count. A primitive header has 16 bits for it,
  // at most 65535, so 65536 is the smallest count that does not fit; its low half would read as 0.
  corelib::StoreBE<uint32_t>(static_cast<uint8_t*>(PrimAt(0)->GetFields()[slot].data.get()), 65536);
  const std::vector<std::string> log = FirstDraw(3);
  EXPECT_EQ(Count(log, "GXBegin"), 0);
  EXPECT_EQ(Count(log, "GXCallDisplayList"), 0);
}

TEST_F(WorldDraw, AListOutsideKnownMemoryIsRefusedByTheProcessor) {
  QelGLInternal::PCodeData data{};
  QelGLInternal::StaticData statics{};
  // An address that belongs to no memory the processor has been told about, with a size that is a
  // proper multiple of 32, so that only the address is at issue.
  data.mDisplayList = 0x100;
  data.mDisplayListSize = 64;
  data.mUnchanged = true;
  GXHostSetVertexCapture(true);
  QelGLMaterials::DrawWorldPrimitive(data, statics, QelGLMaterials::kQrv3_Cpt_Texture1.slots);
  // Lets the processor work through the list call first; an empty capture before that would prove
  // nothing.
  GXDrawDone();
  EXPECT_TRUE(GXHostCapturedVertices().empty());
}

}  // namespace
