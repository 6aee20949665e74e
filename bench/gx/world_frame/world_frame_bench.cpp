// One 640 x 448 frame of the sample world drawn through the graphics layer: the two cells the disc
// builder writes for the start of the sample level (ground, wall, ramp and platform as textured,
// lightmapped and vertex-coloured world primitives), each loaded as a compartment, culled and
// filed by its world node and drawn from the render bins by the software processor. The frame is
// cleared as the game clears it. Single-threaded and over the machine's threads, through the
// general pixel path and the widest span kernels the processor has.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "compartment/compartment.h"
#include "compartment/worldrendernode.h"
#include "display/camera.h"
#include "display/drawcontext.h"
#include "display/rtcfile.h"
#include "gamerecords/level.h"
#include "gamerecords/leveldata.h"
#include "gfxlib/device.h"
#include "gfxlib/dynamicloader.h"
#include "gfxlib/geoprimstate.h"
#include "gfxlib/globalmatrices.h"
#include "gfxlib/materials/materials.h"
#include "mkdisc/worldmodels.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_mtx.h"
#include "platform/os/persistent.h"
#include "scene/rendernodefactory.h"
#include "system/alloc.h"
#include "testing/draw_context.h"
#include "testing/gx_frame.h"

namespace {

constexpr u32 kW = 640;
constexpr u32 kH = 448;
constexpr GXColor kClear = {40, 60, 110, 255};

// The engine objects the world members name, in static storage: the light block (sixteen
// records of eight floats and the count), fade, fog and projector values, and texture objects.
struct EngineVariables {
  float lights[16 * 8 + 1] = {};
  float fadeParams[4] = {1, 0, 0, 1};
  float fogParams[4] = {};
  float projInfo[4] = {};
  float projectorMatrix[16] = {};
  alignas(8) uint8_t textures[5][88] = {};
};
EngineVariables s_engine;

void RegisterEngineVariables() {
  QelGL::DynamicLoader::RegisterVar("Compartment::Lights", s_engine.lights);
  QelGL::DynamicLoader::RegisterVar("Compartment::FadeParams", s_engine.fadeParams);
  QelGL::DynamicLoader::RegisterVar("CFog::fogParams", s_engine.fogParams);
  QelGL::DynamicLoader::RegisterVar("CProjector::ProjectionInfo", s_engine.projInfo);
  QelGL::DynamicLoader::RegisterVar("gQRVProjectorMatrix", s_engine.projectorMatrix);
  const char* const textures[] = {"Compartment::FadeTexture", "CFog::fogTexture", "gQRV3ProjectorTexture",
                                  "CEnvmap::pSplayTexture"};
  for (int i = 0; i < 4; ++i) QelGL::DynamicLoader::RegisterVar(textures[i], s_engine.textures[i]);
}

// The sample level's ground, wall, ramp and platform (data/sample_disc/levels/1_1/world.txt).
std::vector<mkdisc::WorldItem> SampleItems() {
  return {{false, {0, 0, -1, 40, 20, 0}},
          {false, {18, 0, 0, 22, 6, 3}},
          {true, {24, 12, 32, 18, 0, 2}},
          {false, {32, 12, 0, 40, 18, 2}}};
}

void FreeArchive(void* buffer) { ZNK_free(buffer); }

// A written compartment loaded as the world streamer loads one: its render archive dearchived,
// its image read in place.
struct LoadedCell {
  CRtcFile render;
  uint8_t* image = nullptr;
  CCompartment compartment;

