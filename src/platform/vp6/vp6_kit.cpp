/*
 * Starts and ends decoder instances and passes each frame to the fake or the real decoder.
 * VP6_StartDecoder needs the kit to be ready and fixes the picture size and the kind of decoder
 * for the instance's life. VP6_DecodeFrameToYUV then refuses other sizes, and VP6_GetYUVConfig
 * turns the stored layout into plane addresses.
 */
#include <new>

#include "platform/vp6/vp6_local.h"

namespace {

int s_initCount = 0;

}  // namespace

int VP6_VPInitLibrary() {
  ++s_initCount;
  return 0;
}

void VP6_VPDeInitLibrary() {
  // A surplus end is ignored; a negative count would swallow the next start.
  if (s_initCount > 0) --s_initCount;
}

int VP6_StartDecoder(PB_INSTANCE** instance, int width, int height) {
  if (!instance) return -1;
  *instance = nullptr;
  if (s_initCount == 0 || width < 1 || height < 1 || width > vp6kit::kMaxSide || height > vp6kit::kMaxSide) return -1;
  auto* inst = new (std::nothrow) PB_INSTANCE;
  if (!inst) return -1;
  inst->layout = vp6kit::LayoutFor(width, height);
  inst->fake = vp6kit::FakeSelected();
  inst->buffer = static_cast<uint8_t*>(vp6kit_malloc(uint32_t(inst->layout.Total())));
  if (!inst->buffer || (!inst->fake && !vp6kit::OpenDecoder(*inst))) {
    // Stopping also clears up a half-built instance, because the fields not reached yet are null.
    // The caller's pointer was already set to null above.
    VP6_StopDecoder(&inst);
    return -1;
  }
  vp6kit::ClearPicture(inst->layout, inst->buffer);
  *instance = inst;
  return 0;
}

void VP6_StopDecoder(PB_INSTANCE** instance) {
  if (!instance || !*instance) return;
  PB_INSTANCE* inst = *instance;
  // A fake instance has only null decoder fields, which libavcodec's free functions accept.
  vp6kit::CloseDecoder(*inst);
  vp6kit_free(inst->buffer);
  delete inst;
  *instance = nullptr;
}

int VP6_SetPbParam(PB_INSTANCE* instance, PB_COMMAND_TYPE command, unsigned int value) {
  return instance && command == PBC_SET_POSTPROC && value == 0 ? 0 : -1;
}

int VP6_DecodeFrameToYUV(PB_INSTANCE* instance, const uint8_t* data, uint32_t size, int width, int height) {
  // Null data is let through with size 0, and the decoders then judge the empty frame.
  if (!instance || (!data && size > 0)) return -1;
  if (width != instance->layout.width || height != instance->layout.height) return -1;
  return instance->fake ? vp6kit::FakeDecode(*instance, data, size) : vp6kit::Decode(*instance, data, size);
}

int VP6_GetYUVConfig(PB_INSTANCE* instance, YUV_BUFFER_CONFIG* config) {
  if (!instance || !config) return -1;
  const vp6kit::Layout& l = instance->layout;
  config->YWidth = l.width;
  config->YHeight = l.height;
  config->YStride = l.yStride;
  config->UVWidth = l.uvWidth;
  config->UVHeight = l.uvHeight;
  config->UVStride = l.uvStride;
  config->YBorder = vp6kit::kYBorder;
  config->UVBorder = vp6kit::kUVBorder;
  config->YBufferStart = instance->buffer;
  config->UBufferStart = instance->buffer + l.yBytes;
  config->VBufferStart = instance->buffer + l.yBytes + l.uvBytes;
  return 0;
}
