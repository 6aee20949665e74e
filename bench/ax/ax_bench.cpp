// The voice engine's cost: 48 DSP-ADPCM voices at mixed ratios, as times real time; and its
// DSP-ADPCM decoding beside libavcodec's decoder of the format on the same frames.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax.h"
#include "platform/ax/ax_host.h"
#include "writers/dspadpcm.h"

namespace {

// libavcodec's decoder of this ADPCM layout (8-byte frames of 14 samples, eight coefficient pairs),
// by its number in the library's ADPCM range.
constexpr AVCodecID kAdpcmDecoderId = AVCodecID(AV_CODEC_ID_ADPCM_IMA_QT + 0x12);

// Byte address in audio RAM shared by the upload in Sound() and the voice addresses in StartVoice;
// the two must agree.
constexpr u32 kAram = 0x100000;
constexpr size_t kSamples = 14 * 2000;  // about 0.9 s at 32 kHz

// The first call encodes and uploads the sound, later calls return the same object. The wait has
// to come before the return, because the request is a local and its source is s.frames: the
// transfer must be over before either goes away.
const tools::DspAdpcmSound& Sound() {
  static const tools::DspAdpcmSound s_sound = [] {
    std::vector<s16> pcm(kSamples);
    u32 seed = 99;
    for (size_t i = 0; i < kSamples; ++i) {
      seed = seed * 1664525u + 1013904223u;
      // The peak stays within 16 bits: 8000 + 6000 + 1024 = 15024. The shift leaves 11 bits of
      // noise, 0 to 2047, which the subtraction centres around zero.
      pcm[i] = s16(8000 * std::sin(i * 0.03) + 6000 * std::sin(i * 0.21) + int(seed >> 21) - 1024);
    }
    tools::DspAdpcmSound s = tools::EncodeDspAdpcm(pcm.data(), kSamples, 0);
    ARInit(nullptr, 0);
    ARQRequest r;
    ARQPostRequest(&r, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, reinterpret_cast<uintptr_t>(s.frames.data()), kAram,
                   u32(s.frames.size()), nullptr);
    ARQHostWaitIdle();
    return s;
  }();
  return s_sound;
}

AXVPB* StartVoice(float ratio) {
  const tools::DspAdpcmSound& s = Sound();
  AXVPB* v = AXAcquireVoice(10, nullptr, 0);
  AXSetVoiceFormat(v, AX_PB_FORMAT_ADPCM, 0);
  // ADPCM voice addresses count 4-bit nibbles, two to a byte, so 0x100000 becomes 0x200000.
  const u32 base = kAram * 2;
  // Looping from the last sample back to sample 0 keeps the voice busy however many iterations the
  // benchmark runs; a one-shot voice would end after one pass and leave silence to be timed.
  AXVoiceAddr a{1, base + tools::DspAdpcmNibble(0), base + tools::DspAdpcmNibble(kSamples - 1),
                base + tools::DspAdpcmNibble(0)};
  AXSetVoiceAddr(v, &a);
  AXVoiceAdpcm adpcm{};
  for (int i = 0; i < 16; ++i) adpcm.coefs[i] = s.coefs[i];
  adpcm.predScale = s.predScale;
  AXSetVoiceAdpcm(v, &adpcm);
  // Decoder state for the jump back to the loop start, since ADPCM samples are predicted from the
  // two before them.
  AXVoiceAdpcmLoop loop{s.loopPredScale, s.loopYn1, s.loopYn2};
  AXSetVoiceAdpcmLoop(v, &loop);
  AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
  AXSetVoiceSrcRatio(v, ratio);
  AXVoiceVolume ve{0x4000, 0};
  AXSetVoiceVe(v, &ve);
  AXVoiceMix mix{};
  mix.vL = 0x2000;
  mix.vR = 0x1800;
  mix.vAuxAL = mix.vAuxAR = 0x800;
  AXSetVoiceMix(v, &mix);
  AXSetVoiceMixCtrl(v, AX_MIXCTRL_L | AX_MIXCTRL_R | AX_MIXCTRL_AL | AX_MIXCTRL_AR);
  // Set to run last, once addresses, coefficients, ratio and mix are all in place.
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  return v;
}

void BM_Mix48AdpcmVoices(benchmark::State& state) {
  Sound();
  AXInit();
  // Ratios are spread evenly from 0.5 (i = 0) to 0.5 + 1.5 = 2.0 (i = 47).
  for (int i = 0; i < 48; ++i) StartVoice(0.5f + 1.5f * float(i) / 47.0f);
  // A tenth of a second of sound per iteration, so 50 iterations count as 5 seconds in the rate
  // below.
  constexpr u32 kFrames = AI_FRAMES_PER_SECOND / 10;
  for (auto _ : state) AXHostRunFrames(kFrames);
  // Seconds of sound mixed per second of time.
  state.counters["x_realtime"] =
      benchmark::Counter(double(state.iterations()) * kFrames / AI_FRAMES_PER_SECOND, benchmark::Counter::kIsRate);
  AXQuit();
}
BENCHMARK(BM_Mix48AdpcmVoices)->Unit(benchmark::kMillisecond);

// One voice at ratio 1.0: the engine decodes every sample once.
void BM_DecodeAdpcmVoiceEngine(benchmark::State& state) {
  Sound();
  AXInit();
  StartVoice(1.0f);
  // At ratio 1.0 one output sample uses up one source sample, so this many frames cover the sound
  // about once. The division rounds down, which is why the item count is taken from the frames run
  // and not from kSamples.
  const u32 frames = u32(kSamples / AI_FRAME_SAMPLES);
  for (auto _ : state) AXHostRunFrames(frames);
  state.SetItemsProcessed(int64_t(state.iterations()) * frames * AI_FRAME_SAMPLES);
  AXQuit();
}
BENCHMARK(BM_DecodeAdpcmVoiceEngine)->Unit(benchmark::kMicrosecond);

// The cast to u16 keeps the two's complement bits of negative coefficients: -2 is written as FF
// FE.
void PutBe16(std::vector<u8>& out, int v) {
  out.push_back(u8(u16(v) >> 8));
  out.push_back(u8(v));
}

// libavcodec on the same frames: one packet with the table and history in its header.
void BM_DecodeAdpcmLibavcodec(benchmark::State& state) {
  const tools::DspAdpcmSound& s = Sound();
  std::vector<u8> data;
  const u32 frameBytes = u32(s.frames.size());
  // The header is 44 bytes: two 32-bit counts written as high and low halves (28000 samples give
  // 0000 6D60), 16 coefficients, then two zero history samples for a start from silence.
  PutBe16(data, int(frameBytes >> 16));
  PutBe16(data, int(frameBytes & 0xFFFF));
  PutBe16(data, int(kSamples >> 16));
  PutBe16(data, int(kSamples & 0xFFFF));
  for (int i = 0; i < 16; ++i) PutBe16(data, s.coefs[i]);
  PutBe16(data, 0);
  PutBe16(data, 0);
  data.insert(data.end(), s.frames.begin(), s.frames.end());
  const AVCodec* codec = avcodec_find_decoder(kAdpcmDecoderId);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->sample_rate = int(AI_SAMPLE_RATE);
  // The context may be allocated without a codec, so a missing decoder is caught only here; the
  // short circuit keeps avcodec_open2 from running in that case.
  if (!codec || avcodec_open2(ctx, codec, nullptr) != 0) {
    state.SkipWithError("libavcodec has no decoder for the format");
    avcodec_free_context(&ctx);
    return;
  }
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  for (auto _ : state) {
    // Allocating through libavcodec gives the input padding its decoders require, which the plain
    // vector lacks. This allocation and the copy are part of the measured time.
    av_new_packet(pkt, int(data.size()));
    std::copy(data.begin(), data.end(), pkt->data);
    avcodec_send_packet(ctx, pkt);
    avcodec_receive_frame(ctx, frame);
    benchmark::DoNotOptimize(frame->data[0]);
    av_packet_unref(pkt);
    av_frame_unref(frame);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSamples);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
}
BENCHMARK(BM_DecodeAdpcmLibavcodec)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
