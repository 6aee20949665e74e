// The falloff members through the graphics call log: channel 1 and light 7 set on every call,
// one or two falloff stages after the layers, the same pass for both normal-pass indices, the
// normal and texture matrices of each primitive; and the float-to-byte conversion of colours.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/conversions_local.h"
#include "gfxlib/materials/worldblocks_local.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "worldfixture.h"

namespace {

using worldtest::g_engine;
using worldtest::Prim;

// Packs the values back to back as big-endian 32-bit words, 4 bytes per float, which is how the
// loaded model holds its numbers whatever the host's byte order. Going through the bit pattern
// keeps NaN and infinity unchanged.
tools::ModelFieldDesc StoredFloatList(std::initializer_list<float> values) {
  tools::ModelFieldDesc f;
  f.data.resize(4 * values.size());
  size_t i = 0;
  for (float v : values) corelib::StoreBE<uint32_t>(f.data.data() + 4 * i++, std::bit_cast<uint32_t>(v));
  return f;
}

// A 4 x 4 row-vector matrix as the model file stores it.
tools::ModelFieldDesc StoredMatrix(const float (&m)[16]) {
  tools::ModelFieldDesc f;
  f.data.resize(64);
  // The elements keep their order, row after row, so with row vectors the translation sits in
  // m[12] to m[14], bytes 48 to 59 of the field.
  for (int i = 0; i < 16; ++i) corelib::StoreBE<uint32_t>(f.data.data() + 4 * i, std::bit_cast<uint32_t>(m[i]));
  return f;
}

struct FalloffColours {
  // Red, green, blue and alpha, nominally 0 to 1. The alphas bound the lit alpha of channel 1, and
  // the colours are what that alpha blends between.
  float start[4], end[4];
};

// Builds a primitive that carries both colour fields. The field list is assigned whole here, so a
// test that needs more fields must append them afterwards.
tools::WorldGeoPrimDesc FalloffPrim(const std::string& member, const FalloffColours& c) {
  auto p = Prim(member);
  p.renderFlags[1] = 1;
  p.renderFlags[2] = 1;  // a further layer blended over those below by its alpha
  p.fields = {{"StartFalloffColor", StoredFloatList({c.start[0], c.start[1], c.start[2], c.start[3]})},
              {"EndFalloffColor", StoredFloatList({c.end[0], c.end[1], c.end[2], c.end[3]})}};
  return p;
}

const char* const kFalloffMembers[] = {"Qrv3_Cpt_Falloff_Texture1", "Qrv3_Cpt_Falloff_Texture2",
                                       "Qrv3_Cpt_Falloff_Texture1Envmap"};

// As bytes the start is 255, 127, 63, 191 and the end 51, 102, 153, 63; for example 0.25 * 255 =
// 63.75 is cut to 63. The expected log lines below are built from these numbers.
const FalloffColours kDiffering = {{1.0f, 0.5f, 0.25f, 0.75f}, {0.2f, 0.4f, 0.6f, 0.25f}};
// Red, green and blue agree while the alphas are as far apart as they can be, which selects the
// one-stage form.
const FalloffColours kSameColour = {{0.2f, 0.4f, 0.6f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.0f}};

class WorldFalloff : public worldtest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // The matrix is a global that outlives a test, and some tests overwrite it, so it is saved
    // here and put back in TearDown.
    std::memcpy(m_savedModelView, QelGLInternal::gGlobalModelViewMatrix, sizeof m_savedModelView);
  }
  void TearDown() override {
    // Assigns the defaults in place. The loader was given the addresses of these members, so the
    // object has to stay where it is and only its values may change.
    g_engine = worldtest::EngineVariables{};
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, m_savedModelView, sizeof m_savedModelView);
    WorldFixture::TearDown();
  }

  // Draws as the first primitive of a model: StartModel clears the remembered identifier and
  // block, so the material sets itself up in full. A plain Logged call afterwards continues the
  // same run and shows what a following primitive sends. The graphics processor itself is not
  // reset between calls.
  std::vector<std::string> FirstDraw(int16_t index = 3, size_t prim = 0) {
    SetComputationIndex(index);
    StartModel();
    return Logged(PrimAt(prim));
  }
  // Changes the state object inside the loaded model, so it has to come after Load and be repeated
  // after the next one.
  void SetState(const std::string& member, size_t prim, int compare) {
    static_cast<QelGL::GeoPrimState*>(PrimAt(prim)->GetFields()[tools::WorldFieldSlot(member, "State")].data.get())
        ->SetAlphaCompareValue(compare);
  }
  // Points into the loaded model, so the pointer is good until the next Load. Numbers written
  // through it must be big-endian, as in the file.
  void* FieldData(const std::string& member, size_t prim, const char* field) {
    return PrimAt(prim)->GetFields()[tools::WorldFieldSlot(member, field)].data.get();
  }

  static std::string Stages(int n) { return "GXSetNumTevStages(" + std::to_string(n) + ")"; }
  // Matches the start of a line and gives the first position, or -1 if there is none. As -1 is
  // less than a real position, a test of order says something only when the lines are known to be
  // present.
  static int IndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }
  static int LastIndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    // The test reads i before lowering it, so the unsigned index reaches 0 without wrapping and an
    // empty log skips the loop.
    for (size_t i = log.size(); i-- > 0;)
      if (log[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }
  static std::vector<float> TexMatrix(u32 id) {
    // A matrix id counts rows of four floats: id 30 starts at float 120. The twelve floats from
    // there are the three rows of a 3 x 4 matrix.
    const float* m = GXHostGetState().posMem + id * 4;
    return {m, m + 12};
  }

  float m_savedModelView[4][4];
};

