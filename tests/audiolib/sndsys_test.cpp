/*
 * Checks the sound library's life cycle: settings staged before Init, what Init builds, what
 * ReInit takes over and what Restore tears down. The library's state is one process-wide object,
 * so the fixture returns it to an uninstalled condition with known settings before a test begins.
 * Tests supply the time themselves, by running audio frames or advancing a manual clock, and count
 * the callbacks that result.
 */
#include "audiolib/sndsys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audiolib/sndaram.h"
#include "audiolib/sndplatform.h"
#include "corelib/synctask.h"
#include "corelib/thread.h"
#include "corelib/timer.h"
#include "platform/ar/ar.h"
#include "platform/ax/ax_host.h"
#include "platform/os/os_host.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> g_log;

class AudioSystem : public ::testing::Test {
 protected:
  // Restore comes first because, while the library is installed, new voice counts and output modes
  // only wait for ReInit and SetMaxBanks has no effect. The hooks, driver result, update period
  // and ARAM callbacks are reset since tests below change them in the shared state.
  void SetUp() override {
    if (Snd::System::IsInited()) Snd::System::Restore();
    SNDPLATFORMHOST_setinitresult(0);
    SNDGLOBALSTATE& gs = SNDSYSI_globalstate();
    gs.qblsrestore = gs.qblsstreamrestore = gs.eventrestore = gs.streamrestore = gs.midirestore = nullptr;
    gs.bankremove = nullptr;
    ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_PROLOGIC2), Snd::RESULT_OK);
    Snd::System::SetVoices(Snd::DEVICE_MAIN, 8);
    Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 48);
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.updateperiod = -1.0f;
    opts.vec.aramalloc = nullptr;
    opts.vec.aramfree = nullptr;
    SNDSYS_setopts(&opts);
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, m_heap.data(), int(m_heap.size()));
    g_log.clear();
  }
  // gtest calls this before the fixture's members are destroyed, so the library lets go of m_heap
  // while the memory still exists.
  void TearDown() override {
    if (Snd::System::IsInited()) Snd::System::Restore();
  }
  static SNDSYSSET Settings() {
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    return opts.set;
  }

  std::vector<uint8_t> m_heap = std::vector<uint8_t>(166912);
};

// Several codes share a result: -9 and -6 both become RESULT_ERR_MEMERROR. The codes -1, -5, -13
// and 3 give RESULT_ERR_GENERAL, so a positive code is not a success here.
TEST_F(AudioSystem, ErrorCodesTranslate) {
  const struct {
    int code;
    Snd::Result result;
  } kCases[] = {{0, Snd::RESULT_OK},
                {-19, Snd::RESULT_ERR_FILEERROR},
                {-18, Snd::RESULT_ERR_ALREADYINUSE},
                {-15, Snd::RESULT_ERR_UNSUPPORTEDOPT},
                {-14, Snd::RESULT_ERR_NOTINIT},
                {-10, Snd::RESULT_ERR_DRIVER},
                {-9, Snd::RESULT_ERR_MEMERROR},
                {-6, Snd::RESULT_ERR_MEMERROR},
                {-8, Snd::RESULT_ERR_INVPARAM},
                {-7, Snd::RESULT_ERR_INVDATAFORMAT},
                {-1, Snd::RESULT_ERR_GENERAL},
                {-5, Snd::RESULT_ERR_GENERAL},
                {-13, Snd::RESULT_ERR_GENERAL},
                {3, Snd::RESULT_ERR_GENERAL}};
  for (const auto& c : kCases) EXPECT_EQ(SndErrToResult(c.code), c.result) << c.code;
}

TEST_F(AudioSystem, DefaultsOfThisPlatform) {
  const SNDSYSSET set = Settings();
  EXPECT_EQ(set.outputrate, 32000);
  EXPECT_EQ(set.maxbanks, 16);
  EXPECT_EQ(set.sndheapthreshold, 90);
  EXPECT_EQ(set.stealequalpriorityvoices, 1);
  EXPECT_EQ(set.maxstreams, 8);
  // The pool ends where the VM heap's share of the audio RAM (from the base + 8 MB) begins.
  EXPECT_EQ(set.arampooladdr, ARGetBaseAddress() + 256);
  EXPECT_LE(set.arampooladdr + uint32_t(set.arampoolsize), ARGetBaseAddress() + 0x800000u);
  EXPECT_EQ(set.arampooladdr + uint32_t(set.arampoolsize), 0x800000u);
  Snd::OutputMode mode;
  Snd::System::GetOutputMode(&mode);
  EXPECT_EQ(mode, Snd::OUTPUTMODE_PROLOGIC2);
  int rate = -1;
  EXPECT_EQ(Snd::System::GetOutputSampleRate(Snd::DEVICE_MAIN, &rate), Snd::RESULT_OK);
  EXPECT_EQ(rate, 32000);
  // An unsupported device is refused, yet the output is still written: rate goes from 32000 to 0.
  EXPECT_EQ(Snd::System::GetOutputSampleRate(Snd::DEVICE_IOP, &rate), Snd::RESULT_ERR_INVOPT);
  EXPECT_EQ(rate, 0);
  EXPECT_EQ(Snd::System::SetSndLoadsIopModules(false), Snd::RESULT_ERR_INVOPT);
  EXPECT_EQ(Snd::Memory::SetHeapFastRam(nullptr, 0), Snd::RESULT_ERR_INVOPT);
}

