// The skinned character members' block: the blend of the palette per weight record, the normal
// matrices, the lit colours of each vertex (saturated, with the character alpha), the stage
// programme of each member with and without fog and with a split palette, and the draws that
// records out of range skip. Read from the call log, the lit-colour buffer and the normal scratch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "skinfixture.h"

namespace {

using skintest::g_skin;
using skintest::kPlayer;
using skintest::kSkin;
using skintest::Record;
using worldtest::g_engine;

// Keeps the order of the log, so back() gives the last call made and the tail gives the latest
// ones. The match is by prefix, so "GXSetTevSwapMode" would also pick up the
// "GXSetTevSwapModeTable" lines.
std::vector<std::string> SkinOnly(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// Vertices whose bind-pose normals point along z.
std::vector<tools::MemberVertex> Upright(size_t n) { return membertest::Vertices(n); }

// An affine matrix with a different number in each place of its upper three rows, so a swapped row
// or column shows up in a comparison. Distinct(1) has 1, 2, 3, 4 in row 0 and 5, 6, 7, 8 in row 1.
// The bottom row is 0, 0, 0, 1, as the column-vector form needs.
MATRIX4 Distinct(float base) {
  MATRIX4 m{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.m[r][c] = base + float(4 * r + c);
  m.m[3][0] = m.m[3][1] = m.m[3][2] = 0.0f, m.m[3][3] = 1.0f;
  return m;
}

// Owns the textures a test makes. A bound primitive holds a plain pointer to its TAR, so both
// vectors keep their objects until TearDown.
class SkinBlocks : public skintest::SkinFixture {
 protected:
  void TearDown() override {
    // Each TAR goes before the SHAPE it was built from.
    for (QelGL::TAR* t : m_textures) delete t;
    for (SHAPE* s : m_shapes) SHAPE_destroy(s);
    SkinFixture::TearDown();
  }

  // A colour-index texture whose palette is kept in two halves.
  QelGL::TAR* SplitTexture() {
    SHAPE* shape = SHAPE_create(4, 4, 8, 32, 0, 0);
    SHAPE_clut(shape)->id = 0x33;
    m_shapes.push_back(shape);
    m_textures.push_back(new QelGL::TAR(shape));
    return m_textures.back();
  }

  // Works on primitive 0 of the loaded model, so it must follow LoadMembers; loading again gives
  // primitives that need binding anew.
  void BindTexture(const char* member, QelGL::TAR* texture) {
    PrimAt(0)->GetFields()[tools::MemberFieldSlot(member, "Texture")].data.Set(texture);
  }

  std::vector<SHAPE*> m_shapes;
  std::vector<QelGL::TAR*> m_textures;
};

// ---- the palette blend and the normal matrices -------------------------------------------------

TEST_F(SkinBlocks, EachRecordBlendsItsPaletteMatricesIntoItsNormalMatrix) {
  g_skin.palette[1] = Distinct(1), g_skin.palette[2] = Distinct(-3), g_skin.palette[3] = Distinct(7);
  // WeightWord puts the palette index in the low byte of the weight, so a zero weight is exactly
  // 0.0 only with index 0; index 2 would leave the word 0x00000002, a tiny non-zero number. Record
  // 0 relies on this: its 0.7 of matrix 3 is ignored and matrix 1 is taken whole, not scaled by
  // 0.3.
  const std::vector<Record> records = {{{0.3f, 0.0f, 0.7f}, {1, 0, 3}},    // w1 = 0.0 exactly: matrix 1 alone
                                       {{0.25f, 0.75f, 0.0f}, {1, 2, 0}},  // a quarter of 1, three of 2
                                       {{0.5f, 0.25f, 0.25f}, {1, 2, 3}}};
  LoadMembers({skintest::SkinPrim(kSkin, Upright(3), records, {0, 1, 2})});
  DrawFirst();
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Compared exactly, because this record's matrix is taken over without a multiplication. The
      // model matrix is the identity here, so the normal matrix is the blend itself.
      EXPECT_EQ(g_skin.normals[0].m[r][c], g_skin.palette[1].m[r][c]) << r << c;
      const MATRIX4 &a = g_skin.palette[1], &b = g_skin.palette[2], &d = g_skin.palette[3];
      // The index bits left in a weight change it slightly, hence the tolerance. For element 0, 0:
      // 0.25 * 1 + 0.75 * -3 = -2 here, and 0.5 * 1 + 0.25 * -3 + 0.25 * 7 = 1.5 for record 2.
      EXPECT_NEAR(g_skin.normals[1].m[r][c], 0.25f * a.m[r][c] + 0.75f * b.m[r][c], 1e-4f) << r << c;
      EXPECT_NEAR(g_skin.normals[2].m[r][c], 0.5f * a.m[r][c] + 0.25f * b.m[r][c] + 0.25f * d.m[r][c], 1e-4f);
    }
}

// The two inputs use opposite conventions, so the model has to be transposed before it multiplies
// the blend. The turns are chosen so that mistakes give other numbers in column 2, the image of z:
// an untransposed model gives +1 in row 0, and the model applied before the blend gives 1 in row
// 1.
TEST_F(SkinBlocks, NormalMatricesAreTheModelRotationTimesTheBlend) {
  // The model turns a quarter about z (row-vector form: x goes to y); matrix 1 turns z into y.
  g_skin.model = skintest::Identity();
  g_skin.model.m[0][0] = 0, g_skin.model.m[0][1] = 1, g_skin.model.m[1][0] = -1, g_skin.model.m[1][1] = 0;
  MATRIX4& p = g_skin.palette[1];
  p.m[1][1] = 0, p.m[1][2] = 1, p.m[2][1] = -1, p.m[2][2] = 0;
  LoadMembers({skintest::SkinPrim(kSkin, Upright(3), {{{1, 0, 0}, {1, 0, 0}}}, {0, 0, 0})});
  DrawFirst();
  // z goes to y by the record, then y to -x by the model.
  EXPECT_FLOAT_EQ(g_skin.normals[0].m[0][2], -1.0f);
  EXPECT_FLOAT_EQ(g_skin.normals[0].m[1][2], 0.0f);
  EXPECT_FLOAT_EQ(g_skin.normals[0].m[2][2], 0.0f);
}

// ---- the lit colours ----------------------------------------------------------------------------

struct LitCase {
  const char* what;
  float c0[3];
  float alpha;
  // Red, green, blue and alpha from the top byte down, as LitWord reads them. A half becomes 0x7F,
  // since 127.5 is cut and not rounded up.
  uint32_t word;
};

const LitCase kLitCases[] = {
    {"white light, opaque", {1, 1, 1}, 1.0f, 0xFFFFFFFFu},
    {"red saturates at 255, green at 0; alpha 1.5 at 255", {2, -1, 0.5f}, 1.5f, 0xFF007FFFu},
    {"alpha 0", {1, 1, 1}, 0.0f, 0xFFFFFF00u},
};

TEST_F(SkinBlocks, LitColoursAreSaturatedWithTheCharacterAlpha) {
  for (const LitCase& c : kLitCases) {
    // With just the first three coefficients set, the light does not depend on the normal, so the
    // three vertices must get the same colour.
    std::fill(std::begin(g_skin.irradiance), std::end(g_skin.irradiance), 0.0f);
    for (int k = 0; k < 3; ++k) g_skin.irradiance[k] = c.c0[k];
    // The character alpha is the fourth float of its vector; the other three stay at 1.
    g_skin.alpha[3] = c.alpha;
    LoadMembers({skintest::SkinPrim(kSkin, Upright(3), {{{1, 0, 0}, {0, 0, 0}}}, {0, 0, 0})});
    DrawFirst();
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(LitWord(i), c.word) << c.what << " vertex " << i;
  }
}

// The record indices run 0, 1, 1, 0, so a colour taken by vertex position, or carried over from
// the vertex before, would not match. Black still has alpha 255 from the character alpha, hence
// 0x000000FF.
TEST_F(SkinBlocks, EachVertexIsLitByItsOwnRecordsNormal) {
  // E = y of the skinned normal: record 0 leaves z up (black), record 1 turns z into y (white).
  g_skin.irradiance[4 * 8 + 0] = g_skin.irradiance[4 * 8 + 1] = g_skin.irradiance[4 * 8 + 2] = 1.0f;
  MATRIX4& p = g_skin.palette[1];
  p.m[1][1] = 0, p.m[1][2] = 1, p.m[2][1] = -1, p.m[2][2] = 0;
  LoadMembers({skintest::SkinPrim(kSkin, Upright(4), {{{1, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {1, 0, 0}}}, {0, 1, 1, 0})});
  DrawFirst();
  EXPECT_EQ(LitWord(0), 0x000000FFu);
  EXPECT_EQ(LitWord(1), 0xFFFFFFFFu);
  EXPECT_EQ(LitWord(2), 0xFFFFFFFFu);
  EXPECT_EQ(LitWord(3), 0x000000FFu);
}

// ---- the stage programmes -------------------------------------------------------------------

// Inputs as logged: colour CPREV 0, TEXC 8, TEXA 9, RASC 10, KONST 14, ZERO 15; alpha APREV 0,
// TEXA 4, RASA 5, ZERO 7. Operations (stage, op, bias, scale, clamp, out): scale 0 is x1, 1 x2,
// 3 a half; the overbright colours send the last stage one step up. Channels 4 COLOR0A0,
// 5 COLOR1A1, 255 none; map 256 none.
struct SkinProgrammeCase {
  const char* what;
  const char* member;
  bool fog;
  bool split;
  int stages;
  int texCoords;
  int channels;
  // Calls that must be somewhere in the log; their order is not checked.
  std::vector<std::string> lines;
};

// A stage computes d + (1 - c) * a + c * b. Inputs 15, 0, 10, 15 therefore multiply the previous
// colour by the lit one, and the fog stage's 0, 8, 9, 15 blend from the previous colour to the fog
// texture by that texture's alpha. Half and then double leaves the fogged colour at the same x1 as
// the fogless last stage. With a split palette, stage 0 keeps red through a constant of 255, 0, 0
// and stage 1 adds green and blue from map 1 at the same coordinate, which moves the lit stage
// from 1 to 2.
const SkinProgrammeCase kProgrammes[] = {
    {"skin: texture x lit colour, halved then doubled",
     kSkin,
     false,
     false,
     2,
     1,
     1,
     {"GXSetTevOrder(0, 0, 0, 255)", "GXSetTevColorIn(0, 15, 15, 15, 8)", "GXSetTevAlphaIn(0, 7, 7, 7, 4)",
      "GXSetTevOrder(1, 255, 256, 4)", "GXSetTevColorIn(1, 15, 0, 10, 15)", "GXSetTevAlphaIn(1, 7, 0, 5, 7)",
      "GXSetTevColorOp(1, 0, 0, 0, 1, 0)"}},
    {"skin with fog: the lit stage stays halved, the fog stage doubles",
     kSkin,
     true,
     false,
     3,
     2,
     1,
     {"GXSetTevColorOp(1, 0, 0, 3, 1, 0)", "GXSetTevOrder(2, 1, 6, 4)", "GXSetTevColorIn(2, 0, 8, 9, 15)",
      "GXSetTevAlphaIn(2, 7, 7, 7, 0)", "GXSetTevColorOp(2, 0, 0, 1, 1, 0)"}},
    {"player: texture x baked x lit x 2",
     kPlayer,
     false,
     false,
     3,
     1,
     2,
     {"GXSetTevOrder(1, 255, 256, 4)", "GXSetTevColorIn(1, 15, 0, 10, 15)", "GXSetTevAlphaIn(1, 7, 7, 7, 0)",
      "GXSetTevColorOp(1, 0, 0, 0, 1, 0)", "GXSetTevOrder(2, 255, 256, 5)", "GXSetTevColorIn(2, 15, 0, 10, 15)",
      "GXSetTevAlphaIn(2, 7, 0, 5, 7)", "GXSetTevColorOp(2, 0, 0, 1, 1, 0)"}},
    {"skin, split palette: map 0 red and alpha, map 1 green and blue",
     kSkin,
     false,
     true,
     3,
     1,
     1,
     {"GXSetTevSwapMode(0, 0, 1)", "GXSetTevColorIn(0, 15, 8, 14, 15)", "GXSetTevKColor(0, 255, 0, 0, 255)",
      "GXSetTevKColorSel(0, 12)", "GXSetTevOrder(1, 0, 1, 255)", "GXSetTevSwapMode(1, 0, 2)",
      "GXSetTevColorIn(1, 15, 8, 14, 0)", "GXSetTevAlphaIn(1, 7, 7, 7, 0)", "GXSetTevKColor(1, 0, 255, 255, 0)",
      "GXSetTevKColorSel(1, 13)", "GXSetTevColorIn(2, 15, 0, 10, 15)"}},
};

TEST_F(SkinBlocks, EachMemberBuildsItsProgramme) {
  for (const SkinProgrammeCase& c : kProgrammes) {
    g_engine.fogParams[0] = 0.01f, g_engine.fogParams[2] = 0.5f;
    // The fourth fog parameter decides whether the fog stage is built. The values stay in g_engine
    // for the next case, so it is written for both settings; SkinFixture::TearDown resets it.
    g_engine.fogParams[3] = c.fog ? 1.0f : 0.0f;
    LoadMembers({skintest::SkinPrim(c.member, Upright(3), {{{1, 0, 0}, {0, 0, 0}}}, {0, 0, 0})});
    if (c.split) BindTexture(c.member, SplitTexture());
    const std::vector<std::string> log = DrawFirst();
    EXPECT_TRUE(Has(log, "GXSetNumTevStages(" + std::to_string(c.stages) + ")")) << c.what;
    // The last call is the one in force when the primitive is drawn, whatever earlier calls set.
    EXPECT_EQ(SkinOnly(log, "GXSetNumTexGens").back(), "GXSetNumTexGens(" + std::to_string(c.texCoords) + ")")
        << c.what;
    EXPECT_EQ(SkinOnly(log, "GXSetNumChans").back(), "GXSetNumChans(" + std::to_string(c.channels) + ")") << c.what;
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(log, line)) << c.what << ": " << line;
  }
}

// Swap tables are state shared by later draws. A split draw loads tables 1 and 2 for its two
// halves, then puts back GX's initial contents: red in all three colours for table 1, green for
// table 2, alpha kept in both.
TEST_F(SkinBlocks, ASplitDrawPutsTheSwapTablesBack) {
  LoadMembers({skintest::SkinPrim(kSkin, Upright(3), {{{1, 0, 0}, {0, 0, 0}}}, {0, 0, 0})});
  BindTexture(kSkin, SplitTexture());
  const std::vector<std::string> tables = SkinOnly(DrawFirst(), "GXSetTevSwapModeTable");
  // Other table calls may come earlier in the log, so just the last four are compared.
  ASSERT_GE(tables.size(), 4u);
  const std::vector<std::string> expected = {
      "GXSetTevSwapModeTable(1, 0, 1, 1, 3)", "GXSetTevSwapModeTable(2, 1, 3, 0, 1)",
      "GXSetTevSwapModeTable(1, 0, 0, 0, 3)", "GXSetTevSwapModeTable(2, 1, 1, 1, 3)"};
  EXPECT_EQ(std::vector<std::string>(tables.end() - 4, tables.end()), expected);
}

// The second primitive is drawn without StartModel, so it inherits the state of the split draw. It
// must select table 0 for its own stage 0; the tables themselves need no reload.
TEST_F(SkinBlocks, APlainDrawAfterASplitOneReadsTheTextureUnswapped) {
  LoadMembers({skintest::SkinPrim(kSkin, Upright(3), {{{1, 0, 0}, {0, 0, 0}}}, {0, 0, 0}),
               skintest::SkinPrim(kSkin, Upright(3), {{{1, 0, 0}, {0, 0, 0}}}, {0, 0, 0})});
  BindTexture(kSkin, SplitTexture());
  DrawFirst(0);
  const std::vector<std::string> log = Logged(PrimAt(1));
  EXPECT_TRUE(Has(log, "GXSetTevSwapMode(0, 0, 0)"));
  EXPECT_EQ(Count(log, "GXSetTevSwapModeTable"), 0);
}

TEST_F(SkinBlocks, TheCoordinateAdjustMovesTextureCoordinatesOnEveryDraw) {
  tools::MemberGeoPrimDesc p = skintest::SkinPrim(kSkin, Upright(3), {{{1, 0, 0}, {0, 0, 0}}}, {0, 0, 0});
  tools::ModelFieldDesc adjust;
  adjust.data.assign(16, 0);
  const float values[4] = {0.25f, -0.5f, 3.0f, 4.0f};
  // Model fields are big-endian, unlike the host-order variables in g_skin.
  for (int i = 0; i < 4; ++i) corelib::StoreBE<float>(adjust.data.data() + 4 * i, values[i]);
  p.fields.push_back({"GeomName_StqAdjust", adjust});
  LoadMembers({p, p});
  DrawFirst(0);
  const std::vector<std::string> again = Logged(PrimAt(1));
  // 30 is GX_TEXMTX0 and 1 the 2x4 matrix type.
  EXPECT_EQ(Count(again, "GXLoadTexMtxImm(30, 1)"), 1) << "sent again without a state reset";
  EXPECT_TRUE(Has(again, "GXSetTexCoordGen2(0, 1, 4, 30, 0, 125)"));
  float rows[8] = {};
  // A matrix index counts rows of four floats, so the matrix starts at float 4 * 30 = 120. The
  // first two adjust values land in the translation column; 3 and 4 do not appear in it.
  ASSERT_TRUE(GXHostReadPosMem(4 * GX_TEXMTX0, 8, rows));
  const float expected[8] = {1, 0, 0, 0.25f, 0, 1, 0, -0.5f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rows[i], expected[i]) << i;
}

// ---- records out of range -------------------------------------------------------------------

TEST_F(SkinBlocks, RecordsPastTheNormalMatricesOrAVertexPastTheRecordsSkipTheDraw) {
  const Record one = {{1, 0, 0}, {0, 0, 0}};
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::vector<uint8_t> indices;
  } cases[] = {
      {"eleven records", std::vector<Record>(11, one), {0, 0, 0}},
      {"an index equal to the record count", {one, one}, {0, 2, 1}},
      {"no records", {}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A marker that blending these records would overwrite with the identity's 1, so the check
    // below shows that the draw was dropped before a normal matrix was written.
    for (MATRIX4& m : g_skin.normals) m.m[0][0] = 5.0f;
    LoadMembers({skintest::SkinPrim(kSkin, Upright(3), c.records, c.indices)});
    SetComputationIndex(0);
    StartModel();
    const Sent sent = Draw(PrimAt(0));
    EXPECT_TRUE(sent.fifo.empty()) << c.what;
    for (const char* call : {"GXSetNumTevStages", "GXSetTevColorIn", "GXCallDisplayList", "GXLoadTexMtxImm"})
      EXPECT_EQ(Count(sent.log, call), 0) << c.what << ": " << call;
    // Lit colours are written through a redirected pipe, which would add a second call; one is
    // logged even for a skipped draw.
    EXPECT_EQ(Count(sent.log, "GXRedirectWriteGatherPipe"), 1) << c.what << ": no lit colours";
    for (const MATRIX4& m : g_skin.normals) EXPECT_EQ(m.m[0][0], 5.0f) << c.what;
  }
  // Ten records, each vertex naming the last: drawn.
  LoadMembers({skintest::SkinPrim(kSkin, Upright(3), std::vector<Record>(10, one), {9, 9, 9})});
  // Ten records fill the ten normal matrices exactly and 9 is the last valid index, so both limits
  // are tested from the side that still draws.
  EXPECT_EQ(Count(DrawFirst(), "GXSetNumTevStages"), 1);
}

}  // namespace
