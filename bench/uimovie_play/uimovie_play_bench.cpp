// One tick and one render of a movie playing 300 placed sprites, each a two-frame timeline
// showing a shape: the runtime's frame step (frame controls, display lists, the action queue)
// and its drawing walk through the callback table. No outside runtime of this kind exists to
// compare with; the figures are kept for later comparison.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "system/alloc.h"
#include "tests/uimovie_asm/arenamovie.h"
#include "uimovie/vyx.h"
#include "uimovie/vyxanimationpool.h"
#include "uimovie/vyxloader.h"
#include "writers/vyxmovietext.h"

namespace {

constexpr int kSprites = 300;
constexpr unsigned kFrame = 33;

void* Alloc(unsigned size) { return ZNK_alloc("uimovie play bench", size, ZNK_ALLOC_STD); }
void Free(void* block) { ZNK_free(block); }
void FreeSized(void* block, unsigned) { ZNK_free(block); }
void Print(const char*, ...) {}

std::vector<VyxSharedPtr<VyxFile>>* gRequests = nullptr;
void LoadAnimation(const char*, VyxSharedPtr<VyxFile> file) { gRequests->push_back(file); }
void Ignore(void*) {}
void* LoadUnit(void*, int id) { return reinterpret_cast<void*>(uintptr_t(0x100 + id)); }

unsigned gDrawn = 0;
void SetMatrix(VyxMatrix*) {}
void SetCXForm(VyxCXForm*) {}
void DrawUnit(void*, VyxMaskRenderOperation) { ++gDrawn; }

// The main timeline places the sprites in a grid on its first frame; every sprite moves its
// shape on its second frame, so each tick applies a frame control in every sprite.
std::string PlayMovieText() {
  std::string text =
      "movie duration=33\nshape 1\nsprite 2 {\nframe\nplace depth=1 char=1\nframe\n"
      "place depth=1 move matrix=1,0,0,1,2,0\n}\nframe\n";
  for (int i = 0; i < kSprites; ++i) {
    text += "place depth=" + std::to_string(i + 1) + " char=2 matrix=1,0,0,1," + std::to_string(i % 20 * 30) + "," +
            std::to_string(i / 20 * 30) + "\n";
  }
  return text + "frame\n";
}

// The runtime started with the movie on level 0, its first frame placed; made once for the
// program.
struct Player {
  Player() {
    gVyxFuncs.memAlloc = Alloc;
    gVyxFuncs.memFree = Free;
    gVyxFuncs.memFreeSized = FreeSized;
    gVyxFuncs.DebugPrint = Print;
    gVyxFuncs.LoadAnimation = LoadAnimation;
    gVyxFuncs.FreeAnimation = Ignore;
    gVyxFuncs.FreeConstantTable = Ignore;
    gVyxFuncs.loadRenderingUnit = LoadUnit;
    gVyxFuncs.freeRenderingUnit = Ignore;
    gVyxFuncs.SetVertexMatrix = SetMatrix;
    gVyxFuncs.SetColourTransform = SetCXForm;
    gVyxFuncs.drawRenderingUnit = DrawUnit;
    gRequests = &requests;
    std::string error;
    tools::VyxMovieImage built;
    if (!tools::BuildVyxMovieText(PlayMovieText(), built, &error) || !VyxInitialize(nullptr)) std::abort();
    movie = std::make_unique<ArenaMovie>(built);
    VyxLoadAnimation("play", "_level0");
    VyxUpdate(0);
    if (requests.size() != 1) std::abort();
    VyxCompleteAnimationAsyncLoad(requests[0], movie->image(), uint32_t(movie->imageSize()), movie->constants(),
                                  uint32_t(movie->constantsSize()), nullptr);
    requests.clear();
    VyxUpdate(0);
    gDrawn = 0;
    VyxRender();
    if (gDrawn != kSprites) std::abort();  // every sprite shows its shape
  }
  std::vector<VyxSharedPtr<VyxFile>> requests;
  std::unique_ptr<ArenaMovie> movie;
};

Player& ThePlayer() {
  static Player player;
  return player;
}

void BM_Tick300Sprites(benchmark::State& state) {
  ThePlayer();
  for (auto _ : state) VyxUpdate(kFrame);
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_Tick300Sprites);

void BM_Render300Sprites(benchmark::State& state) {
  ThePlayer();
  for (auto _ : state) {
    gDrawn = 0;
    VyxRender();
    benchmark::DoNotOptimize(gDrawn);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_Render300Sprites);

}  // namespace

BENCHMARK_MAIN();
