// The VUX codec decoding a written 640 x 480 movie (a key frame every tenth frame; between them
// reference and disposable frames mixing moved copies and coded blocks), through the decoder as the
// A/V player drives it. x_budget is how many times the 33 ms a frame may take the decode fits in.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "corelib/mem.h"
#include "system/alloc.h"
#include "videolib/vuxcodec.h"
#include "videolib/zmvp.h"
#include "writers/zmvpmovie.h"

namespace {

// Encodes a synthetic movie into chunks in memory once, then times a full decode of it per
// iteration. Movie builds the chunks, Source holds records pointing at them, and the decoder pulls
// those through GetChunk. The first chunk goes to ChooseCodec instead; frames are then asked for
// by number until none comes back.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60;
constexpr int kQuality = 4;
constexpr double kFrameBudgetSeconds = 0.033;

void* Alloc(const char* label, int32_t size, uint32_t alignment, int32_t offset, uint32_t memdir) {
  return MEM_allocalign(label, size, alignment, offset, memdir);
}
// MEM_free reports success as 0, the hook as true.
bool Free(void* block) { return MEM_free(block) == 0; }

tools::VuxPicture Picture(int frame) {
  tools::VuxPicture p = tools::VuxFlatPicture(kWidth, kHeight, 0, 0, 0);
  for (int y = 0; y < kHeight; ++y) {
    // The moving ramp stays within 0 to 219 and the checkerboard of 8-pixel squares adds 0 or 20,
    // so the sum is at most 239 and never wraps in a byte.
    for (int x = 0; x < kWidth; ++x)
      p.y[size_t(y * kWidth + x)] = uint8_t((x + 2 * y + frame * 5) % 220 + ((x / 8 + y / 8) & 1) * 20);
  }
  for (size_t i = 0; i < p.cb.size(); ++i) p.cb[i] = uint8_t(90 + (i % 320) / 8);
  for (size_t i = 0; i < p.cr.size(); ++i) p.cr[i] = uint8_t(160 - (i / 320) / 4);
  return p;
}

// Each chunk as the movie file stores it: tag, size with the header, body.
const std::vector<std::vector<uint8_t>>& Movie() {
  static const std::vector<std::vector<uint8_t>> s_chunks = [] {
    using K = tools::VuxFrameKind;
    std::vector<tools::VuxMovieFrame> frames;
    for (int i = 0; i < kFrames; ++i) {
      if (i % 10 == 0) {
        frames.push_back({K::kKey, Picture(i), {}});
        continue;
      }
      std::vector<tools::VuxMacroblockPlan> plans(size_t(kWidth / 16 * kHeight / 16));
      for (size_t m = 0; m < plans.size(); ++m) {
        // Three in four macroblocks move; the rest are coded anew.
        plans[m].copyMask = m % 4 == 3 ? 0 : 63;
        // vx runs from -3 to 3 and vy from -2 to 2: macroblock 8 gets 8 % 7 - 3 = -2 and 8 % 5 - 2
        // = 1.
        plans[m].vx = int(m % 7) - 3;
        plans[m].vy = int(m % 5) - 2;
      }
      frames.push_back({i % 3 == 0 ? K::kReference : K::kDisposable, Picture(i), plans});
    }
    std::vector<std::vector<uint8_t>> chunks;
    for (const tools::ChunkDesc& c : tools::ZmvpVuxVideo(30.0, kQuality, frames)) {
      // The stored size counts the 8 header bytes: a 100-byte payload is written as 108, low byte
      // first.
      const uint32_t size = uint32_t(c.payload.size()) + 8;
      std::vector<uint8_t> bytes;
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(c.tag >> (8 * i)));
      for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(size >> (8 * i)));
      bytes.insert(bytes.end(), c.payload.begin(), c.payload.end());
      chunks.push_back(std::move(bytes));
    }
    return chunks;
  }();
  return s_chunks;
}

struct Source {
  std::vector<ZMVP::CHUNK> records;
  size_t next = 0;
};

void GetChunk(ZMVP::DECODER*, ZMVP::STREAMER* streamer, ZMVP::CHUNK** out) {
  auto* s = static_cast<Source*>(streamer->m_Streamer);
  *out = s->next < s->records.size() ? &s->records[s->next++] : nullptr;
}
// Nothing to free: the records belong to Source and are handed out again on the next iteration.
void ReleaseChunk(ZMVP::DECODER*, ZMVP::STREAMER*, ZMVP::CHUNK*) {}

void BM_DecodeVuxMovie(benchmark::State& state) {
  mallocinit();
  ZMVP::zmvp_sys.AllocMemFunc = Alloc;
  ZMVP::zmvp_sys.FreeMemFunc = Free;
  Source source;
  for (const std::vector<uint8_t>& c : Movie()) source.records.push_back({nullptr, c.data(), uint32_t(c.size())});
  ZMVP::STREAMER streamer{&source};
  const ZMVP::CODEC_IDATA idata(&streamer, GetChunk, ReleaseChunk, 1);
  for (auto _ : state) {
    // Record 0 is passed to ChooseCodec below, so streaming starts at 1. Without the reset the
    // second iteration would find no chunks left.
    source.next = 1;
    ZMVP::DECODER decoder(&idata);
    if (decoder.ChooseCodec(ZMVP::VUX_CODEC_create(), &source.records[0]) != ZMVP::USEABLE) {
      state.SkipWithError("the codec refused the movie");
      break;
    }
    int frames = 0;
    for (ZMVP::FRAME* f = decoder.GetFrame(0); f; f = decoder.GetFrame(decoder.GetCurrentFrameNumber() + 1)) {
      benchmark::DoNotOptimize(f->m_Shp);
      decoder.ReleaseFrame(f);
      ++frames;
    }
    // A null frame stops the loop wherever it comes, so the count is what shows that the whole
    // movie was decoded.
    if (frames != kFrames) {
      state.SkipWithError("a frame did not decode");
      break;
    }
  }
  const double frames = double(state.iterations()) * kFrames;
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  // Each iteration decodes 60 x 0.033 = 1.98 s of playing time, so one that takes 99 ms reports
  // 20.
  state.counters["x_budget"] = benchmark::Counter(frames * kFrameBudgetSeconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeVuxMovie)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
