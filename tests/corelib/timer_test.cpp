#include "corelib/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "corelib/synctask.h"
#include "corelib/thread.h"
#include "corelib/timer_local.h"
#include "platform/os/os_host.h"

namespace {

using namespace std::chrono_literals;

constexpr OSTime kTickPeriod = 405000;  // time-base ticks per timer tick at 100 Hz

// The timer on the manual clock: ticks come only from moving the clock on, and the helpers
// wait until the timer thread has counted what the alarm sent.
class TimerClock : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostSetManualTime(true);
    THREAD_init();
    TIMER_init(0);
    // An alarm that fell due just before the clock stood still may not have fired yet. One
    // period on, every due alarm has fired, so each further period gives exactly one tick.
    // Then wait for the timer thread to count what was sent.
    OSHostAdvanceTime(kTickPeriod);
    AwaitCounted();
  }
  void TearDown() override { OSHostSetManualTime(false); }

  static void AwaitCounted() {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (TIMERI_ticksqueued() != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "timer thread stopped counting";
      std::this_thread::sleep_for(50us);
    }
  }
  static void AwaitTick(uint32_t target) {
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (int32_t(TIMER_gettick() - target) < 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), limit) << "timer thread stopped counting";
      std::this_thread::sleep_for(50us);
    }
  }
  // Moves the clock on by whole ticks, in steps the timer thread's queue always holds.
  static void AdvanceTicks(uint32_t n) {
    while (n > 0) {
      const uint32_t step = n < 10 ? n : 10;
      const uint32_t target = TIMER_gettick() + step;
      OSHostAdvanceTime(kTickPeriod * step);
      AwaitTick(target);
      n -= step;
    }
  }
};

TEST_F(TimerClock, CountsAHundredTicksPerSecond) {
  EXPECT_EQ(TIMER_init(50), 100);  // the first rate stays
  EXPECT_EQ(TIMER_getfrequency(), 100);
  const uint32_t start = TIMER_gettick();
  TIMER_elapsedticks();
  AdvanceTicks(100);  // one second of console time
  EXPECT_EQ(TIMER_gettick() - start, 100u);
  EXPECT_EQ(TIMER_elapsedticks(), 100u);
  EXPECT_EQ(TIMER_elapsedticks(), 0u);
  // Any stretch of whole periods gives exactly that many ticks, wherever the alarm's phase lies.
  AdvanceTicks(37);
  EXPECT_EQ(TIMER_elapsedticks(), 37u);
}

// Calls of each task, by a number in the template argument, so tables of distinct tasks can
// be made.
std::vector<int> g_calls(32);
std::vector<int> g_lateness(32);
template <int N>
int Task(int, int lateness) {
  ++g_calls[N];
  g_lateness[N] = lateness;
  return 1 << N;
}

class SyncTask : public TimerClock {
 protected:
  void SetUp() override {
    TimerClock::SetUp();
    SYNCTASK_init();
    std::fill(g_calls.begin(), g_calls.end(), 0);
  }
  static void Poll(int times) {
    for (int i = 0; i < times; ++i) SYNCTASK_run(0);
  }
};

TEST_F(SyncTask, IntervalRules) {
  SYNCTASK_add(Task<0>, -1, 0);  // every poll
  SYNCTASK_add(Task<1>, 0, 0);   // once per tick
  SYNCTASK_add(Task<2>, 3, 0);   // every third tick
  SYNCTASK_add(Task<3>, 1, 2);   // every tick, the first two ticks from now
  EXPECT_EQ(SYNCTASK_run(0), 0b0111);
  Poll(2);
  EXPECT_EQ(g_calls[0], 3);
  EXPECT_EQ(g_calls[1], 1);
  EXPECT_EQ(g_calls[2], 1);
  EXPECT_EQ(g_calls[3], 0);

  AdvanceTicks(1);
  Poll(3);
  EXPECT_EQ(g_calls[0], 6);
  EXPECT_EQ(g_calls[1], 2);
  EXPECT_EQ(g_calls[2], 1);
  EXPECT_EQ(g_calls[3], 0);

  AdvanceTicks(2);
  EXPECT_EQ(SYNCTASK_run(0), 0b1111);
  EXPECT_EQ(g_calls[2], 2);
  EXPECT_EQ(g_calls[3], 1);
  EXPECT_EQ(g_lateness[3], 1);  // due one tick ago

  // No poll for five ticks: each task runs once, with its lateness.
  AdvanceTicks(5);
  Poll(1);
  EXPECT_EQ(g_calls[1], 4);
  EXPECT_EQ(g_lateness[1], 4);
  EXPECT_EQ(g_calls[2], 3);
  EXPECT_EQ(g_lateness[2], 2);
}

template <int... N>
void AddAll(std::integer_sequence<int, N...>) {
  (SYNCTASK_add(Task<N>, -1, 0), ...);
}

TEST_F(SyncTask, SeventeenthTaskIsRefusedAndReaddingRetimes) {
  AddAll(std::make_integer_sequence<int, 17>{});
  Poll(1);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(g_calls[i], 1) << i;
  EXPECT_EQ(g_calls[16], 0);

  // Re-adding a present task takes no slot: it re-times its own.
  SYNCTASK_add(Task<5>, 3, 2);
  Poll(1);
  EXPECT_EQ(g_calls[5], 1);
  AdvanceTicks(2);
  Poll(1);
  EXPECT_EQ(g_calls[5], 2);

  // A freed slot takes the next new task.
  SYNCTASK_del(Task<3>);
  SYNCTASK_add(Task<16>, -1, 0);
  Poll(1);
  EXPECT_EQ(g_calls[16], 1);
  EXPECT_EQ(g_calls[3], 3);  // three polls before it was deleted
}

int g_nestedResult = 0;
int Reenter(int, int) {
  ++g_calls[20];
  g_nestedResult = SYNCTASK_run(0);  // skips this task, runs the others
  return 0x100;
}

TEST_F(SyncTask, ReentrantPollSkipsTheRunningTask) {
  SYNCTASK_add(Reenter, -1, 0);
  SYNCTASK_add(Task<1>, -1, 0);
  EXPECT_EQ(SYNCTASK_run(0), 0x100 | 0b10);
  EXPECT_EQ(g_calls[20], 1);
  EXPECT_EQ(g_nestedResult, 0b10);
  EXPECT_EQ(g_calls[1], 2);  // once nested, once in the outer poll
}

TEST_F(TimerClock, SleepingThreadWakesOnTimerTicks) {
  std::atomic<int> woke{0};
  THREAD t{};  // a fresh record: the console services read what a record held before
  auto entry = [](void* arg) {
    THREAD_yieldticks(int32_t(3 * kTickPeriod));
    static_cast<std::atomic<int>*>(arg)->store(1);
    return 0;
  };
  ASSERT_EQ(THREAD_createparam(&t, entry, &woke, nullptr, 0, -1), 1);
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!woke) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    AdvanceTicks(1);
  }
  EXPECT_EQ(woke, 1);
  // The record must outlive the thread.
  while (!THREAD_testexit(&t)) {
    ASSERT_LT(std::chrono::steady_clock::now(), limit);
    std::this_thread::sleep_for(100us);
  }
}

}  // namespace
