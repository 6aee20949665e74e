// Geometry primitives and their pcode: what the interpreter leaves for the render function,
// what it copies into the volatile buffer and when, what it refuses, the vertex-array
// bookkeeping, and a primitive drawn through the shared render path into pixels.
#include "gfxlib/pcode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/gcbuffer.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/tevstage.h"
#include "platform/gx/gx_host.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "writers/bytewriter.h"
#include "writers/pcode.h"

namespace {

using QelGL::GeoPrim;
using QelGL::RenderMethod;
using QelGLInternal::PCodeData;
using tools::PCodeWriter;

uint32_t Low(const void* p) {
  EXPECT_TRUE(Ptr32Fits(p));
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

// A material that records what the interpreter left, with room for four uploads and two blocks
// of each kind. Its fields: positions, colours, a parameter record (element count in its second
// word), a matrix and the computation index.
struct Recorder : QelGLInternal::MaterialStatics<Recorder, 4, 2, 2> {
  static const uint8_t gDefaultPCode[];
};
const uint8_t Recorder::gDefaultPCode[] = {0x03, 0x00, 0x0C, 0x01, 0x04, 0xFF, 0xFF, 0x00};

struct Recorded {
  PCodeData data;
  std::vector<uint32_t> fieldsDuringDraw;  // data pointers as the computation block saw them
};
std::vector<Recorded> g_recorded;
int g_computationField = 4;

void RecorderRender(GeoPrim* prim) {
  PCodeData data{};
  Recorder::Fill(data);
  QelGLInternal::ProcessPCode(data, prim, g_computationField);
  Recorded r{data, {}};
  for (uint32_t f = 0; f < data.mNumFields; ++f) r.fieldsDuringDraw.push_back(data.mFields[f].data.raw());
  g_recorded.push_back(r);
  QelGLInternal::UndoVariation(data);
}

const char* const kRecorderFields[] = {"Positions", "Colours", "Params", "Matrix", "ComputationIndex", nullptr};
const int32_t kRecorderSizes[] = {12, 4, 8, 64, 2};
RenderMethod g_recorder(RecorderRender, kRecorderFields, kRecorderSizes, "PCodeTest::Recorder");
constexpr uint32_t kRecorderFieldCount = 5;

// A second material, so that a primitive can come between two of the recorder's.
struct Other : QelGLInternal::MaterialStatics<Other, 1, 1, 1> {
  static const uint8_t gDefaultPCode[];
};
const uint8_t Other::gDefaultPCode[] = {0x00, 0x00};
void OtherRender(GeoPrim* prim) {
  PCodeData data{};
  Other::Fill(data);
  QelGLInternal::ProcessPCode(data, prim, -1);
  g_recorded.push_back({data, {}});
}
RenderMethod g_other(OtherRender, kRecorderFields, kRecorderSizes, "PCodeTest::Other");

// The field payloads of one primitive, below 4 GiB.
struct Payload {
  uint8_t* positions;  // 3 vertices x 12 bytes
  uint8_t* colours;    // 3 x 4
  uint8_t* params;     // two words, the second an element count
  uint8_t* matrix;     // 64 bytes
  uint8_t* index;      // big-endian 16-bit computation index

  static Payload Make(int16_t computationIndex, uint8_t fill = 1) {
    Payload p{};
    p.positions = tools::LowBlock(36).data();
    p.colours = tools::LowBlock(12).data();
    p.params = tools::LowBlock(8).data();
    p.matrix = tools::LowBlock(64).data();
    p.index = tools::LowBlock(2).data();
    std::memset(p.positions, fill, 36);
    std::memset(p.colours, fill + 1, 12);
    corelib::StoreBE<uint32_t>(p.params + 4, 5);
    std::memset(p.matrix, fill + 2, 64);
    corelib::StoreBE<int16_t>(p.index, computationIndex);
    return p;
  }
};

// A primitive image of the recorder (or another method with the same fields).
class Prim {
 public:
  Prim(const Payload& p, const std::vector<uint8_t>* pcode, const RenderMethod& method = g_recorder) {
    const uint32_t code = pcode ? Low(tools::LowCopy(*pcode).data()) : 0;
    m_image = tools::GeoPrimImage(
        Low(&method), code,
        {{3, Low(p.positions)}, {3, Low(p.colours)}, {1, Low(p.params)}, {1, Low(p.matrix)}, {1, Low(p.index)}});
  }
  GeoPrim* get() { return reinterpret_cast<GeoPrim*>(m_image.data()); }
  GeoPrim::Field& Field(int f) { return get()->GetFields()[f]; }
  void Draw() { get()->m_renderMethod->GetRenderFunction()(get()); }

 private:
  std::vector<uint8_t> m_image;
};

constexpr uint32_t kBufferSize = 0x10000;

class PCodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_memory = static_cast<uint8_t*>(std::aligned_alloc(32, kBufferSize + kGuard));
    std::memset(m_memory, kPattern, kBufferSize + kGuard);
    m_buffer.mbegin = m_memory;
    m_buffer.mcurrent = m_memory;
    m_buffer.msize = kBufferSize;
    m_savedBuffer = QelGL::RenderContextExtension::gVolatileBuffers[0];
    QelGL::RenderContextExtension::gVolatileBuffers[0] = &m_buffer;
    GeoPrim::gLastIdentifier = nullptr;
    GeoPrim::gLastCompBlockIdx = -1;
    RenderMethod::gCleanUpFunction = nullptr;
    QelGLInternal::CurrentVariation = 0;
    g_computationField = 4;
    g_recorded.clear();
  }
  void TearDown() override {
    QelGL::RenderContextExtension::gVolatileBuffers[0] = m_savedBuffer;
    for (size_t i = 0; i < kGuard; ++i) ASSERT_EQ(m_memory[kBufferSize + i], kPattern) << "written past the buffer";
    std::free(m_memory);
    QelGLInternal::CurrentVariation = 0;
  }