// ---- the colour conversion ---------------------------------------------------------------------

TEST(WorldColourByte, SaturatesAndCutsFractions) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // The input is scaled by 255 and cut, not rounded: 0.999 gives 254.745 and so 254. Values out of
  // range stop at 0 or 255, and NaN of either sign gives 0.
  const struct {
    float v;
    uint8_t byte;
  } cases[] = {
      {0.0f, 0},
      {-0.0f, 0},
      {1.0f, 255},
      {0.5f, 127},  // 127.5 cut
      {0.2f, 51},
      {1.0f / 255.0f, 1},
      {0.999f, 254},
      {1.5f, 255},
      {1e30f, 255},
      {kInf, 255},
      {-0.25f, 0},
      {-1e30f, 0},
      {-kInf, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {-std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::denorm_min(), 0},
  };
  // The casts to int make a failure print numbers instead of characters.
  for (const auto& c : cases) EXPECT_EQ(int(QelGLMaterials::SaturatingByte(c.v)), int(c.byte)) << c.v;
  // ClampedByte takes a value already scaled to 0 to 255, so 254.99 is cut to 254 and larger
  // values stop at 255.
  EXPECT_EQ(int(QelGLMaterials::ClampedByte(254.99f)), 254);
  EXPECT_EQ(int(QelGLMaterials::ClampedByte(255.0f)), 255);
  EXPECT_EQ(int(QelGLMaterials::ClampedByte(std::numeric_limits<float>::max())), 255);
}

// ---- channel 1 and light 7 ---------------------------------------------------------------------

