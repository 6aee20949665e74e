// The geoprim render state: what `Use` sends for sequences of states (read from the gx call log),
// the vertex descriptor cache, co-planar depth, and states built from property text, alone and
// as run-time objects of a model file.
#include "gfxlib/geoprimstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/allochooks.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/rendercontextbase.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "writers/modelfile.h"

namespace {

using QelGL::GeoPrimState;
using QelGL::GeoPrimStateExtension;
using Log = std::vector<std::string>;

// The record a state has before any setter runs. Property text that is meant to change nothing is
// checked by comparing the built record with this one byte for byte.
const GeoPrimState kDefault;

// Puts the shared statics back to one known start. They outlive a test, so the fixture calls this
// before and after each one, and table tests call it between cases so that no case inherits the
// cache of the case before.
void ResetStateStatics() {
  // With this false the next `Use` compares against nothing and sends every call, whatever the
  // last state was.
  GeoPrimStateExtension::gStateInitialized = false;
  GeoPrimStateExtension::gCullClockwise = false;
  GeoPrimStateExtension::gZWritesEnable = true;
  GeoPrimStateExtension::gColourWritesEnable = true;
  GeoPrimStateExtension::gCoPlanarZModeEnabled = false;
  // The pair (0, 0) stands for no descriptor sent yet, so the first `SetCurrentVertex` with a real
  // mask counts as new.
  GeoPrimStateExtension::gVertexFormat = 0;
  GeoPrimStateExtension::gVertexDataType = 0;
  QelGL::RenderContextExtensionBase::gOverrideAlphaWrites = QelGL::kAlphaWritesNotOverridden;
}

class GeoPrimStateTest : public ::testing::Test {
 protected:
  // The log is switched on last, after the frame and the statics are reset. `Sent` clears it again
  // before each run, so calls made while preparing a case never count.
  void SetUp() override {
    mallocinit();
    tools::gxframe::ResetFrame();
    ResetStateStatics();
    GXHostSetCallLog(true);
  }
  void TearDown() override {
    GXHostSetCallLog(false);
    ResetStateStatics();
  }

  // The gx calls `run` makes.
  static Log Sent(const std::function<void()>& run) {
    // Calls already logged, such as those of the states used beforehand, are dropped here, so the
    // result holds the calls of `run` alone. The log is copied out before the second clear empties
    // it.
    GXHostClearCallLog();
    run();
    Log log = GXHostCallLog();
    GXHostClearCallLog();
    return log;
  }