  const PCodeData& Last() const { return g_recorded.back().data; }
  uint8_t* At(uint32_t offset) const { return m_memory + offset; }

  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kPattern = 0xCD;
  uint8_t* m_memory = nullptr;
  QelGL::GCBuffer m_buffer{"test"};
  QelGL::GCBuffer* m_savedBuffer = nullptr;
};

TEST_F(PCodeTest, NullPCodeRunsTheDefaultAndCopiesItsUploads) {
  const Payload p = Payload::Make(3);
  Prim prim(p, nullptr);
  prim.Draw();
  const PCodeData& d = Last();
  EXPECT_TRUE(d.mUsesDefaultPCode);
  EXPECT_EQ(d.mComputationIndex, 3);
  EXPECT_EQ(d.mFields, prim.get()->GetFields());
  EXPECT_EQ(Recorder::gVolatileData[0], At(0));
  EXPECT_EQ(Recorder::gVolatileData[1], At(36)) << "copies follow each other with no gap";
  EXPECT_EQ(std::memcmp(At(0), p.positions, 36), 0);
  EXPECT_EQ(std::memcmp(At(36), p.colours, 12), 0);
  EXPECT_EQ(m_buffer.mcurrent, At(48));
  EXPECT_EQ(*At(48), kPattern);

  std::vector<uint8_t> own = PCodeWriter().Nop().End();
  Prim withOwn(p, &own);
  withOwn.Draw();
  EXPECT_FALSE(Last().mUsesDefaultPCode);
}

