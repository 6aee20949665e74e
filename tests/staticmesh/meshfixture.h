#pragma once
// Static-mesh records written with their models and placed in arena memory, the relocation
// archive of their cut-off blocks installed as the mesh class's archive, and the model type's
// constructor in force (its destructor counts the models that go).

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/typehooks.h"
#include "loading/resourcemanager/resourcemanager.h"
#include "staticmesh/staticmesh.h"
#include "system/alloc.h"
#include "system/registry.h"
#include "writers/modelfile.h"
#include "writers/rtcfile.h"
#include "writers/staticmesh.h"

namespace meshtest {

inline int gModelsDestroyed = 0;

inline void CountingModelDestructor(void* model) {
  ++gModelsDestroyed;
  QelGLInternal::ModelDestructor(model);
}

inline constexpr const char* kComputationIndex = "ComputationIndex::ComputationIndex";

// A model file of one model with the computation-index variable, a matrix variable of the
// part "lid" for animation 2, and a bounding sphere.
inline std::vector<uint8_t> ModelFile(float radius = 1.0f, float centreX = 0.0f) {
  tools::ModelRecordsDesc desc;
  tools::ModelRecordDesc model;
  model.name = "mesh";
  model.sphere[0] = centreX;
  model.sphere[3] = radius;
  model.parted = true;
  model.parts = {{}};
  model.partNames = {"lid"};
  tools::ModelVariableDesc index;
  index.name = kComputationIndex;
  index.data.data = {0, 0};
  tools::ModelVariableDesc matrix;
  matrix.name = "QRVMatrix::lid::MatAnim2";
  matrix.data.data = std::vector<uint8_t>(64, 0);
  model.variables = {index, matrix};
  desc.models = {model};
  return tools::WriteModelRecords(desc);
}

inline tools::StaticMeshModelDesc CutModel(int32_t key, float radius = 1.0f, float centreX = 0.0f) {
  tools::StaticMeshModelDesc m;
  m.file = ModelFile(radius, centreX);
  m.cut = tools::ModelFileDataEnd(m.file);
  m.key = key;
  return m;
}

// Bytes in a 128-aligned block of the allocation API (below 4 GiB).
class Placed {
 public:
  explicit Placed(const std::vector<uint8_t>& bytes) : m_size(uint32_t(bytes.size())) {
    m_data = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size() ? bytes.size() : 1, 128, ZNK_ALLOC_STD));
    if (!bytes.empty()) std::memcpy(m_data, bytes.data(), bytes.size());
  }
  ~Placed() { ZNK_free(m_data); }
  Placed(const Placed&) = delete;
  Placed& operator=(const Placed&) = delete;
  uint8_t* data() const { return m_data; }
  uint32_t size() const { return m_size; }
  StaticMesh* record() const { return reinterpret_cast<StaticMesh*>(m_data); }

 private:
  uint32_t m_size;
  uint8_t* m_data;
};

inline void FreeArchive(void* buffer) { ZNK_free(buffer); }

class MeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mallocinit();
    ASSERT_TRUE(System::Registry::Manager::InitClass());
    Velmora::ResourceManager::Initialize();
    QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, CountingModelDestructor);
    CStaticMesh::InitClass(nullptr);
    gModelsDestroyed = 0;
  }
  void TearDown() override {
    CStaticMesh::UnloadRelocationFile();
    CStaticMesh::UnRegisterAllTextures();
    QelGL::DynamicLoader::gConsPool.RemoveType("Model");
  }

  // Writes the record and installs its relocation blocks as the class's archive.
  Placed* Write(const tools::StaticMeshDesc& desc, tools::StaticMeshLayout* layout = nullptr) {
    tools::WrittenStaticMesh written = tools::WriteStaticMesh(desc, layout);
    if (!written.relocation.empty()) InstallArchive(tools::WriteRtcArchive(written.relocation));
    m_records.push_back(std::make_unique<Placed>(written.record));
    return m_records.back().get();
  }
  static void InstallArchive(const std::vector<uint8_t>& archive) {
    CStaticMesh::UnloadRelocationFile();
    char* buffer = static_cast<char*>(ZNK_allocalign(ZNK_LABEL, archive.size(), 16, ZNK_ALLOC_STD));
    std::memcpy(buffer, archive.data(), archive.size());
    CStaticMesh::sRTCFile.SetArchiveBuffer(buffer, uint32_t(archive.size()), FreeArchive);
    ASSERT_TRUE(CStaticMesh::sRTCFile.Dearchive());
  }
  static uint16_t ComputationIndexOf(const QelGL::Model* model) {
    const QelGL::Model::VariableTable variables = model->GetVariables();
    auto it = variables.find(kComputationIndex);
    return it == variables.end() ? 0xFFFF : corelib::LoadBE<uint16_t>(it->GetData());
  }
  static void SetComputationIndex(const QelGL::Model* model, uint16_t value) {
    const QelGL::Model::VariableTable variables = model->GetVariables();
    auto it = variables.find(kComputationIndex);
    if (it != variables.end()) corelib::StoreBE<uint16_t>(it->GetData(), value);
  }

  std::vector<std::unique_ptr<Placed>> m_records;
};

}  // namespace meshtest