  // Returns what `run` writes to standard output. googletest allows one capture of stdout at a
  // time, so calls of this must not be nested inside each other; nesting it inside `Sent` is fine.
  static std::string Printed(const std::function<void()>& run) {
    testing::internal::CaptureStdout();
    run();
    return testing::internal::GetCapturedStdout();
  }
};

// Leaves the transparency method at its default, so the blend mode is stored in the record but not
// sent. Two of these with different modes still produce only the cull and depth calls.
GeoPrimState Opaque(QelGL::AlphaBlendMode mode = QelGL::ABM_OFF) {
  GeoPrimState s;
  s.SetAlphaBlendMode(mode);
  return s;
}

// With TM_ALPHA the stored blend mode is what reaches the gx, unlike in `Opaque`.
GeoPrimState Alpha(QelGL::AlphaBlendMode mode) {
  GeoPrimState s;
  s.SetTransparencyMethod(QelGL::TM_ALPHA);
  s.SetAlphaBlendMode(mode);
  return s;
}

// The method arrives as the first argument of GXSetAlphaCompare: 4 for ATM_GREATER and 2 for
// ATM_EQUAL. With the test disabled, 7 (always pass) is sent in both halves and the value becomes
// 0.
GeoPrimState AlphaTest(bool enable, int value, QelGL::AlphaTestMethod method = QelGL::ATM_GREATER) {
  GeoPrimState s;
  s.SetAlphaTestEnable(enable);
  s.SetAlphaCompareValue(value);
  s.SetAlphaTestMethod(method);
  return s;
}

// The two calls every `Use` makes for a default state (no culling, depth LEQUAL with writes).
const std::string kCull = "GXSetCullMode(0)";
// The arguments are compare enable, the compare function (3 is less-or-equal) and write enable.
// Only the last one varies in the tests below.
const std::string kDepth = "GXSetZMode(1, 3, 1)";
// Blend type none, with the factors one and zero and the logic op copy.
const std::string kBlendOff = "GXSetBlendMode(0, 1, 0, 3)";
// Depth is compared after texturing, so pixels that the alpha test rejects do not write depth. In
// the cases below this call follows each blend call.
const std::string kZCompLoc = "GXSetZCompLoc(0)";

// One sequence of states. The states in `before` fill the cache, and only the calls made by `last`
// are compared with `expected`, in order.
struct UseCase {
  const char* name;
  std::vector<GeoPrimState> before;  // used in order, their calls not checked
  bool invalidate;                   // the cache is cleared before the last state
  GeoPrimState last;
  Log expected;
  // What the last `Use` returns. Only the refused chroma key case sets it to false.
  bool result = true;
};

// Cull and depth go out on each `Use`; blend, alpha compare and alpha update go out only when the
// cached state differs. Each case therefore lists the two fixed calls first and then what the
// change adds.
TEST_F(GeoPrimStateTest, UseSendsOnlyWhatChangedSinceTheLastState) {
  // The ABM_OFF given here does not last: `SetBlendMode` stores the four raw gx values and turns
  // the mode into ABM_CUSTOM.
  GeoPrimState custom = Alpha(QelGL::ABM_OFF);
  custom.SetBlendMode(GX_BM_LOGIC, GX_BL_ZERO, GX_BL_ONE, GX_LO_XOR);
  GeoPrimState chroma;
  chroma.SetTransparencyMethod(QelGL::TM_CHROMAKEY);

  // The blend depends on the transparency method as well as the mode. ABM_SUBTRACT under alpha
  // followed by ABM_SUBTRACT under opaque still sends blending off, and alpha add after alpha add
  // sends nothing. A custom blend is never taken as equal. The compare value 0x1FF reaches the gx
  // as 255.
  const UseCase cases[] = {
      {"equal states twice", {Opaque()}, false, Opaque(), {kCull, kDepth}},
      {"the first state sends everything",
       {},
       false,
       Opaque(),
       {kCull, kDepth, kBlendOff, kZCompLoc, "GXSetAlphaCompare(4, 16, 1, 0, 0)", "GXSetAlphaUpdate(1)"}},
      {"equal states after invalidation",
       {Opaque()},
       true,
       Opaque(),
       {kCull, kDepth, kBlendOff, kZCompLoc, "GXSetAlphaCompare(4, 16, 1, 0, 0)", "GXSetAlphaUpdate(1)"}},
      {"alpha add after opaque",
       {Opaque()},
       false,
       Alpha(QelGL::ABM_ADD),
       {kCull, kDepth, "GXSetBlendMode(1, 4, 1, 3)", kZCompLoc}},
      {"alpha add again", {Opaque(), Alpha(QelGL::ABM_ADD)}, false, Alpha(QelGL::ABM_ADD), {kCull, kDepth}},
      {"alpha modulate after alpha add",
       {Alpha(QelGL::ABM_ADD)},
       false,
       Alpha(QelGL::ABM_MODULATE),
       {kCull, kDepth, "GXSetBlendMode(1, 2, 0, 3)", kZCompLoc}},
      {"alpha re-sends an equal blend after opaque",
       {Alpha(QelGL::ABM_BLEND), Opaque(QelGL::ABM_BLEND)},
       false,
       Alpha(QelGL::ABM_BLEND),
       {kCull, kDepth, "GXSetBlendMode(1, 4, 5, 3)", kZCompLoc}},
      {"opaque after alpha turns blending off",
       {Alpha(QelGL::ABM_SUBTRACT)},
       false,
       Opaque(QelGL::ABM_SUBTRACT),
       {kCull, kDepth, kBlendOff, kZCompLoc}},
      {"opaque after opaque with another blend", {Opaque(QelGL::ABM_ADD)}, false, Opaque(), {kCull, kDepth}},
      {"custom blends are sent every time",
       {custom},
       false,
       custom,
       {kCull, kDepth, "GXSetBlendMode(2, 0, 1, 6)", kZCompLoc}},
      {"an invalid blend mode sends blending off",
       {Opaque()},
       false,
       Alpha(QelGL::AlphaBlendMode(9)),
       {kCull, kDepth, kBlendOff, kZCompLoc}},
      {"chroma key is refused", {Opaque()}, false, chroma, {kCull, kDepth}, false},
      {"compare value changed with the test on",
       {AlphaTest(true, 16)},
       false,
       AlphaTest(true, 0x1FF),
       {kCull, kDepth, "GXSetAlphaCompare(4, 255, 1, 0, 0)"}},
      {"compare method changed with the test on",
       {AlphaTest(true, 16)},
       false,
       AlphaTest(true, 16, QelGL::ATM_EQUAL),
       {kCull, kDepth, "GXSetAlphaCompare(2, 16, 1, 0, 0)"}},
      {"compare value changed with the test off", {AlphaTest(false, 16)}, false, AlphaTest(false, 40), {kCull, kDepth}},
      {"the test turned off",
       {AlphaTest(true, 16)},
       false,
       AlphaTest(false, 16),
       {kCull, kDepth, "GXSetAlphaCompare(7, 0, 1, 7, 0)"}},
  };
  for (const UseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with an invalid cache, so the first state in `before` sends everything and
    // the cache then describes exactly that state.
    ResetStateStatics();
    for (const GeoPrimState& s : c.before) s.Use();
    // Only the flag is dropped; the record of the last state stays. An equal state must still be
    // sent in full, six calls instead of two.
    if (c.invalidate) GeoPrimStateExtension::gStateInitialized = false;
    // Starts as the opposite of the expected result, so the check below can only pass if `Use`
    // really returned the value.
    bool result = !c.result;
    EXPECT_EQ(Sent([&] { result = c.last.Use(); }), c.expected);
    EXPECT_EQ(result, c.result);
  }
}

// Alpha writes belong to the state only while the context does not override them. Under an
// override neither a changed state nor a full resend may touch GXSetAlphaUpdate.
TEST_F(GeoPrimStateTest, AlphaWritesAreLeftAloneUnderTheContextsOverride) {
  GeoPrimState noAlpha;
  GeoPrimState off;
  // The state record has no setter for alpha writes: model files carry it; flip the stored word.
  off = noAlpha;
  // The alpha writes flag is the big-endian word at offset 56, so byte 59 is its lowest byte.
  // Clearing it turns the default 1 into 0 and leaves the rest of the record as it was.
  reinterpret_cast<unsigned char*>(&off)[59] = 0;
  // Fills the cache with a record whose alpha writes are on, so the next `Use` differs from it in
  // that one word.
  noAlpha.Use();
  EXPECT_EQ(Sent([&] { off.Use(); }), (Log{kCull, kDepth, "GXSetAlphaUpdate(0)"}));
  QelGL::RenderContextExtensionBase::gOverrideAlphaWrites = QelGL::AlphaWritesOverride(1);
  // The last state had alpha writes off and this one has them on. Without the override a
  // GXSetAlphaUpdate(1) would follow the two fixed calls.
  EXPECT_EQ(Sent([&] { noAlpha.Use(); }), (Log{kCull, kDepth}));
  GeoPrimStateExtension::gStateInitialized = false;
  // A full send normally makes six calls: cull, depth, blend, depth compare location, alpha
  // compare and alpha update. The override takes away the last, which leaves five.
  const Log all = Sent([&] { off.Use(); });
  EXPECT_EQ(all.size(), 5u) << "blend, compare, no alpha update";
  EXPECT_EQ(std::count(all.begin(), all.end(), "GXSetAlphaUpdate(0)"), 0);
}

// The first two fields become the context statics, the next three describe the state. An explicit
// direction or depth write setting in the state beats the context.
struct CullCase {
  bool contextClockwise;
  bool contextZWrites;
  bool cull;
  int direction;  // -1: left at the context default
  int zWrites;    // -1: left at the context default
  Log expected;
};

TEST_F(GeoPrimStateTest, CullAndDepthFollowTheStateOrTheContextDefaults) {
  // Cull mode 2 culls back faces, 1 front faces and 0 nothing. With the direction left open, a
  // clockwise context gives 1 and the other gives 2. In the third row the state asks for
  // counterclockwise and depth writes, so it gets 2 and 1 although the context says the reverse.
  // In the last row disabled culling wins over any direction.
  const CullCase cases[] = {
      {false, true, true, -1, -1, {"GXSetCullMode(2)", "GXSetZMode(1, 3, 1)"}},
      {true, false, true, -1, -1, {"GXSetCullMode(1)", "GXSetZMode(1, 3, 0)"}},
      {true, false, true, QelGL::CD_COUNTERCLOCKWISE, 1, {"GXSetCullMode(2)", "GXSetZMode(1, 3, 1)"}},
      {false, true, true, QelGL::CD_CLOCKWISE, 0, {"GXSetCullMode(1)", "GXSetZMode(1, 3, 0)"}},
      {true, true, false, QelGL::CD_CLOCKWISE, -1, {"GXSetCullMode(0)", "GXSetZMode(1, 3, 1)"}},
  };
  for (const CullCase& c : cases) {
    GeoPrimState s;
    s.SetCullEnable(c.cull);
    if (c.direction >= 0) s.SetCullDirection(QelGL::CullDirection(c.direction));
    if (c.zWrites >= 0) s.SetZWritesEnable(c.zWrites != 0);
    // This first `Use` sends the blend and alpha calls, so the logged one below is left with cull
    // and depth. It also makes `s` the last state, which SetRenderContextStates applies again.
    s.Use();
    // The context changes after the state has been used once. The next `Use` of the same state
    // must pick up the new defaults, so cull and depth cannot be skipped as unchanged.
    GeoPrimStateExtension::gCullClockwise = c.contextClockwise;
    GeoPrimStateExtension::gZWritesEnable = c.contextZWrites;
    EXPECT_EQ(Sent([&] { s.Use(); }), c.expected);
    // A context change re-applies the last state under the new defaults, with colour writes.
    Log expected = c.expected;
    expected.push_back("GXSetColorUpdate(1)");
    EXPECT_EQ(Sent([] { GeoPrimStateExtension::SetRenderContextStates(); }), expected);
    ResetStateStatics();
  }
}

// Covers what each setter returns and what it leaves in the record, then how the blend modes
// translate into the four gx values.
TEST_F(GeoPrimStateTest, SettersStoreOrRefuse) {
  GeoPrimState s;
  QelGL::PrimitiveType type{};
  // The negative types are refused; PT_SPRITE, which is -4, is one of them. After the refusal the
  // getter still succeeds and reads PT_POINTLIST.
  for (int refused : {-1, -2, -3, -4}) {
    EXPECT_FALSE(s.SetPrimitiveType(QelGL::PrimitiveType(refused)));
    EXPECT_TRUE(s.GetPrimitiveType(type));
    EXPECT_EQ(type, QelGL::PT_POINTLIST);
  }
  EXPECT_TRUE(s.SetPrimitiveType(QelGL::PT_TRIANGLEFAN));
  s.GetPrimitiveType(type);
  EXPECT_EQ(type, QelGL::PT_TRIANGLEFAN);
  EXPECT_FALSE(s.SetShading(QelGL::S_GOURAUD));
  EXPECT_FALSE(s.SetTextureEnable(true));
  EXPECT_FALSE(s.SetTextureCoordType(QelGL::TCT_UV));
  EXPECT_FALSE(s.SetChromaColour(0xFF00FF00));
  // Repeats the one setter that `s` accepted, so any byte still different would come from the four
  // setters that returned false.
  GeoPrimState untouched;
  untouched.SetPrimitiveType(QelGL::PT_TRIANGLEFAN);
  EXPECT_EQ(std::memcmp(&s, &untouched, sizeof untouched), 0) << "ignored setters leave the record";

  // The mode, the source factor and the logic op start with values other than the expected ones,
  // so a getter that writes nothing is noticed.
  GXBlendMode mode = GX_BM_LOGIC;
  GXBlendFactor source = GX_BL_ZERO, destination = GX_BL_ZERO;
  GXLogicOp op = GX_LO_SET;
  // ABM_ATTENUATE multiplies the source by its own alpha and drops the destination.
  Alpha(QelGL::ABM_ATTENUATE).GetBlendMode(mode, source, destination, op);
  EXPECT_EQ(std::vector<u32>({mode, source, destination, op}),
            std::vector<u32>({GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_ZERO, GX_LO_COPY}));
  GeoPrimState custom;
  // Four values with no named mode of their own; the getter must give them back unchanged and
  // report ABM_CUSTOM.
  custom.SetBlendMode(GX_BM_SUBTRACT, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_LO_NAND);
  QelGL::AlphaBlendMode abm{};
  custom.GetAlphaBlendMode(abm);
  EXPECT_EQ(abm, QelGL::ABM_CUSTOM);
  custom.GetBlendMode(mode, source, destination, op);
  EXPECT_EQ(std::vector<u32>({mode, source, destination, op}),
            std::vector<u32>({GX_BM_SUBTRACT, GX_BL_DSTALPHA, GX_BL_INVDSTALPHA, GX_LO_NAND}));
  mode = GX_BM_LOGIC;
  op = GX_LO_SET;
  // The named modes end at ABM_CUSTOM, which is 6, so 12 has no translation and the caller's mode
  // and factors stay as they were.
  Alpha(QelGL::AlphaBlendMode(12)).GetBlendMode(mode, source, destination, op);
  EXPECT_EQ(mode, GX_BM_LOGIC) << "an unknown mode writes only the logic op";
  EXPECT_EQ(op, GX_LO_COPY);
}

// Model files carry this record as it stands, so the offsets and the big-endian byte order are
// fixed. Moving a field or changing a default breaks both the stored data and the byte comparisons
// in this file.
TEST_F(GeoPrimStateTest, TheRecordHoldsItsFieldsInStoredOrder) {
  GeoPrimState s;
  // Four different bytes show the byte order. They also show that the setter keeps the whole
  // value: it is cut to the range 0 to 255 only when the state is used.
  s.SetAlphaCompareValue(0x11223344);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  // 0x90 is the code that GXBegin takes for a list of triangles.
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 0), 0x90u);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 4), 3u);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 12), 0x11223344u);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 16), 4u);
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 48), 1u) << "alpha test on";
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 52), 0u) << "culling off";
  EXPECT_EQ(corelib::LoadBE<uint32_t>(bytes + 56), 1u) << "alpha writes on";
}