TEST_F(PCodeTest, StateChangesWithTheMaterialOrTheComputationIndex) {
  const Payload three = Payload::Make(3), four = Payload::Make(4);
  const std::vector<uint8_t> none = PCodeWriter().End();
  const std::vector<uint8_t> block = PCodeWriter().EnableBlock(2).End();
  struct Step {
    const char* name;
    const Payload* payload;
    const std::vector<uint8_t>* pcode;
    const RenderMethod* method;
    bool newMaterial, stateChanged, unchanged;
    uint32_t blockEnable[8];
  };
  const Step steps[] = {
      {"first primitive", &three, &none, &g_recorder, true, true, false, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"same material and index", &three, &none, &g_recorder, false, false, true, {}},
      {"an enabled block", &three, &block, &g_recorder, false, false, false, {0, 0, 1}},
      {"a new index", &four, &none, &g_recorder, false, true, false, {}},
      {"another material", &four, &none, &g_other, true, true, false, {1, 1, 1, 1, 1, 1, 1, 1}},
      {"back to the first", &four, &none, &g_recorder, true, true, false, {1, 1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Step& s : steps) {
    Prim prim(*s.payload, s.pcode, *s.method);
    prim.Draw();
    const PCodeData& d = Last();
    EXPECT_EQ(d.mNewMaterial, s.newMaterial) << s.name;
    EXPECT_EQ(d.mStateChanged, s.stateChanged) << s.name;
    EXPECT_EQ(d.mUnchanged, s.unchanged) << s.name;
    EXPECT_EQ(std::vector<uint32_t>(d.mBlockEnable, d.mBlockEnable + 8),
              std::vector<uint32_t>(s.blockEnable, s.blockEnable + 8))
        << s.name;
  }
  EXPECT_EQ(GeoPrim::gLastCompBlockIdx, 4);
}

TEST_F(PCodeTest, ComputationFieldOfMinusOneGivesIndexZero) {
  const Payload p = Payload::Make(7);
  Prim prim(p, nullptr);
  g_computationField = -1;
  prim.Draw();
  EXPECT_EQ(Last().mComputationIndex, 0);
  g_computationField = 4;
  prim.Draw();
  EXPECT_EQ(Last().mComputationIndex, 7);
  EXPECT_TRUE(Last().mStateChanged);
  corelib::StoreBE<int16_t>(p.index, -2);
  prim.Draw();
  EXPECT_EQ(Last().mComputationIndex, -2) << "a signed 16-bit value";
}

TEST_F(PCodeTest, UnchangedFieldsAreNotCopiedAgainAndOnlyTheAlignmentMoves) {
  const Payload p = Payload::Make(3);
  Prim first(p, nullptr);
  first.Draw();
  ASSERT_EQ(m_buffer.mcurrent, At(48));

  Prim same(p, nullptr);
  same.Draw();
  EXPECT_EQ(m_buffer.mcurrent, At(64)) << "aligned to 32, nothing copied";
  EXPECT_EQ(Recorder::gVolatileData[0], At(0));
  EXPECT_EQ(*At(48), kPattern);

  Payload moved = p;
  moved.colours = tools::LowBlock(12).data();
  std::memset(moved.colours, 0x77, 12);
  Prim changed(moved, nullptr);
  changed.Draw();
  EXPECT_EQ(Recorder::gVolatileData[0], At(0)) << "the positions keep their copy";
  EXPECT_EQ(Recorder::gVolatileData[1], At(64));
  EXPECT_EQ(*At(64), 0x77);
  EXPECT_EQ(m_buffer.mcurrent, At(76));

  // Another material in between: the recorder copies everything again.
  Prim other(p, nullptr, g_other);
  other.Draw();
  same.Draw();
  EXPECT_EQ(Recorder::gVolatileData[0], At(96));
  EXPECT_EQ(Recorder::gVolatileData[1], At(132));
}

TEST_F(PCodeTest, UploadNearTheEndWaitsRewindsAndCopiesAgain) {
  const Payload p = Payload::Make(3);
  Prim prim(p, nullptr);
  prim.Draw();
  std::memset(At(0), 0, 48);  // what later drawing would leave there
  m_buffer.mcurrent = At(kBufferSize - 20480 + 32);
  const uint32_t frame = QelGL::RenderContext::gCurrentFrameNumber;
  prim.Draw();
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, frame + 5) << "waited for the processor";
  EXPECT_EQ(Recorder::gVolatileData[0], At(0));
  EXPECT_EQ(std::memcmp(At(0), p.positions, 36), 0) << "the copies from before the rewind are forgotten";
  EXPECT_EQ(m_buffer.mcurrent, At(48));

  m_buffer.mcurrent = At(kBufferSize - 20480);
  prim.Draw();
  EXPECT_EQ(QelGL::RenderContext::gCurrentFrameNumber, frame + 5) << "exactly 20,480 bytes left is enough";
}

// A rewind overwrites every material's copies, not only those of the material that rewound: the
// recorder's next upload copies again even when a primitive without uploads comes first.
TEST_F(PCodeTest, ARewindForgetsTheCopiesOfEveryMaterial) {
  const Payload mine = Payload::Make(3, 0x11), theirs = Payload::Make(3, 0x55);
  const std::vector<uint8_t> noUploads = PCodeWriter().Nop().End();
  const std::vector<uint8_t> otherUpload = PCodeWriter().Upload({{0, 12}}).End();
  Prim prim(mine, nullptr), quiet(mine, &noUploads), other(theirs, &otherUpload, g_other);

  struct Crossing {
    const char* name;
    void (*rewind)(QelGL::GCBuffer& buffer);
  };
  const Crossing crossings[] = {
      {"the other material rewinds", [](QelGL::GCBuffer& b) { b.mcurrent = b.mbegin + b.msize - 20480 + 32; }},
      // What the end of a frame does to the buffer.
      {"the frame ends",
       [](QelGL::GCBuffer& b) {
         b.mcurrent = b.mbegin;
         GeoPrim::gLastIdentifier = nullptr;
         QelGLInternal::ForgetVolatileCopies();
       }},
  };
  for (const Crossing& c : crossings) {
    SCOPED_TRACE(c.name);
    m_buffer.mcurrent = At(0);
    GeoPrim::gLastIdentifier = nullptr;  // the recorder copies afresh
    prim.Draw();
    ASSERT_EQ(Recorder::gVolatileData[0], At(0));
    c.rewind(m_buffer);
    other.Draw();  // lands at the buffer's start either way
    ASSERT_EQ(*At(0), 0x55);
    quiet.Draw();
    prim.Draw();
    const uint8_t* copy = Recorder::gVolatileData[0];
    EXPECT_EQ(std::memcmp(copy, mine.positions, 36), 0) << "the recorder's positions were overwritten";
  }
}

TEST_F(PCodeTest, BlocksAreReservedInThirtyTwoByteSteps) {
  const Payload p = Payload::Make(3);
  const std::vector<uint8_t> pcode =
      PCodeWriter().ConstantBlocks({{3, 4}, {10, 8}}).VariableBlocks({{2, 12}}).Switch(10).Switch(23).End();
  Prim prim(p, &pcode);
  m_buffer.mcurrent = At(5);
  prim.Draw();
  EXPECT_EQ(Recorder::gNoUploadsConstantSize[0], At(32));
  EXPECT_EQ(Recorder::gNoUploadsConstantSize[1], At(64)) << "12 bytes take 32";
  EXPECT_EQ(Recorder::gNoUploadsVariableSize[0], At(160)) << "80 bytes take 96";
  EXPECT_EQ(m_buffer.mcurrent, At(224)) << "5 elements of 12 bytes take 64";
  const PCodeData& d = Last();
  std::vector<uint32_t> expected(24, 0);
  expected[10] = expected[23] = 1;
  EXPECT_EQ(std::vector<uint32_t>(d.mSwitch, d.mSwitch + 24), expected);
  EXPECT_TRUE(d.mUnchanged == false) << "a new material";
}

TEST_F(PCodeTest, DisplayListOperandsAreKept) {
  const Payload p = Payload::Make(3);
  const std::vector<uint8_t> pcode = PCodeWriter().DisplayList(0x80123460, 0x140).End();
  Prim prim(p, &pcode);
  prim.Draw();
  EXPECT_EQ(Last().mDisplayList, 0x80123460u);
  EXPECT_EQ(Last().mDisplayListSize, 0x140u);
}

TEST_F(PCodeTest, OnlyTheFirstRunOfVariationsIsUndone) {
  const Payload p = Payload::Make(3);
  QelGLInternal::CurrentVariation = 2;
  const std::vector<uint8_t> pcode =
      PCodeWriter().Variation(0, 12).Variation(1, -4).EnableBlock(0).Variation(3, 16).End();
  Prim prim(p, &pcode);
  const uint32_t before[4] = {prim.Field(0).data.raw(), prim.Field(1).data.raw(), prim.Field(2).data.raw(),
                              prim.Field(3).data.raw()};
  prim.Draw();
  const Recorded& r = g_recorded.back();
  EXPECT_EQ(r.fieldsDuringDraw[0], before[0] + 24);
  EXPECT_EQ(r.fieldsDuringDraw[1], before[1] - 8);
  EXPECT_EQ(r.fieldsDuringDraw[3], before[3] + 32);
  EXPECT_NE(r.data.mFirstVariationOp, nullptr);
  EXPECT_EQ(prim.Field(0).data.raw(), before[0]);
  EXPECT_EQ(prim.Field(1).data.raw(), before[1]);
  EXPECT_EQ(prim.Field(2).data.raw(), before[2]);
  EXPECT_EQ(prim.Field(3).data.raw(), before[3] + 32) << "a variation after another opcode stays";
}

// A refused variation still starts the run: the variation after the other opcode stays.
TEST_F(PCodeTest, ARefusedVariationStartsTheRunToUndo) {
  const Payload p = Payload::Make(3);
  QelGLInternal::CurrentVariation = 2;
  const std::vector<uint8_t> pcode = PCodeWriter().Variation(9, 4).EnableBlock(0).Variation(0, 12).End();
  Prim prim(p, &pcode);
  const uint32_t before = prim.Field(0).data.raw();
  testing::internal::CaptureStdout();
  prim.Draw();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(g_recorded.back().fieldsDuringDraw[0], before + 24);
  EXPECT_EQ(prim.Field(0).data.raw(), before + 24);
}

TEST_F(PCodeTest, CleanUpRunsOnceWhenTheMaterialChanges) {
  static int s_calls = 0;
  s_calls = 0;
  const Payload p = Payload::Make(3);
  Prim prim(p, nullptr);
  prim.Draw();
  RenderMethod::gCleanUpFunction = [] { ++s_calls; };
  prim.Draw();
  EXPECT_EQ(s_calls, 0) << "the same material";
  Prim other(p, nullptr, g_other);
  other.Draw();
  EXPECT_EQ(s_calls, 1);
  EXPECT_EQ(RenderMethod::gCleanUpFunction, nullptr);
}

// Pcodes the exporter never writes. Each is refused by the interpreter without touching the
// buffer past its aligned start, the primitive's fields or the switches and blocks, and by the
// checker.
TEST_F(PCodeTest, MalformedPCodesAreRefused) {
  struct Case {
    const char* name;
    std::vector<uint8_t> pcode;
    const char* printed;
  };
  const Case cases[] = {
      {"variation of a sixth field", PCodeWriter().Variation(5, 4).End(), "variation of field 5"},
      {"upload of a missing field", PCodeWriter().Upload({{0, 12}, {9, 4}}).End(), "names field 9"},
      {"five uploads for four entries", PCodeWriter().Upload({{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}).End(),
       "5 upload entries"},
      {"three constant blocks for two", PCodeWriter().ConstantBlocks({{1, 4}, {1, 4}, {1, 4}}).End(),
       "3 constant-size blocks"},
      {"three variable blocks for two", PCodeWriter().VariableBlocks({{2, 4}, {2, 4}, {2, 4}}).End(),
       "3 variable-size block entries"},
      {"variable block of a missing field", PCodeWriter().VariableBlocks({{7, 4}}).End(), "names field 7"},
      {"block 8", PCodeWriter().EnableBlock(8).End(), "computation block 8"},
      {"switch 24", PCodeWriter().Switch(24).End(), "switch 24"},
      {"opcode 9", PCodeWriter().Raw({9}).Switch(3).End(), "opcode 9"},
      {"opcode 255", PCodeWriter().Raw({0xFF}).Switch(3).End(), "opcode 255"},
      {"a block larger than the buffer", PCodeWriter().ConstantBlocks({{0xFFFF, 255}}).End(), "do not fit"},
      {"an upload larger than the buffer", PCodeWriter().Upload({{3, 64}}).End(), "do not fit"},
      {"an upload element above its field size", PCodeWriter().Upload({{0, 255}}).End(), "element size 255"},
      {"a variable block on the 2-byte index field", PCodeWriter().VariableBlocks({{4, 4}}).End(),
       "names field 4 of 2 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Payload p = Payload::Make(3);
    if (std::string(c.name) == "an upload larger than the buffer") {
      // 1100 matrices of 64 bytes: more than the whole buffer.
      p.matrix = tools::LowBlock(1100 * 64).data();
    }
    Prim prim(p, &c.pcode);
    if (std::string(c.name) == "an upload larger than the buffer") prim.Field(3).count = 1100u;
    Prim(p, nullptr, g_other).Draw();  // the recorder's next primitive is a new material
    std::memset(m_memory, kPattern, kBufferSize);
    m_buffer.mcurrent = At(0);
    const std::vector<uint32_t> fields = {prim.Field(0).data.raw(), prim.Field(1).data.raw(), prim.Field(2).data.raw(),
                                          prim.Field(3).data.raw()};
    QelGLInternal::CurrentVariation = 1;
    testing::internal::CaptureStdout();
    prim.Draw();
    const std::string printed = testing::internal::GetCapturedStdout();
    QelGLInternal::CurrentVariation = 0;
    EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
    const PCodeData& d = Last();
    EXPECT_EQ(std::vector<uint32_t>(d.mSwitch, d.mSwitch + 24), std::vector<uint32_t>(24, 0));
    EXPECT_EQ(m_buffer.mcurrent, At(0));
    EXPECT_EQ(*At(0), kPattern);
    EXPECT_EQ(fields, (std::vector<uint32_t>{prim.Field(0).data.raw(), prim.Field(1).data.raw(),
                                             prim.Field(2).data.raw(), prim.Field(3).data.raw()}));
    const QelGLInternal::PCodeLimits limits = {kRecorderFieldCount, 4, 2, 2, kRecorderSizes};
    testing::internal::CaptureStdout();
    const bool checked = QelGLInternal::CheckPCode(c.pcode.data(), c.pcode.size(), limits);
    testing::internal::GetCapturedStdout();
    const bool sizeOnly = std::string(c.name).find("larger than") != std::string::npos;
    EXPECT_EQ(checked, sizeOnly) << "the checker knows no buffer";
  }
}

TEST(CheckPCode, TakesWellFormedProgramsAndRefusesCutOnes) {
  const QelGLInternal::PCodeLimits limits = {10, 4, 2, 2, nullptr};
  const std::vector<std::vector<uint8_t>> good = {
      {0x03, 0x02, 0x0C, 0x03, 0x04, 0xFF, 0xFF, 0x00, 0x00},
      {0x04, 0x00, 0x03, 0x02, 0x0C, 0x03, 0x04, 0x04, 0x08, 0xFF, 0xFF, 0x00, 0x00},
      {0x06, 0x00, 0x04, 0xFF, 0x00, 0x00, 0x00},
      {0x03, 0x01, 0x40, 0x02, 0x40, 0x09, 0x58, 0xFF, 0xFF, 0x00, 0x00},
      {0x00, 0x00},
      PCodeWriter().Nop().Variation(9, -1).DisplayList(1, 2).Switch(23).ConstantBlocks({{1, 1}, {2, 2}}).End(),
  };
  for (const auto& pcode : good) EXPECT_TRUE(QelGLInternal::CheckPCode(pcode.data(), pcode.size(), limits));

  const std::vector<uint8_t> whole =
      PCodeWriter().Variation(1, 8).Upload({{0, 12}}).ConstantBlocks({{4, 4}}).DisplayList(5, 6).Switch(2).End();
  testing::internal::CaptureStdout();
  for (size_t cut = 0; cut < whole.size(); ++cut)
    EXPECT_FALSE(QelGLInternal::CheckPCode(whole.data(), cut, limits)) << "cut at " << cut;
  EXPECT_FALSE(QelGLInternal::CheckPCode(nullptr, 0, limits));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("CheckPCode"), std::string::npos);
  EXPECT_TRUE(QelGLInternal::CheckPCode(whole.data(), whole.size(), limits));
}

TEST(RenderMethodArrays, IncrementArraysMovesExactlyTheListedAttributes) {
  using QelGL::GeoPrimStateExtension;
  const uint32_t savedMask = GeoPrimStateExtension::gVertexFormat, savedType = GeoPrimStateExtension::gVertexDataType;
  static uint8_t s_arrays[RenderMethod::kNumAttributes][64];
  for (int a = 0; a < RenderMethod::kNumAttributes; ++a) RenderMethod::SetArray(GXAttr(a), s_arrays[a], uint8_t(a + 1));
  const uint32_t mask = 0x1 | GeoPrimStateExtension::kPositionBit | GeoPrimStateExtension::kNbtBit |
                        GeoPrimStateExtension::kColour0Bit | GeoPrimStateExtension::kColour1Bit |
                        GeoPrimStateExtension::kTexture0Bit | (GeoPrimStateExtension::kTexture0Bit << 7);
  GeoPrimStateExtension::SetCurrentVertex(mask, GeoPrimStateExtension::kRecordOnly);
  GXHostSetCallLog(true);
  GXHostClearCallLog();
  RenderMethod::IncrementArrays(3);
  const std::vector<std::string> log = GXHostCallLog();
  GXHostSetCallLog(false);
  EXPECT_EQ(log, (std::vector<std::string>{"GXSetArray(9, 10)", "GXSetArray(11, 12)", "GXSetArray(13, 14)",
                                           "GXSetArray(12, 13)", "GXSetArray(20, 21)"}))
      << "position, colour 0, texture 0, then colour 1 and texture 7";
  for (int a = 0; a < RenderMethod::kNumAttributes; ++a) {
    const bool moves = a == GX_VA_POS || a == GX_VA_CLR0 || a == GX_VA_TEX0 || a == GX_VA_CLR1 || a == GX_VA_TEX7;
    EXPECT_EQ(RenderMethod::gVertexArrays[a], reinterpret_cast<uintptr_t>(s_arrays[a]) + (moves ? 3 * (a + 1) : 0))
        << "attribute " << a;
  }

  // Without colour 1 and textures 1 to 7 the second group is not looked at.
  GeoPrimStateExtension::SetCurrentVertex(GeoPrimStateExtension::kNormalBit, GeoPrimStateExtension::kRecordOnly);
  RenderMethod::IncrementArrays(-1);
  EXPECT_EQ(RenderMethod::gVertexArrays[GX_VA_NRM], reinterpret_cast<uintptr_t>(s_arrays[GX_VA_NRM]) - 11);
  GeoPrimStateExtension::SetCurrentVertex(savedMask, savedType);

  testing::internal::CaptureStdout();
  RenderMethod::SetArray(GXAttr(26), s_arrays[0], 4);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("no attribute 26"), std::string::npos);
}

TEST(GeoPrim, OptimizeDoesNothing) { EXPECT_TRUE(GeoPrim::Optimize(0)); }

}  // namespace
