// A compartment's models from its image's blobs: the symbol lookup of their "QRVM" variables,
// the material animations bound through it, the model loaders kept while the compartment lives,
// and the fade texture of the class set-up.
#include <gtest/gtest.h>

#include <string>

#include "compartment/compartment.h"
#include "corelib/byteorder.h"
#include "cptfixture.h"
#include "display/rtcfile.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/shape.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "writers/modelfile.h"
#include "writers/rtcfile.h"
#include "writers/shpg.h"

namespace {

class CompartmentModels : public ::testing::Test {
 protected:
  void TearDown() override {
    m_cpt.DeInit();
    m_image.Free();
  }
  // A leaf over model 0's geometries 0..2 and the model blobs given.
  static tools::CptImageDesc Image(std::vector<std::vector<uint8_t>> blobs) {
    tools::CptImageDesc desc;
    desc.branchClassId = HashClassName("BranchNode");
    desc.leafClassId = HashClassName("LeafNode");
    tools::CptNodeDesc leaf;
    leaf.lists = {{{0, 0}, {1, 0}, {2, 0}}};
    desc.nodes = {leaf};
    desc.modelBlobs = std::move(blobs);
    return desc;
  }
  // A model named `name` with one part per geometry name.
  static tools::ModelRecordDesc Model(const std::string& name, const std::vector<std::string>& geometries) {
    tools::ModelRecordDesc m = CptModel(geometries.size());
    m.name = name;
    m.partNames = geometries;
    return m;
  }
  // A variable whose data lies `scratch` bytes into the file's room; negative: no data.
  static tools::ModelVariableDesc Var(const std::string& name, int64_t scratch, bool modifiable = true) {
    return {name, uint16_t(modifiable ? 1 : 0), {1, {}, -1, scratch}};
  }
  // Matrices take 64 bytes each of the room: a model file gives them kMatrixRoom bytes.
  static constexpr uint32_t kMatrixRoom = 5 * 64;
  static tools::ModelVariableDesc Matrix(const std::string& geometry, int animation) {
    static int64_t s_used = 0;
    return Var("QRVMatrix::" + geometry + "::MatAnim" + std::to_string(animation), 64 * (s_used++ % 5));
  }
  static bool Holds(QelGL::Model* model, const QelGL::Model::Variable* v) {
    const QelGL::Model::VariableTable table = model->GetVariables();
    return v >= table.begin() && v < table.end();
  }

  CptFixture m_image;
  CCompartment m_cpt;
};

TEST_F(CompartmentModels, VariablesAreFoundByModelAndNameThroughTheSymbolLookup) {
  tools::ModelRecordDesc first = Model("first", {"wall", "roof", "door"});
  first.variables = {Matrix("wall", 2), Matrix("roof", 2), Matrix("roof", 3), Var("ALPHA", -1), Var("ZQRVM", -1)};
  tools::ModelRecordDesc second = Model("second", {"wall"});
  second.variables = {Matrix("wall", 2)};
  // Blob 1 defines no model: its entry stays empty and keeps its index.
  ASSERT_TRUE(m_image.Load(m_cpt, Image({CptModelFile({first}, nullptr, kMatrixRoom), tools::WriteModelFile({}),
                                         CptModelFile({second}, nullptr, kMatrixRoom)})));
  const auto& models = m_cpt.GetModels();
  ASSERT_EQ(models.size(), 3u);
  ASSERT_NE(models[0], nullptr);
  EXPECT_EQ(models[1], nullptr);
  ASSERT_NE(models[2], nullptr);
  EXPECT_EQ(models[0]->GetVariables().size(), 5u);
  m_cpt.BuildSymbolLookup();

  QelGL::Model::Variable* v = GetVariableFromSymbolLookup(m_cpt, 0, "QRVMatrix::roof::MatAnim3");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->GetName(), "QRVMatrix::roof::MatAnim3");
  EXPECT_TRUE(Holds(models[0], v));
  QelGL::Model::Variable* other = GetVariableFromSymbolLookup(m_cpt, 2, "QRVMatrix::wall::MatAnim2");
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(Holds(models[2], other));
  EXPECT_NE(other, GetVariableFromSymbolLookup(m_cpt, 0, "QRVMatrix::wall::MatAnim2"));
  EXPECT_EQ(GetVariableFromSymbolLookup(m_cpt, 1, "QRVMatrix::wall::MatAnim2"), nullptr);
  EXPECT_EQ(GetVariableFromSymbolLookup(m_cpt, 0, "QRVMatrix::door::MatAnim2"), nullptr);
  EXPECT_EQ(GetVariableFromSymbolLookup(m_cpt, 0, "ALPHA"), nullptr);  // only "QRVM" names enter
  EXPECT_EQ(GetVariableFromSymbolLookup(m_cpt, 0, "ZQRVM"), nullptr);
  CCompartment unloaded;
  EXPECT_EQ(GetVariableFromSymbolLookup(unloaded, 0, "QRVMatrix::roof::MatAnim3"), nullptr);
}

