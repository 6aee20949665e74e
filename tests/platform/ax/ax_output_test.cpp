// The output side: the aux-A callback and its return, the four-channel fold, the retrace
// clock, and WAV files that stay valid and repeat from run to run.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "ax_fixture.h"
#include "platform/os/os.h"
#include "platform/vi/vi.h"
#include "platform/vi/vi_host.h"

namespace {

using namespace axtest;

constexpr u32 kOutputBase = 0x60000;

struct AuxSeen {
  int calls = 0;
  int buffers = 0;
  s32 firstIn[4] = {};
};
AuxSeen s_aux;

// Counts its calls, notes what the voices sent, and leaves 1,000 in every buffer.
void AuxWriteThousand(void* data, void* context) {
  auto** bufs = static_cast<s32**>(data);
  auto* seen = static_cast<AuxSeen*>(context);
  const int n = AXGetMode() == AX_MODE_4CHANNEL ? 4 : 3;
  seen->buffers = n;
  for (int c = 0; c < n; ++c) {
    seen->firstIn[c] = bufs[c][0];
    for (u32 i = 0; i < AI_FRAME_SAMPLES; ++i) bufs[c][i] = 1000;
  }
  ++seen->calls;
}

using Output = AxTest;

TEST_F(Output, AuxACallbackRunsEveryFrameAndItsBuffersAreHeard) {
  s_aux = {};
  PutPcm16(kOutputBase, std::vector<s16>(4, 8000));
  AXVPB* v = StartPcm(kOutputBase / 2, 4, true, 0, 1.0f);
  AXVoiceMix mix{};
  mix.vAuxAL = 0x8000;
  mix.vAuxAR = 0x4000;
  AXSetVoiceMix(v, &mix);
  AXSetVoiceMixCtrl(v, AX_MIXCTRL_AL | AX_MIXCTRL_AR);
  AXRegisterAuxACallback(AuxWriteThousand, &s_aux);
  AXHostRunFrames(AI_FRAMES_PER_SECOND);
  EXPECT_EQ(s_aux.calls, 200);
  EXPECT_EQ(s_aux.buffers, 3);
  EXPECT_EQ(s_aux.firstIn[0], 8000);  // the voice's sends reach the callback
  EXPECT_EQ(s_aux.firstIn[1], 4000);
  EXPECT_EQ(s_aux.firstIn[2], 0);
  // Left and right hear the buffers, the surround buffer folds into both at -3 dB.
  EXPECT_EQ(Captured()[0], 1000 + 707);
  EXPECT_EQ(Captured()[1], 1000 + 707);
}

TEST_F(Output, FourChannelModeFoldsTheRearPairIntoItsSides) {
  s_aux = {};
  AXSetMode(AX_MODE_4CHANNEL);
  PutPcm16(kOutputBase, std::vector<s16>(4, 10000));
  AXVPB* v = StartPcm(kOutputBase / 2, 4, true, 0, 1.0f);
  AXVoiceMix mix{};
  mix.vL = 0x8000;
  mix.vAuxBL = 0x8000;  // rear left
  mix.vAuxBS = 0x8000;  // aux A, rear right
  AXSetVoiceMix(v, &mix);
  AXSetVoiceMixCtrl(v, AX_MIXCTRL_L | AX_MIXCTRL_BL | AX_MIXCTRL_BS | AX_MIXCTRL_4CHANNEL);
  AXRegisterAuxACallback(AuxWriteThousand, &s_aux);
  AXHostRunFrames(1);
  EXPECT_EQ(s_aux.buffers, 4);
  EXPECT_EQ(s_aux.firstIn[3], 10000);
  // Front left 10,000 + aux front 1,000; rear left 10,000 + aux rear 1,000 at -3 dB.
  EXPECT_EQ(Captured()[0], 11000 + (11000 * 23170 >> 15));
  EXPECT_EQ(Captured()[1], 1000 + (1000 * 23170 >> 15));
  AXSetMode(7);  // refused
  EXPECT_EQ(AXGetMode(), u32(AX_MODE_4CHANNEL));
}

TEST_F(Output, OutputIsClampedTo16Bits) {
  PutPcm16(kOutputBase, std::vector<s16>(4, 30000));
  for (int i = 0; i < 3; ++i) StartPcm(kOutputBase / 2, 4, true, 0, 1.0f);
  AXHostRunFrames(1);
  EXPECT_EQ(Captured()[0], 32767);
}

TEST_F(Output, RetracesDriveTheClockWithTheFractionCarried) {
  s_aux = {};
  AXRegisterAuxACallback(AuxWriteThousand, &s_aux);
  AXHostClockFromRetraces();
  // 299 retraces are 159,626.1 samples: 997 whole frames; the 300th brings 5.005 s, 1,001 frames.
  for (int i = 0; i < 299; ++i) VIWaitForRetrace();
  EXPECT_EQ(s_aux.calls, 997);
  VIWaitForRetrace();
  VIHostSetRetraceListener(nullptr);
  EXPECT_EQ(s_aux.calls, 1001);
  EXPECT_EQ(Captured().size(), 1001u * 160 * 2);
}

TEST_F(Output, NothingIsMixedWhileTheEngineIsOff) {
  AXQuit();
  const std::string path = TempPath("off.wav");
  ASSERT_TRUE(AXHostOpenWav(path.c_str()));
  AXHostRunFrames(10);
  AXHostCloseWav();
  EXPECT_TRUE(Captured().empty());
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 44);
  EXPECT_NE(RunShell("sox " + path + " -n stat").find("Samples read:                 0"), std::string::npos);
  AXInit();
}

