#pragma once
// Internals of the os services shared between their files. No other module includes this.

#include <chrono>

#include "platform/os/os.h"

namespace osi {

// --- time (os_time.cpp) ---

constexpr OSTime SecondsToTicks(s64 s) { return s * OS_TIMER_CLOCK; }
constexpr s64 TicksToSeconds(OSTime t) { return t / OS_TIMER_CLOCK; }
constexpr s64 TicksToMicroseconds(OSTime t) { return t * 8 / (OS_TIMER_CLOCK / 125000); }

// --- threads (os_thread.cpp) ---

constexpr OSPriority kPriorityLowest = 31;

// A thread record's states besides OS_THREAD_STATE_WAITING.
enum : u16 {
  kThreadNone = 0,  // never started, or a detached thread that has ended
  kThreadReady = 1,
  kThreadRunning = 2,
  kThreadMoribund = 8,  // ended; a joinable thread keeps its exit value
};

// --- arena (os_system.cpp) ---

constexpr u32 kArenaSize = 24u * 1024u * 1024u;

using SteadyTime = std::chrono::steady_clock::time_point;

// --- interrupt lock (os_interrupt.cpp) ---

// Holds the interrupt lock for a scope (nests like disable/restore).
class IrqGuard {
 public:
  IrqGuard() : m_level(OSDisableInterrupts()) {}
  ~IrqGuard() { OSRestoreInterrupts(m_level); }
  IrqGuard(const IrqGuard&) = delete;
  IrqGuard& operator=(const IrqGuard&) = delete;

 private:
  BOOL m_level;
};

// Blocks the calling thread, which holds the interrupt lock, until Notify(key) or NotifyAll;
// the lock is given up while it is blocked. `key` names the object waited for (a mutex, a
// message queue, the thread's own host record). Callers loop on their condition. A thread
// cancelled while blocked ends here.
void WaitOn(const void* key);
// Wakes the threads blocked in WaitOn for `key`. Interrupt lock held.
void Notify(const void* key);
// Wakes every thread blocked in WaitOn (a thread ended or was cancelled). Interrupt lock held.
void NotifyAll();

// The alarm thread's own wait, with an optional deadline, and its wake-up.
void AlarmWait();
void AlarmWaitUntil(SteadyTime deadline);
void AlarmNotify();

// Gives up the interrupt lock for good (the calling thread is ending).
void IrqDrop();

// Wake watch (OSHostEndWakeWatch): blocks until WatchNotify or the deadline; interrupt lock
// held, given up while blocked. False when the deadline passed.
bool WatchWaitUntil(SteadyTime deadline);
void WatchNotify();

// --- threads (os_thread.cpp) ---

// The calling thread has been cancelled. Interrupt lock held.
bool CurrentCancelled();
// Ends the calling thread after a cancel. Interrupt lock held; it is given up.
[[noreturn]] void EndCancelledThread();
// The calling thread blocks in a service wait (true) or runs on (false). Interrupt lock held.
void MarkBlocked(bool blocked);

// --- clock (os_time.cpp) ---

bool ManualTime();
// Host steady-clock moment at which the time base reaches `t` (real clock only).
SteadyTime SteadyAt(OSTime t);
void SetManualNow(OSTime t);
// t + ticks, held at the ends of the range instead of wrapping.
OSTime AddTicks(OSTime t, OSTime ticks);

// --- alarms (os_alarm.cpp) ---

// Fires every alarm due at or before `target`, in order, moving the manual clock to each.
// Interrupt lock held.
void RunManualAlarms(OSTime target);
// Takes every alarm off (shutdown).
void ClearAlarms();

}  // namespace osi
