// The world members with two or three layers and with an environment map, through the
// graphics call log: the stages each layer adds and the registers between them, the combine
// modes, the texture matrices, the environment-map generators and the indirect stage.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_state.h"
#include "worldfixture.h"
#include "writers/gxtexture.h"

namespace {

using worldtest::g_engine;
using worldtest::Prim;

// Each test describes primitives, loads them into the fixture's model, puts textures into the
// loaded fields, sets the engine variables or view matrix, and then reads back the graphics calls
// one primitive made. FirstDraw starts the model and logs a primitive, so its log holds the set-up
// of a block change; a further Logged call without a new start shows what a following primitive
// repeats. Expectations are matched against the log's text, and where numbers matter against the
// matrix memory of the host's graphics state. The engine variables and the global matrices outlive
// a test, so the fixture puts them back afterwards.
std::vector<uint8_t> StoredWordBytes(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> bytes(4 * words.size());
  size_t i = 0;
  for (uint32_t w : words) corelib::StoreBE<uint32_t>(bytes.data() + 4 * i++, w);
  return bytes;
}

// Takes the bytes by value and moves them in, so the description owns its data and the caller's
// buffer may go.
tools::ModelFieldDesc OwnField(std::vector<uint8_t> bytes) {
  tools::ModelFieldDesc f;
  f.data = std::move(bytes);
  return f;
}

// A 4 x 4 row-vector matrix as the model file stores it.
tools::ModelFieldDesc LayerStoredMatrix(const float (&m)[16]) {
  // The bit pattern of the float is stored, not a converted number: 0.25f is 0x3E800000 and is
  // written as 3E 80 00 00. As vectors are rows, the translation lies in elements 12 to 14.
  std::vector<uint8_t> bytes(64);
  for (int i = 0; i < 16; ++i) corelib::StoreBE<uint32_t>(bytes.data() + 4 * i, std::bit_cast<uint32_t>(m[i]));
  return OwnField(bytes);
}

// The field is four words long and the tests vary just the first: zero gives the normal mapping, a
// word with a bit set the eye-vector mapping.
tools::ModelFieldDesc EnvMapType(uint32_t word0) { return OwnField(StoredWordBytes({word0, 0, 0, 0})); }

constexpr uint32_t kFloatOne = 0x3F800000u;
// Equal to zero when compared as a float but not as an integer, so it tells a test of the bits
// from a test of the value.
constexpr uint32_t kNegativeZero = 0x80000000u;

// The fixture owns the shapes and textures a test makes and keeps them until TearDown, since
// loaded primitives are drawn with them. Call Load first, then Bind, set the engine variables and
// the view, and draw last.
class WorldLayers : public worldtest::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // Tests overwrite these global matrices, so they are saved here and written back in TearDown.
    std::memcpy(m_savedView, QelGLInternal::gGlobalViewMatrix, sizeof m_savedView);
    std::memcpy(m_savedModelView, QelGLInternal::gGlobalModelViewMatrix, sizeof m_savedModelView);
  }
  void TearDown() override {
    // Clears the fade and fog a test has set, which would otherwise add stages to the next test's
    // programme.
    g_engine = worldtest::EngineVariables{};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, m_savedView, sizeof m_savedView);
    std::memcpy(QelGLInternal::gGlobalModelViewMatrix, m_savedModelView, sizeof m_savedModelView);
    // The textures were built on the shapes, so they are deleted before the shapes are destroyed.
    for (QelGL::TAR* t : m_textures) delete t;
    for (SHAPE* s : m_shapes) SHAPE_destroy(s);
    WorldFixture::TearDown();
  }

  // The index must be set before the model starts, and the start must come before the draw.
  // Another draw logged without StartModel then counts as a later primitive of the same block.
  std::vector<std::string> FirstDraw(int16_t index = 3, size_t prim = 0) {
    SetComputationIndex(index);
    StartModel();
    return Logged(PrimAt(prim));
  }

  // An opaque grey texture of the size.
  QelGL::TAR* Texture(u32 width, u32 height) {
    // RGBA8 takes four bytes a pixel, as does a 32-bit shape, so the encoded texels fit when both
    // sides are multiples of 4: 128 x 64 gives 32768 bytes. The format id has to agree with the
    // layout the encoder writes.
    SHAPE* shape = SHAPE_create(int(width), int(height), 32, 0, 0, 0);
    shape->id = 0x16;  // RGBA8
    const std::vector<uint8_t> texels =
        tools::EncodeGXTexture(GX_TF_RGBA8, std::vector<uint8_t>(width * height * 4, 128), width, height);
    std::memcpy(SHAPE_data(shape), texels.data(), texels.size());
    m_shapes.push_back(shape);
    m_textures.push_back(new QelGL::TAR(shape));
    return m_textures.back();
  }
  // Writes into the loaded primitive's field, so it must follow Load and precede the draw that
  // should see the texture.
  void Bind(size_t prim, const std::string& member, const char* field, QelGL::TAR* texture) {
    PrimAt(prim)->GetFields()[tools::WorldFieldSlot(member, field)].data.Set(texture);
  }

  // Builds a call as the log prints it, with arguments joined by a comma and a space, so that
  // expectations can use the platform's constants instead of bare numbers.
  static std::string Line(const char* call, std::initializer_list<int> args) {
    std::string s = std::string(call) + "(";
    bool first = true;
    for (int a : args) {
      s += (first ? "" : ", ") + std::to_string(a);
      first = false;
    }
    return s + ")";
  }
  // Stage n's lines as the stage table sends them.
  static bool StageHas(const std::vector<std::string>& log, int n, const std::string& line) {
    // With its bracket and comma the pattern "(2," does not match stage 12. As the logged line
    // must also equal the expected one, an expectation that names another stage than n fails.
    const std::string tail = std::string("(").append(std::to_string(n)).append(",");
    for (const std::string& l : log)
      if (l == line && l.find(tail) != std::string::npos) return true;
    return false;
  }
  static std::string Stages(int n) { return "GXSetNumTevStages(" + std::to_string(n) + ")"; }
  // Finds the first line that starts with the prefix, or gives -1; rfind from position 0 is a
  // starts-with test. A prefix cut off after its bracket matches the call with whatever arguments
  // it has.
  static int IndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }
  static int LastIndexOf(const std::vector<std::string>& log, const std::string& prefix) {
    // The index is unsigned: it is tested before it is lowered, so the loop reaches entry 0 and an
    // empty log gives -1.
    for (size_t i = log.size(); i-- > 0;)
      if (log[i].rfind(prefix, 0) == 0) return int(i);
    return -1;
  }
  // The 3 x 4 texture matrix `id` as loaded.
  static std::vector<float> TexMatrix(u32 id) {
    // Matrix ids count rows of four floats, so GX_TEXMTX0, id 30, starts at float 120 and
    // GX_TEXMTX1, id 33, at float 132. The twelve floats are copied, and later loads do not change
    // the result.
    const float* m = GXHostGetState().posMem + id * 4;
    return {m, m + 12};
  }

  float m_savedView[4][4];
  float m_savedModelView[4][4];
  std::vector<SHAPE*> m_shapes;
  std::vector<QelGL::TAR*> m_textures;
};