// The cache holds the mask together with the index type. A descriptor is sent when either differs
// from the last pair, and it always starts by clearing the old one.
TEST_F(GeoPrimStateTest, TheVertexDescriptorIsSentOnlyForANewPair) {
  // kRecordOnly stores the mask and sends nothing. It reads back as type 0xFFFFFFFF, which matches
  // no real index type.
  EXPECT_EQ(Sent([] { GeoPrimStateExtension::SetCurrentVertex(0x1200, GeoPrimStateExtension::kRecordOnly); }), Log{});
  uint32_t mask = 0, type = 0;
  GeoPrimStateExtension::GetCurrentVertex(mask, type);
  EXPECT_EQ(mask, 0x1200u);
  EXPECT_EQ(type, 0xFFFFFFFFu);
  const Log descriptor = {"GXClearVtxDesc()", "GXSetVtxDesc(9, 2)", "GXSetVtxDesc(11, 2)"};
  // The mask is the one already recorded, but the recorded type was 0xFFFFFFFF, so the pair is new
  // and the descriptor goes out. The same call again finds an equal pair and sends nothing.
  EXPECT_EQ(Sent([] { GeoPrimStateExtension::SetCurrentVertex(0x1200, GX_INDEX8); }), descriptor);
  EXPECT_EQ(Sent([] { GeoPrimStateExtension::SetCurrentVertex(0x1200, GX_INDEX8); }), Log{});
  // Matrix indices are always direct; the normal-binormal-tangent bit comes between normal and colour.
  EXPECT_EQ(Sent([] { GeoPrimStateExtension::SetCurrentVertex(0x200E01, GX_INDEX16); }),
            (Log{"GXClearVtxDesc()", "GXSetVtxDesc(0, 1)", "GXSetVtxDesc(9, 3)", "GXSetVtxDesc(10, 3)",
                 "GXSetVtxDesc(25, 3)", "GXSetVtxDesc(20, 3)"}));
}