TEST_F(WorldFalloff, ChannelOneIsTheStartColourAndItsAlphaIsLitFromTheEye) {
  for (const char* member : kFalloffMembers) {
    SCOPED_TRACE(member);
    Load({FalloffPrim(member, kDiffering)});
    const std::vector<std::string> log = FirstDraw();
    // The start alpha of 0.75 does not appear here. The material alpha is a full 255, so the lit
    // alpha is not scaled down; the start alpha enters through the light instead.
    EXPECT_TRUE(Has(log, "GXSetChanMatColor(5, 255, 127, 63, 255)"));
    // The ambient alpha is the end alpha, 0.25 * 255 cut to 63. It is what remains where the light
    // adds nothing.
    EXPECT_TRUE(Has(log, "GXSetChanAmbColor(5, 0, 0, 0, 63)"));
    EXPECT_TRUE(Has(log, "GXSetChanCtrl(1, 0, 0, 0, 0x80, 0, 2)")) << "colour unlit, from the register";
    EXPECT_TRUE(Has(log, "GXSetChanCtrl(3, 1, 0, 0, 0x80, 2, 2)")) << "alpha lit, clamped, no attenuation";
    EXPECT_TRUE(Has(log, "GXLoadLightObjImm(0x80)"));
    // Mask 0x80 is bit 7, hence light 7. Its position at the origin of view space is the eye, so a
    // surface facing the viewer receives the most.
    const GXLightObj& eye = GXHostGetState().lights[7];
    EXPECT_EQ(eye.color.r, 255);
    // The light adds the difference of the alphas: 0.5 * 255 = 127.5, cut to 127. On top of the
    // ambient 63 the alpha reaches 190 facing the eye and falls to 63 edge-on.
    EXPECT_EQ(eye.color.a, 127) << "0.75 - 0.25";
    EXPECT_EQ(eye.pos[0], 0.0f);
    EXPECT_EQ(eye.pos[1], 0.0f);
    EXPECT_EQ(eye.pos[2], 0.0f);
    EXPECT_EQ(GXHostGetState().numChans, 2u);
    // Both channels before the draw, the channel block's vertex set-up overridden after it.
    const int vertexChannels = LastIndexOf(log, "GXSetChanCtrl(5, 0, 1, 1");
    EXPECT_GE(vertexChannels, 0) << "a new material changes the block";
    // The last vertex set-up is compared with the first falloff set-up, so none of the former can
    // come later and undo the latter.
    EXPECT_LT(vertexChannels, IndexOf(log, "GXSetChanCtrl(3,"));
    EXPECT_TRUE(Has(log, "GXLoadNrmMtxImm(0)")) << "block 003 lights per vertex too";
  }
}

TEST_F(WorldFalloff, AStartAlphaBelowTheEndGivesAnUnlitLight) {
  Load({FalloffPrim("Qrv3_Cpt_Falloff_Texture1", {{1, 1, 1, 0.25f}, {1, 1, 1, 0.75f}})});
  FirstDraw();
  // The difference 0.25 - 0.75 is negative and saturates to 0, so the alpha stays at the ambient
  // 191, the end alpha, at all angles.
  EXPECT_EQ(GXHostGetState().lights[7].color.a, 0);
  EXPECT_EQ(GXHostGetState().amb[1].a, 191);
}

// The colours are the primitive's own: a second primitive of the same material sets them again.
TEST_F(WorldFalloff, EachPrimitiveSetsItsOwnColours) {
  const std::string member = "Qrv3_Cpt_Falloff_Texture1";
  Load({FalloffPrim(member, kDiffering), FalloffPrim(member, {{0, 1, 0, 1}, {0, 0, 1, 0.5f}})});
  FirstDraw();
  // Drawn without StartModel, so the run goes on and the material block is not set up again; the
  // colours must come from the primitive's own work.
  const std::vector<std::string> second = Logged(PrimAt(1));
  EXPECT_TRUE(Has(second, "GXSetChanMatColor(5, 0, 255, 0, 255)"));
  EXPECT_TRUE(Has(second, "GXSetChanAmbColor(5, 0, 0, 0, 127)"));
  EXPECT_TRUE(Has(second, "GXSetTevKColor(0, 0, 0, 255, 127)"));
  EXPECT_EQ(Count(second, "GXSetChanCtrl(5,"), 0) << "the block did not change";
  EXPECT_EQ(GXHostGetState().lights[7].color.a, 127);
}

// ---- the falloff stages ------------------------------------------------------------------------

