// Model records as the exporter lays them out, loaded and linked by the dynamic loader and drawn
// through a render method that logs each primitive it is given.
#include "gfxlib/model.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/pcode.h"
#include "gfxlib/rendercontext.h"
#include "gfxlib/rendermethod.h"
#include "gfxlib/shape.h"
#include "gfxlib/tar.h"
#include "gfxlib/typehooks.h"
#include "system/alloc.h"
#include "writers/modelfile.h"
#include "writers/pcode.h"
#include "writers/shpg.h"

namespace {

using QelGL::DynamicLoader;
using QelGL::GeoPrim;
using QelGL::Model;

// A copy of the globals that matter at one draw. They have to be saved during the call, because a
// later model or child sets them again.
struct Call {
  GeoPrim* prim;
  float translateX;  // row 3, column 0 of the model matrix at the call
  int32_t variation;
};
// Calls in draw order. The render method is a plain function with no user data, so the log is
// global; SetUp empties it, and tests that draw repeatedly clear it between draws.
std::vector<Call> gCalls;

void LogCall(GeoPrim* prim) {
  gCalls.push_back({prim, QelGLInternal::gGlobalModelMatrix[3][0], QelGLInternal::CurrentVariation});
}

// The name list ends with a null, and kFieldSizes runs parallel to it: one field of 16 bytes, the
// size of the data LogPrim supplies.
const char* const kFieldNames[] = {"Parameters", nullptr};
const int32_t kFieldSizes[] = {16};
QelGL::RenderMethod gLogMethod(LogCall, kFieldNames, kFieldSizes, "Test_Log");

// Not in the render-method list: a model naming it is refused.
QelGL::RenderMethod* UnlistedMethod() {
  // SetUp asks for this method before every test; the static runs the lambda once, so every call
  // returns the same object.
  static QelGL::RenderMethod* method = [] {
    QelGL::RenderMethod* saved = QelGLInternal::gpRenderMethodList;
    // In the program's static storage, where a file's words can point.
    alignas(QelGL::RenderMethod) static unsigned char storage[sizeof(QelGL::RenderMethod)];
    auto* m = new (storage) QelGL::RenderMethod(LogCall, kFieldNames, kFieldSizes, "Test_Unlisted");
    // Constructing a RenderMethod links it at the head of the list. Putting the old head back
    // unlinks it, which works because nothing else is added in between.
    QelGLInternal::gpRenderMethodList = saved;
    return m;
  }();
  return method;
}

// A file's bytes in arena memory (below 4 GiB), with a poisoned tail.
class ModelPlaced {
 public:
  // Allocates the bytes plus a guard, copies the file in and poisons the guard, so with address
  // sanitizer a read just past the file's end is reported instead of returning stray memory.
  explicit ModelPlaced(const std::vector<uint8_t>& bytes)
      : m_size(bytes.size()),
        m_data(static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size() + kGuard, ZNK_ALLOC_STD))) {
    std::memcpy(m_data, bytes.data(), bytes.size());
    ASAN_POISON_MEMORY_REGION(m_data + m_size, kGuard);
  }
  ~ModelPlaced() {
    // The poison must go before the block returns to the allocator, or a later use of the same
    // memory would be reported as an error.
    ASAN_UNPOISON_MEMORY_REGION(m_data + m_size, kGuard);
    ZNK_free(m_data);
  }
  // The object owns its block; a copy would free it twice.
  ModelPlaced(const ModelPlaced&) = delete;
  ModelPlaced& operator=(const ModelPlaced&) = delete;
  uint8_t* data() const { return m_data; }
  uint32_t size() const { return uint32_t(m_size); }

 private:
  static constexpr size_t kGuard = 64;
  size_t m_size;
  uint8_t* m_data;
};

tools::ModelPrimDesc LogPrim() { return {"Test_Log", {}, {{1, std::vector<uint8_t>(16, 0)}}}; }

