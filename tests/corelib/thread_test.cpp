#include "corelib/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "corelib/timer.h"
#include "platform/os/os_host.h"

namespace {

using namespace std::chrono_literals;

// Waits (in real time) for a condition that another thread will make true; the limit only
// keeps a broken build from hanging.
template <class F>
bool WaitFor(F&& done) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(100us);
  }
  return true;
}

// Threads run on the manual clock, so every sleep ends when the test moves the clock on.
class Thread : public ::testing::Test {
 protected:
  void SetUp() override {
    OSHostSetManualTime(true);
    THREAD_init();
  }
  void TearDown() override { OSHostSetManualTime(false); }
};

TEST(ThreadPriority, CoreScaleMapsBothWays) {
  const int core[] = {3, 2, 1, 0, -1, -2, -3, 4, -4, 100};
  const int console[] = {0, 5, 10, 16, 20, 25, 31, 16, 16, 16};
  for (size_t i = 0; i < std::size(core); ++i) EXPECT_EQ(THREAD_maptoconsole(core[i]), console[i]) << core[i];
  const struct {
    int console, core;
  } back[] = {{0, 3},   {1, 2},   {5, 2},   {6, 1},   {10, 1},  {11, 0}, {16, 0},
              {17, -1}, {20, -1}, {21, -2}, {25, -2}, {26, -3}, {31, -3}};
  for (const auto& b : back) EXPECT_EQ(THREAD_mapfromconsole(b.console), b.core) << b.console;
}

struct Probe {
  SIGNAL go;
  std::atomic<int> stage{0};
  std::atomic<int> selfIsCurrent{-1};
  std::atomic<int> mainIsCurrent{-1};
  THREAD* record = nullptr;
};

int ProbeEntry(void* arg) {
  auto* p = static_cast<Probe*>(arg);
  p->selfIsCurrent = THREAD_iscurrent(p->record);
  p->mainIsCurrent = THREAD_iscurrent(nullptr);
  p->stage = 1;
  SIGNAL_wait(&p->go);
  p->stage = 2;
  return 0;
}

TEST_F(Thread, CreateQueryAndWaitForTheEnd) {
  Probe probe;
  SIGNAL_create(&probe.go);
  THREAD t{};  // a fresh record: the console services read what a record held before
  probe.record = &t;
  ASSERT_EQ(THREAD_createparam(&t, ProbeEntry, &probe, nullptr, 0x4000, 1), 1);
  ASSERT_TRUE(WaitFor([&] { return probe.stage == 1; }));
  EXPECT_EQ(probe.selfIsCurrent, 1);
  EXPECT_EQ(probe.mainIsCurrent, 0);
  EXPECT_EQ(THREAD_iscurrent(nullptr), 1);
  EXPECT_EQ(THREAD_iscurrent(THREAD_SELF), 1);
  EXPECT_EQ(THREAD_iscurrent(&t), 0);

  EXPECT_EQ(t.os.priority, 10);
  EXPECT_EQ(THREAD_getpriority(&t), 1);
  EXPECT_EQ(THREAD_setpriority(&t, -2), 1);
  EXPECT_EQ(t.os.priority, 25);
  EXPECT_EQ(THREAD_getpriority(&t), -2);
  EXPECT_EQ(THREAD_testexit(&t), 0);
  EXPECT_EQ(THREAD_testexit(nullptr), 0);  // the main thread runs

  SIGNAL_set(&probe.go);
  // waitexit checks every 10 ms of console time: keep the clock moving until it returns.
  std::atomic<bool> done{false};
  std::thread clock([&] {
    while (!done) {
      OSHostAdvanceTime(OSMillisecondsToTicks(10));
      std::this_thread::sleep_for(200us);
    }
  });
  EXPECT_EQ(THREAD_waitexit(&t), 1);
  done = true;
  clock.join();
  EXPECT_EQ(probe.stage, 2);
  EXPECT_EQ(THREAD_testexit(&t), 1);
  EXPECT_EQ(THREAD_waitexit(&t), 1);  // ended already: at once
  THREAD_destroy(&t);                 // ended already: nothing
  THREAD_destroy(nullptr);            // 0 is not the main thread here
}

int SleepForever(void* arg) {
  static_cast<std::atomic<int>*>(arg)->store(1);
  for (;;) THREAD_yield(1000);
}

TEST_F(Thread, DestroyEndsASleepingThread) {
  std::atomic<int> started{0};
  THREAD t{};  // a fresh record: the console services read what a record held before
  ASSERT_EQ(THREAD_createparam(&t, SleepForever, &started, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return started == 1; }));
  THREAD_destroy(&t);
  EXPECT_EQ(THREAD_testexit(&t), 1);
}

struct Sleeper {
  std::atomic<bool> asleep{false}, woke{false};
  int ms = 0;
};

int SleepOnce(void* arg) {
  auto* s = static_cast<Sleeper*>(arg);
  s->asleep = true;
  THREAD_yield(s->ms);
  s->woke = true;
  return 0;
}

TEST_F(Thread, YieldSleepsForConsoleTime) {
  Sleeper s;
  s.ms = 50;
  THREAD t{};  // a fresh record: the console services read what a record held before
  ASSERT_EQ(THREAD_createparam(&t, SleepOnce, &s, nullptr, 0, 0), 1);
  ASSERT_TRUE(WaitFor([&] { return s.asleep.load(); }));
  // The sleep began after `asleep` was set, so it cannot end before 50 ms have been added.
  OSTime advanced = 0;
  while (!s.woke && advanced < OSMillisecondsToTicks(1000)) {
    OSHostAdvanceTime(OSMillisecondsToTicks(1));
    advanced += OSMillisecondsToTicks(1);
    std::this_thread::sleep_for(200us);
  }
  ASSERT_TRUE(WaitFor([&] { return s.woke.load(); }));
  EXPECT_GE(advanced, OSMillisecondsToTicks(50));
  ASSERT_TRUE(WaitFor([&] { return THREAD_testexit(&t) == 1; }));  // the record must outlive the thread
  THREAD_yield(0);                                                 // only yields: returns without the clock moving
  THREAD_yieldticks(0);
}

TEST(Mutex, OwnerMayLockAgainAndDestroyMarksTheRecord) {
  MUTEX m;
  ASSERT_EQ(MUTEX_create(&m), 1);
  MUTEX_lock(&m);
  MUTEX_lock(&m);
  std::atomic<int> got{0};
  std::thread other([&] {
    if (OSTryLockMutex(&m.mutex)) got = 1;
  });
  other.join();
  EXPECT_EQ(got, 0);
  MUTEX_unlock(&m);
  MUTEX_unlock(&m);
  std::thread again([&] {
    if (OSTryLockMutex(&m.mutex)) {
      got = 1;
      OSUnlockMutex(&m.mutex);
    }
  });
  again.join();
  EXPECT_EQ(got, 1);
  MUTEX_destroy(&m);
  EXPECT_EQ(m.word, 0xDEADBEEFu);
}

TEST(Signal, SetTwiceReleasesOneWait) {
  SIGNAL s;
  ASSERT_EQ(SIGNAL_create(&s), 1);
  SIGNAL_set(&s);
  SIGNAL_set(&s);  // lost: the signal is already set
  SIGNAL_wait(&s);
  EXPECT_FALSE(OSReceiveMessage(&s.queue, nullptr, OS_MESSAGE_NOBLOCK));
}

}  // namespace