struct StageCase {
  const char* name;
  const char* member;
  FalloffColours colours;
  // Copied to the primitive's fixedAlphaBlend. In the cases below the first word is 0 for none, 1
  // when one alpha follows it and 3 when two do.
  uint32_t fixedAlpha[4];
  float fadeOpacity;  // below 1 fades, with the state's compare at 100
  // The total for the draw, counting the layers, fixed alphas, falloff and fade together.
  int stages;
  std::vector<std::string> lines;
  // Prefixes, unlike the whole lines above. The open bracket matters: "GXSetTevKColor(" does not
  // match a GXSetTevKColorSel call.
  std::vector<std::string> absent;
};

// Argument numbers: colour CPREV 0, C2 6, RASC 10, RASA 11, KONST 14, ZERO 15; alpha APREV 0,
// A2 3, RASA 5, ZERO 7; outputs PREV 0, REG2 3; channel COLOR1A1 5; K2 colour 14, K2 alpha 30.
const StageCase kStageCases[] = {
    {"equal red, green and blue: one stage on channel 1",
     "Qrv3_Cpt_Falloff_Texture1",
     kSameColour,
     {0, 0, 0, 0},
     1.0f,
     2,
     {"GXSetTevOrder(1, 255, 256, 5)", "GXSetTevColorIn(1, 15, 0, 10, 15)", "GXSetTevAlphaIn(1, 7, 0, 5, 7)",
      "GXSetTevAlphaOp(1, 0, 0, 0, 1, 0)"},
     {"GXSetTevKColor("}},
    {"different colours: the end colour in K0, the lerp in REG2, then the multiply",
     "Qrv3_Cpt_Falloff_Texture1",
     kDiffering,
     {0, 0, 0, 0},
     1.0f,
     3,
     {"GXSetTevKColor(0, 51, 102, 153, 63)", "GXSetTevOrder(1, 255, 256, 5)", "GXSetTevKColorSel(1, 12)",
      "GXSetTevKAlphaSel(1, 28)", "GXSetTevColorIn(1, 14, 10, 11, 15)", "GXSetTevAlphaIn(1, 7, 0, 5, 7)",
      "GXSetTevColorOp(1, 0, 0, 0, 1, 3)", "GXSetTevAlphaOp(1, 0, 0, 0, 1, 3)", "GXSetTevOrder(2, 255, 256, 5)",
      "GXSetTevColorIn(2, 15, 0, 6, 15)", "GXSetTevAlphaIn(2, 7, 7, 7, 3)", "GXSetNumChans(2)"},
     {}},
    {"fixed alpha first, the falloff on the next register, the fade compare after it",
     "Qrv3_Cpt_Falloff_Texture1",
     kDiffering,
     {1, 200, 0, 0},
     0.5f,
     6,
     {"GXSetTevKColor(0, 255, 255, 255, 200)", "GXSetTevKColor(1, 51, 102, 153, 63)", "GXSetTevKColorSel(2, 13)",
      "GXSetTevColorOp(2, 0, 0, 0, 1, 3)", "GXSetTevColorIn(3, 15, 0, 6, 15)", "GXSetTevKColor(2, 255, 255, 255, 100)",
      "GXSetTevKAlphaSel(4, 30)", "GXSetTevOrder(5, 1, 7, 4)"},
     {}},
    {"both fixed alphas of Texture2: registers 0 and 1, the falloff 2, the fade compare 3",
     "Qrv3_Cpt_Falloff_Texture2",
     kDiffering,
     {3, 128, 64, 0},
     0.5f,
     9,
     {"GXSetTevKColor(0, 255, 255, 255, 128)", "GXSetTevKColor(1, 255, 255, 255, 64)",
      "GXSetTevColorIn(4, 2, 0, 1, 15)", "GXSetTevKColor(2, 51, 102, 153, 63)", "GXSetTevOrder(5, 255, 256, 5)",
      "GXSetTevKColorSel(5, 14)", "GXSetTevKAlphaSel(5, 30)", "GXSetTevColorOp(5, 0, 0, 0, 1, 3)",
      "GXSetTevColorIn(6, 15, 0, 6, 15)", "GXSetTevAlphaIn(6, 7, 7, 7, 3)", "GXSetTevKColor(3, 255, 255, 255, 100)",
      "GXSetTevKAlphaSel(7, 31)", "GXSetTevOrder(8, 2, 7, 4)"},
     {}},
    {"Texture2 without fixed alphas: after the combine stage",
     "Qrv3_Cpt_Falloff_Texture2",
     kSameColour,
     {0, 0, 0, 0},
     1.0f,
     4,
     {"GXSetTevColorOp(0, 0, 0, 0, 1, 1)", "GXSetTevColorIn(2, 2, 0, 1, 15)", "GXSetTevColorIn(3, 15, 0, 10, 15)",
      "GXSetTevOrder(3, 255, 256, 5)", "GXSetNumTexGens(2)"},
     {}},
    {"the environment-map member: after the map's combine stage",
     "Qrv3_Cpt_Falloff_Texture1Envmap",
     kDiffering,
     {0, 0, 0, 0},
     1.0f,
     5,
     {"GXSetTevOrder(1, 1, 1, 4)", "GXSetTevColorIn(2, 2, 0, 1, 15)", "GXSetTevOrder(3, 255, 256, 5)",
      "GXSetTevColorOp(3, 0, 0, 0, 1, 3)", "GXSetTevColorIn(4, 15, 0, 6, 15)", "GXSetNumTexGens(3)"},
     {}},
};