TEST_F(AudioSystem, OutputModesThePlatformSupports) {
  const struct {
    Snd::OutputMode mode;
    bool supported;
  } kModes[] = {{Snd::OUTPUTMODE_MONO, true},     {Snd::OUTPUTMODE_STEREO, true},   {Snd::OUTPUTMODE_PROLOGIC2, true},
                {Snd::OUTPUTMODE_5POINT1, false}, {Snd::OUTPUTMODE_4POINT0, false}, {Snd::OUTPUTMODE_PROLOGIC, false}};
  for (const auto& m : kModes) {
    bool supported = !m.supported;
    Snd::System::CapOutputMode(m.mode, &supported);
    EXPECT_EQ(supported, m.supported) << m.mode;
  }
  EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_5POINT1), Snd::RESULT_ERR_INVOPT);
  Snd::OutputMode mode;
  Snd::System::GetOutputMode(&mode);
  EXPECT_EQ(mode, Snd::OUTPUTMODE_PROLOGIC2);

  // Stereo needs two output channels.
  SNDGLOBALSTATE& gs = SNDSYSI_globalstate();
  const uint8_t channels = gs.sso.cap.outputchannelsmax;
  // The cap is lowered by hand to make the stereo request fail, then put back, because the state
  // outlives the test and the next SetOutputMode depends on it.
  gs.sso.cap.outputchannelsmax = 1;
  EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO), Snd::RESULT_ERR_INVOPT);
  gs.sso.cap.outputchannelsmax = channels;
  EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO), Snd::RESULT_OK);

  // The mode sets the output channels at start-up.
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  EXPECT_EQ(Settings().outputchannels, 2);
  EXPECT_EQ(SNDSYSI_totaloutputchannels(), 2);
}

TEST_F(AudioSystem, InitTwiceBuildsOnce) {
  EXPECT_FALSE(Snd::System::IsInited());
  EXPECT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  EXPECT_TRUE(Snd::System::IsInited());
  const void* voices = SNDSYSI_globalstate().chan;
  EXPECT_NE(voices, nullptr);
  EXPECT_NE(SNDSYSI_globalstate().banklist, nullptr);
  EXPECT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  EXPECT_EQ(SNDSYSI_globalstate().chan, voices);
  EXPECT_EQ(SNDSYSI_globalstate().voicestotal, 8 + 48);
}

// The driver's -15 comes back as RESULT_ERR_UNSUPPORTEDOPT, in line with the table in
// ErrorCodesTranslate. The retry succeeds without another SetHeap, so a failed start has to leave
// the heap setting usable.
TEST_F(AudioSystem, AFailedDriverStartIsReportedAndLeavesNothingInstalled) {
  SNDPLATFORMHOST_setinitresult(-15);
  EXPECT_EQ(Snd::System::Init(0x90400), Snd::RESULT_ERR_UNSUPPORTEDOPT);
  EXPECT_FALSE(Snd::System::IsInited());
  EXPECT_EQ(SNDSYSI_globalstate().chan, nullptr);
  SNDPLATFORMHOST_setinitresult(0);
  EXPECT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  EXPECT_TRUE(Snd::System::IsInited());
}

TEST_F(AudioSystem, NoHeapNoStart) {
  Snd::Memory::SetHeap(Snd::DEVICE_MAIN, nullptr, 0);
  EXPECT_EQ(Snd::System::Init(0x90400), Snd::RESULT_ERR_MEMERROR);
  EXPECT_FALSE(Snd::System::IsInited());
}