// Setting a reference plane draws a real triangle with a descriptor, a vertex format and a cull
// mode of its own. All that the caller can observe must be put back afterwards, and no pixel may
// change.
TEST_F(GeoPrimStateTest, CoPlanarModeLeavesTheDescriptorPairAndCullingAsTheyWere) {
  // Position, normal and first colour, a descriptor unlike the position-only triangle that defines
  // the plane.
  GeoPrimStateExtension::SetCurrentVertex(0x1600, GX_INDEX8);
  // Set on the gx directly and not through a state, so the mode can only be restored by reading it
  // back from the gx.
  GXSetCullMode(GX_CULL_FRONT);
  // One entry more than there are attributes leaves room for the terminator. Both arrays start
  // zeroed, so entries that the call does not write compare equal.
  GXVtxDescList before[GX_VA_MAX_ATTR + 1] = {}, after[GX_VA_MAX_ATTR + 1] = {};
  GXGetVtxDescv(before);
  const std::vector<u8> frame = tools::gxframe::ReadFrame();
  GXHostSetVertexCapture(true);
  GXHostClearCapturedVertices();

  const float triangle[3][3] = {{1, 1, 0.5f}, {60, 1, 0.5f}, {1, 40, 0.5f}};
  const Log sent = Sent([&] { GeoPrimStateExtension::EnableCoPlanarZMode(triangle); });
  GXHostSetVertexCapture(false);

  GXGetVtxDescv(after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);
  uint32_t mask = 0, type = 0;
  GeoPrimStateExtension::GetCurrentVertex(mask, type);
  EXPECT_EQ(mask, 0x1600u);
  EXPECT_EQ(type, uint32_t(GX_INDEX8));
  GXCullMode cull = GX_CULL_NONE;
  GXGetCullMode(&cull);
  EXPECT_EQ(cull, GX_CULL_FRONT);
  EXPECT_TRUE(GeoPrimStateExtension::gCoPlanarZModeEnabled);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "GXSetCoPlanar(1)");
  // Three vertices of a triangle list in vertex format 5. The position is an assertion because the
  // two searches below use it as their end.
  const auto begin = std::find(sent.begin(), sent.end(), "GXBegin(0x90, 5, 3)");
  ASSERT_NE(begin, sent.end());
  // The search stops at the GXBegin, so getting `begin` back means the call was not made before
  // it. Mode 3 culls both faces, which is what keeps the triangle out of the frame.
  EXPECT_NE(std::find(sent.begin(), begin, "GXSetCullMode(3)"), begin) << "culled whole before the triangle";
  // Format 5 takes the position as three floats, matching the rows of the triangle.
  EXPECT_NE(std::find(sent.begin(), begin, "GXSetVtxAttrFmt(5, 9, 1, 4, 0)"), begin);
  ASSERT_EQ(GXHostCapturedVertices().size(), 3u);
  EXPECT_EQ(GXHostCapturedVertices()[1].pos[0], 60.0f);
  EXPECT_EQ(tools::gxframe::ReadFrame(), frame) << "nothing reaches the frame";

  // A second plane switches the first off; the clean-up hook of a render method ends the mode.
  const Log again = Sent([&] { GeoPrimStateExtension::EnableCoPlanarZMode(triangle); });
  EXPECT_EQ(std::count(again.begin(), again.end(), "GXSetCoPlanar(0)"), 1);
  // The assignment also checks that the function keeps the plain signature a clean-up hook needs.
  void (*cleanUp)() = GeoPrimStateExtension::DisableCoPlanarZMode;
  EXPECT_EQ(Sent(cleanUp), Log{"GXSetCoPlanar(0)"});
  EXPECT_FALSE(GeoPrimStateExtension::gCoPlanarZModeEnabled);
}

