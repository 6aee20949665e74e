// Layer-3 variant decoding speed as x realtime: our decoder on re-packed frames beside libmpg123
// decoding the MP3 they came from, one second of 44.1 kHz joint stereo at 128 kbit/s.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdlib>
#include <vector>

#include "audiolib/qellayer3.h"
#include "audiolib/vemu.h"
#include "writers/layer3variant.h"

namespace {

// Both benchmarks draw on one fixture, which holds the MP3 and the variant stream transcoded from
// it. Each iteration makes a fresh decoder, feeds it the whole stream at once and drains it, so
// setup is part of the measured time on both sides.
constexpr int kRate = 44100;

struct Fixture {
  std::vector<uint8_t> mp3;
  tools::Layer3VariantStream stream;
};

const Fixture& Data() {
  // Built once, on the first call. Both benchmarks call Data() ahead of their timed loops, which
  // keeps the encoding out of the figures and installs the allocation hooks before a variant
  // decoder exists.
  static const Fixture s_data = [] {
    VEMUSetNew([](int bytes) { return std::malloc(size_t(bytes)); });
    VEMUSetDelete([](void* p) { std::free(p); });
    Fixture f;
    tools::Mp3EncodeOptions o;
    f.mp3 = tools::EncodeMp3(tools::Layer3Sweep(kRate, 2, kRate, 60.0, 15000.0, 12000.0), o);
    f.stream = tools::TranscodeMp3ToLayer3Variant(f.mp3);
    return f;
  }();
  return s_data;
}

void BM_VariantDecode(benchmark::State& state) {
  const Fixture& f = Data();
  std::vector<float> left(320), right(320);
  int64_t samples = 0;
  for (auto _ : state) {
    Snd::CQelLayer3DecF dec;
    dec.Feed(f.stream.bytes.data(), int(f.stream.bytes.size()), -1);
    float* dst[2] = {left.data(), right.data()};
    for (int n; (n = dec.Decode(dst, 320)) > 0;) samples += n;
    benchmark::DoNotOptimize(left.data());
  }
  // Samples over the rate give seconds of audio, and kIsRate divides those by the elapsed time:
  // 441000 samples decoded in 0.05 s would show as 200.
  state.counters["x_realtime"] = benchmark::Counter(double(samples) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VariantDecode)->Unit(benchmark::kMillisecond);

void BM_ReferenceMp3Decode(benchmark::State& state) {
  const Fixture& f = Data();
  std::vector<float> buf(4096);
  int64_t samples = 0;
  for (auto _ : state) {
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    // Float output is forced so that the byte counts below can be divided by sizeof(float).
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_FORCE_FLOAT, 0.0);
    mpg123_open_feed(mh);
    mpg123_feed(mh, f.mp3.data(), f.mp3.size());
    for (;;) {
      size_t done = 0;
      const int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf.data()), buf.size() * sizeof(float), &done);
      // done counts bytes over both channels: a full read of 16384 bytes is 4096 floats, or 2048
      // samples per channel.
      samples += int64_t(done / sizeof(float) / 2);
      // mpg123 reports the stream's format this way before delivering audio, so it is not the end.
      // Running out of fed data returns another code and leaves the loop.
      if (r == MPG123_NEW_FORMAT) continue;
      if (r != MPG123_OK) break;
    }
    mpg123_delete(mh);
  }
  state.counters["x_realtime"] = benchmark::Counter(double(samples) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReferenceMp3Decode)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