// ---- the multi-layer programme --------------------------------------------------------------

struct LayerCase {
  const char* name;
  const char* member;
  // Entry 0 is 1 in the cases with fog, entry 1 is the blend type, and entries 2 and 3 are the
  // combine modes of layers 1 and 2.
  float renderFlags[4];
  // Word 0 is a mask with one bit for each layer, words 1 to 3 the alphas of layers 0 to 2. A mask
  // of 3 with 128 and 64 scales layers 0 and 1.
  uint32_t fixedAlpha[4];  // FixedAlphaBlend words
  float fadeOpacity;       // below 1 fades, with the state's compare at 100
  // Above 0 in a case whose renderFlags[0] is 1, it adds one stage after the combines.
  float fogWeight;
  // Two layers take 3 stages, three layers 5: one for each layer and one for each combine. A fixed
  // alpha adds 1, fading 2, fog 1 and blend type 3 another 1. Three layers with three fixed alphas
  // and a fade thus take 5 + 3 + 2 = 10.
  int stages;
  std::vector<std::string> lines;  // in the log, each naming its stage
};

// Argument numbers: colour CPREV 0, APREV 1, C0 2, A0 3, C1 4, A1 5, TEXC 8, RASC 10, ZERO 15;
// alpha APREV 0, A0 1, A1 2, TEXA 4, RASA 5, KONST 6, ZERO 7. Outputs PREV 0, REG0 1, REG1 2.
// The last stage's colour scale is raised by the over-bright setting: where a case checks a
// combine's scale, fog follows it.
const LayerCase kLayerCases[] = {
    {"fixed alpha off, mode 1: layer 0 in REG0, layer 1 blended over it by its alpha",
     "Qrv3_Cpt_Texture2",
     {0, 1, 1, 0},
     {0, 0, 0, 0},
     1.0f,
     0.0f,
     3,
     {"GXSetTevColorOp(0, 0, 0, 0, 1, 1)", "GXSetTevAlphaOp(0, 0, 0, 0, 1, 1)", "GXSetTevOrder(1, 1, 1, 4)",
      "GXSetTevColorIn(1, 15, 8, 10, 15)", "GXSetTevAlphaIn(1, 7, 4, 5, 7)", "GXSetTevColorOp(1, 0, 0, 0, 1, 0)",
      "GXSetTevOrder(2, 255, 256, 4)", "GXSetTevColorIn(2, 2, 0, 1, 15)", "GXSetTevAlphaIn(2, 7, 7, 7, 1)",
      "GXSetNumTexGens(2)"}},
    {"fixed alpha 3 (128, 64): registers 0 and 1, the fade compare on 2",
     "Qrv3_Cpt_Texture2",
     {0, 1, 1, 0},
     {3, 128, 64, 0},
     0.5f,
     0.0f,
     7,
     {"GXSetTevColorOp(0, 0, 0, 0, 1, 0)", "GXSetTevKColor(0, 255, 255, 255, 128)", "GXSetTevAlphaIn(1, 7, 0, 6, 7)",
      "GXSetTevKAlphaSel(1, 28)", "GXSetTevColorOp(1, 0, 0, 0, 1, 1)", "GXSetTevAlphaOp(1, 0, 0, 0, 1, 1)",
      "GXSetTevKColor(1, 255, 255, 255, 64)", "GXSetTevAlphaIn(3, 7, 0, 6, 7)", "GXSetTevKAlphaSel(3, 29)",
      "GXSetTevColorOp(3, 0, 0, 0, 1, 0)", "GXSetTevColorIn(4, 2, 0, 1, 15)", "GXSetTevKColor(2, 255, 255, 255, 100)",
      "GXSetTevKAlphaSel(5, 30)", "GXSetTevOrder(6, 2, 7, 4)"}},
    {"mode 0: layer 1's colour, its stage on the constant alpha",
     "Qrv3_Cpt_Texture2",
     {0, 1, 0, 0},
     {0, 0, 0, 0},
     1.0f,
     0.0f,
     3,
     {"GXSetTevAlphaIn(1, 7, 4, 6, 7)", "GXSetTevColorIn(2, 15, 15, 15, 0)", "GXSetTevAlphaIn(2, 7, 7, 7, 1)"}},
    {"mode 6: layer 0's colour, layer 1's alpha",
     "Qrv3_Cpt_Texture2",
     {0, 1, 6, 0},
     {0, 0, 0, 0},
     1.0f,
     0.0f,
     3,
     {"GXSetTevColorIn(2, 15, 15, 15, 2)", "GXSetTevAlphaIn(2, 7, 7, 7, 0)"}},
    {"mode 13: a half added to layer 1, the product doubled",
     "Qrv3_Cpt_Texture2",
     {1, 1, 13, 0},
     {0, 0, 0, 0},
     1.0f,
     0.5f,
     4,
     {"GXSetTevColorOp(1, 0, 1, 0, 1, 0)", "GXSetTevColorIn(2, 15, 0, 2, 15)", "GXSetTevColorOp(2, 0, 0, 1, 1, 0)",
      "GXSetTevOrder(3, 2, 6, 4)"}},
    {"mode 3: subtracted",
     "Qrv3_Cpt_Texture2",
     {1, 1, 3, 0},
     {0, 0, 0, 0},
     1.0f,
     0.5f,
     4,
     {"GXSetTevColorIn(2, 15, 0, 1, 2)", "GXSetTevColorOp(2, 1, 0, 0, 1, 0)"}},
    {"mode -1 combines as 1",
     "Qrv3_Cpt_Texture2",
     {0, 1, -1, 0},
     {0, 0, 0, 0},
     1.0f,
     0.0f,
     3,
     {"GXSetTevAlphaIn(1, 7, 4, 5, 7)", "GXSetTevColorOp(1, 0, 0, 0, 1, 0)", "GXSetTevColorIn(2, 2, 0, 1, 15)"}},
    {"mode 17 combines as 1",
     "Qrv3_Cpt_Texture2AnimUV",
     {0, 1, 17, 0},
     {0, 0, 0, 0},
     1.0f,
     0.0f,
     3,
     {"GXSetTevAlphaIn(1, 7, 4, 5, 7)", "GXSetTevColorIn(2, 2, 0, 1, 15)"}},
    {"blend type 3 adds the pre-multiply stage",
     "Qrv3_Cpt_Texture2",
     {0, 3, 1, 0},
     {0, 0, 0, 0},
     1.0f,
     0.0f,
     4,
     {"GXSetTevColorIn(3, 15, 0, 1, 15)"}},
    {"lightmap, modes 6 and 5: layers 0 and 1 in REG1, layer 2 blended by REG1's alpha",
     "Qrv3_Cpt_Texture2Lightmap",
     {1, 1, 6, 5},
     {0, 0, 0, 0},
     1.0f,
     0.5f,
     6,
     {"GXSetTevColorIn(2, 15, 15, 15, 2)", "GXSetTevAlphaIn(2, 7, 7, 7, 0)", "GXSetTevColorOp(2, 0, 0, 0, 1, 2)",
      "GXSetTevAlphaOp(2, 0, 0, 0, 1, 2)", "GXSetTevOrder(3, 2, 2, 4)", "GXSetTevColorOp(3, 0, 0, 0, 1, 0)",
      "GXSetTevColorIn(4, 0, 4, 5, 15)", "GXSetTevAlphaIn(4, 7, 7, 7, 1)", "GXSetTevColorOp(4, 0, 0, 0, 1, 0)",
      "GXSetTevOrder(5, 3, 6, 4)", "GXSetNumTexGens(4)"}},
    {"lightmap, all three fixed alphas: registers 0 to 2, the fade compare on 3",
     "Qrv3_Cpt_Texture2Lightmap",
     {0, 1, 1, 1},
     {7, 128, 64, 32},
     0.5f,
     0.0f,
     10,
     {"GXSetTevKColor(0, 255, 255, 255, 128)", "GXSetTevKColor(1, 255, 255, 255, 64)",
      "GXSetTevKColor(2, 255, 255, 255, 32)", "GXSetTevKAlphaSel(6, 30)", "GXSetTevColorIn(7, 4, 0, 1, 15)",
      "GXSetTevKColor(3, 255, 255, 255, 100)", "GXSetTevKAlphaSel(8, 31)", "GXSetTevOrder(9, 3, 7, 4)"}},
    {"lightmap, blend type 3 pre-multiplies last",
     "Qrv3_Cpt_Texture2Lightmap",
     {1, 3, 1, 1},
     {0, 0, 0, 0},
     1.0f,
     0.5f,
     7,
     {"GXSetTevOrder(5, 3, 6, 4)", "GXSetTevColorIn(6, 15, 0, 1, 15)"}},
};

