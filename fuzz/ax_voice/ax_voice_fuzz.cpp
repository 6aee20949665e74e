// One voice driven by arbitrary parameters over arbitrary sample bytes: format, addresses,
// loop, ratio, coefficients and contexts all come from the input, the sample bytes go to an
// ARAM address the input picks (up to the very end of ARAM). A few frames are mixed; the
// engine must read only inside ARAM and always deliver whole frames.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax.h"
#include "platform/ax/ax_host.h"
#include "writers/dspadpcm.h"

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

namespace {

template <typename T>
void Put(std::vector<uint8_t>& out, T value) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), bytes, bytes + sizeof value);
}

// The fields the target takes, in its order, for a voice over `samples` nibbles at ARAM byte
// `aramAt`, then the sample bytes.
std::vector<uint8_t> VoiceSeed(uint8_t formatPick, bool loop, uint32_t samples, float ratio, const int16_t* coefs,
                               uint8_t predScale, uint32_t aramAt, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> out;
  const uint32_t start = formatPick % 3 == 0 ? aramAt * 2 + 2 : aramAt / 2;
  Put<uint8_t>(out, formatPick);
  Put<uint8_t>(out, loop);
  Put<uint32_t>(out, start);
  Put<uint32_t>(out, start + samples - 1);
  Put<uint32_t>(out, start);
  Put<float>(out, ratio);
  for (int i = 0; i < 16; ++i) Put<int16_t>(out, coefs ? coefs[i] : 0);
  Put<uint8_t>(out, predScale);
  Put<int16_t>(out, 0);
  Put<int16_t>(out, 0);
  Put<uint8_t>(out, predScale);
  Put<int16_t>(out, 0);
  Put<int16_t>(out, 0);
  Put<uint8_t>(out, 1);
  Put<uint16_t>(out, 0);
  Put<uint16_t>(out, 0x8000);
  Put<int16_t>(out, 0);
  Put<uint16_t>(out, 0x4000);
  Put<uint16_t>(out, 0x0001);
  Put<uint16_t>(out, 0x7fff);
  Put<int16_t>(out, 0);
  Put<uint8_t>(out, 0);
  Put<uint32_t>(out, aramAt);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace

// Seeds: a looping ADPCM voice our encoder made and a one-shot 16-bit voice.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* folder = fuzzseeds::Folder();
  if (!folder) return 0;
  std::vector<int16_t> wave(280);
  for (size_t i = 0; i < wave.size(); ++i) wave[i] = int16_t(8000 * std::sin(double(i) * 0.2));
  const tools::DspAdpcmSound adpcm = tools::EncodeDspAdpcm(wave.data(), wave.size());
  fuzzseeds::Write(folder, "adpcm_loop",
                   VoiceSeed(0, true, uint32_t(adpcm.frames.size() * 2 - 2), 1.0f, adpcm.coefs, adpcm.frames[0], 0x4000,
                             adpcm.frames));
  std::vector<uint8_t> pcm;
  for (int16_t s : wave) {
    pcm.push_back(uint8_t(uint16_t(s) >> 8));
    pcm.push_back(uint8_t(s));
  }
  fuzzseeds::Write(folder, "pcm16", VoiceSeed(1, false, uint32_t(wave.size()), 0.75f, nullptr, 0, 0x8000, pcm));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool s_init = [] {
    ARInit(nullptr, 0);
    AXHostSetCapture(Count, nullptr);
    return true;
  }();
  (void)s_init;
  Fields f{data, size};
  const u8 formatPick = f.Take<u8>();
  const u16 format = formatPick % 3 == 0   ? u16(AX_PB_FORMAT_ADPCM)
                     : formatPick % 3 == 1 ? u16(AX_PB_FORMAT_PCM16)
                                           : u16(formatPick);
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
  // The mixer plays only the two formats it knows.
  if (format == AX_PB_FORMAT_ADPCM || format == AX_PB_FORMAT_PCM16) fuzzseeds::PassedFirstCheck();
  s_samples = 0;
  AXHostRunFrames(3);
  if (s_samples != 3 * AI_FRAME_SAMPLES) std::abort();
  (void)AXGetVoiceCurrentAddr(v);
  (void)AXIsVoiceStopped(v);
  AXQuit();
  return 0;
}
