// The SDL2 audio device sink. The device asks for samples as it plays them, so it paces the
// output clock. SDL converts from 32 kHz when the device runs at another rate.

#include <SDL.h>

#include <cstring>

#include "platform/ax/ai.h"
#include "platform/ax/ax_host.h"
#include "platform/ax/ax_output_local.h"
#include "platform/os/os.h"
#include "platform/vi/vi_host.h"

namespace {

struct Device {
  SDL_AudioDeviceID id = 0;
  // Samples mixed and not yet handed to the device: the device's requests need not be whole frames.
  s16 frame[AI_FRAME_SAMPLES * 2] = {};
  u32 frameSamples = 0;
  u32 frameRead = 0;
};

Device s_device;

// SDL's audio thread.
void Fill(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<s16*>(stream);
  u32 want = u32(len) / 4;
  while (want > 0) {
    if (s_device.frameRead == s_device.frameSamples) {
      s_device.frameRead = 0;
      s_device.frameSamples = axi::ProduceFrames(s_device.frame, 1) ? AI_FRAME_SAMPLES : 0;
      if (s_device.frameSamples == 0) {  // the engine is off: silence, and no clock
        std::memset(out, 0, size_t(want) * 4);
        return;
      }
    }
    u32 n = s_device.frameSamples - s_device.frameRead;
    if (n > want) n = want;
    std::memcpy(out, s_device.frame + 2 * s_device.frameRead, size_t(n) * 4);
    out += 2 * n;
    s_device.frameRead += n;
    want -= n;
  }
}

}  // namespace

bool AXHostOpenDevice() {
  if (s_device.id != 0) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    OSReport("AX: no audio system: %s\n", SDL_GetError());
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = int(AI_SAMPLE_RATE);
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = Fill;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts whatever the device runs at to 32 kHz 16-bit stereo.
  s_device.id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (s_device.id == 0) {
    OSReport("AX: no audio device: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  VIHostSetRetraceListener(nullptr);
  SDL_PauseAudioDevice(s_device.id, 0);
  return true;
}

void AXHostCloseDevice() {
  if (s_device.id == 0) return;
  SDL_CloseAudioDevice(s_device.id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s_device = Device{};
}
