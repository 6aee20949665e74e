// The interrupt lock: one process-wide mutex. "Interrupts disabled" means the calling thread
// holds it. Blocking services wait on condition variables over this same mutex, so a thread
// that sleeps with interrupts disabled lets the others (and the alarm thread) run, as a
// thread switch would on the console.

#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/os/os_local.h"

namespace {

struct IrqCore {
  std::mutex lock;
  std::condition_variable wake;       // any service state changed
  std::condition_variable alarmWake;  // the alarm list or the clock changed
  std::condition_variable watchWake;  // a thread blocked in a service wait or ended
};

// Built once and never destroyed: threads parked in a wait may outlive static destruction.
IrqCore& Core() {
  alignas(IrqCore) static unsigned char storage[sizeof(IrqCore)];
  static IrqCore* core = new (storage) IrqCore;
  return *core;
}

thread_local bool t_irqHeld = false;

}  // namespace

BOOL OSDisableInterrupts() {
  if (t_irqHeld) {
    return FALSE;
  }
  Core().lock.lock();
  t_irqHeld = true;
  return TRUE;
}

BOOL OSEnableInterrupts() {
  if (!t_irqHeld) {
    return TRUE;
  }
  t_irqHeld = false;
  Core().lock.unlock();
  return FALSE;
}

BOOL OSRestoreInterrupts(BOOL level) { return level ? OSEnableInterrupts() : OSDisableInterrupts(); }

namespace osi {

void IrqDrop() { OSEnableInterrupts(); }

void Wait() {
  MarkBlocked(true);
  Core().watchWake.notify_all();
  std::unique_lock<std::mutex> lk(Core().lock, std::adopt_lock);
  Core().wake.wait(lk);
  lk.release();
  MarkBlocked(false);
  if (CurrentCancelled()) {
    EndCancelledThread();
  }
}

void NotifyAll() { Core().wake.notify_all(); }

void AlarmWait() {
  std::unique_lock<std::mutex> lk(Core().lock, std::adopt_lock);
  Core().alarmWake.wait(lk);
  lk.release();
}

void AlarmWaitUntil(SteadyTime deadline) {
  std::unique_lock<std::mutex> lk(Core().lock, std::adopt_lock);
  Core().alarmWake.wait_until(lk, deadline);
  lk.release();
}

void AlarmNotify() { Core().alarmWake.notify_all(); }

bool WatchWaitUntil(SteadyTime deadline) {
  std::unique_lock<std::mutex> lk(Core().lock, std::adopt_lock);
  const bool woken = Core().watchWake.wait_until(lk, deadline) == std::cv_status::no_timeout;
  lk.release();
  return woken;
}

void WatchNotify() { Core().watchWake.notify_all(); }

}  // namespace osi
