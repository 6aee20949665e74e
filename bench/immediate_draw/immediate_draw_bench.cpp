// Vertices per second through the two textured immediate drawers, processor side: the
// Begin/End drawer (192-vertex batches through its array drawer, render method, volatile copies
// and index list) and the shared-buffer drawer (floats straight into the command stream), both
// into the call log. The strips lie above the frame so that the rasteriser's fill is not
// measured.

#include <benchmark/benchmark.h>

#include <cstring>
#include <new>
#include <vector>

#include "gfxlib/gcbuffer.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "gfxlib/qelgl.h"
#include "gfxlib/tar.h"
#include "platform/gx/gx_host.h"
#include "system/alloc.h"
#include "testing/gx_frame.h"
#include "testing/low_memory.h"
#include "writers/gxtexture.h"
#include "writers/shpg.h"

namespace {

constexpr int kStripVertices = 400;
constexpr uint32_t kVolatileSize = 0x40000;

// The frame, identity view, a volatile buffer and a small texture, below 4 GiB as the
// primitives need.
struct Setting {
  Setting() {
    // The Begin/End drawer draws with the SingleDrawTexture material.
    QelGLMaterials::ReferenceAll();
    mallocinit();
    tools::gxframe::ResetFrame({0, 0, 0, 255}, 64, 48);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        QelGLInternal::gGlobalViewMatrix[r][c] = r == c ? 1.0f : 0.0f;
        QelGLInternal::gGlobalViewProjectionMatrix[r][c] = r == c ? 1.0f : 0.0f;
      }
    volatileBuffer.mbegin = tools::LowBlock(kVolatileSize).data();
    volatileBuffer.mcurrent = volatileBuffer.mbegin;
    volatileBuffer.msize = kVolatileSize;
    QelGL::RenderContextExtension::gVolatileBuffers[0] = &volatileBuffer;

    tools::ShpgImage image;
    image.name = "tex";
    image.id = 0x16;
    image.width = image.height = 8;
    image.pixels = tools::EncodeGXTexture(GX_TF_RGBA8, std::vector<uint8_t>(8 * 8 * 4, 200), 8, 8);
    const std::vector<uint8_t> bytes = tools::WriteShpg({image});
    archive = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, bytes.size(), 32, ZNK_ALLOC_STD));
    std::memcpy(archive, bytes.data(), bytes.size());
    texture = new (tools::LowBlock(sizeof(QelGL::TAR)).data()) QelGL::TAR(SHAPE_image(archive, 0));
  }
  void StartPass() {
    volatileBuffer.mcurrent = volatileBuffer.mbegin;
    GXHostClearCallLog();
  }

  QelGL::GCBuffer volatileBuffer{"bench"};
  uint8_t* archive = nullptr;
  QelGL::TAR* texture = nullptr;
};

Setting& Shared() {
  static Setting setting;
  return setting;
}

float X(int i) { return float(i % 64); }
float Y(int i) { return i % 2 ? -20.0f : -10.0f; }

void BM_DrawTextured(benchmark::State& state) {
  Setting& s = Shared();
  auto* drawer = new QelGL::DrawTextured;
  drawer->Init();
  drawer->SetTexture(s.texture);
  GXHostSetCallLog(true);
  for (auto _ : state) {
    s.StartPass();
    drawer->Begin(QelGL::PT_TRIANGLESTRIP);
    for (int i = 0; i < kStripVertices; ++i)
      drawer->AddVertex({X(i), Y(i), -0.5f}, {255, 255, 255, 255}, {0.0f, float(i % 2)});
    drawer->End();
  }
  GXHostSetCallLog(false);
  GXHostClearCallLog();
  state.SetItemsProcessed(state.iterations() * kStripVertices);
  delete drawer;
}
BENCHMARK(BM_DrawTextured);

// The same vertices as strips of the shared buffer's 200.
void BM_DrawTexturedShared(benchmark::State& state) {
  Setting& s = Shared();
  QelGL::DrawTexturedShared drawer;
  drawer.SetTexture(s.texture);
  drawer.SetPrimitiveType(GX_TRIANGLESTRIP);
  GXHostSetCallLog(true);
  for (auto _ : state) {
    s.StartPass();
    for (int i = 0; i < kStripVertices; ++i) {
      drawer.AddVertex(X(i), Y(i), -0.5f, 0.0f, float(i % 2), 0xFFFFFFFFu);
      if (drawer.GetVertexCount() == QelGL::kSharedVertices) drawer.End();
    }
    drawer.End();
  }
  GXHostSetCallLog(false);
  GXHostClearCallLog();
  state.SetItemsProcessed(state.iterations() * kStripVertices);
}
BENCHMARK(BM_DrawTexturedShared);

}  // namespace

BENCHMARK_MAIN();