// Common words and platform words have a table and an error text each. A known word gives its
// value in silence; an unknown one prints a message and gives 0.
TEST_F(GeoPrimStateTest, ValueWordsTranslateByTheirTables) {
  struct Word {
    const char* word;
    int value;
    bool common;
  };
  // The platform words carry the numbers of the matching gx constants, such as 25 for the NBT
  // attribute. PT_TRIANGLESTRIP is 0x98, the gx primitive code, while PT_SPRITE has no such code
  // and is negative.
  const Word words[] = {
      {"QelGL::PT_TRIANGLESTRIP", 0x98, true},
      {"QelGL::PT_SPRITE", -4, true},
      {"QelGL::ABM_CUSTOM", 6, true},
      {"QelGL::DTM_GEQUAL", 6, true},
      {"QelGL::TM_CHROMAKEY", 2, true},
      {"QelGL::CD_COUNTERCLOCKWISE", 1, true},
      {"QelGL::DBT_W", 2, true},
      {"QelGL::GCBL_INVDSTCLR", 3, false},
      {"QelGL::GCLO_SET", 15, false},
      {"QelGL::GCA_VA_NBT", 25, false},
      {"QelGL::GCA_VA_NULL", 0xFF, false},
      {"QelGL::GCCC_NRM_NBT3", 2, false},
      {"QelGL::GCCT_RGBA8", 5, false},
      {"QelGL::GCBM_MAX", 4, false},
  };
  for (const Word& w : words) {
    // A value that no word in the table has, so a translator that returns nothing useful cannot
    // match by chance.
    int value = -100;
    const std::string out = Printed([&] {
      value =
          w.common ? QelGLInternal::StringToCommonStateEnum(w.word) : QelGLInternal::StringToPlatformStateEnum(w.word);
    });
    EXPECT_EQ(value, w.value) << w.word;
    EXPECT_EQ(out, "") << w.word;
  }
  // Whole words only, and each table its own.
  for (const char* bad :
       {"QelGL::PT_TRIANGLE", "QelGL::PT_TRIANGLESTRIPS", "QelGL::PT_", "QelGL::GCBL_ONE", "ABM_ADD", ""}) {
    // The bad words include one that is the beginning of a known word and one that continues past
    // it, which a prefix comparison would accept, and a platform word given to the common table.
    int value = -100;
    const std::string out = Printed([&] { value = QelGLInternal::StringToCommonStateEnum(bad); });
    // 0 is also the value of valid words, so the printed message is the only sign of a bad one.
    EXPECT_EQ(value, 0);
    EXPECT_EQ(out, std::string("INTERNAL ERROR: Invalid GeoPrimState function parameter '") + bad + "'\n");
  }
  for (const char* bad : {"QelGL::GCBL_", "QelGL::GCA_VA_POSX", "QelGL::ABM_ADD"}) {
    int value = -100;
    const std::string out = Printed([&] { value = QelGLInternal::StringToPlatformStateEnum(bad); });
    EXPECT_EQ(value, 0);
    // The platform table words its message differently from the common one and puts no quotes
    // around the word.
    EXPECT_EQ(out, std::string("INTERNAL ERROR: Invalid GeoPrimState value ") + bad + "\n");
  }
}