  ~LoadedCell() {
    compartment.DeInit();
    render.DeallocateArchiveBuffer();
    ZNK_free(image);
  }
  bool Load(const mkdisc::WorldCompartment& c) {
    auto* archive = static_cast<char*>(ZNK_allocalign(ZNK_LABEL, c.render.size(), 16, ZNK_ALLOC_STD));
    image = static_cast<uint8_t*>(ZNK_allocalign(ZNK_LABEL, c.image.size(), 128, ZNK_ALLOC_STD));
    if (!archive || !image) return false;
    std::memcpy(archive, c.render.data(), c.render.size());
    render.SetArchiveBuffer(archive, uint32_t(c.render.size()), FreeArchive);
    if (!render.Dearchive()) return false;
    std::memcpy(image, c.image.data(), c.image.size());
    if (!compartment.InitVisual(image, uint32_t(c.image.size()), &render)) return false;
    compartment.EnableDrawing(true);
    // The sample level's fade distances.
    compartment.SetFadeParameters(40.0f, 60.0f);
    return compartment.GetRenderNode() != nullptr;
  }
};

// The eye south of the cells and above them, looking north and down by about 27 degrees.
const CVector3 kEye(20, -3, 7);
constexpr float kRight[3] = {1, 0, 0}, kUp[3] = {0, 0.447f, 0.894f}, kFront[3] = {0, 0.894f, -0.447f};

// The graphics library's view: camera right, up and -front as eye space.
void SetViewMatrix() {
  float view[4][4] = {};
  for (int i = 0; i < 3; ++i) view[i][0] = kRight[i], view[i][1] = kUp[i], view[i][2] = -kFront[i];
  const float e[3] = {kEye.x, kEye.y, kEye.z};
  for (int i = 0; i < 3; ++i) {
    view[3][0] -= e[i] * kRight[i];
    view[3][1] -= e[i] * kUp[i];
    view[3][2] += e[i] * kFront[i];
  }
  view[3][3] = 1;
  std::memcpy(QelGLInternal::gGlobalViewMatrix, view, sizeof view);
}

// The game's camera at the same place, for the world nodes' culls.
CCamera& Camera() {
  static CCamera camera;
  camera.SetPerspective(0.70f, 0.52f);
  camera.m_far = 200.0f;
  CMatrix at;
  at.GetSlot(0);
  at.SetRight(CVector3(kRight[0], kRight[1], kRight[2]));
  at.SetFront(CVector3(kFront[0], kFront[1], kFront[2]));
  at.SetUp(CVector3(kUp[0], kUp[1], kUp[2]));
  at.SetPos(kEye);
  camera.SetTMLocalToWorld(at);
  return camera;
}

// Everything is made once per program; the cells stay loaded until the runs end.
struct World {
  std::vector<std::unique_ptr<LoadedCell>> cells;
  std::unique_ptr<tools::TestDrawContext> context;
  std::vector<u8> copy;
  bool ok = false;
};

World* s_world = nullptr;

World& TheWorld() {
  static World* world = s_world = [] {
    auto* w = new World;
    mallocinit();
    (new QelGL::Device())->Init();
    QelGL::GeoPrimStateExtension::gStateInitialized = false;
    RegisterEngineVariables();
    QelGLMaterials::ReferenceAll();
    if (!OSHostMapPersistent(nullptr)) return w;
    Level::InitClass();
    Level::GetLevelData()->m_worldRenderNodeCount = 2;
    RenderNodeFactory::Init();
    for (float x0 : {0.0f, 20.0f}) {
      auto cell = std::make_unique<LoadedCell>();
      if (!cell->Load(mkdisc::BuildWorldCompartment(SampleItems(), x0, 0, x0 + 20, 20))) {
        std::fprintf(stderr, "bench_gx_world_frame: the cell at x = %g did not load\n", double(x0));
        return w;
      }
      w->cells.push_back(std::move(cell));
    }
    CCamera& camera = Camera();
    w->context = std::make_unique<tools::TestDrawContext>(camera);
    camera.m_viewFrustum.Set(camera, g_screen, w->context->GetViewport());
    w->copy.resize(GXGetTexBufferSize(u16(kW), u16(kH), GX_TF_RGBA8, GX_FALSE, 0));
    w->ok = true;
    return w;
  }();
  return *world;
}

void ClearFrame(World& w) {
  GXSetCopyClear(kClear, 0xFFFFFF);
  GXSetTexCopySrc(0, 0, u16(kW), u16(kH));
  GXSetTexCopyDst(u16(kW), u16(kH), GX_TF_RGBA8, GX_FALSE);
  GXCopyTex(w.copy.data(), GX_TRUE);
}

// Files both cells and runs the bins; answers the commands filed.
int DrawFrame(World& w) {
  ClearFrame(w);
  w.context->InitCommands(CDrawContext::COMMANDS_ALL_BINS);
  for (auto& cell : w.cells) cell->compartment.GetRenderNode()->Draw(*w.context);
  const int filed = w.context->GetNumAllocatedCommands();
  w.context->ExecCommands(CDrawContext::COMMANDS_ALL_BINS);
  GXDrawDone();
  return filed;
}

// Pixels that differ from the clear colour.
u32 DrawnPixels() {
  u32 drawn = 0;
  for (u32 y = 0; y < kH; y += 4)
    for (u32 x = 0; x < kW; x += 4) {
      u8 rgba[4];
      GXHostReadEfb(x, y, rgba, nullptr);
      if (rgba[0] != kClear.r || rgba[1] != kClear.g || rgba[2] != kClear.b) ++drawn;
    }
  return drawn * 16;
}

// The second argument names the pixel path: 0 general, 1 the widest span kernels.
void BM_WorldCompartmentFrame(benchmark::State& state) {
  World& w = TheWorld();
  if (!w.ok) {
    state.SkipWithError("the sample cells did not load");
    return;
  }
  if (!GXHostSetPixelPath(state.range(1) == 0 ? GXHostPixelPath::kGeneral : GXHostPixelPath::kWidest)) {
    state.SkipWithError("no such pixel path");
    return;
  }
  tools::gxframe::ResetFrame(kClear, kW, kH);
  GXHostSetThreads(state.range(0) == 0 ? int(std::max(1u, std::thread::hardware_concurrency())) : 1);
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  Mtx44 projection;
  C_MTXPerspective(projection, 60.0f, float(kW) / float(kH), 0.5f, 200.0f);
  GXSetProjection(projection, GX_PERSPECTIVE);
  SetViewMatrix();
  // A frame that files or draws nothing measures nothing.
  if (DrawFrame(w) == 0 || DrawnPixels() < kW * kH / 4) {
    state.SkipWithError("the cells drew less than a quarter of the frame");
    return;
  }
  for (auto _ : state) DrawFrame(w);
  state.counters["MPix/s"] =
      benchmark::Counter(static_cast<double>(kW) * kH * state.iterations() / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldCompartmentFrame)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"single", "path"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The cells leave the world's node pool, and the pool goes, before the program ends.
void ReleaseWorld() {
  if (!s_world) return;
  s_world->cells.clear();
  s_world->context.reset();
  RenderNodeFactory::Shutdown();
  OSHostUnmapPersistent();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReleaseWorld();
  return 0;
}
