#pragma once
// Shared set-up of the voice-engine tests: the engine started, its output captured, samples
// put into ARAM through the DMA queue.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ar/ar.h"
#include "platform/ar/ar_host.h"
#include "platform/ax/ai.h"
#include "platform/ax/ax.h"
#include "platform/ax/ax_host.h"
#include "testing/shell.h"

namespace axtest {

inline std::vector<s16>& Captured() {
  static std::vector<s16> s_out;
  return s_out;
}

inline void Capture(const s16* stereo, u32 samples, void*) {
  Captured().insert(Captured().end(), stereo, stereo + 2 * samples);
}

// Left channel of the captured output.
inline std::vector<s16> Left() {
  std::vector<s16> l;
  for (size_t i = 0; i < Captured().size(); i += 2) l.push_back(Captured()[i]);
  return l;
}

inline void PutAram(u32 aramAddr, const void* data, u32 bytes) {
  ARQRequest r;
  ASSERT_TRUE(ARQPostRequest(&r, 0, ARQ_TYPE_MRAM_TO_ARAM, ARQ_PRIORITY_HIGH, reinterpret_cast<uintptr_t>(data),
                             aramAddr, bytes, nullptr));
  ARQHostWaitIdle();
}

// Stores 16-bit samples big-endian at an ARAM byte address.
inline void PutPcm16(u32 aramAddr, const std::vector<s16>& samples) {
  std::vector<u8> be;
  for (s16 s : samples) {
    be.push_back(u8(u16(s) >> 8));
    be.push_back(u8(s));
  }
  PutAram(aramAddr, be.data(), u32(be.size()));
}

// Full volume, left and right at 1.0, nothing else.
inline void SendToMain(AXVPB* v) {
  AXVoiceVolume ve{0x8000, 0};
  AXSetVoiceVe(v, &ve);
  AXVoiceMix mix{};
  mix.vL = mix.vR = 0x8000;
  AXSetVoiceMix(v, &mix);
  AXSetVoiceMixCtrl(v, AX_MIXCTRL_L | AX_MIXCTRL_R);
}

// A PCM16 voice over samples at ARAM sample address `start`, sent to the main output, running.
inline AXVPB* StartPcm(u32 start, u32 count, bool loop, u32 loopAt, f32 ratio, u16 srcType = AX_SRC_TYPE_LINEAR) {
  AXVPB* v = AXAcquireVoice(16, nullptr, 0);
  if (!v) return nullptr;
  AXSetVoiceFormat(v, AX_PB_FORMAT_PCM16, 0x800);
  AXVoiceAddr a{u16(loop ? 1 : 0), start + loopAt, start + count - 1, start};
  AXSetVoiceAddr(v, &a);
  AXSetVoiceSrcType(v, srcType);
  AXSetVoiceSrcRatio(v, ratio);
  SendToMain(v);
  AXSetVoiceState(v, AX_PB_STATE_RUN);
  return v;
}

class AxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ARInit(nullptr, 0);
    AXInit();
    Captured().clear();
    AXHostSetCapture(Capture, nullptr);
  }
  void TearDown() override {
    AXHostSetCapture(nullptr, nullptr);
    AXHostCloseWav();
    AXQuit();
  }
};

using tools::RunShell;

// A fresh path in the test's working directory.
inline std::string TempPath(const char* name) { return std::string("ax_test_") + name; }

}  // namespace axtest
