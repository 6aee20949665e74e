// The stage programmes of the textured, colour and glow mesh members, read back from the
// graphics call log: the stages each flag case appends, the constant registers, the coordinate
// count, the fade's state during and after the draw, and when the texture matrices go out.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontextbase.h"
#include "gfxlib/tevstage.h"
#include "gfxlib/texturerendercontext.h"
#include "memberfixture.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"

namespace {

using QelGL::GeoPrimState;
using worldtest::g_engine;

constexpr const char* kProgrammeScaleName = "MeshProgrammeTest::GlobalColorScale";
// The fourth element is the fade: LoadMesh writes it from Flags::w, and the other three stay at 1.
float g_programmeColourScale[4] = {1, 1, 1, 1};

// The model's animated texture matrices, one per layer, as the material animation names them.
constexpr const char* kMatAnimNames[] = {"QRVMatrix::Mesh::MatAnim0", "QRVMatrix::Mesh::MatAnim1",
                                         "QRVMatrix::Mesh::MatAnim2"};
// Scratch offsets 64 bytes apart, the size of one 4 x 4 float matrix, so the three do not overlap.
constexpr uint32_t kMatAnimScratch[] = {64, 128, 192};

// Compared exactly. The tests use values such as 0.25 and -0.75, which floats hold without error,
// so no tolerance is needed.
struct Shift {
  float u, v;
  bool operator==(const Shift&) const = default;
};
// Lets a failed comparison print the two shifts.
std::ostream& operator<<(std::ostream& out, const Shift& s) { return out << "(" << s.u << ", " << s.v << ")"; }

// A texture matrix moving coordinates by `s`, stored as the animation writes it: row-vector
// form, big-endian.
void StoreShift(uint8_t* at, Shift s) {
  // Every fifth element is on the diagonal (0, 5, 10, 15), which makes an identity.
  for (int i = 0; i < 16; ++i) corelib::StoreBE<float>(at + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
  // Byte 48 is float 12, the start of the last row, where the row-vector form keeps its
  // translation.
  corelib::StoreBE<float>(at + 48, s.u);
  corelib::StoreBE<float>(at + 52, s.v);
}

// The shift of the matrix the processor holds for layer `layer`: the last column of its rows.
Shift LoadedShift(int layer) {
  // The matrix load is a queued command; waiting for the processor to finish makes sure the memory
  // read below sees it.
  GXDrawDone();
  float rows[8] = {};
  // Matrix indices count rows of four floats, and each layer's matrix is three indices on. Layer 0
  // is index 30 and starts at float 120, layer 1 is index 33 and starts at 132. Eight floats are
  // the two rows of a 2 x 4 matrix.
  EXPECT_TRUE(GXHostReadPosMem(4 * (GX_TEXMTX0 + 3 * layer), 8, rows));
  return {rows[3], rows[7]};
}

// Fields are stored big-endian, four bytes a value, as the loader expects from model data.
tools::ModelFieldDesc StoredFloatSpan(std::span<const float> values) {
  tools::ModelFieldDesc f;
  f.data.assign(4 * values.size(), 0);
  for (size_t i = 0; i < values.size(); ++i) corelib::StoreBE<float>(f.data.data() + 4 * i, values[i]);
  return f;
}

tools::ModelFieldDesc StoredWords(std::vector<uint32_t> words) {
  tools::ModelFieldDesc f;
  f.data.assign(4 * words.size(), 0);
  for (size_t i = 0; i < words.size(); ++i) corelib::StoreBE<uint32_t>(f.data.data() + 4 * i, words[i]);
  return f;
}

// One draw's flags: RenderFlags F0 to F3, FixedAlphaBlend, "GlobalColorScale" w, "FogParams" w.
struct Flags {
  // The default has F1 at 1, which takes alpha from the vertex; several cases name mode 0
  // explicitly to get the constant alpha instead.
  std::array<float, 4> f = {0, 1, 0, 0};
  // Bit 0 turns on the first fixed alpha and bit 1 the second: the cases use 1 for a single layer
  // and 3 for both.
  uint32_t fixedBits = 0;
  uint8_t fixed0 = 0, fixed1 = 0;
  // Below 1 the draw fades by this factor, which takes a constant register of its own.
  float w = 1.0f;
  // Sets the ramp's w to 1. Fog also needs F0 to be non-zero, as the last case of the table shows.
  bool fog = false;
};

// Draws one mesh primitive with chosen flags and reads back the call log and the primitive's
// state. The flags reach the draw partly as fields of the primitive and partly through globals,
// which LoadMesh fills before loading.
class MeshProgramme : public membertest::MemberFixture {
 protected:
  void SetUp() override {
    MemberFixture::SetUp();
    QelGL::DynamicLoader::RegisterVar(kProgrammeScaleName, g_programmeColourScale);
  }
  void TearDown() override {
    QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(nullptr);
    QelGL::DynamicLoader::UnRegisterVar(kProgrammeScaleName);
    // LoadMesh changes this one element, so resetting it is enough to leave the scale at all ones.
    g_programmeColourScale[3] = 1.0f;
    MemberFixture::TearDown();
  }

  static tools::MemberGeoPrimDesc MeshPrim(const std::string& member, const Flags& flags) {
    tools::MemberGeoPrimDesc p = membertest::Prim(member, membertest::Vertices(3));
    p.external.push_back({"GlobalColorScale", kProgrammeScaleName});
    p.external.push_back({"FogParams", "CFog::fogParams"});
    p.external.push_back({"ModelMatrix", "QelGL::ViewPort::gpModelMatrix"});
    p.external.push_back({"ViewMatrix", "QelGL::ViewPort::gpViewMatrix"});
    p.fields = {{"RenderFlags", StoredFloatSpan(flags.f)},
                {"FixedAlphaBlend", StoredWords({flags.fixedBits, flags.fixed0, flags.fixed1, 0})}};
    // Both fixed alphas are stored as full words although they are byte values, with a zero word
    // to fill the row of four.
    return p;
  }

  // One primitive through computation index `index`; when `animated`, its texture matrices are
  // the model's animated matrix variables.
  void LoadMesh(const std::string& member, const Flags& flags, int16_t index, bool animated = false) {
    g_programmeColourScale[3] = flags.w;
    g_engine.fogParams[0] = 0.01f, g_engine.fogParams[1] = 0.0f, g_engine.fogParams[2] = 0.5f;
    g_engine.fogParams[3] = flags.fog ? 1.0f : 0.0f;
    tools::MemberGeoPrimDesc prim = MeshPrim(member, flags);
    std::vector<tools::ModelVariableDesc> variables;
    // When the primitive is not animated the condition fails at once, so no matrix variable is
    // declared and both lists stay empty.
    for (int k = 0; animated && k < 3; ++k) {
      // The primitive's name and the model's variable are tied together by the shared scratch
      // offset: what is written through the variable is what the member reads.
      prim.modelVariables.push_back({"GeomName_MatAnim" + std::to_string(k), kMatAnimScratch[k]});
      variables.push_back(tools::ScratchVariable(kMatAnimNames[k], kMatAnimScratch[k]));
    }
    LoadMembers({prim}, {}, variables);
    SetComputationIndex(index);
  }

  // The first draw of a model (a state reset) through computation index `index`.
  std::vector<std::string> DrawFirst(const std::string& member, const Flags& flags, int16_t index) {
    LoadMesh(member, flags, index);
    StartModel();
    return Logged(PrimAt(0));
  }

  // Gives writable storage inside the loaded model, or null when the model has no such variable.
  // StoreShift does not check for null, so load with animated set to true first.
  uint8_t* MatAnim(int layer) {
    auto vars = ModelAt().GetVariables();
    auto it = vars.find(kMatAnimNames[layer]);
    return it != vars.end() ? static_cast<uint8_t*>(it->GetData()) : nullptr;
  }

  // Returns the primitive's own state object, not a copy. A test can read what a draw left in it
  // or change it before the next draw.
  GeoPrimState& StateOf(size_t prim, const std::string& member) {
    const int slot = tools::MemberFieldSlot(member, "State");
    return *static_cast<GeoPrimState*>(PrimAt(prim)->GetFields()[slot].data.get());
  }
};

// The lines of the log that begin with `prefix`.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  // Keeps the log's order, so results can be compared as a sequence and back() is the last
  // matching call.
  std::vector<std::string> out;
  for (const std::string& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// One row of the table: a member, its block and flags, and what the draw must send. The lines are
// checked for presence alone, while the stage count, the final coordinate count and the constant
// registers must match exactly.
struct ProgrammeCase {
  const char* what;
  const char* member;
  int16_t index;
  Flags flags;
  // Optional steps add one stage each. One texture with fixed alpha, fade, fog and premultiply
  // makes 5: the texture, then one for each of the four. Two textures with the same flags make 8:
  // each layer and its fixed alpha, the combine, then fade, fog and premultiply.
  int stages;
  // One per texture layer, plus one for the fog ramp, so the colour member goes from 0 to 1 with
  // fog and two textures from 2 to 3.
  int texCoords;
  std::vector<std::string> lines;     // each must be in the log
  // Registers are handed out in order of use, fixed alphas before the fade: 200, 100 and a fade of
  // 0.5 fill registers 0, 1 and 2. The fade is truncated, so 0.5 gives 127 and 0.25 gives 63. An
  // empty list means that no register may be written.
  std::vector<std::string> kColours;  // every GXSetTevKColor, in order
  bool blendsAfter = false;           // "State" left blending (test greater than 0) after the draw
};

// Inputs as logged: colour CPREV 0, APREV 1, C0 2, A0 3, TEXC 8, TEXA 9, RASC 10, RASA 11, ONE 12,
// ZERO 15; alpha APREV 0, A0 1, TEXA 4, RASA 5, KONST 6, ZERO 7. Operations (stage, op, bias,
// scale, clamp, out): bias 1 adds a half; scale 0 is x1, 1 x2, 2 x4, 3 a half; out 1 is
// register 0. The last stage goes out one scale step up under the overbright colours.
const ProgrammeCase kCases[] = {
    {"one texture, plain: texture x vertex colour, doubled",
     "Qrv3_Msh_Texture1",
     3,
     {},
     1,
     1,
     {"GXSetTevColorIn(0, 15, 8, 10, 15)", "GXSetTevAlphaIn(0, 7, 4, 5, 7)", "GXSetTevColorOp(0, 0, 0, 1, 1, 0)",
      "GXSetTevOrder(0, 0, 0, 4)"},
     {}},
    {"one texture, fixed alpha 64, fading by 0.25, fog, premultiplied",
     "Qrv3_Msh_Texture1",
     3,
     {{1, 3, 0, 0}, 1, 64, 0, 0.25f, true},
     5,
     2,
     {"GXSetTevAlphaIn(1, 7, 0, 6, 7)", "GXSetTevKAlphaSel(1, 28)", "GXSetTevAlphaIn(2, 7, 0, 6, 7)",
      "GXSetTevKAlphaSel(2, 29)", "GXSetTevOrder(3, 1, 6, 4)", "GXSetTevColorIn(3, 0, 15, 9, 15)",
      "GXSetTevColorIn(4, 15, 0, 1, 15)", "GXSetTevColorOp(4, 0, 0, 0, 1, 0)"},
     {"GXSetTevKColor(0, 255, 255, 255, 64)", "GXSetTevKColor(1, 255, 255, 255, 63)"}},
    {"one texture, mode 14 adds a half",
     "Qrv3_Msh_Texture1",
     3,
     {{0, 14, 0, 0}},
     1,
     1,
     {"GXSetTevColorOp(0, 0, 1, 1, 1, 0)"},
     {}},
    {"one texture, mode 0 takes the constant alpha",
     "Qrv3_Msh_Texture1",
     3,
     {{0, 0, 0, 0}},
     1,
     1,
     {"GXSetTevAlphaIn(0, 7, 4, 6, 7)"},
     {}},
    {"one texture, lit: the lit colour on channel 1, not doubled",
     "Qrv3_Msh_Texture1AnimUV",
     4,
     {},
     2,
     1,
     {"GXSetTevOrder(1, 255, 256, 5)", "GXSetTevColorIn(1, 15, 0, 10, 15)", "GXSetTevAlphaIn(1, 7, 0, 6, 7)",
      "GXSetTevColorOp(1, 0, 0, 0, 1, 0)"},
     {}},
    {"one texture, lit and fading: the fade constant on the lit stage",
     "Qrv3_Msh_Texture1",
     4,
     {{0, 1, 0, 0}, 0, 0, 0, 0.5f},
     2,
     1,
     {"GXSetTevKAlphaSel(1, 28)"},
     {"GXSetTevKColor(0, 255, 255, 255, 127)"}},
    {"two textures, plain: layer 0 into register 0, layer 1 over it by its alpha",
     "Qrv3_Msh_Texture2",
     3,
     {{0, 1, 1, 0}},
     3,
     2,
     {"GXSetTevColorOp(0, 0, 0, 0, 1, 1)", "GXSetTevAlphaOp(0, 0, 0, 0, 1, 1)", "GXSetTevOrder(1, 1, 1, 4)",
      "GXSetTevColorOp(1, 0, 0, 0, 1, 0)", "GXSetTevColorIn(2, 2, 0, 1, 15)", "GXSetTevAlphaIn(2, 7, 7, 7, 1)"},
     {}},
    {"two textures, both fixed alphas, fading, fog, premultiplied",
     "Qrv3_Msh_Texture2",
     3,
     {{1, 3, 1, 0}, 3, 200, 100, 0.5f, true},
     8,
     3,
     {"GXSetTevColorOp(0, 0, 0, 0, 1, 0)", "GXSetTevColorOp(1, 0, 0, 0, 1, 1)", "GXSetTevAlphaIn(3, 7, 0, 6, 7)",
      "GXSetTevColorIn(4, 2, 0, 1, 15)", "GXSetTevKAlphaSel(5, 30)", "GXSetTevOrder(6, 2, 6, 4)",
      "GXSetTevColorIn(6, 0, 15, 9, 15)", "GXSetTevColorIn(7, 15, 0, 1, 15)", "GXSetTevColorOp(7, 0, 0, 0, 1, 0)"},
     {"GXSetTevKColor(0, 255, 255, 255, 200)", "GXSetTevKColor(1, 255, 255, 255, 100)",
      "GXSetTevKColor(2, 255, 255, 255, 127)"}},
    {"two textures, mode 6: layer 0's colour with layer 1's alpha",
     "Qrv3_Msh_Texture2AnimUV",
     3,
     {{0, 1, 6, 0}},
     3,
     2,
     {"GXSetTevColorIn(2, 15, 15, 15, 2)", "GXSetTevAlphaIn(2, 7, 7, 7, 0)"},
     {}},
    {"two textures, mode 13: layer 1 adds a half, the product doubled",
     "Qrv3_Msh_Texture2",
     3,
     {{0, 1, 13, 0}},
     3,
     2,
     {"GXSetTevColorOp(0, 0, 0, 0, 1, 1)", "GXSetTevColorOp(1, 0, 1, 0, 1, 0)", "GXSetTevColorIn(2, 15, 0, 2, 15)",
      "GXSetTevColorOp(2, 0, 0, 2, 1, 0)"},
     {}},
    {"two textures, mode 3 subtracts",
     "Qrv3_Msh_Texture2",
     3,
     {{0, 1, 3, 0}},
     3,
     2,
     {"GXSetTevColorIn(2, 15, 0, 1, 2)", "GXSetTevColorOp(2, 1, 0, 1, 1, 0)"},
     {}},
    {"two textures, a mode the table lacks combines as 1",
     "Qrv3_Msh_Texture2",
     3,
     {{0, 1, 40, 0}},
     3,
     2,
     {"GXSetTevColorIn(2, 2, 0, 1, 15)"},
     {}},
    {"two textures, lit", "Qrv3_Msh_Texture2", 4, {{0, 1, 1, 0}}, 4, 2, {"GXSetTevOrder(3, 255, 256, 5)"}, {}},
    {"colour, mode 0: alpha 1.0",
     "Qrv3_Msh_Color",
     3,
     {{0, 0, 0, 0}},
     1,
     0,
     {"GXSetTevOrder(0, 255, 255, 4)", "GXSetTevColorIn(0, 15, 12, 10, 15)", "GXSetTevAlphaIn(0, 7, 6, 6, 7)"},
     {}},
    {"colour, mode 1: the vertex alpha", "Qrv3_Msh_Color", 3, {}, 1, 0, {"GXSetTevAlphaIn(0, 7, 6, 5, 7)"}, {}},
    {"colour, fixed alpha 128 fading by 0.5",
     "Qrv3_Msh_Color",
     3,
     {{0, 0, 0, 0}, 1, 128, 0, 0.5f},
     2,
     0,
     {"GXSetTevAlphaIn(0, 7, 6, 6, 7)", "GXSetTevAlphaIn(1, 7, 0, 6, 7)", "GXSetTevKAlphaSel(1, 29)"},
     {"GXSetTevKColor(0, 255, 255, 255, 128)", "GXSetTevKColor(1, 255, 255, 255, 127)"},
     true},
    {"colour, lit", "Qrv3_Msh_Color", 4, {}, 2, 0, {"GXSetTevColorIn(1, 15, 0, 10, 15)"}, {}},
    {"colour, lit, fog and premultiply",
     "Qrv3_Msh_Color",
     4,
     {{1, 3, 0, 0}, 0, 0, 0, 1.0f, true},
     4,
     1,
     {"GXSetTevOrder(2, 0, 6, 4)", "GXSetTevColorIn(2, 0, 15, 9, 15)", "GXSetTevColorOp(3, 0, 0, 0, 1, 0)"},
     {}},
    {"colour, mode 2 fogs towards black",
     "Qrv3_Msh_Color",
     3,
     {{1, 2, 0, 0}, 0, 0, 0, 1.0f, true},
     2,
     1,
     {"GXSetTevColorIn(1, 0, 15, 9, 15)"},
     {}},
    {"colour, mode 1 fogs towards the ramp's colour",
     "Qrv3_Msh_Color",
     3,
     {{1, 1, 0, 0}, 0, 0, 0, 1.0f, true},
     2,
     1,
     {"GXSetTevColorIn(1, 0, 8, 9, 15)"},
     {}},
    {"no fog when F0 is 0 whatever the ramp",
     "Qrv3_Msh_Texture1",
     3,
     {{0, 1, 0, 0}, 0, 0, 0, 1.0f, true},
     1,
     1,
     {},
     {}},
};

TEST_F(MeshProgramme, EachFlagCaseAppendsItsStagesRegistersAndCoordinates) {
  for (const ProgrammeCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> log = DrawFirst(c.member, c.flags, c.index);
    EXPECT_TRUE(Has(log, "GXSetNumTevStages(" + std::to_string(c.stages) + ")"));
    const std::vector<std::string> counts = Only(log, "GXSetNumTexGens");  // the frame's first, the block's last
    // Stops before back() is called on an empty list.
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back(), "GXSetNumTexGens(" + std::to_string(c.texCoords) + ")");
    for (const std::string& line : c.lines) EXPECT_TRUE(Has(log, line)) << line;
    // Compares the whole sequence, so an extra or reordered register write fails as well as a
    // missing one.
    EXPECT_EQ(Only(log, "GXSetTevKColor("), c.kColours);
    QelGL::AlphaBlendMode blend{};
    QelGL::AlphaTestMethod test{};
    int compare = -1;
    // Read after the draw, so this is what the member leaves behind in its state rather than what
    // it sent while drawing.
    StateOf(0, c.member).GetAlphaBlendMode(blend);
    StateOf(0, c.member).GetAlphaTestMethod(test);
    StateOf(0, c.member).GetAlphaCompareValue(compare);
    EXPECT_EQ(blend, c.blendsAfter ? QelGL::ABM_BLEND : QelGL::ABM_OFF);
    // The fade's alpha test passes values greater than 0; test and compare value are checked where
    // the blend is expected to stay.
    if (c.blendsAfter) {
      EXPECT_EQ(test, QelGL::ATM_GREATER);
      EXPECT_EQ(compare, 0);
    }
  }
}

TEST_F(MeshProgramme, TheFogCoordinateReadsTheViewDepthOfTheOffsetVertex) {
  Flags fogged{{1, 1, 0, 0}, 0, 0, 0, 1.0f, true};
  const std::vector<std::string> log = DrawFirst("Qrv3_Msh_Texture1", fogged, 3);
  // Matrix indices start at 30 and advance by 3, so matrix 6 is 30 + 18 = 48, clear of those used
  // by the texture layers.
  EXPECT_TRUE(Has(log, "GXLoadTexMtxImm(48, 1)")) << "texture matrix 6 as 2 x 4";
  // Coordinate 0 belongs to the texture, so the ramp takes the next one. It is generated from the
  // position through matrix 48, with the identity as its second matrix.
  EXPECT_TRUE(Has(log, "GXSetTexCoordGen2(1, 1, 0, 48, 0, 125)")) << "coordinate 1 from the position";
}

TEST_F(MeshProgramme, AFadeBlendsAndTestsForTheDrawAndTheTexturedMembersPutTheStateBack) {
  for (const char* member : {"Qrv3_Msh_Texture1", "Qrv3_Msh_Texture2", "Qrv3_Msh_Color"}) {
    SCOPED_TRACE(member);
    // Drawn without a fade to learn the state's own test and compare value, which the faded draw
    // is then measured against.
    DrawFirst(member, Flags{{0, 0, 0, 0}}, 3);  // the state as it stands goes out first
    QelGL::AlphaTestMethod own{};
    int ownCompare = -1;
    StateOf(0, member).GetAlphaTestMethod(own);
    StateOf(0, member).GetAlphaCompareValue(ownCompare);
    // The fade sets a compare value of 0. If the state's own were 0 too, restoring it could not be
    // told from leaving the fade in place.
    ASSERT_NE(ownCompare, 0);
    Flags fading{{0, 0, 0, 0}, 0, 0, 0, 0.5f};
    const std::vector<std::string> log = DrawFirst(member, fading, 3);
    // Source alpha over inverse source alpha. A single call is expected: putting the state back
    // changes the state object and sends no second blend mode within the draw.
    EXPECT_EQ(Only(log, "GXSetBlendMode"), std::vector<std::string>{"GXSetBlendMode(1, 4, 5, 3)"});
    EXPECT_EQ(Only(log, "GXSetAlphaCompare").size(), 1u);
    // Comparison 4 is greater-than, with reference 0, so fully transparent pixels are dropped.
    EXPECT_EQ(Only(log, "GXSetAlphaCompare")[0].rfind("GXSetAlphaCompare(4, 0, ", 0), 0u);
    QelGL::AlphaBlendMode blend{};
    QelGL::AlphaTestMethod test{};
    StateOf(0, member).GetAlphaBlendMode(blend);
    int compare = -1;
    StateOf(0, member).GetAlphaTestMethod(test);
    StateOf(0, member).GetAlphaCompareValue(compare);
    // The members differ in what they leave: the colour member keeps the fade's blend and test,
    // the two textured ones return to the values read above.
    if (std::string(member) == "Qrv3_Msh_Color") {
      EXPECT_EQ(blend, QelGL::ABM_BLEND) << "the colour member's fade stays";
      EXPECT_EQ(test, QelGL::ATM_GREATER);
      EXPECT_EQ(compare, 0);
    } else {
      EXPECT_EQ(blend, QelGL::ABM_OFF) << "back to the state's own blend";
      EXPECT_EQ(test, own);
      EXPECT_EQ(compare, ownCompare);
    }
  }
}

TEST_F(MeshProgramme, AnimatedMembersSendTheirTextureMatricesOnEveryDrawTheOthersAtAStateReset) {
  struct Case {
    const char* member;
    // The lightmap's matrix counts too, so the one-texture lightmap member has 2 and the
    // two-texture one 3.
    int matrices;  // layer matrices the member has
    bool everyDraw;
  };
  for (const Case& c : {Case{"Qrv3_Msh_Texture1", 1, false}, Case{"Qrv3_Msh_Texture1AnimUV", 1, true},
                        Case{"Qrv3_Msh_Texture2", 2, false}, Case{"Qrv3_Msh_Texture2AnimUV", 2, true},
                        Case{"Qrv3_Msh_Texture1Lightmap", 2, true}, Case{"Qrv3_Msh_Texture2Lightmap", 3, true}}) {
    SCOPED_TRACE(c.member);
    LoadMesh(c.member, Flags{}, 3, true);
    // Adds the layer number to v, so layers get 0.5, 1.5 and 2.5 and a matrix loaded into the
    // wrong slot is noticed. All three are written even for members that use fewer, as the model
    // declares all three.
    auto shiftAll = [&](Shift s) {
      for (int k = 0; k < 3; ++k) StoreShift(MatAnim(k), {s.u, s.v + float(k)});
    };
    const Shift before = {0.25f, 0.5f}, moved = {-0.75f, 2.0f};
    shiftAll(before);
    StartModel();
    const std::vector<std::string> first = Logged(PrimAt(0));
    // The count guards against extra loads; the loop below checks that each layer's slot and
    // contents are right.
    EXPECT_EQ(int(Only(first, "GXLoadTexMtxImm(").size()), c.matrices);
    for (int k = 0; k < c.matrices; ++k) {
      EXPECT_TRUE(Has(first, "GXLoadTexMtxImm(" + std::to_string(30 + 3 * k) + ", 0)")) << "layer " << k;
      EXPECT_EQ(LoadedShift(k), (Shift{before.u, before.v + float(k)})) << "layer " << k;
    }

    shiftAll(moved);  // the animation steps between two draws of the model
    // No StartModel here, so this draw has no state reset and shows which members send their
    // matrices regardless.
    const std::vector<std::string> second = Logged(PrimAt(0));
    EXPECT_EQ(int(Only(second, "GXLoadTexMtxImm(").size()), c.everyDraw ? c.matrices : 0);
    // A member that sends nothing leaves the old matrices in the processor, so the earlier shift
    // is the expected one.
    const Shift seen = c.everyDraw ? moved : before;
    for (int k = 0; k < c.matrices; ++k)
      EXPECT_EQ(LoadedShift(k), (Shift{seen.u, seen.v + float(k)})) << "layer " << k << ", no state reset";

    // With a reset every member must pick up the moved matrices, including those that ignored them
    // a moment ago.
    StartModel();
    Logged(PrimAt(0));
    for (int k = 0; k < c.matrices; ++k)
      EXPECT_EQ(LoadedShift(k), (Shift{moved.u, moved.v + float(k)})) << "layer " << k << ", after a state reset";
  }
}

TEST_F(MeshProgramme, TheLightmapMembersBuildTheirFixedProgrammes) {
  const std::vector<std::string> one = DrawFirst("Qrv3_Msh_Texture1Lightmap", Flags{}, 3);
  EXPECT_TRUE(Has(one, "GXSetNumTevStages(3)"));
  EXPECT_TRUE(Has(one, "GXSetTevColorOp(1, 0, 0, 0, 1, 1)")) << "the lightmap into register 0";
  // Coordinate 255 and map 256 mean that this stage samples no texture, and channel 255 that it
  // takes no vertex colour; it works on earlier results alone.
  EXPECT_TRUE(Has(one, "GXSetTevOrder(2, 255, 256, 255)"));
  // Goes from the previous colour to register 0 by that register's alpha.
  EXPECT_TRUE(Has(one, "GXSetTevColorIn(2, 0, 2, 3, 15)"));

  // A third flag of 6 selects the masked form. Stage 1 samples map 2 into register 0, stage 2
  // blends towards that register by a texture's alpha, and stage 3 multiplies the result by the
  // vertex colour.
  const std::vector<std::string> masked = DrawFirst("Qrv3_Msh_Texture2Lightmap", Flags{{0, 0, 6, 0}}, 3);
  EXPECT_TRUE(Has(masked, "GXSetNumTevStages(4)"));
  EXPECT_TRUE(Has(masked, "GXSetTevOrder(1, 2, 2, 255)"));
  EXPECT_TRUE(Has(masked, "GXSetTevColorOp(1, 0, 0, 0, 1, 1)"));
  EXPECT_TRUE(Has(masked, "GXSetTevColorIn(2, 0, 2, 9, 15)"));
  EXPECT_TRUE(Has(masked, "GXSetTevColorIn(3, 15, 10, 0, 15)"));

  const std::vector<std::string> stacked = DrawFirst("Qrv3_Msh_Texture2Lightmap", Flags{{0, 0, 1, 0}}, 3);
  EXPECT_TRUE(Has(stacked, "GXSetTevOrder(1, 1, 1, 255)")) << "stage n samples map n";
  // Blends from the previous colour to this stage's texture by the texture's alpha, so layer 1
  // lies over layer 0.
  EXPECT_TRUE(Has(stacked, "GXSetTevColorIn(1, 0, 8, 9, 15)"));
  // Passes the previous alpha through unchanged.
  EXPECT_TRUE(Has(stacked, "GXSetTevAlphaIn(2, 7, 7, 7, 0)"));
  EXPECT_TRUE(Has(stacked, "GXSetTevOrder(3, 255, 256, 4)"));
}

TEST_F(MeshProgramme, TheGlowMemberSetsItsStageAndStateAtAStateResetOnly) {
  QelGL::TextureRenderContext* context = m_device->NewTextureRenderContext();
  ASSERT_NE(context, nullptr);
  QelGLInternal::DevicePrivate::SetCurrentTextureRenderContext(context);
  bool fog = false;
  for (int16_t index : {3, 4}) {
    SCOPED_TRACE(index);
    // Fog is switched on beforehand, so finding it off afterwards can be credited to the draw.
    context->GetExtension()->SetFogEnable(true);
    const std::vector<std::string> log = DrawFirst("Qrv3_Msh_Glow", Flags{}, index);
    context->GetExtension()->GetFogEnable(fog);
    EXPECT_FALSE(fog) << "no hardware fog";
    // Zero in the first three inputs leaves the last one, so the stage passes the vertex colour as
    // it is; the alpha line below does the same with the vertex alpha.
    EXPECT_TRUE(Has(log, "GXSetTevColorIn(0, 15, 15, 15, 10)"));
    EXPECT_TRUE(Has(log, "GXSetTevAlphaIn(0, 7, 7, 7, 5)"));
    EXPECT_TRUE(Has(log, "GXSetTevSwapMode(0, 1, 1)"));
    EXPECT_TRUE(Has(log, "GXSetNumTexGens(0)"));
    EXPECT_TRUE(Has(log, "GXSetCullMode(0)")) << "no culling";
    QelGL::AlphaBlendMode blend{};
    QelGL::TransparencyMethod transparency{};
    StateOf(0, "Qrv3_Msh_Glow").GetAlphaBlendMode(blend);
    StateOf(0, "Qrv3_Msh_Glow").GetTransparencyMethod(transparency);
    EXPECT_EQ(blend, QelGL::ABM_OFF);
    EXPECT_EQ(transparency, QelGL::TM_OPAQUE);
    // Additive blending differs from what the reset sets. If the next draw applied the reset
    // values again, this would be back at off.
    StateOf(0, "Qrv3_Msh_Glow").SetAlphaBlendMode(QelGL::ABM_ADD);
    context->GetExtension()->SetFogEnable(true);
    // Drawn without StartModel, so whatever the log shows now is done on every draw and not at the
    // reset.
    const std::vector<std::string> again = Logged(PrimAt(0));
    EXPECT_TRUE(Only(again, "GXSetTevColorIn").empty()) << "the stage table is as the reset left it";
    context->GetExtension()->GetFogEnable(fog);
    EXPECT_TRUE(fog) << "the fog switch is left alone between resets";
    StateOf(0, "Qrv3_Msh_Glow").GetAlphaBlendMode(blend);
    EXPECT_EQ(blend, QelGL::ABM_ADD) << "a later draw uses its state as it stands";
  }
}

}  // namespace