class ModelTest : public ::testing::Test {
 protected:
  // Names and the Model type must be registered before any Load, since the loader resolves a
  // file's symbols through them.
  void SetUp() override {
    mallocinit();
    gCalls.clear();
    DynamicLoader::RegisterVar("Test_Log", &gLogMethod);
    DynamicLoader::RegisterVar("Test_Unlisted", UnlistedMethod());
    DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
  }
  // Goes in reverse: the loader works on m_file's bytes, so it is destroyed before them, and both
  // go while the Model type and the variables are still registered.
  void TearDown() override {
    m_loader.reset();
    m_file.reset();
    DynamicLoader::gConsPool.RemoveType("Model");
    DynamicLoader::UnRegisterVar("Test_Log");
    DynamicLoader::UnRegisterVar("Test_Unlisted");
  }

  // Loads the file; the models are found by their layout offsets.
  void Load(const tools::ModelFileDesc& desc) {
    // The previous loader must go first, because assigning m_file frees the bytes it was built
    // over. Tests that load many files in a loop depend on this.
    m_loader.reset();
    m_file = std::make_unique<ModelPlaced>(tools::WriteModelFile(desc));
    m_loader = std::make_unique<DynamicLoader>(m_file->data(), m_file->size(), nullptr);
    // Files with a broken model must pass here too: the loader stays valid and only the model is
    // refused. A failed ASSERT leaves this helper, not the calling test.
    ASSERT_TRUE(m_loader->IsValid());
  }
  // Also fills m_layout, which Section, ModelAt and Prim need. A test that calls the other
  // overload directly has to fill it through DescribeModelRecords first.
  void Load(const tools::ModelRecordsDesc& desc) { Load(tools::DescribeModelRecords(desc, &m_layout)); }
  // Finds the loaded section's base by subtracting the first model's layout offset from its symbol
  // address: a model at offset 64 whose symbol is at base + 64 gives base. Needs a loaded file
  // with at least one model.
  uint8_t* Section() const {
    void* address = nullptr;
    int index = 0;
    DynamicLoader::Symbol symbol;
    // The first model symbol lies at its layout offset: the section starts that far before it.
    if (m_loader->GetNextSymbol("Model", index, symbol)) address = symbol.address;
    return static_cast<uint8_t*>(address) - m_layout.models[0];
  }
  Model& ModelAt(size_t i) const { return *reinterpret_cast<Model*>(Section() + m_layout.models[i]); }
  GeoPrim* Prim(size_t i) const { return reinterpret_cast<GeoPrim*>(Section() + m_layout.prims[i]); }
  // Reduces the log to primitive pointers, so one comparison checks both which primitives were
  // drawn and in what order.
  std::vector<GeoPrim*> Drawn() const {
    std::vector<GeoPrim*> prims;
    for (const Call& c : gCalls) prims.push_back(c.prim);
    return prims;
  }

  // The offset sits in row 3, column 0, the element LogCall records; in a flat 16-float matrix
  // that is index 12.
  static MATRIX4 Translation(float x) {
    MATRIX4 m = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}}};
    return m;
  }

  tools::ModelRecordsLayout m_layout;
  std::unique_ptr<ModelPlaced> m_file;
  // Declared after m_file, so it is also destroyed before it if TearDown has not already reset
  // both.
  std::unique_ptr<DynamicLoader> m_loader;
};

TEST_F(ModelTest, APartIsDrawnWhenItsMaskHasTheSelectorsBit) {
  tools::ModelRecordsDesc desc;
  desc.prims = {LogPrim(), LogPrim()};
  tools::ModelRecordDesc m;
  m.parted = true;
  m.parts = {{0}, {1}};
  // 0x0005 has bits 0 and 2, 0x0002 has bit 1. Selector 2 tests 1 << 2 = 4, which only the first
  // mask contains.
  m.partMasks = {0x0005, 0x0002};
  desc.models = {m};
  Load(desc);
  // Selector 3 matches no mask, and 16 lies beyond the sixteen mask bits; both must draw nothing.
  const struct {
    unsigned selector;
    std::vector<size_t> drawn;
  } cases[] = {{0, {0}}, {1, {1}}, {2, {0}}, {3, {}}, {16, {}}};
  for (const auto& c : cases) {
    gCalls.clear();
    ModelAt(0).Draw(Translation(0), c.selector);
    std::vector<GeoPrim*> expected;
    for (size_t p : c.drawn) expected.push_back(Prim(p));
    EXPECT_EQ(Drawn(), expected) << "selector " << c.selector;
  }
}