// `printed` is the whole expected output, empty when the text is accepted or dropped in silence.
struct TextCase {
  const char* text;
  std::function<void(GeoPrimState&)> expect;  // the setters that give the same record
  const char* printed;
};

// Calls the same constructor that the loader's pool is given for this type. The flag is cleared
// first, since it is the constructor that raises it when the text holds a UID. The caller owns the
// state and gives it back through RuntimeAllocGeoPrimStateDestructor.
GeoPrimState* Construct(const char* text, bool& destroyWithLoader) {
  int argument = 0;
  destroyWithLoader = false;
  return static_cast<GeoPrimState*>(
      QelGLInternal::RuntimeAllocGeoPrimStateConstructor(text, nullptr, argument, destroyWithLoader, text));
}

// Properties apply from left to right, each like a call of the setter it names, so a record built
// from text must equal one built by setters. Unknown names and wrong argument counts are dropped
// without a message.
TEST_F(GeoPrimStateTest, StatesAreBuiltFromPropertyText) {
  const TextCase cases[] = {
      {"SetAlphaTestEnable=false;SetAlphaBlendMode=QelGL::ABM_ADD",
       [](GeoPrimState& s) {
         // Only the lower-case word `true` means true. The next case gives TRUE and True, and both
         // count as false, so its alpha test goes off and its culling stays off.
         s.SetAlphaTestEnable(false);
         s.SetAlphaBlendMode(QelGL::ABM_ADD);
       },
       ""},
      {"SetAlphaTestEnable=TRUE;SetCullEnable=True", [](GeoPrimState& s) { s.SetAlphaTestEnable(false); }, ""},
      {"SetCullEnable=true;SetPrimitiveType=QelGL::PT_QUADSTRIP;SetDepthTestMethod=QelGL::DTM_ALWAYS;"
       "SetAlphaTestMethod=QelGL::ATM_EQUAL;SetAlphaCompareValue=200;SetTransparencyMethod=QelGL::TM_ALPHA",
       [](GeoPrimState& s) {
         s.SetCullEnable(true);
         // PT_QUADSTRIP in the text leaves the same record as a point list, in line with the
         // refused types of SettersStoreOrRefuse. The properties after it still apply.
         s.SetPrimitiveType(QelGL::PT_POINTLIST);
         s.SetDepthTestMethod(QelGL::DTM_ALWAYS);
         s.SetAlphaTestMethod(QelGL::ATM_EQUAL);
         s.SetAlphaCompareValue(200);
         s.SetTransparencyMethod(QelGL::TM_ALPHA);
       },
       ""},
      {"SetPrimitiveType=QelGL::PT_TRIANGLES", [](GeoPrimState& s) { s.SetPrimitiveType(QelGL::PrimitiveType(0)); },
       "INTERNAL ERROR: Invalid GeoPrimState function parameter 'QelGL::PT_TRIANGLES'\n"},
      {"SetAlphaCompareValue=99999999999999;SetAlphaCompareValue=-3",
       [](GeoPrimState& s) { s.SetAlphaCompareValue(-3); }, ""},
      {"SetAlphaCompareValue=99999999999999", [](GeoPrimState& s) { s.SetAlphaCompareValue(INT_MAX); }, ""},
      {"SetShading=QelGL::S_FLAT;SetTextureEnable=true;SetTextureCoordType=QelGL::TCT_UV;SetChromaColour=0xFF00FF",
       [](GeoPrimState&) {}, ""},
      {"SetAlphaBlendMode=QelGL::ABM_ADD,QelGL::ABM_ADD;SetCullEnable;Unknown=1;GCEXTOBJ_Unknown=1;"
       "GCEXTOBJ_SetBlendMode=QelGL::GCBM_BLEND;GCEXTOBJ_SetZWritesEnable=true,true",
       [](GeoPrimState&) {}, ""},
      {"GCEXTOBJ_SetZWritesEnable=false;GCEXTOBJ_SetCullDirection=QelGL::CD_CLOCKWISE",
       [](GeoPrimState& s) {
         // The names with the GCEXTOBJ_ prefix reach the platform setters and store into the same
         // record as the common ones.
         s.SetZWritesEnable(false);
         s.SetCullDirection(QelGL::CD_CLOCKWISE);
       },
       ""},
      {"GCEXTOBJ_SetBlendMode=QelGL::GCBM_BLEND,QelGL::GCBL_DSTALPHA,QelGL::GCBL_INVDSTCLR,QelGL::GCLO_XOR",
       [](GeoPrimState& s) { s.SetBlendMode(GX_BM_BLEND, GX_BL_DSTALPHA, GX_BL_INVDSTCLR, GX_LO_XOR); }, ""},
      {"GCEXTOBJ_SetBlendMode=QelGL::GCBM_NOPE,QelGL::GCBL_ONE,QelGL::GCBL_ONE,QelGL::GCLO_COPY",
       [](GeoPrimState& s) { s.SetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ONE, GX_LO_COPY); },
       "INTERNAL ERROR: Invalid GeoPrimState value QelGL::GCBM_NOPE\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.text);
    GeoPrimState expected;
    c.expect(expected);
    bool destroy = true;
    GeoPrimState* made = nullptr;
    // A word missing from its table still yields 0, and the setter runs with it: GCBM_NOPE ends up
    // as GX_BM_NONE while the other three arguments keep their values. Numbers too large for an
    // int stop at INT_MAX, and when a property appears twice the later one wins.
    EXPECT_EQ(Printed([&] { made = Construct(c.text, destroy); }), c.printed);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::memcmp(made, &expected, sizeof expected), 0);
    EXPECT_FALSE(destroy);
    QelGLInternal::RuntimeAllocGeoPrimStateDestructor(made, 0);
  }
  bool destroy = false;
  // A UID is no property of the state. It leaves the record at its defaults and only marks the
  // object as one that goes away with its loader.
  GeoPrimState* made = Construct("UID=3", destroy);
  EXPECT_TRUE(destroy);
  EXPECT_EQ(std::memcmp(made, &kDefault, sizeof(GeoPrimState)), 0);
  QelGLInternal::RuntimeAllocGeoPrimStateDestructor(made, 0);
  // The destructor accepts null.
  QelGLInternal::RuntimeAllocGeoPrimStateDestructor(nullptr, 0);
}

