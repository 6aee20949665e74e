// The layer-3 variant decoder on random frame bytes: a 4-byte head chooses the sample count (or
// unlimited), the sizes the samples are asked in and how many times the data is fed again after a
// reset or as a continuation; the rest is the fed data, held in a buffer of exactly its size. Every
// request lands in buffers of exactly the asked size; every sample must be a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audiolib/qellayer3.h"
#include "audiolib/vemu.h"
#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "writers/layer3variant.h"

namespace {

constexpr size_t kHead = 4;

void* FuzzNew(int bytes) { return bytes > 0 ? std::malloc(size_t(bytes)) : nullptr; }
void FuzzDelete(void* p) { std::free(p); }

std::vector<uint8_t> Head(uint16_t samples, uint8_t chunk, uint8_t feeds) {
  std::vector<uint8_t> h(kHead);
  corelib::StoreBE<uint16_t>(h.data(), samples);
  h[2] = chunk;
  h[3] = feeds;
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  VEMUSetNew(FuzzNew);
  VEMUSetDelete(FuzzDelete);
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  for (int channels = 1; channels <= 2; ++channels) {
    tools::Mp3EncodeOptions o;
    o.rate = channels == 1 ? 22050 : 44100;
    o.channels = channels;
    o.kbps = channels == 1 ? 64 : 128;
    const auto mp3 = tools::EncodeMp3(tools::Layer3Sweep(3000, channels, o.rate, 100.0, 8000.0, 9000.0), o);
    tools::Layer3PcmPatch patch{1, 20, std::vector<int16_t>(size_t(8 * channels), 500)};
    const auto s = tools::TranscodeMp3ToLayer3Variant(mp3, std::vector<tools::Layer3PcmPatch>{patch});
    fuzzseeds::Write(folder, channels == 1 ? "mono" : "stereo", fuzzseeds::Prefixed(Head(2000, 77, 1), s.bytes));
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead) return 0;
  const int raw = corelib::LoadBE<uint16_t>(data);
  const int samples = raw == 0xFFFF ? -1 : raw % 4096;
  const int chunk = data[2] + 1;
  const int feeds = 1 + data[3] % 3;
  const bool resetEach = (data[3] & 0x80) != 0;
  const std::vector<uint8_t> fed(data + kHead, data + size);
  auto* dec = new Snd::CQelLayer3DecF;
  if (!dec) return 0;
  for (int f = 0; f < feeds; ++f) {
    if (resetEach) dec->Reset();
    const int r = dec->Feed(fed.empty() ? nullptr : fed.data(), int(fed.size()), samples);
    if (r == -2) break;
    if (r != 0) dec->Reset();
    fuzzseeds::PassedFirstCheck();
    for (int k = 0; k < 64; ++k) {
      const int want = 1 + (chunk * (k % 5 + 1)) % 700;
      std::vector<float> left(static_cast<size_t>(want)), right(static_cast<size_t>(want));
      float* dst[2] = {left.data(), right.data()};
      const int n = dec->Decode(dst, want);
      if (n < 0 || n > want) std::abort();
      for (int i = 0; i < n; ++i) {
        if (!std::isfinite(left[size_t(i)]) || !std::isfinite(right[size_t(i)])) std::abort();
      }
      if (n == 0) break;
    }
  }
  delete dec;
  return 0;
}
