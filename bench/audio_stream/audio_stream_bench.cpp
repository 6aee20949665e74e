// The packet player and the stream channels: one second of 32 kHz mono sound per iteration,
// fed as packets straight to the packet player (on DSP voices through the audio-RAM ring, on
// software voices through the mixer) or played by a stream channel from an ".ast" request in
// memory, in audio frames per second of host time. The same second of audio frames with nothing
// playing is the reference: the difference is what the packet paths cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audiolib/sndpktplay.h"
#include "audiolib/sndstrm.h"
#include "audiolib/sndsys.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax_host.h"
#include "writers/aststream.h"

namespace {

constexpr int kRate = 32000;
constexpr int kPacketFrames = 500;
constexpr int kAudioFrames = AI_FRAMES_PER_SECOND;  // one second of 5 ms frames

std::vector<int16_t> Sine(int frames) {
  std::vector<int16_t> s(static_cast<size_t>(frames));
  for (int i = 0; i < frames; ++i)
    s[size_t(i)] = int16_t(std::lround(6000 * std::sin(2 * std::numbers::pi * 500 * i / kRate)));
  return s;
}

// Big-endian 16-bit samples, as packets carry them.
std::vector<uint8_t> SineBytes(int frames) {
  std::vector<uint8_t> out;
  for (int16_t v : Sine(frames)) {
    out.push_back(uint8_t(uint16_t(v) >> 8));
    out.push_back(uint8_t(v));
  }
  return out;
}

bool StartAudio() {
  static std::vector<uint8_t> heap(512 * 1024);
  static const bool started = [] {
    Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.updateperiod = -1.0f;
    SNDSYS_setopts(&opts);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, heap.data(), int(heap.size()));
    return Snd::System::Init(0x90400) == Snd::RESULT_OK;
  }();
  return started;
}

// One audio frame, the host's transfers finished as the console's DMA would be within it.
void AudioFrame() {
  AXHostRunFrames(1);
  ARQHostWaitIdle();
}

void BM_IdleAudioFrames(benchmark::State& state) {
  if (!StartAudio()) return state.SkipWithError("no audio library");
  for (auto _ : state) {
    for (int f = 0; f < kAudioFrames; ++f) AudioFrame();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kAudioFrames);
}
BENCHMARK(BM_IdleAudioFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: the render mode (0x200 DSP voices, 0x004 software voices).
void BM_PacketPlayer(benchmark::State& state) {
  if (!StartAudio()) return state.SkipWithError("no audio library");
  const std::vector<uint8_t> bytes = SineBytes(kRate);
  std::vector<uint8_t> mem(size_t(SNDPKTPLAY_overhead(kRate / kPacketFrames + 2)));
  const int pkt = SNDPKTPLAY_create(nullptr, nullptr, nullptr, mem.data(), int(mem.size()));
  if (pkt < 0) return state.SkipWithError("no packet channel");
  const SNDSAMPLEFORMAT sf{kRate, 1, 7};
  SNDSAMPLEATTR sa;
  SND_attrsetdef(&sa);
  sa.rendermode = uint16_t(state.range(0));
  SNDPLAYOPTS po;
  SNDplaysetdef(&po);
  for (auto _ : state) {
    if (SNDPKTPLAY_start(pkt, &sf, &sa, &po) < 0) {
      state.SkipWithError("no voices");
      break;
    }
    for (int at = 0; at < kRate; at += kPacketFrames) {
      SNDPACKET p{};
      p.numframes = SNDPKTPLAY_packframes(kPacketFrames, at > 0 ? 1 : 0);
      p.psamples[0] = bytes.data() + 2 * at;
      SNDPKTPLAY_submit(pkt, &p);
    }
    for (int f = 0; f < kAudioFrames; ++f) AudioFrame();
    SNDPKTPLAY_stop(pkt);
  }
  SNDPKTPLAY_destroy(pkt);
  state.SetItemsProcessed(int64_t(state.iterations()) * kAudioFrames);
}
BENCHMARK(BM_PacketPlayer)->Arg(0x200)->Arg(0x004)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stream channel plays a one-second request from memory: header and data chunks parsed by the
// service, packets through the DSP ring, every chunk given back.
void BM_StreamFromMemory(benchmark::State& state) {
  if (!StartAudio()) return state.SkipWithError("no audio library");
  tools::AstWriter w;
  tools::AstPcmRequest(w, kRate, {Sine(kRate)}, {kPacketFrames});
  const std::vector<uint8_t> request = w.Bytes();
  SNDPLAYOPTS po;
  SNDplaysetdef(&po);
  std::vector<uint8_t> mem(size_t(SNDSTRM_overhead(4, 16)) + 256 * 1024);
  const int h = SNDSTRM_create(&po, 4, 16, mem.data(), int(mem.size()));
  if (h < 0) return state.SkipWithError("no stream channel");
  for (auto _ : state) {
    if (SNDSTRM_queuemem(h, 0, request.data(), 0, int(request.size())) < 0) {
      state.SkipWithError("the request was refused");
      break;
    }
    for (int f = 0; f < kAudioFrames; ++f) {
      SNDSYS_service();
      AudioFrame();
    }
    SNDSTRM_purge(h);
  }
  SNDSTRM_destroy(h);
  state.SetItemsProcessed(int64_t(state.iterations()) * kAudioFrames);
}
BENCHMARK(BM_StreamFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