TEST_F(WorldFalloff, TheFalloffStagesFollowTheLayersAndPrecedeTheFade) {
  for (const StageCase& c : kStageCases) {
    SCOPED_TRACE(c.name);
    auto p = FalloffPrim(c.member, c.colours);
    std::copy(c.fixedAlpha, c.fixedAlpha + 4, p.fixedAlphaBlend);
    Load({p});
    // The compare value is set in all cases but shows up, as a constant alpha of 100, only in
    // those that fade.
    SetState(c.member, 0, 100);
    // Engine variables are in host order, so this is a plain assignment, unlike writes into the
    // model.
    g_engine.fadeParams[3] = c.fadeOpacity;
    const std::vector<std::string> log = FirstDraw();
    // In the third case, for instance, one layer stage, one for the fixed alpha, two for the
    // falloff and two for the fade make 6.
    EXPECT_TRUE(Has(log, Stages(c.stages))) << c.stages;
    // A stage computes a * (1 - c) + b * c + d. With differing colours the first falloff stage
    // takes the end colour as a, the channel colour as b and the channel alpha as c: alpha 0 gives
    // the end colour, 1 the start. Its result goes to REG2 because PREV still holds the layers,
    // which the second stage multiplies by it. The alpha was already multiplied in the first stage
    // and is passed through from REG2.
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(log, line)) << line;
    for (const std::string& prefix : c.absent) EXPECT_EQ(Count(log, prefix), 0) << prefix;
  }
}

// Only red, green and blue choose the form: alphas that differ alone keep one stage.
TEST_F(WorldFalloff, AlphasAloneDoNotTakeARegister) {
  Load({FalloffPrim("Qrv3_Cpt_Falloff_Texture1", {{0.5f, 0.5f, 0.5f, 1}, {0.5f, 0.5f, 0.5f, 0}})});
  const std::vector<std::string> log = FirstDraw();
  // Blending between two equal colours gives that colour at any alpha, so the channel colour
  // serves directly: one layer stage plus one falloff stage, and no constant register.
  EXPECT_TRUE(Has(log, Stages(2)));
  EXPECT_EQ(Count(log, "GXSetTevKColor("), 0);
}

// ---- one pass for both indices -----------------------------------------------------------------

