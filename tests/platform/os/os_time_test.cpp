// Time base, calendar conversion and alarms (on the manual clock where order matters).

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/os/os.h"
#include "platform/os/os_host.h"
#include "platform/os/os_local.h"

namespace {

// Freezes the clock for each test, so time moves only by OSHostAdvanceTime. TearDown goes back to
// the real clock even when an assertion has ended the test early, which the real-clock tests
// depend on.
class ManualClock : public ::testing::Test {
 protected:
  void SetUp() override { OSHostSetManualTime(true); }
  void TearDown() override { OSHostSetManualTime(false); }
};

TEST(Time, ConversionsUseTheConsoleTimerRate) {
  static_assert(OS_TIMER_CLOCK == 40500000);
  // At 40,500,000 ticks a second, 2 s is 81,000,000 ticks, 10 ms is 405,000, and 81 ticks at 40.5
  // per microsecond is 2.
  EXPECT_EQ(osi::SecondsToTicks(2), 81000000);
  EXPECT_EQ(OSMillisecondsToTicks(10), 405000);
  EXPECT_EQ(osi::TicksToMicroseconds(81), 2);
}

TEST(Time, RealClockMovesForwardAndTickIsTheLowWord) {
  OSTime a = OSGetTime();
  OSTime b = OSGetTime();
  EXPECT_GE(b, a);
  EXPECT_GT(a, osi::SecondsToTicks(86400LL * 365 * 20)) << "anchored to the wall clock since 2000";
  // On a running clock the tick could change between the two reads, so they are compared with time
  // standing still.
  OSHostSetManualTime(true);
  EXPECT_EQ(OSGetTick(), static_cast<OSTick>(OSGetTime()));
  OSHostSetManualTime(false);
}

TEST_F(ManualClock, StandsStillAndMovesOnlyWhenAdvanced) {
  OSTime t0 = OSGetTime();
  EXPECT_EQ(OSGetTime(), t0);
  OSHostAdvanceTime(1234);
  EXPECT_EQ(OSGetTime(), t0 + 1234);
  OSHostSetManualTime(false);
  EXPECT_GE(OSGetTime(), t0 + 1234) << "the real clock runs on from the manual time";
}

// The input is days since 1 January 2000 plus milliseconds, and the rest is the expected result.
// Months, weekdays and days of the year count from 0 (weekday 0 is Sunday), while mday counts from
// 1.
struct CalendarCase {
  s64 days;
  s64 extraMs;
  int year, mon, mday, wday, yday, hour, min, sec, msec;
};

TEST(Time, CalendarFromTicks) {
  // Day 59 is 31 + 28 days on, the leap day of 2000, and day 60 is 1 March. The leap year also
  // puts 1 January 2001 at day 366 rather than 365. Day -1 covers times before the epoch.
  const CalendarCase cases[] = {
      {0, 0, 2000, 0, 1, 6, 0, 0, 0, 0, 0},
      {59, (13 * 3600 + 14 * 60 + 15) * 1000LL + 678, 2000, 1, 29, 2, 59, 13, 14, 15, 678},
      {60, 0, 2000, 2, 1, 3, 60, 0, 0, 0, 0},
      {366, 0, 2001, 0, 1, 1, 0, 0, 0, 0, 0},
      {9131, 86399999, 2024, 11, 31, 2, 365, 23, 59, 59, 999},
      {9844, 0, 2026, 11, 14, 1, 347, 0, 0, 0, 0},
      {-1, 0, 1999, 11, 31, 5, 364, 0, 0, 0, 0},
  };
  for (const CalendarCase& c : cases) {
    OSCalendarTime td{};
    OSTicksToCalendarTime(osi::SecondsToTicks(c.days * 86400) + OSMillisecondsToTicks(c.extraMs), &td);
    SCOPED_TRACE(c.days);
    EXPECT_EQ(td.year, c.year);
    EXPECT_EQ(td.mon, c.mon);
    EXPECT_EQ(td.mday, c.mday);
    EXPECT_EQ(td.wday, c.wday);
    EXPECT_EQ(td.yday, c.yday);
    EXPECT_EQ(td.hour, c.hour);
    EXPECT_EQ(td.min, c.min);
    EXPECT_EQ(td.sec, c.sec);
    EXPECT_EQ(td.msec, c.msec);
    // Inputs are whole milliseconds of exactly 40,500 ticks, so no microseconds are left over.
    EXPECT_EQ(td.usec, 0);
  }
}

// --- alarms ---

std::vector<int>* g_fired = nullptr;
// While this is null, Record notes tags only.
std::vector<OSTime>* g_firedAt = nullptr;

void Record(OSAlarm* a, OSContext*) {
  g_fired->push_back(static_cast<int>(a->tag));
  if (g_firedAt) {
    g_firedAt->push_back(OSGetTime());
  }
}

TEST_F(ManualClock, AlarmsFireInTimeOrderThenSettingOrder) {
  struct Case {
    int tag;
    OSTime ticks;
  };
  // The tag is also the index into alarms. Tags 1 and 3 are due together, so setting order decides
  // between them, and tag 5 lies beyond the first advance.
  const Case cases[] = {{0, 500}, {1, 100}, {2, 300}, {3, 100}, {4, 50}, {5, 2000}};
  OSAlarm alarms[6];
  std::vector<int> fired;
  std::vector<OSTime> firedAt;
  g_fired = &fired;
  g_firedAt = &firedAt;
  OSTime t0 = OSGetTime();
  for (const Case& c : cases) {
    OSCreateAlarm(&alarms[c.tag]);
    alarms[c.tag].tag = static_cast<u32>(c.tag);
    OSSetAlarm(&alarms[c.tag], c.ticks, Record);
  }
  OSCancelAlarm(&alarms[2]);
  OSHostAdvanceTime(1000);
  EXPECT_EQ(fired, (std::vector<int>{4, 1, 3, 0}));
  EXPECT_EQ(firedAt, (std::vector<OSTime>{t0 + 50, t0 + 100, t0 + 100, t0 + 500}))
      << "the clock stands at each alarm's time while it runs";
  EXPECT_EQ(OSGetTime(), t0 + 1000);
  // This ends exactly at t0 + 2000, so an alarm due at the very end of an advance must fire too.
  OSHostAdvanceTime(1000);
  EXPECT_EQ(fired.back(), 5);
  // The vector is local to this test, and later tests use Record as well.
  g_firedAt = nullptr;
}

TEST_F(ManualClock, ResettingAnAlarmMovesIt) {
  OSAlarm a;
  OSCreateAlarm(&a);
  std::vector<int> fired;
  g_fired = &fired;
  OSSetAlarm(&a, 100, Record);
  // The second call replaces the first: nothing fires at 100, and one firing comes at 300.
  OSSetAlarm(&a, 300, Record);
  OSHostAdvanceTime(200);
  EXPECT_TRUE(fired.empty());
  OSHostAdvanceTime(100);
  EXPECT_EQ(fired.size(), 1u);
}

std::atomic<int> g_periodicCount{0};
void CountTick(OSAlarm*, OSContext*) { ++g_periodicCount; }

TEST_F(ManualClock, PeriodicAlarmAt100HzCountsOneTickPerPeriod) {
  OSAlarm a;
  OSCreateAlarm(&a);
  g_periodicCount = 0;
  const OSTime period = OS_TIMER_CLOCK / 100;
  OSSetPeriodicAlarm(&a, OSGetTime(), period, CountTick);
  OSHostAdvanceTime(period - 1);
  EXPECT_EQ(g_periodicCount, 0) << "the first firing is one period after a start of now";
  OSHostAdvanceTime(1);
  EXPECT_EQ(g_periodicCount, 1);
  // One second holds 100 periods of 405,000 ticks, which with the first firing makes 101.
  OSHostAdvanceTime(osi::SecondsToTicks(1));
  EXPECT_EQ(g_periodicCount, 101);
  OSCancelAlarm(&a);
  OSHostAdvanceTime(osi::SecondsToTicks(1));
  EXPECT_EQ(g_periodicCount, 101);
}

TEST_F(ManualClock, FarOffAlarmsSaturateInsteadOfWrapping) {
  OSAlarm once, periodic;
  OSCreateAlarm(&once);
  OSCreateAlarm(&periodic);
  std::vector<int> fired;
  g_fired = &fired;
  once.tag = 1;
  periodic.tag = 2;
  OSSetAlarm(&once, INT64_MAX, Record);
  OSSetPeriodicAlarm(&periodic, OSGetTime() - 10, INT64_MAX / 2, Record);
  // Ten years is about 1.3e16 ticks, far short of even the periodic alarm's INT64_MAX / 2, about
  // 4.6e18.
  OSHostAdvanceTime(osi::SecondsToTicks(86400LL * 365 * 10));
  EXPECT_TRUE(fired.empty()) << "a wrapped fire time would have come due at once";
  OSCancelAlarm(&once);
  OSCancelAlarm(&periodic);

  OSCalendarTime td{};
  OSTicksToCalendarTime(INT64_MIN, &td);
  OSTicksToCalendarTime(INT64_MAX, &td);
  EXPECT_GT(td.year, 2000);
}

// Starts TRUE so that a handler that never runs fails the check. OSDisableInterrupts returns the
// earlier state, so FALSE means the lock was already held.
std::atomic<BOOL> g_lockFreeInHandler{TRUE};
void CheckLockHeld(OSAlarm*, OSContext*) {
  BOOL level = OSDisableInterrupts();
  g_lockFreeInHandler = level;
  OSRestoreInterrupts(level);
}

TEST_F(ManualClock, HandlersRunHoldingTheInterruptLock) {
  OSAlarm a;
  OSCreateAlarm(&a);
  OSSetAlarm(&a, 10, CheckLockHeld);
  OSHostAdvanceTime(10);
  EXPECT_FALSE(g_lockFreeInHandler);
}

// Sends without blocking, since a handler that holds the lock must not wait for room in the queue.
void SendToQueue(OSAlarm* a, OSContext*) {
  OSSendMessage(static_cast<OSMessageQueue*>(OSGetAlarmUserData(a)), nullptr, OS_MESSAGE_NOBLOCK);
  BOOL level = OSDisableInterrupts();
  g_lockFreeInHandler = level;
  OSRestoreInterrupts(level);
}

TEST(Alarm, RealClockAlarmFiresOnTheAlarmThread) {
  OSMessageQueue mq;
  OSMessage slot;
  OSInitMessageQueue(&mq, &slot, 1);
  OSAlarm a;
  OSCreateAlarm(&a);
  OSSetAlarmUserData(&a, &mq);
  // An earlier test may have left this FALSE, which would pass without the handler running.
  g_lockFreeInHandler = TRUE;
  OSTime before = OSGetTime();
  OSSetAlarm(&a, OSMillisecondsToTicks(2), SendToQueue);
  EXPECT_TRUE(OSReceiveMessage(&mq, nullptr, OS_MESSAGE_BLOCK));
  EXPECT_GE(OSGetTime() - before, OSMillisecondsToTicks(2));
  EXPECT_FALSE(g_lockFreeInHandler);
}

TEST(Alarm, RealClockPeriodicAlarmKeepsFiring) {
  OSMessage slots[8];
  OSMessageQueue mq;
  OSInitMessageQueue(&mq, slots, 8);
  OSAlarm a;
  OSCreateAlarm(&a);
  OSSetAlarmUserData(&a, &mq);
  OSSetPeriodicAlarm(&a, OSGetTime(), OSMillisecondsToTicks(1), SendToQueue);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(OSReceiveMessage(&mq, nullptr, OS_MESSAGE_BLOCK));
  }
  // The alarm and its queue are locals, so the alarm must stop before they go out of scope.
  OSCancelAlarm(&a);
}

}  // namespace
