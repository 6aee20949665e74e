// Glyphs per second through FONT_drawtexta with the built-in font: the font functions alone
// (look-up, kerning, pen, batches handed to a driver that only counts them), and through the
// graphics-processor driver into the call log, the quads placed above the frame so that the
// processor's side is measured rather than the rasteriser's fill.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "gfxlib/allochooks.h"
#include "gfxlib/fontlib.h"
#include "gfxlib/qelglfont.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "writers/standardfont.h"

namespace {

// Fonts are used in place from memory below 4 GiB; static data of a non-PIE program is.
alignas(32) uint8_t s_font[8192];

// The driver's per-font state lives in one block of static data (below 4 GiB): one font is
// created at a time.
alignas(32) uint8_t s_stateMemory[256];
bool s_stateTaken = false;
void* AllocateState(uint32_t size, const char*) {
  if (s_stateTaken || size > sizeof s_stateMemory) return nullptr;
  s_stateTaken = true;
  std::memset(s_stateMemory, 0, sizeof s_stateMemory);
  return s_stateMemory;
}
void FreeState(void*, uint32_t) { s_stateTaken = false; }

// A line of the kinds of characters game text holds, repeated to 500 characters.
const std::string& Text() {
  static const std::string text = [] {
    std::string line = "Objective 3: reach the bridge (2,500 m) before 04:30! ";
    std::string t;
    while (t.size() < 500) t += line;
    t.resize(500);
    return t;
  }();
  return text;
}

FONT* LoadFont() {
  const std::vector<uint8_t> file = tools::StandardFontFile();
  std::memcpy(s_font, file.data(), file.size());
  return FONT_create(s_font);
}

int64_t g_counted = 0;
void Count(FONT*, FONTCHARBUF*, int count) { g_counted += count; }
const FONTDRIVER kCountingDriver = {};
const FONTDRIVEREXT kCountingExt = {FONT_DRIVEREXT_SIZE, Count, {}};

void BM_DrawTextFontFunctions(benchmark::State& state) {
  FONT_installdriver(&kCountingDriver);
  FONT_installdriverextensions(&kCountingExt);
  FONT* font = LoadFont();
  g_counted = 0;
  for (auto _ : state) FONT_drawtexta(font, 0.0f, 0.0f, Text().c_str());
  state.SetItemsProcessed(g_counted);
  FONT_installdriverextensions(nullptr);
  FONT_installdriver(nullptr);
}
BENCHMARK(BM_DrawTextFontFunctions);

void BM_DrawTextGXDriver(benchmark::State& state) {
  static std::vector<u8> fifo(0x40000);
  QelGLInternal::QelGLMalloc = AllocateState;
  QelGLInternal::QelGLFree = FreeState;
  GXInit(fifo.data(), static_cast<u32>(fifo.size()));
  // A fresh processor: the vertex descriptor the render state remembers is gone.
  QelGL::GeoPrimStateExtension::gVertexFormat = 0;
  QelGL::GeoPrimStateExtension::gVertexDataType = 0;
  QelGL::GeoPrimStateExtension::gStateInitialized = false;
  GXSetViewport(0, 0, 640, 448, 0, 1);
  GXSetScissor(0, 0, 640, 448);
  FONT_installdriver(&QelGL::QelGLdriver);
  FONT_installdriverextensions(&QelGL::QelGLdriverext);
  FONT* font = LoadFont();
  GXHostSetCallLog(true);
  for (auto _ : state) {
    FONT_drawtexta(font, 0.0f, -100.0f, Text().c_str());
    GXHostClearCallLog();
  }
  GXHostSetCallLog(false);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Text().size()));
  FONT_destroy(font);
  FONT_installdriverextensions(nullptr);
  FONT_installdriver(nullptr);
}
BENCHMARK(BM_DrawTextGXDriver);

}  // namespace

BENCHMARK_MAIN();
