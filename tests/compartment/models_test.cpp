// A compartment's models from its image's blobs: the symbol lookup of their "QRVM" variables,
// the material animations bound through it, the model loaders kept while the compartment lives,
// and the fade texture of the class set-up.
#include <gtest/gtest.h>

#include <string>

#include "compartment/compartment.h"
#include "cptfixture.h"
#include "display/rtcfile.h"
#include "gfx/texturebuffer.h"
#include "gfxlib/dynamicloader.h"
#include "system/alloc.h"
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
  static tools::CptImageDesc Image(size_t blobs) {
    tools::CptImageDesc desc;
    desc.branchClassId = HashClassName("BranchNode");
    desc.leafClassId = HashClassName("LeafNode");
    tools::CptNodeDesc leaf;
    leaf.lists = {{{0, 0}, {1, 0}, {2, 0}}};
    desc.nodes = {leaf};
    for (size_t i = 0; i < blobs; ++i) desc.modelBlobs.push_back(tools::WriteModelFile({}));
    return desc;
  }
  static void AddMatrix(CompartmentModel& model, const char* geometry, int animation) {
    static int s_data[64];
    static int s_used = 0;
    model.GetVariables().Add("QRVMatrix::" + std::string(geometry) + "::MatAnim" + std::to_string(animation),
                             &s_data[s_used++ % 64], true);
  }

  CompartmentModel m_models[2];
  CptFixture m_image;
  CCompartment m_cpt;
};

TEST_F(CompartmentModels, VariablesAreFoundByModelAndNameThroughTheSymbolLookup) {
  m_models[0].m_geometryNames = {"wall", "roof", "door"};
  AddMatrix(m_models[0], "wall", 2);
  AddMatrix(m_models[0], "roof", 2);
  AddMatrix(m_models[0], "roof", 3);
  m_models[0].GetVariables().Add("ALPHA", nullptr, true);
  m_models[0].GetVariables().Add("ZQRVM", nullptr, true);
  AddMatrix(m_models[1], "wall", 2);
  // Blob 1 defines no model: its entry stays empty and keeps its index.
  ASSERT_TRUE(m_image.Load(m_cpt, Image(3), {&m_models[0], nullptr, &m_models[1]}));
  ASSERT_EQ(m_cpt.GetModels().size(), 3u);
  EXPECT_EQ(m_cpt.GetModels()[1], nullptr);
  EXPECT_EQ(m_cpt.GetModels()[2], &m_models[1]);
  m_cpt.BuildSymbolLookup();

  CompartmentModel::Variable* v = GetVariableFromSymbolLookup(m_cpt, 0, "QRVMatrix::roof::MatAnim3");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->GetName(), "QRVMatrix::roof::MatAnim3");
  CompartmentModel::Variable* other = GetVariableFromSymbolLookup(m_cpt, 2, "QRVMatrix::wall::MatAnim2");
  ASSERT_NE(other, nullptr);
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
  int lookupData = 0, prefixData = 0;
  m_models[0].GetVariables().Add("QRVMatrix::7::7::0", &lookupData, true);
  m_models[0].GetVariables().Add("Skin::7::first", &prefixData, false);
  m_models[0].GetVariables().Add("Skin::7::second", nullptr, true);
  ASSERT_TRUE(m_image.Load(m_cpt, Image(1), {&m_models[0]}));
  m_cpt.BuildSymbolLookup();
  const struct {
    const char* format;
    int a;
    void* expected;
  } cases[] = {{"QRVMatrix::%d::%d::%d", 7, &lookupData},
               {"Skin::%d::", 7, &prefixData},
               {"Skin::7::first", 0, &prefixData},
               {"Nothing::%d", 7, nullptr}};
  for (const auto& c : cases) {
    void* out = &m_cpt;
    GetVariableFromSymbolLookup(m_cpt, out, c.format, c.a, 0);
    EXPECT_EQ(out, c.expected) << c.format;
  }
}

TEST_F(CompartmentModels, MaterialAnimationsBindTheMatricesOfTheirGeometryRange) {
  m_models[0].m_geometryNames = {"wall", "roof", "door", "gate"};
  for (const char* g : {"wall", "roof", "door", "gate"}) AddMatrix(m_models[0], g, 5);
  AddMatrix(m_models[0], "wall", 6);
  tools::CptImageDesc desc = Image(1);
  // Model 0's ranges: geometries 0-1, then 2 up to the end value 3.
  desc.primers = {{{{{0, 7}}, {{2, 7}}}, 3}};
  desc.materialAnims = {{0, 0, 5, 1}, {0, 2, 5, 1}, {0, 9, 5, 1}, {1, 0, 5, 1}};
  ASSERT_TRUE(m_image.Load(m_cpt, desc, {&m_models[0]}));
  EXPECT_EQ(m_cpt.GetMaterialAnimStates().size(), 4u);
  auto names = [&](uint32_t record) {
    std::vector<std::string> out;
    const auto* bound = m_cpt.GetBoundVariables(record);
    for (size_t i = 0; bound && i < bound->size(); ++i) out.push_back((*bound)[i]->GetName());
    return out;
  };
  EXPECT_EQ(names(0), (std::vector<std::string>{"QRVMatrix::wall::MatAnim5", "QRVMatrix::roof::MatAnim5"}));
  EXPECT_EQ(names(1), (std::vector<std::string>{"QRVMatrix::door::MatAnim5"}));
  EXPECT_TRUE(names(2).empty());  // geometry 9 has no name
  EXPECT_TRUE(names(3).empty());  // model 1 does not exist
  EXPECT_EQ(m_cpt.GetBoundVariables(4), nullptr);
  m_cpt.BeginUpdate(2.0f);
  EXPECT_FLOAT_EQ(m_cpt.GetMaterialAnimStates()[0].m_time, 2.0f);
}

