// DSP ADPCM: the encoder's frames played by a voice decode sample for sample as libavcodec's
// decoder of the format decodes them, the loop with its context included.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>

#include "ax_fixture.h"
#include "writers/dspadpcm.h"

namespace {

// libavcodec's decoder of this ADPCM layout (8-byte frames of 14 samples, eight coefficient pairs),
// by its number in the library's ADPCM range.
constexpr AVCodecID kAdpcmDecoderId = AVCodecID(AV_CODEC_ID_ADPCM_IMA_QT + 0x12);

using namespace axtest;

constexpr u32 kBase = 0x40000;  // ARAM byte address of the frames (a whole frame boundary)

std::vector<s16> TestSignal(size_t n) {
  std::vector<s16> s(n);
  u32 seed = 12345;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const double v = 9000 * std::sin(i * 0.05) + 5000 * std::sin(i * 0.31) + double(int(seed >> 20) - 2048);
    s[i] = s16(std::lround(v));
  }
  s[n / 2] = 32767;  // a step the coarse scales must follow
  s[n / 2 + 1] = -32768;
  return s;
}

void PutBe16(std::vector<u8>& out, int v) {
  out.push_back(u8(u16(v) >> 8));
  out.push_back(u8(v));
}
void PutBe32(std::vector<u8>& out, u32 v) {
  PutBe16(out, int(v >> 16));
  PutBe16(out, int(v & 0xFFFF));
}

// libavcodec's decoder for this format takes, without extradata, one packet of: the channel's
// byte count and sample count (32-bit big-endian), the sixteen coefficients, the two history
// samples (16-bit big-endian), then the frames. The history is read from the first packet only.
std::vector<s16> LibavDecode(const s16* coefs, s16 yn1, s16 yn2, const u8* frames, size_t frameBytes, size_t samples) {
  std::vector<s16> out;
  const AVCodec* codec = avcodec_find_decoder(kAdpcmDecoderId);
  if (!codec) return out;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  av_channel_layout_default(&ctx->ch_layout, 1);
  ctx->sample_rate = int(AI_SAMPLE_RATE);
  if (avcodec_open2(ctx, codec, nullptr) == 0) {
    std::vector<u8> data;
    PutBe32(data, u32(frameBytes));
    PutBe32(data, u32(samples));
    for (int i = 0; i < 16; ++i) PutBe16(data, coefs[i]);
    PutBe16(data, yn1);
    PutBe16(data, yn2);
    data.insert(data.end(), frames, frames + frameBytes);
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, int(data.size()));
    std::copy(data.begin(), data.end(), pkt->data);
    AVFrame* frame = av_frame_alloc();
    if (avcodec_send_packet(ctx, pkt) == 0 && avcodec_receive_frame(ctx, frame) == 0 &&
        frame->format == AV_SAMPLE_FMT_S16P) {
      const auto* p = reinterpret_cast<const s16*>(frame->data[0]);
      out.assign(p, p + frame->nb_samples);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
  }
  avcodec_free_context(&ctx);
  return out;
}

// An ADPCM voice over the frames at kBase, sent to the main output.
AXVPB* StartAdpcm(const tools::DspAdpcmSound& s, size_t count, bool loop, size_t loopStart) {
  AXVPB* v = AXAcquireVoice(16, nullptr, 0);
  AXSetVoiceFormat(v, AX_PB_FORMAT_ADPCM, 0);
  const u32 base = kBase * 2;
  AXVoiceAddr a{u16(loop), base + tools::DspAdpcmNibble(loopStart), base + tools::DspAdpcmNibble(count - 1),
                base + tools::DspAdpcmNibble(0)};
  AXSetVoiceAddr(v, &a);
  AXVoiceAdpcm adpcm{};
  for (int i = 0; i < 16; ++i) adpcm.coefs[i] = s.coefs[i];
  adpcm.predScale = s.predScale;
  adpcm.yn1 = s.yn1;
  adpcm.yn2 = s.yn2;
  AXSetVoiceAdpcm(v, &adpcm);
  AXVoiceAdpcmLoop ctx{s.loopPredScale, s.loopYn1, s.loopYn2};
  AXSetVoiceAdpcmLoop(v, &ctx);
  AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
  AXSetVoiceSrcRatio(v, 1.0f);
  SendToMain(v);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  return v;
}

using Adpcm = AxTest;

TEST_F(Adpcm, VoiceDecodesLikeLibavcodecThroughTheLoop) {
  constexpr size_t kCount = 14 * 40 + 5;  // a part frame at the end
  constexpr size_t kLoop = 14 * 10;
  const std::vector<s16> signal = TestSignal(kCount);
  const tools::DspAdpcmSound s = tools::EncodeDspAdpcm(signal.data(), kCount, kLoop);
  ASSERT_EQ(s.frames.size(), 41u * 8);
  PutAram(kBase, s.frames.data(), u32(s.frames.size()));

  const std::vector<s16> whole = LibavDecode(s.coefs, s.yn1, s.yn2, s.frames.data(), s.frames.size(), kCount);
  ASSERT_EQ(whole.size(), kCount) << "libavcodec did not decode the packet";
  EXPECT_EQ(whole, s.decoded);  // the encoder's own decode agrees with the reference
  const size_t loopBytes = s.frames.size() - kLoop / 14 * 8;
  const std::vector<s16> looped =
      LibavDecode(s.coefs, s.loopYn1, s.loopYn2, s.frames.data() + kLoop / 14 * 8, loopBytes, kCount - kLoop);
  ASSERT_EQ(looped.size(), kCount - kLoop);

  AXVPB* v = StartAdpcm(s, kCount, true, kLoop);
  AXHostRunFrames(10);
  const std::vector<s16> out = Left();
  for (size_t i = 0; i < out.size(); ++i) {
    const s16 want = i < kCount ? whole[i] : looped[(i - kCount) % (kCount - kLoop)];
    ASSERT_EQ(out[i], want) << "sample " << i;
  }
  EXPECT_FALSE(AXIsVoiceStopped(v));
  // Well encoded, too: the error stays small against the signal's size.
  double err = 0;
  for (size_t i = 0; i < kCount; ++i) err += std::abs(double(s.decoded[i]) - signal[i]);
  EXPECT_LT(err / kCount, 300.0);
}

TEST_F(Adpcm, OneShotStopsAfterItsLastSample) {
  constexpr size_t kCount = 14 * 3;
  const std::vector<s16> signal = TestSignal(kCount);
  const tools::DspAdpcmSound s = tools::EncodeDspAdpcm(signal.data(), kCount);
  PutAram(kBase, s.frames.data(), u32(s.frames.size()));
  AXVPB* v = StartAdpcm(s, kCount, false, 0);
  AXHostRunFrames(1);
  const std::vector<s16> out = Left();
  for (size_t i = 0; i < kCount; ++i) ASSERT_EQ(out[i], s.decoded[i]) << i;
  for (size_t i = kCount; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  EXPECT_TRUE(AXIsVoiceStopped(v));
}

}  // namespace