struct VertexTextCase {
  const char* text;
  Log sent;
  const char* printed;
};

// These properties change the gx and its descriptor cache while the text is being read and store
// nothing in the state, so each record must still equal the default one.
TEST_F(GeoPrimStateTest, VertexPropertiesActAtOnceWithinTheProcessorsRanges) {
  const char* kBadValue = "INTERNAL ERROR: Invalid GeoPrimState value ";
  // 4608 is 0x1200, position and first colour. 4194304 is bit 22, one past the last attribute bit.
  // Index type -1 records only, while 0 and 4 lie outside the types 1 to 3. Vertex formats run
  // from 0 to 7, so 8 is refused, as are the null attribute and the end marker of the attribute
  // list.
  const VertexTextCase cases[] = {
      {"GCEXTOBJ_SetCurrentVertex=4608,2", {"GXClearVtxDesc()", "GXSetVtxDesc(9, 2)", "GXSetVtxDesc(11, 2)"}, ""},
      {"GCEXTOBJ_SetCurrentVertex=4608,-1", {}, ""},
      {"GCEXTOBJ_SetCurrentVertex=4194304,2", {}, "4194304\n"},
      {"GCEXTOBJ_SetCurrentVertex=-1,2", {}, "-1\n"},
      {"GCEXTOBJ_SetCurrentVertex=512,4", {}, "4\n"},
      {"GCEXTOBJ_SetCurrentVertex=512,0", {}, "0\n"},
      {"GCEXTOBJ_SetAttributeFormat=5,QelGL::GCA_VA_POS,QelGL::GCCC_POS_XYZ,QelGL::GCCT_F32",
       {"GXSetVtxAttrFmt(5, 9, 1, 4, 5)"},
       ""},
      {"GCEXTOBJ_SetAttributeFormat=2,QelGL::GCA_VA_NBT,QelGL::GCCC_NRM_NBT,QelGL::GCCT_S16",
       {"GXSetVtxAttrFmt(2, 25, 1, 3, 2)"},
       ""},
      {"GCEXTOBJ_SetAttributeFormat=8,QelGL::GCA_VA_POS,QelGL::GCCC_POS_XYZ,QelGL::GCCT_F32", {}, "8\n"},
      {"GCEXTOBJ_SetAttributeFormat=1,QelGL::GCA_VA_NULL,QelGL::GCCC_POS_XYZ,QelGL::GCCT_F32",
       {},
       "QelGL::GCA_VA_NULL\n"},
      {"GCEXTOBJ_SetAttributeFormat=1,QelGL::GCA_VA_MAX_ATTR,QelGL::GCCC_POS_XYZ,QelGL::GCCT_F32",
       {},
       "QelGL::GCA_VA_MAX_ATTR\n"},
  };
  for (const VertexTextCase& c : cases) {
    SCOPED_TRACE(c.text);
    // Several cases use the same mask, and a pair cached by an earlier case could hide a
    // descriptor that should be sent.
    ResetStateStatics();
    bool destroy = false;
    GeoPrimState* made = nullptr;
    std::string printed;
    // The object must be constructed only once, because a second run would find the descriptor
    // pair already cached. One run therefore fills both the log and the output.
    const Log sent = Sent([&] { printed = Printed([&] { made = Construct(c.text, destroy); }); });
    EXPECT_EQ(sent, c.sent);
    // `printed` holds only the refused value; the common start of the message is added unless it
    // is empty.
    EXPECT_EQ(printed, *c.printed ? kBadValue + std::string(c.printed) : "");
    EXPECT_EQ(std::memcmp(made, &kDefault, sizeof(GeoPrimState)), 0) << "the descriptor is no part of the state";
    QelGLInternal::RuntimeAllocGeoPrimStateDestructor(made, 0);
  }
}