TEST_F(WorldLayers, EachLayerIsCombinedOverThoseBelowByItsMode) {
  for (const LayerCase& c : kLayerCases) {
    SCOPED_TRACE(c.name);
    auto p = Prim(c.member);
    // The flags and alphas go into the description before Load, which builds the primitive from
    // it.
    std::copy(c.renderFlags, c.renderFlags + 4, p.renderFlags);
    std::copy(c.fixedAlpha, c.fixedAlpha + 4, p.fixedAlphaBlend);
    Load({p});
    // The compare value shows up in the log as the constant alpha of the fade. 100 differs from
    // the fixed alphas 128, 64 and 32, so the register that holds it can be recognised.
    static_cast<QelGL::GeoPrimState*>(PrimAt(0)->GetFields()[tools::WorldFieldSlot(c.member, "State")].data.get())
        ->SetAlphaCompareValue(100);
    // Both are written for each case because the engine variables carry over from one case to the
    // next: a fade of 0.5 left in place would add two stages to the following programme.
    g_engine.fadeParams[3] = c.fadeOpacity;
    g_engine.fogParams[3] = c.fogWeight;
    const std::vector<std::string> log = FirstDraw();
    EXPECT_TRUE(Has(log, Stages(c.stages))) << c.stages;
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(log, line)) << line;
  }
}

