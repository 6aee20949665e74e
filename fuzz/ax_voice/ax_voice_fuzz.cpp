// One voice driven by arbitrary parameters over arbitrary sample bytes: format, addresses,
// loop, ratio, coefficients and contexts all come from the input, the sample bytes go to an
// ARAM address the input picks (up to the very end of ARAM). A few frames are mixed; the
// engine must read only inside ARAM and always deliver whole frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax.h"
#include "platform/ax/ax_host.h"

namespace {

// Reads fields from the front of the input; zero once it runs out.
struct Fields {
  const uint8_t* p;
  size_t n;
  template <typename T>
  T Take() {
    T v{};
    const size_t k = n < sizeof v ? n : sizeof v;
    std::memcpy(&v, p, k);
    p += k;
    n -= k;
    return v;
  }
};

u32 s_samples = 0;
void Count(const s16*, u32 samples, void*) { s_samples += samples; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_init = [] {
    ARInit(nullptr, 0);
    AXHostSetCapture(Count, nullptr);
    return true;
  }();
  (void)s_init;
  Fields f{data, size};
  const u8 formatPick = f.Take<u8>();
  const u16 format = formatPick % 3 == 0 ? AX_PB_FORMAT_ADPCM : formatPick % 3 == 1 ? AX_PB_FORMAT_PCM16 : formatPick;
  AXVoiceAddr addr{};
  addr.loopFlag = f.Take<u8>() & 1;
  addr.loopAddr = f.Take<u32>();
  addr.endAddr = f.Take<u32>();
  addr.currentAddr = f.Take<u32>();
  const float ratio = f.Take<float>();
  AXVoiceAdpcm adpcm{};
  for (s16& c : adpcm.coefs) c = f.Take<s16>();
  adpcm.predScale = f.Take<u8>();
  adpcm.yn1 = f.Take<s16>();
  adpcm.yn2 = f.Take<s16>();
  AXVoiceAdpcmLoop loop{f.Take<u8>(), f.Take<s16>(), f.Take<s16>()};
  const u16 srcType = f.Take<u8>() & 1;
  const u16 gain = f.Take<u16>();
  AXVoiceMix mix{};
  mix.vL = f.Take<u16>();
  mix.vDeltaL = f.Take<s16>();
  mix.vAuxAL = f.Take<u16>();
  const u32 ctrl = f.Take<u16>();
  const AXVoiceVolume ve{f.Take<u16>(), f.Take<s16>()};
  const u32 mode = f.Take<u8>() & 2;
  u32 aramAt = f.Take<u32>() % AR_SIZE;
  const u32 bytes = u32(f.n < AR_SIZE - aramAt ? f.n : AR_SIZE - aramAt);

  if (bytes > 0) {
    ARQRequest r;
    ARQPostRequest(&r, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, reinterpret_cast<uintptr_t>(f.p), aramAt, bytes,
                   nullptr);
    ARQHostWaitIdle();
  }
  AXInit();
  AXSetMode(mode);
  AXVPB* v = AXAcquireVoice(1 + formatPick % 31, nullptr, 0);
  if (!v) std::abort();
  AXSetVoiceFormat(v, format, gain);
  AXSetVoiceAddr(v, &addr);
  AXSetVoiceAdpcm(v, &adpcm);
  AXSetVoiceAdpcmLoop(v, &loop);
  AXSetVoiceSrcType(v, srcType);
  AXSetVoiceSrcRatio(v, ratio);
  AXSetVoiceVe(v, &ve);
  AXSetVoiceMix(v, &mix);
  AXSetVoiceMixCtrl(v, ctrl);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  s_samples = 0;
  AXHostRunFrames(3);
  if (s_samples != 3 * AI_FRAME_SAMPLES) std::abort();
  (void)AXGetVoiceCurrentAddr(v);
  (void)AXIsVoiceStopped(v);
  AXQuit();
  return 0;
}
