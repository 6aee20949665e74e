// The real decoder: libavcodec's VP6 decoder, one context per instance. Its output (rows top
// first, the bottom-up coding order already turned) is copied into the kit's buffer.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstring>

#include "platform/vp6/vp6_local.h"

namespace vp6kit {

bool OpenDecoder(PB_INSTANCE& instance) {
  const AVCodec* vp6 = avcodec_find_decoder(AV_CODEC_ID_VP6);
  if (!vp6) return false;
  instance.codec = avcodec_alloc_context3(vp6);
  instance.frame = av_frame_alloc();
  instance.packet = av_packet_alloc();
  if (!instance.codec || !instance.frame || !instance.packet) return false;
  // The picture size given here is the one kept when a frame codes whole macroblocks past it.
  instance.codec->width = instance.layout.width;
  instance.codec->height = instance.layout.height;
  instance.codec->thread_count = 1;  // one picture out for each frame in, at once
  return avcodec_open2(instance.codec, vp6, nullptr) == 0;
}

void CloseDecoder(PB_INSTANCE& instance) {
  av_packet_free(&instance.packet);
  av_frame_free(&instance.frame);
  avcodec_free_context(&instance.codec);
}

namespace {

// The frame's bytes in a packet of the decoder's own, which has the zeroed tail the decoder may
// read past the end.
bool SendFrame(PB_INSTANCE& instance, const uint8_t* data, uint32_t size) {
  if (size == 0 || size > uint32_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) return false;
  if (av_new_packet(instance.packet, int(size)) != 0) return false;
  std::memcpy(instance.packet->data, data, size);
  const int sent = avcodec_send_packet(instance.codec, instance.packet);
  av_packet_unref(instance.packet);
  return sent == 0;
}

bool MatchesInstance(const AVFrame& frame, const Layout& layout) {
  return frame.format == AV_PIX_FMT_YUV420P && frame.width == layout.width && frame.height == layout.height;
}

}  // namespace

int Decode(PB_INSTANCE& instance, const uint8_t* data, uint32_t size) {
  // An empty packet would tell the decoder the stream has ended.
  if (!SendFrame(instance, data, size)) return -1;
  if (avcodec_receive_frame(instance.codec, instance.frame) != 0) return -1;
  int result = -1;
  const AVFrame& f = *instance.frame;
  if (MatchesInstance(f, instance.layout)) {
    StorePicture(instance.layout, instance.buffer,
                 {{f.data[0], f.data[1], f.data[2]}, {f.linesize[0], f.linesize[1], f.linesize[2]}});
    result = 0;
  }
  av_frame_unref(instance.frame);
  return result;
}

}  // namespace vp6kit