// The world sees each part as a geometry: its mask is the geometry's flags, which the world's
// culling changes between draws, and it has a box and a name.
TEST_F(ModelTest, GeometriesAreThePartsWithTheirBoxesAndNames) {
  tools::ModelRecordsDesc desc;
  desc.prims = {LogPrim(), LogPrim()};
  tools::ModelRecordDesc m;
  m.parted = true;
  m.parts = {{0}, {1}};
  // Both masks have bit 0, so selector 0 would draw both parts until the second mask is changed
  // below.
  m.partMasks = {0x0001, 0x0003};
  m.partBoxes = {{-1, -2, -3, 1, 2, 3}, {10, 20, 30, 40, 50, 60}};
  m.partNames = {"wall"};  // the second part has no name
  m.shapes = {{"ab", {}, {}}, {"cd", {}, {}}};
  desc.models = {m};
  Load(desc);
  Model& model = ModelAt(0);
  ASSERT_EQ(model.GetGeometryCount(), 2u);
  // An index equal to the count is already out of range and gives null; the name getters follow
  // the same rule.
  EXPECT_EQ(model.GetGeometry(2), nullptr);
  EXPECT_STREQ(model.GetGeometryName(0), "wall");
  EXPECT_EQ(model.GetGeometryName(1), nullptr);
  EXPECT_EQ(model.GetGeometryName(2), nullptr);
  EXPECT_STREQ(model.GetTextureName(1), "cd");
  EXPECT_EQ(model.GetTextureName(2), nullptr);
  float min[3], max[3];
  model.GetGeometry(1)->GetBox(min, max);
  EXPECT_EQ(std::vector<float>(min, min + 3), (std::vector<float>{10, 20, 30}));
  EXPECT_EQ(std::vector<float>(max, max + 3), (std::vector<float>{40, 50, 60}));
  EXPECT_EQ(model.GetGeometry(1)->m_flags.get(), 0x0003);
  // Clearing bit 0 in the loaded record leaves 0x0002, so the draw with selector 0 skips the
  // second part. The mask is therefore read at draw time, not cached at load.
  model.GetGeometry(1)->m_flags = uint16_t(0x0002);
  model.Draw(Translation(0), 0);
  EXPECT_EQ(Drawn(), std::vector<GeoPrim*>{Prim(0)});
}