// A thread of the kind the audio driver runs: woken by the aux-A callback, it prepares the
// next buffer, taking its time, and sleeps again; the callback hands over what it prepared.
struct Worker {
  OSThread thread;
  OSThreadQueue queue;
  s32 next[AI_FRAME_SAMPLES];
  u32 step = 0;
};
Worker s_worker;

void* WorkerMain(void*) {
  for (;;) {
    OSSleepThread(&s_worker.queue);
    usleep(50 + (s_worker.step * 7919) % 400);  // later than the mixer would wait by itself
    for (u32 i = 0; i < AI_FRAME_SAMPLES; ++i) s_worker.next[i] = s32((s_worker.step * 37 + i * 11) % 4000) - 2000;
    ++s_worker.step;
  }
  return nullptr;
}

void HandOver(void* data, void*) {
  auto** bufs = static_cast<s32**>(data);
  for (u32 i = 0; i < AI_FRAME_SAMPLES; ++i) bufs[0][i] += s_worker.next[i];
  OSWakeupThread(&s_worker.queue);
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void RenderWithWorker(const std::string& path) {
  s_worker.step = 0;
  std::fill(std::begin(s_worker.next), std::end(s_worker.next), 0);
  OSInitThreadQueue(&s_worker.queue);
  ASSERT_TRUE(OSCreateThread(&s_worker.thread, WorkerMain, nullptr, nullptr, 0, 10, 0));
  OSResumeThread(&s_worker.thread);
  // Let it reach its first sleep before the first frame (its state changes under the interrupt lock).
  const auto asleep = [] {
    const BOOL level = OSDisableInterrupts();
    const bool waiting = s_worker.thread.state == OS_THREAD_STATE_WAITING;
    OSRestoreInterrupts(level);
    return waiting;
  };
  while (!asleep()) OSYieldThread();
  PutPcm16(kOutputBase, {1000, 3000, -2000, 500, 7000});
  StartPcm(kOutputBase / 2, 5, true, 1, 0.77f);
  AXRegisterAuxACallback(HandOver, nullptr);
  ASSERT_TRUE(AXHostOpenWav(path.c_str()));
  AXHostRunFrames(100);
  AXHostCloseWav();
  AXRegisterAuxACallback(nullptr, nullptr);
  OSCancelThread(&s_worker.thread);
}

TEST_F(Output, TwoRunsWithAWokenThreadGiveIdenticalWavFiles) {
  const std::string a = TempPath("run_a.wav"), b = TempPath("run_b.wav");
  RenderWithWorker(a);
  AXQuit();
  AXInit();
  RenderWithWorker(b);
  const std::string bytesA = ReadFile(a);
  EXPECT_EQ(bytesA.size(), 44u + 100 * 160 * 4);
  EXPECT_TRUE(bytesA == ReadFile(b));
  EXPECT_NE(RunShell("sox " + a + " -n stat").find("Samples read:             32000"), std::string::npos);
}

// The child writes 37 frames into a WAV file and is killed before it can close it.
[[noreturn]] void WriteWavAndDie(const std::string& path) {
  AXHostSetCapture(nullptr, nullptr);
  PutPcm16(kOutputBase, {1000, -1000});
  StartPcm(kOutputBase / 2, 2, true, 0, 1.0f);
  if (!AXHostOpenWav(path.c_str())) _exit(3);
  AXHostRunFrames(37);
  raise(SIGKILL);
  _exit(4);
}

TEST_F(Output, WavCutOffByAKilledProcessStillReads) {
  // A forked copy of a process whose earlier tests left threads running can hang on a lock one
  // of them held: the child starts afresh from the test program instead.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string path = TempPath("killed.wav");
  ARQHostWaitIdle();
  EXPECT_EXIT(WriteWavAndDie(path), testing::KilledBySignal(SIGKILL), "");
  const std::string bytes = ReadFile(path);
  ASSERT_EQ(bytes.size(), 44u + 37 * 160 * 4);
  const std::string stat = RunShell("sox " + path + " -n stat");
  EXPECT_NE(stat.find("Samples read:             11840"), std::string::npos) << stat;
}

}  // namespace
