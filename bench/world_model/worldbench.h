#pragma once
// The set-up both world benches draw with: a graphics device with the world members, the engine
// variables the blocks read, and one model of Texture1 primitives on the normal pass, loaded
// into static memory (below 4 GiB, where the file's words can point).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corelib/byteorder.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/model.h"
#include "platform/gx/gx.h"
#include "system/alloc.h"
#include "writers/modelfile.h"
#include "writers/worldgeoprim.h"

namespace worldbench {

constexpr size_t kFileRoom = 4 << 20;
alignas(32) inline uint8_t g_file[kFileRoom];
inline float g_engineFloats[160];  // room for the light block and its count
alignas(8) inline uint8_t g_engineTextures[4][88];

inline const MATRIX4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// One block of floats stands for every float variable; word 3 is the fade opacity. The model is
// made once per program: every call must ask for the same one.
inline QelGL::Model* LoadModel(int primitives, float fadeOpacity, const char* program) {
  static QelGL::Model* model = [&] {
    mallocinit();
    static std::vector<u8> fifo(0x40000);
    GXInit(fifo.data(), static_cast<u32>(fifo.size()));
    QelGLMaterials::ReferenceAll();
    (new QelGL::Device())->Init();
    g_engineFloats[3] = fadeOpacity;
    for (const char* name : {"Compartment::Lights", "Compartment::FadeParams", "CFog::fogParams",
                             "CProjector::ProjectionInfo", "gQRVProjectorMatrix"})
      QelGL::DynamicLoader::RegisterVar(name, g_engineFloats);
    const char* const textures[] = {"Compartment::FadeTexture", "CFog::fogTexture", "gQRV3ProjectorTexture",
                                    "CEnvmap::pSplayTexture"};
    for (int i = 0; i < 4; ++i) QelGL::DynamicLoader::RegisterVar(textures[i], g_engineTextures[i]);

    tools::ModelRecordsDesc desc;
    desc.scratchBytes = 16;
    tools::ModelRecordDesc record;
    record.parts.emplace_back();
    tools::WorldGeoPrimDesc prim;
    prim.member = "Qrv3_Cpt_Texture1";
    prim.vertices.resize(3);
    prim.modelVariables = {{"GeomName_ComputationIndex", 0}};
    for (int i = 0; i < primitives; ++i) {
      record.parts[0].push_back(i);
      desc.prims.push_back(tools::WorldGeoPrim(prim));
    }
    record.variables = {tools::ScratchVariable(tools::kComputationIndexVariable, 0)};
    desc.models = {record};
    tools::ModelRecordsLayout layout;
    const std::vector<uint8_t> file = tools::WriteModelRecords(desc, &layout);
    if (file.size() > kFileRoom) std::abort();
    std::memcpy(g_file, file.data(), file.size());
    auto* loader = new QelGL::DynamicLoader(g_file, uint32_t(file.size()), nullptr);
    int index = 0;
    QelGL::DynamicLoader::Symbol symbol;
    if (!loader->IsValid() || !loader->GetNextSymbol("Model", index, symbol)) {
      std::fprintf(stderr, "%s: the model file did not load\n", program);
      std::abort();
    }
    auto* m = static_cast<QelGL::Model*>(symbol.address);
    // The normal pass.
    corelib::StoreBE<uint16_t>(m->GetVariables().find(tools::kComputationIndexVariable)->GetData(), 3);
    return m;
  }();
  return model;
}

}  // namespace worldbench
