#pragma once
// libavcodec's decoder of XA ADPCM, the reference the decoder's conformance test and its benchmark
// run beside ours. It reads the 16-byte block layout (tools::XaAdpcmSixteenByteBlocks) and rounds
// to integers at every sample. Header-only, so both programs link libavcodec themselves.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

namespace qrvref {

// The decoder of this block layout, by its number in the library's ADPCM range.
inline constexpr AVCodecID kXaReferenceId = AVCodecID(AV_CODEC_ID_ADPCM_IMA_QT + 0x25);

// One mono 32 kHz decoder, opened on construction; Ok() is false when libavcodec lacks it.
class XaReferenceDecoder {
 public:
  XaReferenceDecoder() {
    const AVCodec* codec = avcodec_find_decoder(kXaReferenceId);
    if (!codec) return;
    m_ctx = avcodec_alloc_context3(codec);
    if (!m_ctx) return;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    m_ctx->sample_rate = 32000;
    m_ctx->block_align = 16;
    m_pkt = av_packet_alloc();
    m_frame = av_frame_alloc();
    m_open = m_pkt && m_frame && avcodec_open2(m_ctx, codec, nullptr) == 0;
  }
  ~XaReferenceDecoder() {
    av_frame_free(&m_frame);
    av_packet_free(&m_pkt);
    avcodec_free_context(&m_ctx);
  }
  XaReferenceDecoder(const XaReferenceDecoder&) = delete;
  XaReferenceDecoder& operator=(const XaReferenceDecoder&) = delete;

  bool Ok() const { return m_open; }

  // Decodes one packet of 16-byte blocks, appending its samples to `out` when given; false when
  // the decoder is missing or refuses the packet.
  bool Decode(std::span<const uint8_t> packed, std::vector<int16_t>* out) {
    if (!m_open || av_new_packet(m_pkt, int(packed.size())) != 0) return false;
    std::copy(packed.begin(), packed.end(), m_pkt->data);
    const bool sent = avcodec_send_packet(m_ctx, m_pkt) == 0;
    av_packet_unref(m_pkt);
    if (!sent) return false;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
      if (out) {
        const auto* s = reinterpret_cast<const int16_t*>(m_frame->extended_data[0]);
        out->insert(out->end(), s, s + m_frame->nb_samples);
      }
      av_frame_unref(m_frame);
    }
    return true;
  }

 private:
  AVCodecContext* m_ctx = nullptr;
  AVPacket* m_pkt = nullptr;
  AVFrame* m_frame = nullptr;
  bool m_open = false;
};

}  // namespace qrvref
