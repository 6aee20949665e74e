// The time base: the host's monotonic clock counted at the console's timer rate, anchored at
// start to the local wall-clock time since 2000-01-01. Tests can stop it and move it by hand.

#include <cstdint>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/os/os_host.h"
#include "platform/os/os_local.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr s64 kSecondsFrom1970To2000 = 946684800;
constexpr s64 kNsPerSecond = 1000000000;

// Ticks are 40.5 per microsecond: 81 ticks every 2,000 ns.
OSTime TicksFromNs(s64 ns) { return (ns / kNsPerSecond) * OS_TIMER_CLOCK + (ns % kNsPerSecond) * 81 / 2000; }

s64 NsFromTicks(OSTime t) { return (t / OS_TIMER_CLOCK) * kNsPerSecond + (t % OS_TIMER_CLOCK) * 2000 / 81; }

struct ClockState {
  std::mutex lock;
  OSTime anchorTime = 0;  // the time base at anchorSteady
  Clock::time_point anchorSteady;
  bool manual = false;
  OSTime manualNow = 0;
};

OSTime WallClockNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t secs = ts.tv_sec;
  std::tm local{};
  localtime_r(&secs, &local);
  s64 sinceEpoch = static_cast<s64>(ts.tv_sec) + local.tm_gmtoff - kSecondsFrom1970To2000;
  return TicksFromNs(sinceEpoch * kNsPerSecond + ts.tv_nsec);
}

ClockState& State() {
  alignas(ClockState) static unsigned char storage[sizeof(ClockState)];
  static ClockState* state = [] {
    auto* s = new (storage) ClockState;
    s->anchorTime = WallClockNow();
    s->anchorSteady = Clock::now();
    return s;
  }();
  return *state;
}

OSTime NowLocked(const ClockState& s) {
  if (s.manual) {
    return s.manualNow;
  }
  s64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - s.anchorSteady).count();
  return osi::AddTicks(s.anchorTime, TicksFromNs(ns));
}

// Days since 2000-01-01 to a proleptic Gregorian date (era arithmetic on March-based years).
void CivilFromDays(s64 days, int* year, int* mon, int* mday) {
  s64 z = days + 10957 + 719468;  // shift to days since 0000-03-01
  s64 era = (z >= 0 ? z : z - 146096) / 146097;
  s64 doe = z - era * 146097;
  s64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  s64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  s64 mp = (5 * doy + 2) / 153;
  *mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *mon = static_cast<int>(mp < 10 ? mp + 2 : mp - 10);
  *year = static_cast<int>(yoe + era * 400 + (*mon < 2 ? 1 : 0));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DayOfYear(int year, int mon, int mday) {
  static constexpr int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  return kBefore[mon] + mday - 1 + (mon > 1 && IsLeap(year) ? 1 : 0);
}

s64 FloorDiv(s64 a, s64 b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

OSTime OSGetTime() {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return NowLocked(s);
}

OSTick OSGetTick() { return static_cast<OSTick>(OSGetTime()); }

void OSTicksToCalendarTime(OSTime ticks, OSCalendarTime* td) {
  if (td == nullptr) {
    return;
  }
  const OSTime perDay = osi::SecondsToTicks(86400);
  s64 days = FloorDiv(ticks, perDay);
  OSTime inDay = ticks % perDay;
  if (inDay < 0) {
    inDay += perDay;
  }
  s64 secs = osi::TicksToSeconds(inDay);
  OSTime sub = inDay - osi::SecondsToTicks(secs);
  td->hour = static_cast<int>(secs / 3600);
  td->min = static_cast<int>(secs / 60 % 60);
  td->sec = static_cast<int>(secs % 60);
  s64 us = osi::TicksToMicroseconds(sub);
  td->msec = static_cast<int>(us / 1000);
  td->usec = static_cast<int>(us % 1000);
  CivilFromDays(days, &td->year, &td->mon, &td->mday);
  td->yday = DayOfYear(td->year, td->mon, td->mday);
  td->wday = static_cast<int>(((days + 6) % 7 + 7) % 7);  // 2000-01-01 was a Saturday
}

void OSHostSetManualTime(bool manual) {
  {
    ClockState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    if (manual == s.manual) {
      return;
    }
    if (manual) {
      s.manualNow = NowLocked(s);
    } else {
      s.anchorTime = s.manualNow;
      s.anchorSteady = Clock::now();
    }
    s.manual = manual;
  }
  // Under the interrupt lock, so the alarm thread cannot miss the change between its look
  // at the clock and its wait.
  osi::IrqGuard irq;
  osi::AlarmNotify();
}

void OSHostAdvanceTime(OSTime ticks) {
  if (!osi::ManualTime() || ticks < 0) {
    return;
  }
  osi::IrqGuard irq;
  OSTime target = osi::AddTicks(OSGetTime(), ticks);
  osi::RunManualAlarms(target);
  osi::SetManualNow(target);
  osi::AlarmNotify();
}

namespace osi {

bool ManualTime() {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  return s.manual;
}

SteadyTime SteadyAt(OSTime t) {
  // Far-off times are waited for a day at a time; the waiter looks again when it wakes.
  constexpr OSTime kMaxAhead = osi::SecondsToTicks(86400);
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (t - NowLocked(s) > kMaxAhead) {
    return Clock::now() + std::chrono::nanoseconds(NsFromTicks(kMaxAhead));
  }
  return s.anchorSteady + std::chrono::nanoseconds(NsFromTicks(t - s.anchorTime));
}

OSTime AddTicks(OSTime t, OSTime ticks) {
  OSTime sum;
  if (__builtin_add_overflow(t, ticks, &sum)) {
    return ticks > 0 ? INT64_MAX : INT64_MIN;
  }
  return sum;
}

void SetManualNow(OSTime t) {
  ClockState& s = State();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.manual && t > s.manualNow) {
    s.manualNow = t;
  }
}

}  // namespace osi