// Before Init a new count shows in the settings at once; afterwards it is held back until ReInit.
// The total therefore stays at 12 + 48 = 60 after the later SetVoices calls and becomes 20 + 16 =
// 36 only with ReInit.
TEST_F(AudioSystem, VoiceCountsWaitForReInit) {
  EXPECT_EQ(Snd::System::SetVoices(Snd::DEVICE_MAIN, 12), Snd::RESULT_OK);
  EXPECT_EQ(Snd::System::SetVoices(Snd::DEVICE_IOP, 4), Snd::RESULT_ERR_INVOPT);
  EXPECT_EQ(Settings().voicesmaincpu, 12);
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  EXPECT_EQ(SNDSYSI_globalstate().voicestotal, 12 + 48);

  Snd::System::SetVoices(Snd::DEVICE_MAIN, 20);
  Snd::System::SetVoices(Snd::DEVICE_HARDWARE, 16);
  EXPECT_EQ(Settings().voicesmaincpu, 12);
  EXPECT_EQ(SNDSYSI_globalstate().voicestotal, 12 + 48);

  EXPECT_EQ(Snd::System::ReInit(), Snd::RESULT_OK);
  EXPECT_EQ(Settings().voicesmaincpu, 20);
  EXPECT_EQ(Settings().voicesdsp, 16);
  EXPECT_EQ(SNDSYSI_globalstate().voicestotal, 20 + 16);
  EXPECT_TRUE(Snd::System::IsInited());
  // Settings cannot be changed directly while installed.
  Snd::System::SetMaxBanks(3);
  EXPECT_EQ(Settings().maxbanks, 16);
}

// With a voice taken, ReInit is refused and the library stays installed with its 8 main voices;
// the staged 20 is not applied.
TEST_F(AudioSystem, ReInitRefusedWhileASoundPlays) {
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  Snd::System::SetVoices(Snd::DEVICE_MAIN, 20);
  int handle = -1;
  ASSERT_GE(SNDVOICEI_alloc(1, 50, &handle, 0, 48), 0);
  EXPECT_EQ(Snd::System::ReInit(), Snd::RESULT_ERR_INVOPT);
  EXPECT_EQ(Settings().voicesmaincpu, 8);
  EXPECT_TRUE(Snd::System::IsInited());
}

// GetOutputMode reports the mode in force, not the requested one, so it changes only at ReInit,
// together with the channel count (4 to 1).
TEST_F(AudioSystem, OutputModeChangeAfterInitAppliesAtReInit) {
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  EXPECT_EQ(Settings().outputchannels, 4);
  EXPECT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_MONO), Snd::RESULT_OK);
  Snd::OutputMode mode;
  Snd::System::GetOutputMode(&mode);
  EXPECT_EQ(mode, Snd::OUTPUTMODE_PROLOGIC2);
  ASSERT_EQ(Snd::System::ReInit(), Snd::RESULT_OK);
  Snd::System::GetOutputMode(&mode);
  EXPECT_EQ(mode, Snd::OUTPUTMODE_MONO);
  EXPECT_EQ(Settings().outputchannels, 1);
}

void Hook(const char* name) { g_log.push_back(name); }

TEST_F(AudioSystem, RestoreRunsItsHooksInOrder) {
  EXPECT_EQ(SNDSYS_restore(), SNDERR_NOTINIT);
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  SNDGLOBALSTATE& gs = SNDSYSI_globalstate();
  gs.qblsrestore = [] { Hook("qbls"); };
  gs.qblsstreamrestore = [] { Hook("qblsstream"); };
  gs.eventrestore = [] { Hook("event"); };
  gs.streamrestore = [] { Hook("stream"); };
  gs.midirestore = [] { Hook("midi"); };
  // Restore calls this once with -1 rather than once per bank, so the log gets a single "banks".
  gs.bankremove = [](int bank) { Hook(bank == -1 ? "banks" : "one bank"); };
  EXPECT_GE(SNDSYS_restore(), 0);
  EXPECT_EQ(g_log, (std::vector<std::string>{"qbls", "qblsstream", "event", "stream", "midi", "banks"}));
  EXPECT_FALSE(Snd::System::IsInited());
  EXPECT_EQ(gs.chan, nullptr);
  EXPECT_EQ(gs.banklist, nullptr);
  EXPECT_EQ(SNDSYS_restore(), SNDERR_NOTINIT);
}

