// Quads per second written by one procedural particle system with about 1,000 live particles:
// each frame remakes every particle from the seed and writes its quad (float positions, RGBA8
// colour, 8-bit texture coordinates) into the command stream, here redirected into a block so
// that the rasteriser is not measured. Beside it, memcpy of the same bytes: the floor for a
// writer that only moves data.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/random.h"
#include "display/camera.h"
#include "display/viewport.h"
#include "gfx/particledef.h"
#include "gfx/procparticlesystem.h"
#include "gfx/psmanager.h"
#include "loading/resourcemanager/defaulttype.h"
#include "platform/gx/gx_host.h"
#include "scene/destructorqueue.h"
#include "scene/scene.h"
#include "system/alloc.h"
#include "system/assettable.h"
#include "system/registry.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "testing/resourcestream.h"
#include "writers/gxtexture.h"
#include "writers/resourcestream.h"
#include "writers/shpg.h"

namespace {

constexpr uint32_t kTexture = 0xC1;
constexpr uint32_t kAssetType = 0x5A5A0401;
// Position, colour and coordinates of one quad's four vertices.
constexpr size_t kQuadBytes = 4 * (12 + 4 + 2);
constexpr uint32_t kStreamBlock = 1u << 20;

// A system of 10 particles a group, a group every 2 ticks, 100 groups alive: 1,000 particles.
struct Setting {
  Setting() {
    mallocinit();
    CDestructorQueue::InitClass();
    CScene::Reset();
    System::Registry::Manager::InitClass();
    System::AssetTable::InitClass();
    Loading::ResourceManager::DefaultType::InitClass();
    Velmora::ResourceManager::RegisterDefault(*Loading::ResourceManager::DefaultType::GetSingleton());
    tools::ShpgImage image;
    image.id = 0x16;
    image.width = image.height = 8;
    image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, std::vector<uint8_t>(8 * 8 * 4, 200), 8, 8);
    tools::ReadWholeStream(
        tools::WriteResourceStream({{kTexture, kAssetType, {tools::AssetField(1, tools::WriteShpg({image}))}}}));
    uint32_t size = 0;
    definition.SetTexture(kTexture, Loading::ResourceManager::DefaultType::FindAsset(kTexture, &size));
    definition.Initialize();
    definition.SetRandomSeed(99);
    definition.SetEmitRate(20);
    definition.SetEmitDelay(1);
    definition.SetPartLifetime(200.0f / 59.94f / 0.5714286f, 0.8f);
    definition.SetVelMin(-1, -1, 0);
    definition.SetVelMax(1, 1, 2);
    definition.SetSizeMin(0.2f, 0.2f);
    definition.SetSizeMax(0.4f, 0.4f);
    definition.SetAlpha(128, 128, 0);
    MathFunSRandom(1);
    CParticleSystem::InitClass(nullptr);
    system = CParticleSystem::Create(definition);
    for (int i = 0; i < 199; ++i) {
      CPSManager::Update(1.0f);
      system->BeginUpdate(1.0f);
      system->PostUpdate(1.0f);
    }
    tools::gxframe::ResetFrame({0, 0, 0, 255}, 64, 48);
    camera.SetTMLocalToWorld(Placed());
    stream = tools::LowBlock(kStreamBlock).data();
    quads = CountQuads();
  }

  static CMatrix Placed() {
    CMatrix m;
    m.BuildTrans(CVector3(0.0f, -10.0f, 0.0f));
    return m;
  }

  void RenderOnce() {
    CViewport viewport(0, 0, 64, 48, 0);
    tools::TestDrawContext context(camera, viewport);
    GXRedirectWriteGatherPipe(stream, kStreamBlock);
    system->Render(context);
    GXRestoreWriteGatherPipe();
  }

  // The quads one Render announces, from the call log's batch headers.
  long CountQuads() {
    GXHostClearCallLog();
    GXHostSetCallLog(true);
    RenderOnce();
    GXHostSetCallLog(false);
    long vertices = 0;
    for (const std::string& line : GXHostCallLog()) {
      unsigned type = 0, format = 0, count = 0;
      if (std::sscanf(line.c_str(), "GXBegin(0x%x, %u, %u)", &type, &format, &count) == 3) vertices += count;
    }
    GXHostClearCallLog();
    return vertices / 4;
  }

  CProcParticleDef definition;
  CParticleSystem* system = nullptr;
  CCamera camera;
  uint8_t* stream = nullptr;
  long quads = 0;
};

Setting& Shared() {
  static Setting setting;
  return setting;
}

void BM_ParticleQuads(benchmark::State& state) {
  Setting& s = Shared();
  for (auto _ : state) s.RenderOnce();
  state.counters["live_particles"] = double(s.quads);
  state.SetItemsProcessed(state.iterations() * s.quads);
  state.SetBytesProcessed(state.iterations() * s.quads * long(kQuadBytes));
}
BENCHMARK(BM_ParticleQuads);

// The same bytes copied.
void BM_MemcpyOfTheQuadBytes(benchmark::State& state) {
  Setting& s = Shared();
  const size_t bytes = size_t(s.quads) * kQuadBytes;
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * s.quads);
  state.SetBytesProcessed(state.iterations() * long(bytes));
}
BENCHMARK(BM_MemcpyOfTheQuadBytes);

}  // namespace

BENCHMARK_MAIN();
