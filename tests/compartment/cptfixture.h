#pragma once
// A compartment image in a block of the allocation API, whose model blobs are written model
// files. The fixture loads each blob once itself, as a level keeps its modules, so tests can
// watch the compartment take and drop its references; the models are checked as they link.

#include <cstring>
#include <vector>

#include "compartment/compartment.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/model.h"
#include "gfxlib/qelglloader.h"
#include "gfxlib/typehooks.h"
#include "system/alloc.h"
#include "writers/compartment.h"
#include "writers/modelfile.h"

class CptFixture {
 public:
  // Writes the image, places it and hands it to the compartment. False when the compartment
  // refuses the image.
  bool Load(CCompartment& c, const tools::CptImageDesc& desc, CRtcFile* renderFile = nullptr) {
    if (!QelGL::DynamicLoader::gConsPool.FindConstructor("Model"))
      QelGL::DynamicLoader::gConsPool.AddType("Model", QelGLInternal::ModelConstructor, QelGLInternal::ModelDestructor);
    const std::vector<uint8_t> bytes = tools::WriteCompartmentImage(desc);
    m_block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 128, ZNK_ALLOC_STD));
    std::memcpy(m_block, bytes.data(), bytes.size());
    for (size_t i = 0; i < desc.modelBlobs.size(); ++i) {
      uint8_t* blob = m_block + tools::CptModelBlobOffset(bytes, i);
      m_loaders.push_back(Dornal::QelGLLoader::LoadFromMemory(blob, uint32_t(desc.modelBlobs[i].size()), nullptr));
    }
    for (size_t i = 0; i < desc.instances.size(); ++i) {
      if (desc.instances[i].blobs.empty()) continue;
      uint8_t* blob = m_block + tools::CptInstanceBlobOffset(bytes, i);
      m_loaders.push_back(
          Dornal::QelGLLoader::LoadFromMemory(blob, uint32_t(desc.instances[i].blobs[0].size()), nullptr));
    }
    return c.InitVisual(m_block, uint32_t(bytes.size()), renderFile);
  }
  // Call after the compartment has let go of the image.
  void Free() {
    for (Dornal::QelGLLoader* loader : m_loaders)
      if (loader) loader->Release();
    m_loaders.clear();
    ZNK_free(m_block);
    m_block = nullptr;
  }

  // Where a model file's data section lies once loaded, found from its model `index` (placed at
  // layout.models[index]); offsets of the layout count from there.
  static uint8_t* Section(const QelGL::Model* model, const tools::ModelRecordsLayout& layout, size_t index = 0) {
    return reinterpret_cast<uint8_t*>(const_cast<QelGL::Model*>(model)) - layout.models[index];
  }

  uint8_t* m_block = nullptr;
  std::vector<Dornal::QelGLLoader*> m_loaders;
};

// A model of `parts` parts without primitives, each drawn with selector 0 until culled.
inline tools::ModelRecordDesc CptModel(size_t parts) {
  tools::ModelRecordDesc m;
  m.parted = true;
  m.parts.assign(parts, {});
  return m;
}

// A file of the given models.
inline std::vector<uint8_t> CptModelFile(const std::vector<tools::ModelRecordDesc>& models,
                                         tools::ModelRecordsLayout* layout = nullptr, uint32_t scratchBytes = 0) {
  tools::ModelRecordsDesc desc;
  desc.models = models;
  desc.scratchBytes = scratchBytes;
  return tools::WriteModelRecords(desc, layout);
}
