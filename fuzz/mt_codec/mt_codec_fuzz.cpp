// The MT speech decoder on random bytes: a 6-byte head chooses the sample count, the sizes the
// samples are asked in, the codec version, how many times the data is fed again (each time afresh
// or running on) and a state to start from; the rest is the fed data itself, held in a buffer of
// exactly its size. Every request lands in a buffer of exactly the asked size, so a read past the
// data or a write past a request is seen. The byte extent of the frames is walked as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audiolib/mtdec.h"
#include "corelib/byteorder.h"
#include "fuzz_seeds.h"
#include "writers/mtcodec.h"

namespace {

constexpr size_t kHead = 6;

std::vector<uint8_t> Head(uint16_t samples, uint8_t chunk, uint8_t flags, uint16_t bufframes) {
  std::vector<uint8_t> h(kHead);
  corelib::StoreBE<uint16_t>(h.data(), samples);
  h[2] = chunk;
  h[3] = flags;
  corelib::StoreBE<uint16_t>(h.data() + 4, bufframes);
  return h;
}

std::vector<uint8_t> Frames(int version, int mode) {
  tools::MtStreamHeader header;
  header.mode = mode;
  header.thresholdCode = 6;
  header.stepBaseCode = 2;
  header.stepGrowthCode = 30;
  tools::MtWriter w(version, header);
  for (int n = 0; n < 3; ++n) {
    tools::MtFrameParams f;
    f.coeffIndex = {10 + 9 * n, 40, 20, 35, 30, 33, 28, 36, 31, 32, 29, 34};
    for (auto& s : f.subframes) {
      s.pitch = 30 * n;
      s.gain = 10;
      s.amplitude = 20;
      s.phase = n & 1;
      std::vector<int> v;
      for (int k = 0; k < (mode ? 54 : 108); ++k) v.push_back(k % 17 == 0 ? 12 : (k % 23 < 9 ? 0 : k % 5 - 2));
      s.symbols = tools::MtValues(v);
    }
    if (version == 1 && n == 1) {
      f.flag = 0xEE;
      f.patchOffset = 420;
      f.patch = {100, -200, 300, -400, 500, -600, 700, -800, 900, -1000, 1100, -1200, 1300, -1400};
    }
    w.Frame(f);
  }
  return w.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  fuzzseeds::Write(folder, "plain", fuzzseeds::Prefixed(Head(3 * 432, 160, 0x00, 0), Frames(0, 0)));
  fuzzseeds::Write(folder, "halves", fuzzseeds::Prefixed(Head(3 * 432 + 50, 37, 0x01 | 0x02, 0), Frames(1, 1)));
  fuzzseeds::Write(folder, "rerun", fuzzseeds::Prefixed(Head(700, 255, 0x01 | 0x06 | 0x08, 9000), Frames(1, 0)));
  fuzzseeds::Write(folder, "ones", fuzzseeds::Prefixed(Head(900, 3, 0x00, 0), {0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF}));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHead) return 0;
  const int samples = corelib::LoadBE<uint16_t>(data) % 4096;  // longer runs only repeat the same work
  const int chunk = data[2] + 1;
  const int version = data[3] & 1;
  const int feeds = 1 + (data[3] >> 1) % 4;
  const bool runOn = (data[3] & 0x08) != 0;
  const MTFSTATE start{0, corelib::LoadBE<uint16_t>(data + 4), 1};
  const std::vector<uint8_t> fed(data + kHead, data + size);
  const uint8_t* bytes = fed.empty() ? data : fed.data();

  const int64_t extent = MTI_runbytes(bytes, int64_t(fed.size()), samples, version);
  if (extent > int64_t(fed.size())) std::abort();

  Snd::CMTBLKDecf decoder;
  decoder.SetCodecVersion(version);
  decoder.SetState(&start);
  for (int f = 0; f < feeds; ++f) {
    if (f > 0 && !runOn) {
      const MTFSTATE fresh{0, 0, 1};
      decoder.SetState(&fresh);
    }
    if (decoder.Feed(bytes, int(fed.size()), samples) != 0) std::abort();
    fuzzseeds::PassedFirstCheck();
    // Asked in sizes that vary around the chosen one.
    for (int got = 0, k = 0; got < samples; ++k) {
      const int want = 1 + (chunk * (k % 5 + 1)) % 600;
      std::vector<float> out(static_cast<size_t>(want));
      float* p = out.data();
      const int n = decoder.Decode(&p, want);
      if (n <= 0 || n > want || n > samples - got) std::abort();
      got += n;
    }
    float spare = 0.0f;
    float* p = &spare;
    if (decoder.Decode(&p, 1) != 0) std::abort();  // the feed is used up
  }
  return 0;
}