TEST_F(ModelTest, ChildrenDrawWithTheirListsMatrixAndADisabledModelDrawsNothing) {
  tools::ModelRecordsDesc desc;
  desc.prims = {LogPrim(), LogPrim(), LogPrim(), LogPrim(), LogPrim()};
  tools::ModelRecordDesc parent, a, b, c, d;
  parent.parts = {{0}};
  a.parts = {{1}};
  b.parts = {{2}};
  // Element 12 is the x translation, so this child's own matrix moves it to 7.
  b.matrix[12] = 7;
  c.parts = {{3}};
  c.matrix[12] = 5;
  d.parts = {{4}};
  parent.childrenParentMatrix = {1};
  parent.childrenOwnMatrix = {2};
  parent.childrenCombined = {3, 4};  // d follows c as its sibling, with its identity matrix
  a.name = "a", b.name = "b", c.name = "c", d.name = "d";
  desc.models = {parent, a, b, c, d};
  Load(desc);
  ModelAt(0).Draw(Translation(100), 0);
  ASSERT_EQ(gCalls.size(), 5u);
  // The parent and a use the matrix passed in, 100; b uses only its own, 7; c combines both, 5 +
  // 100 = 105. d combines its identity with the parent's 100, not with c's 105, because a sibling
  // does not inherit c's matrix.
  const float expectedX[] = {100, 100, 7, 105, 100};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(gCalls[i].prim, Prim(i));
    EXPECT_FLOAT_EQ(gCalls[i].translateX, expectedX[i]) << i;
  }
  gCalls.clear();
  // Only the parent is disabled, yet the children must stay undrawn too, as they are reached
  // through it.
  ModelAt(0).m_drawEnable = 0;
  ModelAt(0).Draw(Translation(0), 0);
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(ModelTest, VariablesAreFoundByPrefixFromBothEnds) {
  tools::ModelRecordsDesc desc;
  tools::ModelRecordDesc m;
  m.variables = {{"ComputationIndex::ComputationIndex", 1, {1, {0, 3}}},
                 {"TAR::a::Texture", 1, {}},
                 {"TAR::b::Texture", 0, {}},
                 {"Zeta", 2, {}}};
  desc.models = {m};
  Load(desc);
  const Model::VariableTable table = ModelAt(0).GetVariables();
  ASSERT_EQ(table.size(), 4u);
  // The two TAR:: entries are at 1 and 2, so the range is [1, 3): find_first gives its start and
  // find_end the position past its last match. Without a match both return end(), which makes an
  // empty range.
  EXPECT_EQ(table.find_first("TAR::"), table.begin() + 1);
  EXPECT_EQ(table.find_end("TAR::"), table.begin() + 3);
  EXPECT_EQ(table.find_first("Nothing"), table.end());
  EXPECT_EQ(table.find_end("Nothing"), table.end());
  // The entries' second values are 1, 0 and 2: zero is read-only, non-zero modifiable.
  EXPECT_TRUE(table.begin()[1].IsModifiable());
  EXPECT_FALSE(table.begin()[2].IsModifiable());
  EXPECT_TRUE(table.begin()[3].IsModifiable());
  auto index = table.find("ComputationIndex::ComputationIndex");
  // A fatal check, since the next line dereferences the result.
  ASSERT_NE(index, table.end());
  // The data bytes 0 and 3 are read high byte first, giving 3.
  EXPECT_EQ(corelib::LoadBE<int16_t>(static_cast<uint8_t*>(index->GetData())), 3);
}

TEST_F(ModelTest, AVariationSwapsTheTextureCopyOfItsVariation) {
  tools::ModelRecordsDesc desc;
  desc.scratchBytes = 3 * 96 * 4;  // four texture slots of four variations each
  tools::ModelRecordDesc m;
  m.variation = 3;
  // Offsets 0, 384 and 768 are slots 0, 4 and 8, as 384 = 4 * 96. Only the third texture is marked
  // per-variation, so variation 3 uses slot 8 + 3 = 11, which is 3 * 96 = 288 bytes on.
  m.shapes = {{"wall", {0 * 384, 1 * 384, 2 * 384}, {false, false, true}}};
  desc.models = {m};
  tools::ModelFileDesc file = tools::DescribeModelRecords(desc, &m_layout);
  Load(file);
  uint8_t* scratch = Section() + m_layout.scratch;
  std::vector<QelGL::TAR*> tars;
  // The TAR objects are built in the loaded section's scratch area, so this has to follow Load;
  // the model's texture lists already point at these slots.
  for (int slot = 0; slot < 12; ++slot) tars.push_back(new (scratch + slot * 96) QelGL::TAR());
  alignas(32) static uint8_t memory[512];
  SHAPE* shape = SHAPE_createat(reinterpret_cast<SHAPE*>(memory), 8, 8, 16, 0, 0, 0, 0);
  ASSERT_NE(shape, nullptr);
  ModelAt(0).SetTexture("wall", shape);
  EXPECT_EQ(tars[0]->GetShape(), shape);
  EXPECT_EQ(tars[4]->GetShape(), shape);
  EXPECT_EQ(tars[8]->GetShape(), nullptr) << "the listed object of a per-variation texture stays";
  EXPECT_EQ(tars[11]->GetShape(), shape) << "the copy 288 bytes on is variation 3's";
  // An unknown name and a null name both yield an empty list instead of failing.
  EXPECT_EQ(ModelAt(0).GetTARList("none").count, 0);
  EXPECT_EQ(ModelAt(0).GetTARList(nullptr).count, 0);
  ModelAt(0).SetTextures(nullptr);
  EXPECT_NE(tars[11]->GetShape(), shape) << "a null archive swaps every texture to no image";
}

