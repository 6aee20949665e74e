// A skinned mesh's texture adjust vectors: per-geometry model variables found by name.
#include "anim/posemesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/typehooks.h"
#include "system/alloc.h"
#include "writers/modelfile.h"

namespace {

using Mesh = Dornal::Anim::Pose::Mesh;
using QelGL::DynamicLoader;

// A model file of one model whose variables are the adjust vectors of two tread geometries and
// one of a geometry whose name begins like theirs.
class AdjustVectors : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
    tools::ModelRecordsDesc desc;
    desc.scratchBytes = 48;
    tools::ModelRecordDesc model;
    for (const char* geometry : {"TreadLeft", "TreadRight", "TreadLeftInner"}) {
      tools::ModelVariableDesc variable;
      variable.name = std::string("QRVCoordinate4::") + geometry + "::StqAdjust";
      variable.data.scratch = int64_t(16 * model.variables.size());
      model.variables.push_back(variable);
    }
    desc.models = {model};
    const std::vector<uint8_t> file = tools::WriteModelFile(tools::DescribeModelRecords(desc));
    m_bytes = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, file.size(), ZNK_ALLOC_STD));
    ASSERT_NE(m_bytes, nullptr);
    std::memcpy(m_bytes, file.data(), file.size());
    m_loader = std::make_unique<DynamicLoader>(m_bytes, uint32_t(file.size()), nullptr);
    int symbolIndex = 0;
    DynamicLoader::Symbol symbol;
    ASSERT_TRUE(m_loader->IsValid() && m_loader->GetNextSymbol("Model", symbolIndex, symbol));
    m_model = static_cast<QelGL::Model*>(symbol.address);
    m_mesh = Mesh::Alloc(m_bytes, 1);
    m_mesh->SetModel(m_model);
  }
  void TearDown() override {
    m_mesh.reset();
    m_loader.reset();
    ZNK_free(m_bytes);
    DynamicLoader::gConsPool.RemoveType("Model");
  }
  void* Variable(const char* name) const { return m_model->GetVariables().find(name)->GetData(); }

  uint8_t* m_bytes = nullptr;
  std::unique_ptr<DynamicLoader> m_loader;
  QelGL::Model* m_model = nullptr;
  std::shared_ptr<Mesh> m_mesh;
};

TEST_F(AdjustVectors, EachGeometryFindsItsOwnVariable) {
  void* left = m_mesh->GetAdjustVector("TreadLeft");
  void* right = m_mesh->GetAdjustVector("TreadRight");
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(left, Variable("QRVCoordinate4::TreadLeft::StqAdjust"));
  EXPECT_EQ(right, Variable("QRVCoordinate4::TreadRight::StqAdjust"));
  EXPECT_NE(left, right);
  EXPECT_EQ(m_mesh->GetAdjustVector("TreadLeftInner"), Variable("QRVCoordinate4::TreadLeftInner::StqAdjust"));
}

TEST_F(AdjustVectors, MissingGeometriesAndModelsGiveNull) {
  EXPECT_EQ(m_mesh->GetAdjustVector("Turret"), nullptr);
  EXPECT_EQ(m_mesh->GetAdjustVector(nullptr), nullptr);
  m_mesh->SetModel(nullptr);
  EXPECT_EQ(m_mesh->GetAdjustVector("TreadLeft"), nullptr);
}

}  // namespace
