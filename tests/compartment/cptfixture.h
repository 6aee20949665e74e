#pragma once
// A compartment image in a block of the allocation API, whose model blobs are model files that
// define nothing: the loader made for each blob is given the test's model as its "Model" symbol
// until model files carry written model records.

#include <cstring>
#include <vector>

#include "compartment/compartment.h"
#include "system/alloc.h"
#include "system/qelglloader.h"
#include "writers/compartment.h"
#include "writers/modelfile.h"

class CptFixture {
 public:
  // Writes the image, places it and defines models[i] for blob i (null: the blob defines none)
  // and instanceModels[i] for the blob of instance definition i. False when the compartment
  // refuses the image.
  bool Load(CCompartment& c, const tools::CptImageDesc& desc, const std::vector<CompartmentModel*>& models,
            CRtcFile* renderFile = nullptr, const std::vector<std::vector<CompartmentModel*>>& instanceModels = {}) {
    const std::vector<uint8_t> bytes = tools::WriteCompartmentImage(desc);
    m_block = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 128, ZNK_ALLOC_STD));
    std::memcpy(m_block, bytes.data(), bytes.size());
    for (size_t i = 0; i < desc.modelBlobs.size(); ++i) {
      uint8_t* blob = m_block + tools::CptModelBlobOffset(bytes, i);
      auto* loader = Dornal::QelGLLoader::LoadFromMemory(blob, uint32_t(desc.modelBlobs[i].size()), nullptr);
      if (i < models.size() && models[i]) loader->GetDynamicLoader()->AddSymbol("model", "Model", models[i]);
      m_loaders.push_back(loader);
    }
    for (size_t i = 0; i < desc.instances.size() && i < instanceModels.size(); ++i) {
      if (desc.instances[i].blobs.empty()) continue;
      uint8_t* blob = m_block + tools::CptInstanceBlobOffset(bytes, i);
      auto* loader = Dornal::QelGLLoader::LoadFromMemory(blob, uint32_t(desc.instances[i].blobs[0].size()), nullptr);
      for (CompartmentModel* model : instanceModels[i]) loader->GetDynamicLoader()->AddSymbol("model", "Model", model);
      m_loaders.push_back(loader);
    }
    return c.InitVisual(m_block, uint32_t(bytes.size()), renderFile);
  }
  // Call after the compartment has let go of the image.
  void Free() {
    for (Dornal::QelGLLoader* loader : m_loaders) loader->Release();
    m_loaders.clear();
    ZNK_free(m_block);
    m_block = nullptr;
  }

  uint8_t* m_block = nullptr;
  std::vector<Dornal::QelGLLoader*> m_loaders;
};