// Each draw comes after a draw of index 3, so both find the processor alike.
TEST_F(WorldFalloff, IndexFourSendsWhatIndexThreeSends) {
  for (const char* member : kFalloffMembers) {
    SCOPED_TRACE(member);
    auto p = FalloffPrim(member, kDiffering);
    // Byte offset in the model's scratch room, clear of the computation index at 0. The four words
    // fill bytes 16 to 31 of the fixture's 64.
    constexpr uint32_t kActiveLights = 16;
    p.modelVariables.push_back({"GeomName_ActiveLights", kActiveLights});
    Load({p});
    // The index variable lies at scratch offset 0, so its data pointer is also the base of the
    // scratch room.
    uint8_t* scratch =
        static_cast<uint8_t*>(ModelAt().GetVariables().find(tools::kComputationIndexVariable)->GetData());
    const int32_t entries[4] = {0, 1, -1, -1};
    for (int i = 0; i < 4; ++i) corelib::StoreBE<uint32_t>(scratch + kActiveLights + 4 * i, uint32_t(entries[i]));
    // Two lights are listed and given nonzero records, so a pass that used them would show more
    // light loads than light 7's.
    g_engine.lights.records[0][0] = 255;
    g_engine.lights.records[1][1] = 255;
    g_engine.lights.count = 2;
    FirstDraw(3);
    const std::vector<std::string> three = FirstDraw(3);
    FirstDraw(3);
    const std::vector<std::string> four = FirstDraw(4);
    EXPECT_EQ(three, four);
    // Equal logs alone would also result if both passes sent the engine's lights, so the contents
    // are checked too.
    EXPECT_EQ(Count(four, "GXLoadLightObjImm("), 1) << "light 7 only";
    EXPECT_EQ(Count(four, "GXSetChanCtrl(0, 1"), 0) << "no lit channel 0";
    EXPECT_TRUE(Has(four, "GXLoadNrmMtxImm(0)"));
  }
}

TEST_F(WorldFalloff, TheCoefficientChangesNothing) {
  for (const char* member : kFalloffMembers) {
    SCOPED_TRACE(member);
    auto p = FalloffPrim(member, kDiffering);
    p.fields.push_back({"FalloffCoefficient", StoredFloatList({0, 0, 0, 0})});
    Load({p});
    auto* coefficient = static_cast<uint8_t*>(FieldData(member, 0, "FalloffCoefficient"));
    ASSERT_NE(coefficient, nullptr);
    // The first draw after loading is thrown away, so the reference and the later draws all start
    // from the state that a draw of this same primitive leaves.
    FirstDraw();
    const std::vector<std::string> zero = FirstDraw();
    const float others[] = {7.5f, -3.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()};
    for (float v : others) {
      for (int i = 0; i < 4; ++i) corelib::StoreBE<uint32_t>(coefficient + 4 * i, std::bit_cast<uint32_t>(v));
      // The logs are compared as text, so a NaN coefficient does not spoil the comparison.
      EXPECT_EQ(FirstDraw(), zero) << v;
    }
  }
}

// ---- matrices ----------------------------------------------------------------------------------

