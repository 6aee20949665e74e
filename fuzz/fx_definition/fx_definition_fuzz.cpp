// Custom effect definitions installed on an effect bus of a bare software mixer: the first byte
// chooses the output channel count (1 to 6), the rest is the definition, held in a buffer of exactly
// its size. An installed definition is run for a few slices, installed a second time on the same bus
// and both are removed; then the mixer goes and must leave nothing allocated on its heap.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/mixfx.h"
#include "audiolib/sndmem.h"
#include "fuzz_seeds.h"
#include "writers/fxdefinition.h"

namespace {

using tools::FxConnection;
using tools::FxStructure;

constexpr int kRate = 32000;

std::vector<uint8_t> Seed(uint8_t outputs, const std::array<FxStructure, 6>& structures) {
  return fuzzseeds::Prefixed({outputs}, tools::WriteFxDefinition(structures));
}

// Every module type in one stereo graph: the source splits into a filtered and an echoed branch that
// a mixer joins, and a second splitter serves both outputs.
FxStructure EveryModule() {
  FxStructure s;
  s.modules = {tools::FxSourceModule(),
               tools::FxSplitModule(),
               tools::FxLowRcModule(4000, 256),
               tools::FxFirModule(tools::FX_LOWFIR, 6000),
               tools::FxFirModule(tools::FX_HIGHFIR, 200),
               tools::FxBandFirModule(300, 3000),
               tools::FxResonModule(1000, 200, 256),
               tools::FxEchoModule(180, 40),
               tools::FxMixerModule(),
               tools::FxAmpModule(200),
               tools::FxSplitModule(0x21)};
  s.connections = {FxConnection{0, 1},       FxConnection{1, 2, 1, 1}, FxConnection{2, 3},
                   FxConnection{3, 4},       FxConnection{4, 5},       FxConnection{5, 6},
                   FxConnection{1, 7, 2, 1}, FxConnection{6, 8, 1, 1}, FxConnection{7, 8, 1, 2},
                   FxConnection{8, 9},       FxConnection{9, 10}};
  return s;
}

void RunSlices(int outputs) {
  std::vector<int32_t> out(static_cast<size_t>(outputs) * MIX_SLICEFRAMES);
  int32_t* channels[MIX_MAXOUTPUTS] = {};
  for (int c = 0; c < outputs; ++c) channels[c] = out.data() + size_t(c) * MIX_SLICEFRAMES;
  for (int slice = 0; slice < 3; ++slice) {
    if (float* in = MIX_getwetbuffer(0)) {
      for (int i = 0; i < MIX_SLICEFRAMES; ++i) in[i] = float((i * 37 + slice * 11) % 2001 - 1000);
    }
    MIX_audioslice(channels, MIX_SLICEFRAMES);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  std::array<FxStructure, 6> all{};
  all[1] = EveryModule();
  fuzzseeds::Write(folder, "every_module", Seed(2, all));
  fuzzseeds::Write(folder, "every_module_quad", Seed(4, all));
  std::array<FxStructure, 6> layouts{};
  layouts[0].modules = {tools::FxSourceModule(), tools::FxEchoModule(127, 50, 1)};
  layouts[0].connections = {FxConnection{0, 1}};
  layouts[3].modules = {tools::FxSourceModule(), tools::FxSplitModule(0x31), tools::FxSplitModule(0x42)};
  layouts[3].connections = {FxConnection{0, 1}, FxConnection{1, 2, 2, 1}};
  fuzzseeds::Write(folder, "mono_and_quad_on_six", Seed(6, layouts));
  fuzzseeds::Write(folder, "mono_and_quad_on_three", Seed(3, layouts));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heap(512 * 1024);
  if (size < 1) return 0;
  const int outputs = 1 + data[0] % 6;
  const std::vector<uint8_t> def(data + 1, data + size);
  std::fill(heap.begin(), heap.end(), 0);
  SNDMEMI_init(heap.data(), int(heap.size()));
  const MIXCONFIG mc{kRate, nullptr, 1, outputs, 0};
  fuzzseeds::RequireSetUp(MIX_create(&mc) == 0, "fx_definition");
  const int base = SNDMEMI_state()->nummallocs;
  void* first = MIX_initreverb(kRate, 0, def.empty() ? nullptr : def.data(), int(def.size()));
  if (first) {
    fuzzseeds::PassedFirstCheck();
    RunSlices(outputs);
    void* second = MIX_initreverb(kRate, 0, def.data(), int(def.size()));
    RunSlices(outputs);
    MIX_restorereverb(0, first);
    RunSlices(outputs);
    MIX_restorereverb(0, second);
  }
  if (MIX_anybusinstance() || MIX_getwetbuffer(0) || SNDMEMI_state()->nummallocs != base) std::abort();
  MIX_destroy();
  return 0;
}
