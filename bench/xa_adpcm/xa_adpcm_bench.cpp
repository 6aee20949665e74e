// XA ADPCM decoding throughput: our decoder (in requests of a mixer slice) beside libavcodec's
// decoder of the format on the same blocks, re-packed into its 16-byte layout.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "audiolib/xadec.h"
#include "writers/xaadpcm.h"

namespace {

// libavcodec's decoder of this block layout, by its number in the library's ADPCM range.
constexpr AVCodecID kXaReferenceId = AVCodecID(AV_CODEC_ID_ADPCM_IMA_QT + 0x25);
constexpr int kFrames = 28 * 1200;  // about a second at 32 kHz

const std::vector<uint8_t>& Run() {
  static const std::vector<uint8_t> s_run = [] {
    std::vector<int16_t> pcm(kFrames);
    uint32_t seed = 5;
    for (int i = 0; i < kFrames; ++i) {
      seed = seed * 1664525u + 1013904223u;
      pcm[size_t(i)] = int16_t(9000 * std::sin(i * 0.02) + 5000 * std::sin(i * 0.3) + int(seed >> 22) - 512);
    }
    return tools::EncodeXaAdpcm(pcm);
  }();
  return s_run;
}

void BM_DecodeXa(benchmark::State& state) {
  const std::vector<uint8_t>& run = Run();
  std::vector<float> out(kFrames);
  for (auto _ : state) {
    Snd::CQelXABLKDecf d;
    d.Feed(run.data(), int(run.size()), kFrames);
    for (int at = 0; at < kFrames; at += 160) {
      float* p = out.data() + at;
      d.Decode(&p, 160);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeXa)->Unit(benchmark::kMicrosecond);

void BM_DecodeXaLibavcodec(benchmark::State& state) {
  const std::vector<uint8_t> packed = tools::XaAdpcmSixteenByteBlocks(Run());
  const AVCodec* codec = avcodec_find_decoder(kXaReferenceId);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->sample_rate = 32000;
  ctx->block_align = 16;
  if (!codec || avcodec_open2(ctx, codec, nullptr) != 0) {
    state.SkipWithError("libavcodec has no decoder for the format");
    avcodec_free_context(&ctx);
    return;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    av_new_packet(pkt, int(packed.size()));
    std::copy(packed.begin(), packed.end(), pkt->data);
    avcodec_send_packet(ctx, pkt);
    while (avcodec_receive_frame(ctx, frame) == 0) av_frame_unref(frame);
    av_packet_unref(pkt);
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
}
BENCHMARK(BM_DecodeXaLibavcodec)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