TEST_F(ModelTest, VariationPatchesAreWrittenBeforeEveryDraw) {
  tools::ModelRecordsDesc desc;
  desc.prims = {LogPrim()};
  tools::ModelRecordDesc m;
  m.parts = {{0}};
  // The patch writes 2 to the model's variation field. The log reads CurrentVariation during the
  // draw, so the value shows up only if the patch is applied before the primitive is drawn.
  m.patches = {{tools::MODEL_VARIATION, 2}};
  desc.models = {m};
  Load(desc);
  ModelAt(0).Draw(Translation(0), 0);
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].variation, 2);
}

TEST_F(ModelTest, AModelWaitsForTheProcessorOnlyWhenDrawnThisFrameOrTheLast) {
  tools::ModelRecordsDesc desc;
  desc.models = {tools::ModelRecordDesc{}};
  Load(desc);
  Model& model = ModelAt(0);
  // A reference, so the loop sees the counter move when a wait advances it.
  uint32_t& frame = QelGL::RenderContext::gCurrentFrameNumber;
  // A new model is dated five frames back, an age the table below lists as not waiting. The
  // subtraction is unsigned, so it also holds near frame zero, where both sides wrap alike.
  EXPECT_EQ(model.GetLastDrawFrame(), frame - 5) << "a new model is safe to delete at once";
  const struct {
    uint32_t age;
    bool waits;
  } cases[] = {{0, true}, {1, true}, {2, false}, {5, false}};
  for (const auto& c : cases) {
    model.m_lastDrawFrame = frame - c.age;
    // Taken afresh each round because an earlier wait may have changed the counter; a change
    // across the call is how a wait is detected.
    const uint32_t before = frame;
    model.CheckIfSafeToDelete();
    EXPECT_EQ(frame != before, c.waits) << "drawn " << c.age << " frames ago";
  }
}

TEST_F(ModelTest, ArchivesRegisterTheirImagesByShortNameAndTheFirstKeepsIt) {
  tools::ShpgImage picture;
  picture.name = "ab";
  picture.width = picture.height = 4;
  picture.pixels.assign(64, 0x80);
  ModelPlaced first(tools::WriteShpg({picture}));
  ModelPlaced second(tools::WriteShpg({picture}));
  DynamicLoader::RegisterShapes(first.data());
  // The same name is registered a second time: the entry must keep pointing at the first archive's
  // image.
  DynamicLoader::RegisterShapes(second.data());
  bool found = false;
  EXPECT_EQ(DynamicLoader::GetRegisteredVar("shape_ab", found), SHAPE_image(first.data(), 0));
  EXPECT_TRUE(found);
  // Removing the second archive must not remove the name, because the entry belongs to the first.
  DynamicLoader::UnRegisterShapes(second.data());
  EXPECT_EQ(DynamicLoader::GetRegisteredVar("shape_ab", found), SHAPE_image(first.data(), 0));
  DynamicLoader::UnRegisterShapes(first.data());
  // Only found matters here, so the returned pointer is ignored.
  DynamicLoader::GetRegisteredVar("shape_ab", found);
  EXPECT_FALSE(found);

  picture.name = "long";
  // With a long name present, the key is "shape_" plus that name instead of the short one.
  picture.longName = "roof";
  ModelPlaced named(tools::WriteShpg({picture}));
  DynamicLoader::RegisterShapes(named.data());
  EXPECT_EQ(DynamicLoader::GetRegisteredVar("shape_roof", found), SHAPE_image(named.data(), 0));
  DynamicLoader::UnRegisterShapes(named.data());
}