// Two enters by one thread need two leaves before another thread gets in, and incritical shows the
// depth.
TEST_F(AudioSystem, CriticalSectionIsRecursiveCountedAndWorksBeforeInit) {
  ASSERT_FALSE(Snd::System::IsInited());
  SNDSYS_entercritical();
  SNDSYS_entercritical();
  EXPECT_EQ(SNDSYSI_globalstate().incritical, 2);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    SNDSYS_entercritical();
    entered = true;
    SNDSYS_leavecritical();
  });
  // The pause gives the other thread time to try the lock. If it is scheduled late the check still
  // passes, so timing cannot cause a false failure.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered);
  SNDSYS_leavecritical();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(entered);  // still held once
  SNDSYS_leavecritical();
  other.join();
  EXPECT_TRUE(entered);
  EXPECT_EQ(SNDSYSI_globalstate().incritical, 0);
}

int g_ticksA = 0, g_ticksB = 0, g_ticksC = 0;

TEST_F(AudioSystem, HundredHertzClientsMayRemoveThemselves) {
  g_ticksA = g_ticksB = g_ticksC = 0;
  SNDSYS_add100hzclient([] { ++g_ticksA; });  // not installed: ignored
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  auto once = [] {
    ++g_ticksA;
    SNDSYS_remove100hzclient(SNDSYSI_globalstate().serverclient100hz[0]);
  };
  SNDSYS_add100hzclient(once);
  SNDSYS_add100hzclient([] { ++g_ticksB; });
  AXHostRunFrames(2);
  AXHostRunFrames(2);
  // Two audio frames make one tick. In the first tick both clients run and the first drops out; in
  // the second only the other runs, which leaves 1 and 2. Had the client added before Init been
  // kept, g_ticksA would be higher.
  EXPECT_EQ(g_ticksA, 1);
  EXPECT_EQ(g_ticksB, 2);  // the client after the removed one still ran in the same pass
  EXPECT_EQ(SNDSYSI_globalstate().audiotick, 2u);

  // Six places; a seventh is refused.
  for (int i = 0; i < 6; ++i) SNDSYS_add100hzclient([] { ++g_ticksC; });
  EXPECT_EQ(SNDSYSI_globalstate().numserverclients100hz, 6);
}

// The same callback may be registered repeatedly, each time in a place of its own: of seven adds
// six are kept, one service pass calls it six times, and removing it once frees a single place.
TEST_F(AudioSystem, ServiceClientsHaveSixPlaces) {
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  g_ticksC = 0;
  for (int i = 0; i < 7; ++i) iSNDserveraddclient([] { ++g_ticksC; });
  EXPECT_EQ(SNDSYSI_globalstate().numserverclients, 6);
  SNDSYS_service();
  EXPECT_EQ(g_ticksC, 6);
  iSNDserverremoveclient(SNDSYSI_globalstate().serverclient[0]);
  EXPECT_EQ(SNDSYSI_globalstate().numserverclients, 5);
}

std::vector<int> g_timerCallsAt;
int g_nowMs = 0;

// The tick counter runs from 0.1 up past 30 and then back by 30, so the clients run about once
// per period (one extra call per wrap).
TEST_F(AudioSystem, VariableRateTimersFollowTheClampedPeriod) {
  // The period is held between 10 and 100 ms, and -1 acts as 20 ms: 5 becomes 10, 250 becomes 100,
  // 40 stays.
  const struct {
    float period;
    int everyMs;
  } kPeriods[] = {{20.0f, 20}, {-1.0f, 20}, {5.0f, 10}, {250.0f, 100}, {40.0f, 40}};
  // Linked once for all rows, as the list survives Restore and Init. The client is a local, so it
  // has to be unlinked before the test returns.
  VariableTimerClient client{nullptr, nullptr, [](void*) { g_timerCallsAt.push_back(g_nowMs); }, nullptr};
  SNDSYSI_linkvariabletimer(&client);
  for (const auto& p : kPeriods) {
    if (Snd::System::IsInited()) Snd::System::Restore();
    Snd::Memory::SetHeap(Snd::DEVICE_MAIN, m_heap.data(), int(m_heap.size()));
    SNDSYSOPTS opts;
    SNDSYS_getopts(&opts);
    opts.set.updateperiod = p.period;
    SNDSYS_setopts(&opts);
    ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
    g_timerCallsAt.clear();
    for (g_nowMs = 10; g_nowMs <= 6000; g_nowMs += 10) AXHostRunFrames(2);
    // A period's worth of counter is 1; at the wrap the rounded value may pass through 0 as well
    // as 30, which gives at most one extra call per 30 periods.
    const int periods = 6000 / p.everyMs;
    // For 20 ms there are 300 periods, so 299 to 311 calls pass; for 100 ms there are 60, so 59 to
    // 63 pass.
    EXPECT_GE(int(g_timerCallsAt.size()), periods - 1) << p.period;
    EXPECT_LE(int(g_timerCallsAt.size()), periods + periods / 30 + 1) << p.period;
    for (size_t i = 1; i < g_timerCallsAt.size(); ++i)
      EXPECT_LE(g_timerCallsAt[i] - g_timerCallsAt[i - 1], p.everyMs + 10) << p.period;
  }
  SNDSYSI_unlinkvariabletimer(&client);
  EXPECT_EQ(gVariableTimerList, nullptr);
}