// By format: the lookup's modifiable variable, else the model's first variable of the prefix.
TEST_F(CompartmentModels, AFormattedNameIsLookedUpThenSearchedByPrefixInItsModel) {
  tools::ModelRecordDesc model = Model("model", {"wall"});
  model.variables = {Var("QRVMatrix::7::7::0", 0), Var("Skin::7::first", 4, false), Var("Skin::7::second", -1)};
  tools::ModelRecordsLayout layout;
  ASSERT_TRUE(m_image.Load(m_cpt, Image({CptModelFile({model}, &layout, 16)})));
  ASSERT_NE(m_cpt.GetModels()[0], nullptr);
  uint8_t* scratch = CptFixture::Section(m_cpt.GetModels()[0], layout) + layout.scratch;
  m_cpt.BuildSymbolLookup();
  const struct {
    const char* format;
    int a;
    void* expected;
  } cases[] = {{"QRVMatrix::%d::%d::%d", 7, scratch},
               {"Skin::%d::", 7, scratch + 4},
               {"Skin::7::first", 0, scratch + 4},
               {"Nothing::%d", 7, nullptr}};
  for (const auto& c : cases) {
    void* out = &m_cpt;
    GetVariableFromSymbolLookup(m_cpt, out, c.format, c.a, 0);
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

TEST_F(CompartmentModels, MaterialAnimationsBindTheMatricesOfTheirGeometryRange) {
  tools::ModelRecordDesc model = Model("model", {"wall", "roof", "door", "gate"});
  for (const char* g : {"wall", "roof", "door", "gate"}) model.variables.push_back(Matrix(g, 5));
  model.variables.push_back(Matrix("wall", 6));
  tools::CptImageDesc desc = Image({CptModelFile({model}, nullptr, kMatrixRoom)});
  // Model 0's ranges: geometries 0-1, then 2 up to the end value 3.
  desc.primers = {{{{{0, 7}}, {{2, 7}}}, 3}};
  desc.materialAnims = {{0, 0, 5, 1}, {0, 2, 5, 1}, {0, 9, 5, 1}, {1, 0, 5, 1}};
  // Record 0 holds one key that moves the texture by (0.25, 0.5).
  desc.materialAnims[0].anim.keys = {{0.25f, 0.5f}};
  ASSERT_TRUE(m_image.Load(m_cpt, desc));
  EXPECT_EQ(m_cpt.GetMaterialAnimStates().size(), 4u);
  auto names = [&](uint32_t record) {
    std::vector<std::string> out;
    const auto* bound = m_cpt.GetBoundVariables(record);
    for (size_t i = 0; bound && i < bound->size(); ++i) out.push_back((*bound)[i]->GetName());
    return out;
  };
  EXPECT_EQ(names(0), (std::vector<std::string>{"QRVMatrix::wall::MatAnim5", "QRVMatrix::roof::MatAnim5"}));
  EXPECT_EQ(names(1), (std::vector<std::string>{"QRVMatrix::door::MatAnim5"}));
  EXPECT_TRUE(names(2).empty());  // the model has no geometry 9
  EXPECT_TRUE(names(3).empty());  // model 1 does not exist
  EXPECT_EQ(m_cpt.GetBoundVariables(4), nullptr);
  m_cpt.BeginUpdate(2.0f);
  EXPECT_NE(m_cpt.GetMaterialAnimStates()[0].m_frameStamp, -1) << "updated";
  // Every variable bound to record 0 holds its matrix, in the model's stored order.
  for (const QelGL::Model::Variable* v : *m_cpt.GetBoundVariables(0)) {
    const auto* m = static_cast<const uint8_t*>(v->GetData());
    ASSERT_NE(m, nullptr);
    EXPECT_FLOAT_EQ(corelib::LoadBE<float>(m + 4 * 12), 0.25f) << v->GetName();
    EXPECT_FLOAT_EQ(corelib::LoadBE<float>(m + 4 * 13), 0.5f) << v->GetName();
    EXPECT_FLOAT_EQ(corelib::LoadBE<float>(m + 4 * 0), 1.0f) << v->GetName();
    EXPECT_FLOAT_EQ(corelib::LoadBE<float>(m + 4 * 15), 1.0f) << v->GetName();
  }
}

TEST_F(CompartmentModels, ModelModulesStayLoadedWhileTheCompartmentLives) {
  // Loaded with a render file of relocation tables keyed by blob index.
  const std::vector<uint8_t> archive = tools::WriteRtcArchive({{0, {1, 2, 3}}, {1, {4, 5}}});
  char* buffer = static_cast<char*>(ZNK_alloc(ZNK_LABEL, archive.size(), ZNK_ALLOC_STD));
  std::memcpy(buffer, archive.data(), archive.size());
  CRtcFile renderFile;
  renderFile.SetArchiveBuffer(buffer, uint32_t(archive.size()), nullptr);
  ASSERT_TRUE(renderFile.Dearchive());
  ASSERT_TRUE(m_image.Load(m_cpt,
                           Image({CptModelFile({Model("first", {"wall"})}), CptModelFile({Model("second", {"roof"})})}),
                           &renderFile));
  ASSERT_NE(m_cpt.GetModels()[0], nullptr);
  ASSERT_NE(m_cpt.GetModels()[1], nullptr);
  EXPECT_STREQ(m_cpt.GetModels()[0]->GetGeometryName(0), "wall");
  EXPECT_STREQ(m_cpt.GetModels()[1]->GetGeometryName(0), "roof");
  // Each model module keeps its loader while the compartment lives.
  for (Dornal::QelGLLoader* loader : m_image.m_loaders) EXPECT_EQ(loader->RefCount(), 2);
  m_cpt.DeInit();
  for (Dornal::QelGLLoader* loader : m_image.m_loaders) EXPECT_EQ(loader->RefCount(), 1);
  renderFile.DeallocateArchiveBuffer();
  ZNK_free(buffer);
}

TEST_F(CompartmentModels, InstanceDefinitionsKeepEveryModelTheirBlobDefines) {
  tools::CptImageDesc desc = Image({CptModelFile({Model("main", {"wall"})})});
  tools::ModelRecordsLayout layout;
  desc.instances = {{{CptModelFile({Model("a", {"x"}), Model("b", {"y"})}, &layout)}, 1}, {{}, 1}};
  ASSERT_TRUE(m_image.Load(m_cpt, desc));
  const auto& instances = m_cpt.GetInstanceModels();
  ASSERT_EQ(instances.size(), 2u);
  ASSERT_EQ(instances[0].m_models.size(), 2u);
  uint8_t* section = CptFixture::Section(instances[0].m_models[0], layout);
  EXPECT_EQ(instances[0].m_models[1], reinterpret_cast<QelGL::Model*>(section + layout.models[1]));
  EXPECT_STREQ(instances[0].m_models[1]->GetGeometryName(0), "y");
  EXPECT_EQ(instances[0].m_loaders.size(), 1u);
  EXPECT_TRUE(instances[1].m_models.empty());  // no blob, no loader
  EXPECT_TRUE(instances[1].m_loaders.empty());
  Dornal::QelGLLoader* instanceLoader = m_image.m_loaders.back();
  EXPECT_EQ(instanceLoader->RefCount(), 2);
  m_cpt.DeInit();
  EXPECT_EQ(instanceLoader->RefCount(), 1);
}

// An animated shape whose directory name is padded ("ab  "): it is known by the trimmed name,
// as texture records look images up, and bound to the image rather than the archive's header.
TEST_F(CompartmentModels, AnimatedShapesAreKnownByTheirTrimmedNameUntilTheCompartmentGoes) {
  tools::ShpgImage picture;
  picture.name = "ab";
  picture.width = picture.height = 4;
  picture.pixels.assign(64, 0x80);
  tools::CptImageDesc desc = Image({});
  desc.animShapes = {tools::WriteShpg({picture})};
  ASSERT_TRUE(m_image.Load(m_cpt, desc));
  ASSERT_EQ(m_cpt.GetAnimShapes().size(), 1u);
  bool found = false;
  void* image = QelGL::DynamicLoader::GetRegisteredVar("shape_ab", found);
  EXPECT_TRUE(found);
  EXPECT_EQ(image, SHAPE_image(m_cpt.GetAnimShapes()[0].GetShape(), 0));
  QelGL::DynamicLoader::GetRegisteredVar("shape_ab  ", found);
  EXPECT_FALSE(found);
  m_cpt.DeInit();
  QelGL::DynamicLoader::GetRegisteredVar("shape_ab", found);
  EXPECT_FALSE(found) << "the name must not outlive the image";
}

TEST_F(CompartmentModels, AnimatedShapesDriveTheTexturesOfTheirTrimmedName) {
  tools::ShpgImage picture;
  picture.name = "ab";
  picture.width = picture.height = 4;
  picture.pixels.assign(64, 0x80);
  tools::ModelRecordDesc model = Model("model", {"wall"});
  model.shapes = {{"zz", {96}, {false}}, {"ab", {0}, {false}}};
  tools::ModelRecordsLayout layout;
  tools::CptImageDesc desc = Image({CptModelFile({model}, &layout, 192)});
  desc.animShapes = {tools::WriteShpg({picture})};
  ASSERT_TRUE(m_image.Load(m_cpt, desc));
  ASSERT_EQ(m_cpt.GetAnimShapes().size(), 1u);
  auto* texture = reinterpret_cast<QelGL::TAR*>(CptFixture::Section(m_cpt.GetModels()[0], layout) + layout.scratch);
  EXPECT_EQ(m_cpt.GetAnimShapes()[0].GetTARs(), std::vector<QelGL::TAR*>{texture});
  // The model's texture table is its model-shape list.
  EXPECT_STREQ(m_cpt.GetModels()[0]->GetTextureName(1), "ab");
  EXPECT_EQ(m_cpt.GetModels()[0]->GetTextureName(2), nullptr);
  // With models loaded the names were only needed while they linked.
  bool found = true;
  QelGL::DynamicLoader::GetRegisteredVar("shape_ab", found);
  EXPECT_FALSE(found);
}

// Two frames of "ab" at the default 30 frames a second: the first update chooses frame 0, two
// more ticks (one frame's time) frame 1, and the model's texture shows it once rebound.
TEST_F(CompartmentModels, AnAnimatedShapeShowsItsSecondFrameOnTheModelAfterTheFrameTime) {
  std::vector<tools::ShpgImage> frames(2);
  for (int f = 0; f < 2; ++f) {
    frames[size_t(f)].name = "ab";
    frames[size_t(f)].width = frames[size_t(f)].height = 4;
    frames[size_t(f)].pixels.assign(64, uint8_t(0x10 + 0x60 * f));
  }
  tools::ModelRecordDesc model = Model("model", {"wall"});
  model.shapes = {{"ab", {0}, {false}}};
  tools::ModelRecordsLayout layout;
  tools::CptImageDesc desc = Image({CptModelFile({model}, &layout, 96)});
  desc.animShapes = {tools::WriteShpg(frames)};
  ASSERT_TRUE(m_image.Load(m_cpt, desc));
  ASSERT_EQ(m_cpt.GetAnimShapes().size(), 1u);
  const AnimShape& anim = m_cpt.GetAnimShapes()[0];
  auto* texture = reinterpret_cast<QelGL::TAR*>(CptFixture::Section(m_cpt.GetModels()[0], layout) + layout.scratch);
  ASSERT_EQ(anim.GetTARs(), std::vector<QelGL::TAR*>{texture});

  tools::TestDrawContext context;
  m_cpt.BeginUpdate(1.0f);
  m_cpt.RebindTextures(context);
  EXPECT_EQ(texture->GetShape(), SHAPE_image(anim.GetShape(), 0));
  m_cpt.BeginUpdate(2.0f);
  EXPECT_EQ(texture->GetShape(), SHAPE_image(anim.GetShape(), 0)) << "shown only when rebound";
  m_cpt.RebindTextures(context);
  ASSERT_EQ(texture->GetShape(), SHAPE_image(anim.GetShape(), 1));
  EXPECT_EQ(SHAPE_data(texture->GetShape())[0], 0x70);
  // The first advance from -1 stopped at 0; the second went one frame's time past it.
  EXPECT_FLOAT_EQ(anim.GetPosition(), 2.0f * 30.0f / 59.94f);
}

TEST(CompartmentClass, TheFadeTextureFadesOutAlongItsRows) {
  mallocinit();  // as in the program, the heap is there before names are registered
  CCompartment::InitClass(nullptr);
  GCRenderUtil::CTextureBuffer* texture = CCompartment::g_FadeTexture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetShapeW(), 16);
  EXPECT_EQ(texture->GetShapeH(), 4);
  const struct {
    int x;
    uint8_t alpha;
  } kColumns[] = {{0, 255}, {5, 227}, {10, 142}, {15, 0}};
  for (int y = 0; y < 4; ++y) {
    for (const auto& c : kColumns) {
      uint8_t texel[4];
      texture->GetTexel(c.x, y, texel);
      EXPECT_EQ(texel[0], 255);
      EXPECT_EQ(texel[2], 255);
      EXPECT_EQ(texel[3], c.alpha) << c.x << ", " << y;
    }
  }
  // Tiled: texel (4, 0) begins the second 64-byte tile, its alpha-red pair first.
  EXPECT_EQ(SHAPE_data(texture->GetShape())[64], 255 - int(255.0f * (4.0f / 15) * (4.0f / 15)));
  bool found = false;
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("Compartment::FadeTexture", found), texture->GetTAR());
  EXPECT_TRUE(found);
  QelGL::DynamicLoader::GetRegisteredVar("Compartment::Lights", found);
  EXPECT_TRUE(found);
  QelGL::DynamicLoader::GetRegisteredVar("Compartment::FadeParams", found);
  EXPECT_TRUE(found);
}

}  // namespace