TEST_F(CompartmentModels, ModelModulesStayLoadedWhileTheCompartmentLives) {
  // Loaded with a render file of relocation tables keyed by blob index.
  const std::vector<uint8_t> archive = tools::WriteRtcArchive({{0, {1, 2, 3}}, {1, {4, 5}}});
  char* buffer = static_cast<char*>(ZNK_alloc(ZNK_LABEL, archive.size(), ZNK_ALLOC_STD));
  std::memcpy(buffer, archive.data(), archive.size());
  CRtcFile renderFile;
  renderFile.SetArchiveBuffer(buffer, uint32_t(archive.size()), nullptr);
  ASSERT_TRUE(renderFile.Dearchive());
  ASSERT_TRUE(m_image.Load(m_cpt, Image(2), {&m_models[0], &m_models[1]}, &renderFile));
  EXPECT_EQ(m_cpt.GetModels()[0], &m_models[0]);
  EXPECT_EQ(m_cpt.GetModels()[1], &m_models[1]);
  // Each model module keeps its loader while the compartment lives.
  for (Dornal::QelGLLoader* loader : m_image.m_loaders) EXPECT_EQ(loader->RefCount(), 2);
  m_cpt.DeInit();
  for (Dornal::QelGLLoader* loader : m_image.m_loaders) EXPECT_EQ(loader->RefCount(), 1);
  renderFile.DeallocateArchiveBuffer();
  ZNK_free(buffer);
}

TEST_F(CompartmentModels, InstanceDefinitionsKeepEveryModelTheirBlobDefines) {
  tools::CptImageDesc desc = Image(1);
  desc.instances = {{{tools::WriteModelFile({})}, 1}, {{}, 1}};
  ASSERT_TRUE(m_image.Load(m_cpt, desc, {&m_models[0]}, nullptr, {{&m_models[0], &m_models[1]}}));
  const auto& instances = m_cpt.GetInstanceModels();
  ASSERT_EQ(instances.size(), 2u);
  EXPECT_EQ(instances[0].m_models, (std::vector<CompartmentModel*>{&m_models[0], &m_models[1]}));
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
  tools::CptImageDesc desc = Image(0);
  desc.animShapes = {tools::WriteShpg({picture})};
  ASSERT_TRUE(m_image.Load(m_cpt, desc, {}));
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
  tools::CptImageDesc desc = Image(1);
  desc.animShapes = {tools::WriteShpg({picture})};
  QelGL::TAR texture;
  m_models[0].AddTextureUse("ab", &texture);
  ASSERT_TRUE(m_image.Load(m_cpt, desc, {&m_models[0]}));
  ASSERT_EQ(m_cpt.GetAnimShapes().size(), 1u);
  EXPECT_EQ(m_cpt.GetAnimShapes()[0].GetTARs(), std::vector<QelGL::TAR*>{&texture});
  // With models loaded the names were only needed while they linked.
  bool found = true;
  QelGL::DynamicLoader::GetRegisteredVar("shape_ab", found);
  EXPECT_FALSE(found);
}

TEST(CompartmentClass, TheFadeTextureFadesOutAlongItsRows) {
  mallocinit();  // as in the program, the heap is there before names are registered
  CCompartment::InitClass(nullptr);
  GCRenderUtil::CTextureBuffer* texture = CCompartment::g_FadeTexture;
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 16);
  EXPECT_EQ(texture->GetHeight(), 4);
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
  EXPECT_EQ(texture->GetTexels()[64], 255 - int(255.0f * (4.0f / 15) * (4.0f / 15)));
  bool found = false;
  EXPECT_EQ(QelGL::DynamicLoader::GetRegisteredVar("Compartment::FadeTexture", found), &texture->GetTAR());
  EXPECT_TRUE(found);
  QelGL::DynamicLoader::GetRegisteredVar("Compartment::Lights", found);
  EXPECT_TRUE(found);
  QelGL::DynamicLoader::GetRegisteredVar("Compartment::FadeParams", found);
  EXPECT_TRUE(found);
}

}  // namespace
