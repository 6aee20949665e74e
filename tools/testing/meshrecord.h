#pragma once
// A static-mesh record for suites that draw meshes: one model whose whole file is the record's
// image (no relocation block), placed in a 128-aligned block below 4 GiB. While it lives, model
// files construct their models. Keep it alive until every mesh over it has gone.

#include <cstdint>
#include <cstring>
#include <vector>

#include "gamerecords/leveldata.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/typehooks.h"
#include "system/alloc.h"
#include "writers/modelfile.h"
#include "writers/staticmesh.h"

namespace testing_support {

class MeshRecord {
 public:
  explicit MeshRecord(float radius = 1e9f, uint32_t flags = 0) {
    mallocinit();
    if (!QelGL::DynamicLoader::gConsPool.FindConstructor("Model")) {
      QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
      m_addedType = true;
    }
    tools::ModelRecordsDesc models;
    tools::ModelRecordDesc model;
    model.sphere[3] = radius;
    models.models = {model};
    tools::StaticMeshDesc desc;
    desc.models[0].file = tools::WriteModelRecords(models);
    desc.flags = flags;
    const std::vector<uint8_t> bytes = tools::WriteStaticMesh(desc).record;
    m_size = uint32_t(bytes.size());
    m_block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 128, ZNK_ALLOC_STD));
    std::memcpy(m_block, bytes.data(), bytes.size());
  }
  ~MeshRecord() {
    ZNK_free(m_block);
    if (m_addedType) QelGL::DynamicLoader::gConsPool.RemoveType("Model");
  }
  MeshRecord(const MeshRecord&) = delete;
  MeshRecord& operator=(const MeshRecord&) = delete;

  AssetRef Asset() const { return {m_block, m_size}; }
  void* data() const { return m_block; }
  uint32_t size() const { return m_size; }

 private:
  uint8_t* m_block = nullptr;
  uint32_t m_size = 0;
  bool m_addedType = false;
};

}  // namespace testing_support