TEST_F(AudioSystem, AramHooksReplaceTheAllocator) {
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  SNDSYSOPTS opts;
  SNDSYS_getopts(&opts);
  static int requested = 0;
  static uint32_t freed = 0;
  opts.vec.aramalloc = [](int size) {
    requested = size;
    return uint32_t(0x4000);
  };
  opts.vec.aramfree = [](uint32_t addr) { freed = addr; };
  SNDSYS_setopts(&opts);  // hooks change at once, also while installed
  // The hook receives the size already rounded up, 64 for a request of 40, and the address it
  // returns reaches the caller unchanged.
  EXPECT_EQ(SNDPLATFORM_memalloc(0, 40), 0x4000u);
  EXPECT_EQ(requested, 64);
  SNDPLATFORM_memfree(0, 0x4000);
  EXPECT_EQ(freed, 0x4000u);
}

TEST_F(AudioSystem, GlobalEffectsLiveOnTheLibraryHeap) {
  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  Snd::GlobalFxProcessor* fx = nullptr;
  ASSERT_EQ(Snd::GlobalFxProcessor::CreateInstance(Snd::DEVICE_MAIN, 0, &fx), Snd::RESULT_OK);
  EXPECT_EQ(fx->fxBusTag, 0x46584253);
  EXPECT_EQ(fx->isReset, 1);
  EXPECT_FLOAT_EQ(fx->fxBusOutputLevel[5], 1.0f);
  fx->SetCustom(nullptr, 0);
  EXPECT_EQ(fx->isReset, 0);
  EXPECT_EQ(fx->Release(), Snd::RESULT_OK);
}

// Runs in a child process. Manual time is switched on before the timer starts so that ticks come
// only from advance, and the timer and task modules are set up before VectorToVant5 adds its task.
void ServeOncePerTick() {
  OSHostSetManualTime(true);
  THREAD_init();
  TIMER_init(0);
  SYNCTASK_init();
  // One tick is 405000 units of host time. The tick count may follow with a delay, so the lambda
  // polls for it, for at most 10 seconds.
  auto advance = [](uint32_t ticks) {
    const uint32_t target = TIMER_gettick() + ticks;
    OSHostAdvanceTime(405000 * OSTime(ticks));
    const auto limit = std::chrono::steady_clock::now() + 10s;
    // The signed difference also works when the counter wraps: with the tick at 0xFFFFFFFF and a
    // target of 0 it is -1, so the wait goes on.
    while (int32_t(TIMER_gettick() - target) < 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit);
      std::this_thread::sleep_for(50us);
    }
  };
  advance(1);
  std::this_thread::sleep_for(20ms);

  ASSERT_EQ(Snd::System::Init(0x90400), Snd::RESULT_OK);
  Snd::System::VectorToVant5();
  EXPECT_EQ(SNDSYS_options().vec.abortmsg, &Snd::SNDVANT_abortmsg);
  g_ticksC = 0;
  iSNDserveraddclient([] { ++g_ticksC; });
  SYNCTASK_run(0);
  SYNCTASK_run(0);
  EXPECT_EQ(g_ticksC, 0);  // first delay: one tick
  advance(1);
  // Two runs within one tick serve the clients once, since the task is not due again until the
  // next tick.
  SYNCTASK_run(0);
  SYNCTASK_run(0);
  EXPECT_EQ(g_ticksC, 1);
  advance(1);
  SYNCTASK_run(0);
  EXPECT_EQ(g_ticksC, 2);
  SYNCTASK_del(Snd::SNDVANT_systemtask);
  OSHostSetManualTime(false);
}

// The core library's tick drives the periodic task that serves the library's service clients.
// The task is added by the first VectorToVant5 of a process, so the check runs in a fresh one.
TEST_F(AudioSystem, TheSystemTaskServesOncePerTick) {
  // In this style gtest starts the test binary again for the child, SetUp included, instead of
  // forking a process that already carries the state of earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failures recorded in the child are not seen by the parent, so they are turned into exit code
  // 1.
  EXPECT_EXIT(
      {
        ServeOncePerTick();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