TEST_F(ModelTest, ADynamicModelGrowsFromSixteenToThirtyTwoSlotsAndDrawsInOrder) {
  ModelPlaced placed(tools::GeoPrimImage(0, 0, {{1, 0}}));
  auto* p = reinterpret_cast<GeoPrim*>(placed.data());
  // No loader links this primitive, so its render method is set by hand before anything draws it.
  p->m_renderMethod.Set(&gLogMethod);
  QelGL::DynamicModel model;
  for (int i = 0; i < 16; ++i) EXPECT_EQ(model.AddGeoPrim(p), i);
  EXPECT_EQ(model.GetCapacity(), 16);
  // The seventeenth primitive gets index 16 and doubles the capacity from 16 to 32. The same
  // pointer is added each time, so duplicates keep separate slots.
  EXPECT_EQ(model.AddGeoPrim(p), 16);
  EXPECT_EQ(model.GetCapacity(), 32);
  model.SetModelMatrix(Translation(9));
  model.Draw();
  // All seventeen are drawn, so the first sixteen survived the growth.
  ASSERT_EQ(gCalls.size(), 17u);
  EXPECT_FLOAT_EQ(gCalls[16].translateX, 9);
}

// Each fixture breaks one thing in an otherwise sound file of a model with two children, a
// primitive with its own pcode and display list, variables, a model-shape record and a patch.
TEST_F(ModelTest, ABrokenModelIsRefusedAndDrawsNothing) {
  tools::ModelRecordsDesc desc;
  desc.scratchBytes = 96 * 2;
  desc.prims = {LogPrim()};
  // Opcode 4 takes two bytes: the display list's address operand is byte 3.
  desc.prims[0].pcode = tools::PCodeWriter().EnableBlock(0).DisplayList(0, 64).End();
  desc.prims[0].displayList = std::vector<uint8_t>(64, 0);
  // Bytes 3 to 6 hold the address and the size starts at byte 7, which is where the display-list
  // cases below write.
  desc.prims[0].displayListWord = 3;
  tools::ModelRecordDesc m, child, other;
  m.parted = true;
  m.parts = {{0}};
  m.partNames = {"wall"};
  m.variables = {{"Alpha", 1, {1, {0, 0, 0, 1}}}};
  // A per-variation texture at offset 0 with variation 1 uses the copy at byte 96, the second and
  // last slot of the 192-byte scratch area. The case with variation 5000 pushes that copy far
  // outside.
  m.shapes = {{"tex", {0}, {true}}};
  m.variation = 1;
  m.patches = {{tools::MODEL_VARIATION, 1}};
  m.childrenParentMatrix = {1, 2};
  child.name = "child", other.name = "other";
  desc.models = {m, child, other};
  const tools::ModelFileDesc sound = tools::DescribeModelRecords(desc, &m_layout);
  const uint32_t r = m_layout.models[0];
  const uint32_t prim = m_layout.prims[0];
  // Reads a pointer word, which before loading holds an offset into the section. These words are
  // little-endian while counts and other numbers are big-endian, hence the mix of StoreLE and
  // StoreBE in the edits.
  const auto word = [&](const tools::ModelFileDesc& d, uint32_t at) {
    return corelib::LoadLE<uint32_t>(d.sections[0].bytes.data() + at);
  };
  const auto shapes = word(sound, r + tools::MODEL_SHAPES);
  const auto pcode = word(sound, prim + 4);

  // Each edit works on a fresh copy of the sound file. The first changes nothing and is the
  // control: it shows that the refusals come from the edits.
  const struct {
    const char* what;
    std::function<void(tools::ModelFileDesc&)> edit;
  } cases[] = {
      {"sound", [](tools::ModelFileDesc&) {}},
      {"variable count past the file",
       [&](auto& d) { corelib::StoreBE<uint32_t>(&d.sections[0].bytes[r + 4], 1000000); }},
      {"negative part count", [&](auto& d) { corelib::StoreBE<int32_t>(&d.sections[0].bytes[r + 156], -1); }},
      {"primitive count past the file",
       [&](auto& d) {
         const uint32_t list = word(d, r + tools::MODEL_PRIMITIVES);
         corelib::StoreBE<uint32_t>(&d.sections[0].bytes[list + 4], 0x10000000);
       }},
      {"unregistered render method", [&](auto& d) { d.symbols[1].name = "Test_Unlisted"; }},
      {"pcode with an unknown opcode",
       [&](auto& d) {
         d.sections[0].bytes[pcode] = 9;  // no such opcode
       }},
      {"display list running past the file",
       [&](auto& d) { corelib::StoreBE<uint32_t>(&d.sections[0].bytes[pcode + 7], 0x100000); }},
      {"display list outside the file",
       [&](auto& d) { corelib::StoreLE<uint32_t>(&d.sections[0].bytes[pcode + 3], 0x01000000); }},
      {"child loop",
       [&](auto& d) {
         // Model 2 is the last child, after model 1. Pointing its sibling link back to 1 gives 1,
         // 2, 1, 2 without end; the relocation makes the loader treat the new word as a pointer.
         d.relocations.push_back({0, m_layout.models[2] + tools::MODEL_NEXT_SIBLING, 0, 2});
         corelib::StoreLE<uint32_t>(&d.sections[0].bytes[m_layout.models[2] + tools::MODEL_NEXT_SIBLING],
                                    m_layout.models[1]);
       }},
      {"bit set of another count", [&](auto& d) { corelib::StoreBE<uint16_t>(&d.sections[0].bytes[shapes + 12], 9); }},
      {"variation copy past the file",
       [&](auto& d) { corelib::StoreBE<int32_t>(&d.sections[0].bytes[r + tools::MODEL_VARIATION], 5000); }},
      {"patch outside the file",
       [&](auto& d) {
         const uint32_t list = word(d, r + tools::MODEL_PATCHES);
         corelib::StoreLE<uint32_t>(&d.sections[0].bytes[list + 4], 0x01000000);
       }},
      {"part box outside the file",
       [&](auto& d) {
         const uint32_t table = word(d, r + tools::MODEL_PART_TABLE);
         corelib::StoreBE<uint16_t>(&d.sections[0].bytes[table + 4], 0xFFFF);
       }},
      {"part name outside the file",
       [&](auto& d) {
         const uint32_t names = word(d, r + 160);
         corelib::StoreLE<uint32_t>(&d.sections[0].bytes[names], 0x01000000);
       }},
      {"patch of the primitive list's pointer",
       [&](auto& d) {
         // This target lies inside the file, so a bounds check alone would accept it. It must
         // still be refused, as the patch would overwrite a pointer the draw follows.
         const uint32_t list = word(d, r + tools::MODEL_PATCHES);
         corelib::StoreLE<uint32_t>(&d.sections[0].bytes[list + 4], r + tools::MODEL_PRIMITIVES);
       }},
  };
  // One case renames symbol 1; this makes sure that it is the render method's symbol.
  ASSERT_EQ(sound.symbols[1].name, "Test_Log");
  for (const auto& c : cases) {
    tools::ModelFileDesc broken = sound;
    c.edit(broken);
    // Only loading is captured, since the refusal message is printed there and not by Draw. Each
    // capture has to be ended before the next round starts another.
    testing::internal::CaptureStdout();
    Load(broken);
    const std::string printed = testing::internal::GetCapturedStdout();
    gCalls.clear();
    ModelAt(0).Draw(Translation(0), 0);
    // From here on the name hides the sound file description, which the copy at the top of the
    // loop still needs.
    const bool sound = std::strcmp(c.what, "sound") == 0;
    EXPECT_EQ(ModelAt(0).IsDrawEnabled(), sound) << c.what;
    // The sound model draws its single primitive; the children have none.
    EXPECT_EQ(gCalls.size(), sound ? 1u : 0u) << c.what;
    if (!sound) {
      EXPECT_NE(printed.find("is not drawn"), std::string::npos) << c.what;
    }
  }
}

}  // namespace