// Texture2's matrices stay as the block change loaded them; AnimUV loads each primitive's own.
TEST_F(WorldLayers, AnimatedMatricesFollowEachPrimitive) {
  // In this row-vector layout the bottom row is the translation: the first matrix moves by (0.25,
  // 0.5), the second doubles and moves by (0.75, 0). Their differences show whose matrix is
  // loaded.
  const float first[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
  const float second[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0.75f, 0, 0, 1};
  for (const char* member : {"Qrv3_Cpt_Texture2AnimUV", "Qrv3_Cpt_Texture2"}) {
    SCOPED_TRACE(member);
    auto a = Prim(member), b = Prim(member);
    a.fields = {{"GeomName_MatAnim0", LayerStoredMatrix(first)}, {"GeomName_MatAnim1", LayerStoredMatrix(first)}};
    b.fields = {{"GeomName_MatAnim0", LayerStoredMatrix(second)}, {"GeomName_MatAnim1", LayerStoredMatrix(second)}};
    Load({a, b});
    FirstDraw();
    // The loaded form is the transpose without its last row, so the stored translation 0.25 and
    // 0.5 becomes the fourth number of rows 0 and 1.
    EXPECT_EQ(TexMatrix(GX_TEXMTX1), (std::vector<float>{1, 0, 0, 0.25f, 0, 1, 0, 0.5f, 0, 0, 1, 0}));
    // Drawn without starting the model again, so the block stays the same and the log shows just
    // what this primitive loads for itself.
    const std::vector<std::string> log = Logged(PrimAt(1));
    const bool animated = std::string(member).ends_with("AnimUV");
    EXPECT_EQ(Count(log, "GXLoadTexMtxImm(30, 0)"), animated ? 1 : 0);
    EXPECT_EQ(Count(log, "GXLoadTexMtxImm(33, 0)"), animated ? 1 : 0);
    // The plain member has matrices in its fields too, yet the second primitive leaves the first
    // one's in place: scale 1 and move (0.25, 0.5) instead of scale 2 and move (0.75, 0).
    const float s = animated ? 2.0f : 1.0f, u = animated ? 0.75f : 0.25f, v = animated ? 0.0f : 0.5f;
    EXPECT_EQ(TexMatrix(GX_TEXMTX0), (std::vector<float>{s, 0, 0, u, 0, s, 0, v, 0, 0, 1, 0}));
    EXPECT_EQ(TexMatrix(GX_TEXMTX1), TexMatrix(GX_TEXMTX0));
  }
}

// ---- the environment-map layer ----------------------------------------------------------------

TEST_F(WorldLayers, TheNormalMappingOffsetsTheMapThroughOneIndirectStage) {
  // No EnvMapType is given here, and the member draws with the normal mapping.
  const std::string member = "Qrv3_Cpt_Texture1Envmap";
  auto p = Prim(member);
  p.renderFlags[1] = 1, p.renderFlags[2] = 1;
  Load({p});
  Bind(0, member, "GeomName_Texture1", Texture(128, 64));
  const std::vector<std::string> log = FirstDraw();
  EXPECT_TRUE(Has(log, "GXSetNumTexGens(3)")) << "UV, the map and the screen";
  // The map's coordinate is the normal through matrix 0, normalised, then passed through the
  // second post matrix. The screen coordinate takes matrix 1, which pushes the ordinary UV to
  // matrix 2.
  EXPECT_TRUE(Has(log, Line("GXSetTexCoordGen2", {1, GX_TG_MTX3x4, GX_TG_NRM, GX_TEXMTX0, 1, GX_PTTEXMTX1})));
  EXPECT_TRUE(Has(log, Line("GXSetTexCoordGen2", {2, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX1, 0, GX_PTIDENTITY})));
  EXPECT_TRUE(Has(log, Line("GXSetTexCoordGen2", {0, GX_TG_MTX3x4, GX_TG_TEX0, GX_TEXMTX2, 0, GX_PTIDENTITY})));
  // Indirect stage 0 reads the splay texture in slot 5 at coordinate 2, the screen position.
  EXPECT_TRUE(Has(log, "GXSetIndTexOrder(0, 2, 5)"));
  EXPECT_TRUE(Has(log, "GXSetIndTexCoordScale(0, 0, 0)"));
  // For a map of 128 x 64 the scales are 64 / 255 = 0.25098 across and 32 / 255 = 0.12549 down.
  EXPECT_TRUE(Has(log, "GXSetIndTexMtx(1, 0 0 0.25098 / 0 0.12549 0, -1)"));
  // The offset applies to stage 1, where the map is sampled. The bias on all three components
  // makes the offsets signed, so a splay texel can shift the lookup either way.
  EXPECT_TRUE(Has(log, Line("GXSetTevIndirect", {1, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF,
                                                 GX_ITW_OFF, 0, 0, GX_ITBA_OFF})));
  EXPECT_EQ(Count(log, "GXSetTevIndirect("), 1);
  EXPECT_TRUE(Has(log, "GXLoadTexObj(1, 128x64, fmt 6)")) << "bound by the set-up";
  EXPECT_EQ(m_textures.back()->ClampModeU(), int(GX_MIRROR)) << "the mirrored wrap stays";
  // On from the set-up to the draw, then off again.
  const int on = IndexOf(log, "GXSetNumIndStages(1)"), off = LastIndexOf(log, "GXSetNumIndStages(0)");
  // The primitive may be drawn by a display list or by GXBegin. A call that does not occur gives
  // -1, so the larger index is the draw, and the indirect state must be undone after it.
  const int direct = LastIndexOf(log, "GXSetTevDirect(1)"), draw = LastIndexOf(log, "GXCallDisplayList");
  const int begin = LastIndexOf(log, "GXBegin");
  ASSERT_GE(on, 0);
  EXPECT_GT(off, std::max(draw, begin));
  EXPECT_GT(direct, std::max(draw, begin));
  // Were the stage count left at 1, the indirect lookup would remain set up for whatever is drawn
  // next.
  EXPECT_EQ(GXHostGetState().numIndStages, 0u);
  EXPECT_TRUE(Has(log, Stages(3)));
  EXPECT_TRUE(Has(log, "GXSetTevOrder(1, 1, 1, 4)"));
}

// Half the side over 255, held at 0.999 because the hardware's indirect matrix takes elements
// below 1. A side of 256 gives 128 / 255 = 0.501961; 512 would give 256 / 255, just over 1, and
// 1024 about 2, so both become 0.999.
TEST_F(WorldLayers, OffsetScalesAreHalfTheMapSizeIn255thsBelowOne) {
  struct Size {
    u32 w, h;
    const char* line;
  };
  for (const Size& s : {Size{128, 64, "GXSetIndTexMtx(1, 0 0 0.25098 / 0 0.12549 0, -1)"},
                        Size{512, 512, "GXSetIndTexMtx(1, 0 0 0.999 / 0 0.999 0, -1)"},
                        Size{256, 1024, "GXSetIndTexMtx(1, 0 0 0.501961 / 0 0.999 0, -1)"}}) {
    SCOPED_TRACE(s.line);
    // With two ordinary layers below it the map is the third texture, but its indirect matrix is
    // the same as in the two-layer member.
    Load({Prim("Qrv3_Cpt_Texture2Envmap")});
    Bind(0, "Qrv3_Cpt_Texture2Envmap", "GeomName_Texture2", Texture(s.w, s.h));
    const std::vector<std::string> log = FirstDraw();
    EXPECT_TRUE(Has(log, s.line));
  }
}

struct EyeCase {
  const char* name;
  uint32_t word0;
};

// The type is tested as bits: -0.0 has its sign bit set and picks the eye vector, though a float
// comparison with zero would take it for the normal mapping.
TEST_F(WorldLayers, AnyBitOfTheTypeChoosesTheEyeVectorMapping) {
  for (const EyeCase& c : {EyeCase{"the float 1.0", kFloatOne}, {"the float -0.0", kNegativeZero}}) {
    SCOPED_TRACE(c.name);
    const std::string member = "Qrv3_Cpt_Texture1Envmap";
    auto p = Prim(member);
    p.fields = {{"EnvMapType", EnvMapType(c.word0)}};
    p.offset[0] = 1, p.offset[1] = 2, p.offset[2] = 3;
    Load({p});
    // Offset (1, 2, 3), then the view's move by (0, 0, -10): the eye is at (-1, -2, 7) in the
    // model, and the map's generator starts by moving the vertices by minus that.
    const float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
    std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
    const std::vector<std::string> log = FirstDraw();
    // UV and the map are enough here: without the splay lookup there is no screen coordinate and
    // no indirect stage.
    EXPECT_TRUE(Has(log, "GXSetNumTexGens(2)"));
    // The position is used in place of the normal, made relative to the eye by matrix 0 and
    // normalised, then taken through the first post matrix.
    EXPECT_TRUE(Has(log, Line("GXSetTexCoordGen2", {1, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, 1, GX_PTTEXMTX0})));
    EXPECT_EQ(Count(log, "GXSetNumIndStages(1)"), 0);
    EXPECT_EQ(Count(log, "GXSetTevIndirect("), 0);
    // The indirect state is reset after the draw in this mapping as well, though it was not
    // switched on, and on stage 0 instead of stage 1.
    EXPECT_GT(LastIndexOf(log, "GXSetTevDirect(0)"), LastIndexOf(log, "GXBegin"));
    EXPECT_GT(LastIndexOf(log, "GXSetNumIndStages(0)"), LastIndexOf(log, "GXBegin"));
    // Adding (1, 2, -7) takes the eye at (-1, -2, 7) to the origin, so the coordinate becomes the
    // vector from the eye to the vertex.
    EXPECT_EQ(TexMatrix(GX_TEXMTX0), (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, -7}));
    // A unit direction (x, y, z) becomes (0.875x, 0.875z, 1): the height drops out, and the last
    // row makes the divisor 1.
    const float* post = GXHostGetState().postMem;
    EXPECT_EQ(std::vector<float>(post, post + 12), (std::vector<float>{0.875f, 0, 0, 0, 0, 0, 0.875f, 0, 0, 0, 0, 1}));
    // The post matrix of the normal mapping follows twelve floats on and is loaded even though
    // this draw does not use it. It turns a normal (0, 0, 1) into (0.5, 0.92).
    const float* normalPost = post + 12;
    EXPECT_EQ(std::vector<float>(normalPost, normalPost + 12),
              (std::vector<float>{-0.866f, 0, 0, 0.5f, 0, -0.866f, 0, 0.92f, 0, 0, 0, 1}));
  }
}

