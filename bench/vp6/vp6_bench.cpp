// The decoder kit on a written 640 x 480 sequence (a key frame every tenth frame, all-repeat inter
// frames between), beside libavcodec alone on the same frames: the difference is the cost of the
// kit's layout copy. x_budget is how many times the 33 ms a frame may take the decode fits in.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/vp6/vp6.h"
#include "writers/vp6.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60;
constexpr double kFrameBudgetSeconds = 0.033;

const std::vector<std::vector<uint8_t>>& Sequence() {
  static const std::vector<std::vector<uint8_t>> s_frames = [] {
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < kFrames; ++i) {
      if (i % 10 != 0) {
        frames.push_back(tools::WriteVp6RepeatFrame(kWidth, kHeight));
        continue;
      }
      tools::Vp6BlockPicture p = tools::Vp6FlatPicture(kWidth, kHeight, 0, 0, 0);
      for (size_t b = 0; b < p.y.size(); ++b) p.y[b] = uint8_t(b * 7 + size_t(i) * 13);
      for (size_t b = 0; b < p.u.size(); ++b) p.u[b] = uint8_t(128 + (b % 40) - size_t(i));
      for (size_t b = 0; b < p.v.size(); ++b) p.v[b] = uint8_t(100 + b % 60);
      frames.push_back(tools::WriteVp6KeyFrame(p, 40));
    }
    return frames;
  }();
  return s_frames;
}

void Report(benchmark::State& state) {
  const double frames = double(state.iterations()) * kFrames;
  state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
  state.counters["x_budget"] = benchmark::Counter(frames * kFrameBudgetSeconds, benchmark::Counter::kIsRate);
}

void BM_DecodeThroughKit(benchmark::State& state) {
  const auto& frames = Sequence();
  VP6_VPInitLibrary();
  PB_INSTANCE* instance = nullptr;
  if (VP6_StartDecoder(&instance, kWidth, kHeight) != 0) {
    state.SkipWithError("the kit did not start");
    return;
  }
  VP6_SetPbParam(instance, PBC_SET_POSTPROC, 0);
  for (auto _ : state) {
    for (const auto& f : frames) {
      if (VP6_DecodeFrameToYUV(instance, f.data(), uint32_t(f.size()), kWidth, kHeight) != 0) {
        state.SkipWithError("a frame did not decode");
        break;
      }
    }
  }
  YUV_BUFFER_CONFIG config;
  VP6_GetYUVConfig(instance, &config);
  benchmark::DoNotOptimize(config.YBufferStart[0]);
  VP6_StopDecoder(&instance);
  VP6_VPDeInitLibrary();
  Report(state);
}
BENCHMARK(BM_DecodeThroughKit)->Unit(benchmark::kMillisecond);

// The same frames into libavcodec's decoder, the picture left in its own frame.
void BM_DecodeLibavcodecAlone(benchmark::State& state) {
  const auto& frames = Sequence();
  const AVCodec* vp6 = avcodec_find_decoder(AV_CODEC_ID_VP6);
  AVCodecContext* ctx = avcodec_alloc_context3(vp6);
  ctx->thread_count = 1;
  AVFrame* picture = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (avcodec_open2(ctx, vp6, nullptr) != 0) state.SkipWithError("the decoder did not open");
  for (auto _ : state) {
    for (const auto& f : frames) {
      av_new_packet(packet, int(f.size()));
      std::memcpy(packet->data, f.data(), f.size());
      avcodec_send_packet(ctx, packet);
      av_packet_unref(packet);
      if (avcodec_receive_frame(ctx, picture) != 0) {
        state.SkipWithError("a frame did not decode");
        break;
      }
      av_frame_unref(picture);
    }
  }
  av_packet_free(&packet);
  av_frame_free(&picture);
  avcodec_free_context(&ctx);
  Report(state);
}
BENCHMARK(BM_DecodeLibavcodecAlone)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
