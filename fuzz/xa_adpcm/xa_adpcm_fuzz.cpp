// The XA ADPCM decoder on random blocks: an 8-byte head chooses the sample count, the sizes the
// samples are asked in, the starting history and how many times the data is fed again; the rest is
// the fed data itself, held in a buffer of exactly its size. Every request lands in a buffer of
// exactly the asked size, so a read past the data or a write past a request is seen; every sample
// must be a number.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audiolib/xadec.h"
#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "writers/xaadpcm.h"

namespace {

constexpr size_t kHead = 8;

std::vector<uint8_t> Head(uint16_t samples, uint8_t chunk, int16_t s1, int16_t s2, uint8_t feeds) {
  std::vector<uint8_t> h(kHead);
  corelib::StoreBE<uint16_t>(h.data(), samples);
  h[2] = chunk;
  corelib::StoreBE<int16_t>(h.data() + 3, s1);
  corelib::StoreBE<int16_t>(h.data() + 5, s2);
  h[7] = feeds;
  return h;
}

std::vector<int16_t> Tone(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i) s[size_t(i)] = int16_t(9000 * std::sin(i * 0.07) + 3000 * std::sin(i * 0.9));
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  const auto adpcm = tools::EncodeXaAdpcm(Tone(28 * 6));
  fuzzseeds::Write(folder, "adpcm", fuzzseeds::Prefixed(Head(28 * 6, 31, 0, 0, 1), adpcm));
  tools::XaEncodeOptions raw;
  raw.rawBlocks = {false, true, false, true};
  const auto mixed = tools::EncodeXaAdpcm(Tone(28 * 4), raw);
  fuzzseeds::Write(folder, "raw", fuzzseeds::Prefixed(Head(28 * 5, 7, 1000, -1000, 2), mixed));
  fuzzseeds::Write(folder, "short", fuzzseeds::Prefixed(Head(500, 200, -32768, 32767, 0), {0xF7, 0x12, 0xEE, 1}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead) return 0;
  const int samples = corelib::LoadBE<uint16_t>(data) % 2048;  // longer runs only repeat the same work
  const int chunk = data[2] + 1;
  const XAFSTATE start{float(corelib::LoadBE<int16_t>(data + 3)), float(corelib::LoadBE<int16_t>(data + 5))};
  const int feeds = 1 + data[7] % 4;
  const std::vector<uint8_t> fed(data + kHead, data + size);
  Snd::CQelXABLKDecf decoder;
  decoder.SetState(&start);
  for (int f = 0; f < feeds; ++f) {
    if (decoder.Feed(fed.empty() ? data : fed.data(), int(fed.size()), samples) != 0) std::abort();
    fuzzseeds::PassedFirstCheck();
    // Asked in sizes that vary around the chosen one.
    for (int got = 0, k = 0; got < samples; ++k) {
      const int want = 1 + (chunk * (k % 5 + 1)) % 300;
      std::vector<float> out(static_cast<size_t>(want));
      float* p = out.data();
      const int n = decoder.Decode(&p, want);
      if (n <= 0 || n > want) std::abort();
      for (int i = 0; i < n; ++i) {
        if (!std::isfinite(out[size_t(i)])) std::abort();
      }
      got += n;
    }
    float spare = 0.0f;
    float* p = &spare;
    if (decoder.Decode(&p, 1) != 0) std::abort();  // the feed is used up
  }
  const XAFSTATE end = decoder.GetState();
  if (!std::isfinite(end.sample1) || !std::isfinite(end.sample2)) std::abort();
  return 0;
}