// Counts the states the library allocates, through the default hooks (the loader keeps their
// addresses in 32-bit words, so they must come from the core memory manager).
struct StateCounter {
  // Addresses of the states allocated and not yet freed. The set is built on first use and shared
  // by both hooks, which have to be plain functions.
  static std::set<void*>& Live() {
    static std::set<void*> live;
    return live;
  }
  static void* Allocate(uint32_t size, const char* tag) {
    void* memory = QelGLInternal::DefaultMalloc(size, tag);
    // Only allocations tagged with the type's name are counted, and the rest pass straight
    // through. The tag is checked for null before it is compared.
    if (tag && std::strcmp(tag, "QelGL::GeoPrimState") == 0) Live().insert(memory);
    return memory;
  }
  static void Free(void* memory, uint32_t size) {
    // `erase` returns 1 only for a tracked state, so the size is checked for those alone. Memory
    // of any other kind goes on to the default hook unchanged.
    if (Live().erase(memory)) {
      EXPECT_EQ(size, sizeof(GeoPrimState));
    }
    QelGLInternal::DefaultFree(memory, size);
  }
};

// A model file can name an object to be built while it is linked. The loader writes the object's
// address into the data section, and the UID decides who destroys it: the loader with one, the
// user of the file without.
TEST_F(GeoPrimStateTest, ModelFileStatesAreBuiltAtLinkAndUidOnesGoWithTheLoader) {
  // The pool finds the constructor by type name, so this string has to match the second string of
  // each symbol below.
  QelGL::DynamicLoader::gRuntimeAllocConsPool.AddType("QelGL::GeoPrimState",
                                                      QelGLInternal::RuntimeAllocGeoPrimStateConstructor,
                                                      QelGLInternal::RuntimeAllocGeoPrimStateDestructor);
  // The hooks are global. They are put back at the end, after the last counted state has been
  // freed, because each block must return through the hook that tracks it.
  const auto savedMalloc = QelGLInternal::QelGLMalloc;
  const auto savedFree = QelGLInternal::QelGLFree;
  QelGLInternal::QelGLMalloc = StateCounter::Allocate;
  QelGLInternal::QelGLFree = StateCounter::Free;

  tools::ModelFileDesc desc;
  desc.sections = {{".data", std::vector<uint8_t>(16, 0)}};
  // After the RUNTIME_ALLOC prefix comes the same property text that the constructor takes. Only
  // the first symbol has a UID, and the second holds two words that do not translate.
  desc.symbols = {
      {"RUNTIME_ALLOC::UID=1;SetAlphaTestEnable=false;SetAlphaBlendMode=QelGL::ABM_ADD", "QelGL::GeoPrimState"},
      {"RUNTIME_ALLOC::SetAlphaTestEnable=TRUE;SetPrimitiveType=QelGL::PT_WHAT", "QelGL::GeoPrimState"}};
  // The first entry points the word at offset 0 of the data section to symbol 0, the second points
  // the word at offset 4 to symbol 1.
  desc.relocations = {{0, 0, 0, 2}, {0, 4, 1, 2}};
  tools::ModelFileLayout layout;
  const std::vector<uint8_t> bytes = tools::WriteModelFile(desc, &layout);
  auto* file = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, uint32_t(bytes.size()), ZNK_ALLOC_STD));
  std::memcpy(file, bytes.data(), bytes.size());

  GeoPrimState* kept = nullptr;
  // The loader lives inside this lambda, so its destructor has run when Printed returns. A failed
  // ASSERT leaves only the lambda, with `kept` still null.
  std::string printed = Printed([&] {
    QelGL::DynamicLoader loader(file, uint32_t(bytes.size()), nullptr);
    ASSERT_TRUE(loader.IsValid());
    EXPECT_EQ(StateCounter::Live().size(), 2u);
    // The loader links the file in place and stores each address as a 32-bit big-endian word, so
    // the states are reached by reading the file's own data section.
    const auto* withUid =
        reinterpret_cast<GeoPrimState*>(uintptr_t(corelib::LoadBE<uint32_t>(file + layout.dataOffsets[0])));
    kept = reinterpret_cast<GeoPrimState*>(uintptr_t(corelib::LoadBE<uint32_t>(file + layout.dataOffsets[0] + 4)));
    bool alphaTest = true;
    QelGL::AlphaBlendMode mode{};
    withUid->GetAlphaTestEnable(alphaTest);
    withUid->GetAlphaBlendMode(mode);
    EXPECT_FALSE(alphaTest);
    EXPECT_EQ(mode, QelGL::ABM_ADD);
    kept->GetAlphaTestEnable(alphaTest);
    EXPECT_FALSE(alphaTest) << "TRUE is not the word true";
    QelGL::PrimitiveType type{};
    kept->GetPrimitiveType(type);
    // The unknown word PT_WHAT became 0, and the setter stored it.
    EXPECT_EQ(type, 0);
  });
  EXPECT_NE(printed.find("INTERNAL ERROR: Invalid GeoPrimState function parameter 'QelGL::PT_WHAT'\n"),
            std::string::npos);
  ASSERT_EQ(StateCounter::Live().size(), 1u) << "the state without UID outlives its loader";
  EXPECT_EQ(*StateCounter::Live().begin(), kept);
  // Nobody else frees this state, so the user returns it through the registered destructor. That
  // empties the set while the counting hooks are still installed.
  QelGLInternal::RuntimeAllocGeoPrimStateDestructor(kept, 0);
  EXPECT_TRUE(StateCounter::Live().empty());

  ZNK_free(file);
  QelGLInternal::QelGLMalloc = savedMalloc;
  QelGLInternal::QelGLFree = savedFree;
  // The pool is shared by the whole program, so the type is taken out again for the tests that
  // follow.
  QelGL::DynamicLoader::gRuntimeAllocConsPool.RemoveType("QelGL::GeoPrimState");
}

}  // namespace