TEST_F(WorldFalloff, EachPrimitiveLoadsItsOwnNormalMatrix) {
  for (const char* member : kFalloffMembers) {
    SCOPED_TRACE(member);
    Load({FalloffPrim(member, kDiffering), FalloffPrim(member, kDiffering)});
    // Row vectors again: no rotation, and a translation of -10 along z in the last row.
    const float first[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, first, sizeof first);
    FirstDraw();
    // A quarter turn about z: x to y, y to -x.
    const float second[4][4] = {{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, second, sizeof second);
    const std::vector<std::string> log = Logged(PrimAt(1));
    EXPECT_EQ(Count(log, "GXLoadNrmMtxImm(0)"), 1);
    const float* n = GXHostGetState().nrmMem;
    // The matrix arrives transposed, since the processor multiplies column vectors: the row {0, 1,
    // 0} becomes the first column. For a pure rotation the inverse transpose is the rotation
    // itself, so no other change is expected.
    EXPECT_EQ(std::vector<float>(n, n + 9), (std::vector<float>{0, -1, 0, 1, 0, 0, 0, 0, 1}));
  }
}

// The second primitive binds nothing (its block flag is clear) yet loads its own matrix.
TEST_F(WorldFalloff, EachPrimitiveUsesItsOwnLayerMatrices) {
  const float first[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
  const float second[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.75f, 0, 0, 1};
  struct MatrixCase {
    const char* member;
    u32 matrix;  // layer 0's
    const char* load;
  };
  for (const MatrixCase& c : {MatrixCase{"Qrv3_Cpt_Falloff_Texture1", GX_TEXMTX0, "GXLoadTexMtxImm(30, 0)"},
                              {"Qrv3_Cpt_Falloff_Texture2", GX_TEXMTX0, "GXLoadTexMtxImm(30, 0)"},
                              {"Qrv3_Cpt_Falloff_Texture1Envmap", GX_TEXMTX2, "GXLoadTexMtxImm(36, 0)"}}) {
    SCOPED_TRACE(c.member);
    auto a = FalloffPrim(c.member, kDiffering), b = FalloffPrim(c.member, kDiffering);
    a.fields.push_back({"GeomName_MatAnim0", StoredMatrix(first)});
    b.fields.push_back({"GeomName_MatAnim0", StoredMatrix(second)});
    Load({a, b});
    const std::vector<std::string> one = FirstDraw();
    // Row-vector storage turns into three rows of four: the offsets 0.25 and 0.5 move from the
    // last row to the end of the first and second rows.
    EXPECT_EQ(TexMatrix(c.matrix), (std::vector<float>{1, 0, 0, 0.25f, 0, 1, 0, 0.5f, 0, 0, 1, 0}));
    const std::vector<std::string> two = Logged(PrimAt(1));
    EXPECT_EQ(Count(two, c.load), 1);
    EXPECT_EQ(Count(two, "GXLoadTexObj(0,"), 0) << "block flag 0 is clear";
    EXPECT_EQ(TexMatrix(c.matrix), (std::vector<float>{2, 0, 0, 0.75f, 0, 2, 0, 0, 0, 0, 1, 0}));
    // The environment-map member keeps layer 0's matrix at id 36; for it the load and its values
    // are checked above, but not its place in the log.
    if (c.matrix == GX_TEXMTX0) {
      // Loaded at the binding, after the layer's texture and before the draw.
      EXPECT_GT(IndexOf(one, c.load), IndexOf(one, "GXLoadTexObj(0,"));
      EXPECT_LT(IndexOf(one, c.load), IndexOf(one, "GXBegin"));
    }
  }
}

TEST_F(WorldFalloff, TheEnvironmentMapMemberEndsIndirectTexturingAfterItsDraw) {
  const std::string member = "Qrv3_Cpt_Falloff_Texture1Envmap";
  Load({FalloffPrim(member, kDiffering)});
  const std::vector<std::string> log = FirstDraw();
  EXPECT_TRUE(Has(log, "GXSetNumIndStages(1)"));
  EXPECT_EQ(Count(log, "GXSetTevIndirect(1,"), 1) << "on the map layer's stage";
  const int begin = LastIndexOf(log, "GXBegin");
  // Without a GXBegin the position would be -1, and any later match would pass the order checks
  // below.
  ASSERT_GE(begin, 0);
  // Indirect set-up stays in the processor until changed. Left on, it would shift the texture
  // lookups of a following primitive that uses stage 1, so the member has to switch it off itself
  // once its vertices are sent.
  EXPECT_GT(LastIndexOf(log, "GXSetNumIndStages(0)"), begin);
  EXPECT_GT(LastIndexOf(log, "GXSetTevDirect(1)"), begin);
  EXPECT_EQ(GXHostGetState().numIndStages, 0u);
  EXPECT_EQ(Count(log, "GXLoadTexObj(5,"), 1) << "the splay texture, bound on the block change";
}

}  // namespace
