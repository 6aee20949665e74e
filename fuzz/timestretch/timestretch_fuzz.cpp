// Time-stretch side data through the stretch filter: a 3-byte head gives the ratio (as the time
// multiplier) and the pattern of request sizes; the rest is the side data, held in a buffer of
// exactly its size. The source counts 0, 1, 2... into exactly the frames asked for, and every
// request lands in buffers of exactly the sizes the mixer guarantees, so a read past the side
// data, the window or the source frames, and a write past a request, is seen.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audiolib/mixer.h"
#include "audiolib/sndmem.h"
#include "audiolib/timestretch.h"
#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "writers/timestretchside.h"

namespace {

constexpr size_t kHead = 3;
constexpr int kScratchFloats = 670;  // what the mixer's work buffers hold behind their head room

struct Counter {
  SFILTERNODE node{};
  int next = 0;
};

int Count(SFILTERNODE* node, int frames, float*, float* out, int) {
  auto* c = reinterpret_cast<Counter*>(node);
  for (int i = 0; i < frames; ++i) out[i] = float(c->next++ % 4096);
  return frames;
}

std::vector<uint8_t> Head(uint16_t timemult, uint8_t sizes) {
  std::vector<uint8_t> h(kHead);
  corelib::StoreBE<uint16_t>(h.data(), timemult);
  h[2] = sizes;
  return h;
}

std::vector<uint8_t> Side(uint8_t half, uint32_t frames, int windows, int seed) {
  std::vector<uint8_t> splices(static_cast<size_t>(windows));
  for (int i = 0; i < windows; ++i) splices[size_t(i)] = uint8_t((i * 97 + seed) % 256);
  return tools::WriteTimeStretchSide(half, frames, splices);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "slow", fuzzseeds::Prefixed(Head(8192, 7), Side(128, 6000, 30, 3)));
  fuzzseeds::Write(folder, "fast", fuzzseeds::Prefixed(Head(2048, 200), Side(255, 9000, 20, 1)));
  fuzzseeds::Write(folder, "short_side", fuzzseeds::Prefixed(Head(5000, 33), Side(16, 4000, 3, 0)));
  fuzzseeds::Write(folder, "small_window", fuzzseeds::Prefixed(Head(3000, 90), Side(1, 700, 400, 5)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t> heap(256 * 1024);
  if (size < kHead) return 0;
  const int timemult = corelib::LoadBE<uint16_t>(data) % 16384;
  const int sizes = data[2];
  const std::vector<uint8_t> side(data + kHead, data + size);
  std::fill(heap.begin(), heap.end(), 0);
  SNDMEMI_init(heap.data(), int(heap.size()));
  auto state = std::make_unique<TIMESTRETCHSTATE>();
  if (SFILTER_timestretchinit(state.get(), side.empty() ? nullptr : side.data(), int(side.size()), -1) != 0) return 0;
  fuzzseeds::PassedFirstCheck();
  SFILTER_timestretchsetratio(state.get(), timemult);
  Counter counter;
  counter.node.filterfn = Count;
  if (SFILTER_connect(&counter.node, &state->node, 1, 1) != 0) std::abort();
  for (int k = 0; k < 300 && state->framesleft > 0; ++k) {
    // Requests as the resampler makes them: up to 4 x 160 + 8 frames.
    const int frames = 1 + (sizes * (k % 7 + 1) + k) % 648;
    std::vector<float> scratch(static_cast<size_t>(2 + kScratchFloats));
    std::vector<float> out(static_cast<size_t>(frames));
    const int got = SFILTER_timestretch(&state->node, frames, scratch.data() + 2, out.data(), 0);
    if (got != frames) std::abort();
    for (float v : out) {
      if (!std::isfinite(v)) std::abort();
    }
    if (state->outputsamples < 0 || state->outputstart + state->outputsamples > 2 * TIMESTRETCH_MAXWINDOW) std::abort();
  }
  SFILTER_timestretchrestore(&state->node);
  return 0;
}