TEST_F(WorldLayers, FixedAlphaOfTheMapLayerScalesItsAlpha) {
  auto p = Prim("Qrv3_Cpt_Texture1Envmap");
  p.renderFlags[1] = 1, p.renderFlags[2] = 1;
  // Mask 2 switches on layer 1 alone, and its alpha is word 2, not word 1.
  p.fixedAlphaBlend[0] = 2, p.fixedAlphaBlend[2] = 90;
  Load({p});
  const std::vector<std::string> log = FirstDraw();
  EXPECT_TRUE(Has(log, Stages(4)));
  EXPECT_TRUE(Has(log, "GXSetTevColorOp(0, 0, 0, 0, 1, 1)")) << "layer 0's own fixed alpha is off";
  // Constant registers are handed out in the order of the layers that use one, so layer 1 gets
  // register 0 when layer 0 has no fixed alpha.
  EXPECT_TRUE(Has(log, "GXSetTevKColor(0, 255, 255, 255, 90)"));
  EXPECT_TRUE(StageHas(log, 2, "GXSetTevAlphaIn(2, 7, 0, 6, 7)"));
  EXPECT_TRUE(StageHas(log, 2, "GXSetTevKAlphaSel(2, 28)"));
  EXPECT_TRUE(StageHas(log, 3, "GXSetTevColorIn(3, 2, 0, 1, 15)"));
  // The fixed alpha is a stage of its own, number 2, which pushes the combine to 3; the offset
  // must stay on stage 1, which samples the map.
  EXPECT_TRUE(Has(log, Line("GXSetTevIndirect", {1, GX_INDTEXSTAGE0, GX_ITF_8, GX_ITB_STU, GX_ITM_0, GX_ITW_OFF,
                                                 GX_ITW_OFF, 0, 0, GX_ITBA_OFF})))
      << "on the layer's own stage";
}

