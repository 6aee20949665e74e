// Drawing one world model of 1,000 primitives of one member, each on its default pcode, through
// the render entry: the processor's side of a compartment's draw, with the graphics calls
// written to the call log and without it. Items are models drawn.

#include <benchmark/benchmark.h>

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
#include "platform/gx/gx_host.h"
#include "system/alloc.h"
#include "writers/modelfile.h"
#include "writers/worldgeoprim.h"

namespace {

constexpr int kPrimitives = 1000;
constexpr size_t kFileRoom = 2 << 20;

// Static memory lies below 4 GiB, where the file's words can point.
alignas(32) uint8_t g_file[kFileRoom];
float g_engineFloats[160];  // room for the light block and its count
alignas(8) uint8_t g_engineTextures[4][88];

const char* const kFloatVariables[] = {"Compartment::Lights", "Compartment::FadeParams", "CFog::fogParams",
                                       "CProjector::ProjectionInfo", "gQRVProjectorMatrix"};
const char* const kTextureVariables[] = {"Compartment::FadeTexture", "CFog::fogTexture", "gQRV3ProjectorTexture",
                                         "CEnvmap::pSplayTexture"};

QelGL::Model* LoadModel() {
  static QelGL::Model* model = [] {
    mallocinit();
    static std::vector<u8> fifo(0x40000);
    GXInit(fifo.data(), static_cast<u32>(fifo.size()));
    QelGLMaterials::ReferenceAll();
    (new QelGL::Device())->Init();
    for (const char* name : kFloatVariables) QelGL::DynamicLoader::RegisterVar(name, g_engineFloats);
    for (int i = 0; i < 4; ++i) QelGL::DynamicLoader::RegisterVar(kTextureVariables[i], g_engineTextures[i]);

    tools::ModelRecordsDesc desc;
    desc.scratchBytes = 16;
    tools::ModelRecordDesc record;
    record.parts.emplace_back();
    tools::WorldGeoPrimDesc prim;
    prim.member = "Qrv3_Cpt_Texture1";
    prim.vertices.resize(3);
    prim.modelVariables = {{"GeomName_ComputationIndex", 0}};
    for (int i = 0; i < kPrimitives; ++i) {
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
      std::fprintf(stderr, "bench_world_model: the model file did not load\n");
      std::abort();
    }
    auto* m = static_cast<QelGL::Model*>(symbol.address);
    // The normal pass.
    corelib::StoreBE<uint16_t>(m->GetVariables().find(tools::kComputationIndexVariable)->GetData(), 3);
    return m;
  }();
  return model;
}

const MATRIX4 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

void BM_WorldModelIntoTheCallLog(benchmark::State& state) {
  QelGL::Model* model = LoadModel();
  GXHostSetCallLog(true);
  for (auto _ : state) {
    GXHostClearCallLog();
    model->Draw(kIdentity, 0);
  }
  benchmark::DoNotOptimize(GXHostCallLog().size());
  GXHostSetCallLog(false);
  GXHostClearCallLog();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldModelIntoTheCallLog)->Unit(benchmark::kMicrosecond);

void BM_WorldModelWithoutTheLog(benchmark::State& state) {
  QelGL::Model* model = LoadModel();
  for (auto _ : state) model->Draw(kIdentity, 0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WorldModelWithoutTheLog)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