// The set-ups of a block change come once; the rest of the layer follows each primitive.
TEST_F(WorldLayers, ASecondPrimitiveFollowsItsOwnEyeAndKeepsTheMapBound) {
  const std::string member = "Qrv3_Cpt_Texture1Envmap";
  auto p = Prim(member);
  p.fields = {{"EnvMapType", EnvMapType(kFloatOne)}};
  Load({p, p});
  // The two maps differ in size so that the one in use can be told by its width.
  Bind(0, member, "GeomName_Texture1", Texture(16, 16));
  Bind(1, member, "GeomName_Texture1", Texture(32, 32));
  float view[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, -10, 1}};
  std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
  const std::vector<std::string> first = FirstDraw();
  // 64 and 67 are the two post matrices. They and the splay texture belong to the block's set-up,
  // so they appear in the first log and not in the second.
  EXPECT_EQ(Count(first, "GXLoadTexMtxImm(64, 0)"), 1);
  EXPECT_EQ(Count(first, "GXLoadTexMtxImm(67, 0)"), 1);
  EXPECT_EQ(Count(first, "GXLoadTexObj(5,"), 1) << "the splay texture";
  EXPECT_TRUE(Has(first, "GXLoadTexObj(1, 16x16, fmt 6)"));
  // The view moves between the two draws without a new start of the model, so the second primitive
  // has to work out its eye afresh.
  view[3][2] = -20;
  std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
  const std::vector<std::string> second = Logged(PrimAt(1));
  EXPECT_EQ(Count(second, "GXLoadTexMtxImm(64, 0)"), 0);
  EXPECT_EQ(Count(second, "GXLoadTexMtxImm(67, 0)"), 0);
  EXPECT_EQ(Count(second, "GXLoadTexObj(5,"), 0);
  EXPECT_EQ(Count(second, "GXLoadTexObj(1,"), 0) << "block flag 1 is clear";
  EXPECT_EQ(GXHostGetState().texMap[1].width, 16u) << "the first map stays in use";
  EXPECT_EQ(Count(second, "GXLoadTexMtxImm(30, 0)"), 1);
  // With no offset, a view move of -20 puts the eye at z = 20, and the matrix moves the vertices
  // by minus that.
  EXPECT_EQ(TexMatrix(GX_TEXMTX0), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, -20}));
}

// When the eye cannot be worked out, drawing goes on with the eye taken as the model's origin, and
// the message is printed for the first primitive but not for the second.
TEST_F(WorldLayers, ASingularViewReflectsFromTheModelOriginAndSaysSoOnce) {
  const std::string member = "Qrv3_Cpt_Texture2Envmap";
  auto p = Prim(member);
  p.fields = {{"EnvMapType", EnvMapType(kFloatOne)}};
  Load({p, p});
  // The third row is zero, so depth is lost and the matrix has no inverse, although it still has a
  // translation.
  const float flat[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {0, 0, -10, 1}};
  std::memcpy(QelGLInternal::gGlobalViewMatrix, flat, sizeof flat);
  testing::internal::CaptureStdout();
  const std::vector<std::string> log = FirstDraw();
  // Its calls are not looked at; the draw is there to give the message a chance to appear again
  // while the output is captured.
  Logged(PrimAt(1));
  // Pushes text still held in the C library's buffer out to where it is captured, before the
  // capture is read.
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(Has(log, Stages(5)));
  EXPECT_TRUE(Has(log, "GXSetNumTexGens(3)"));
  // The map is layer 2 here and so uses coordinate 2, still through matrix 0, while layer 1's own
  // UV goes through matrix 3.
  EXPECT_TRUE(Has(log, Line("GXSetTexCoordGen2", {2, GX_TG_MTX3x4, GX_TG_POS, GX_TEXMTX0, 1, GX_PTTEXMTX0})));
  EXPECT_TRUE(Has(log, Line("GXSetTexCoordGen2", {1, GX_TG_MTX3x4, GX_TG_TEX1, GX_TEXMTX3, 0, GX_PTIDENTITY})));
  // The identity means the eye is taken at (0, 0, 0), so the vertices are not moved.
  EXPECT_EQ(TexMatrix(GX_TEXMTX0), (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
  EXPECT_GT(LastIndexOf(log, "GXBegin"), 0) << "drawn";
  const std::string message = "Qrv3_Cpt_Texture2Envmap: the position matrix has no inverse";
  const size_t at = out.find(message);
  // Stops the test when the message is missing, as the search for a second copy needs a valid
  // position to start after.
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_EQ(out.find(message, at + 1), std::string::npos) << "once";
}

}  // namespace
