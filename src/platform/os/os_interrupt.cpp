// The interrupt lock: one process-wide mutex. "Interrupts disabled" means the calling thread
// holds it. Blocking services wait on condition variables over this same mutex, so a thread
// that sleeps with interrupts disabled lets the others (and the alarm thread) run, as a
// thread switch would on the console. Each waiting thread has its own condition variable and
// names what it waits for, so a wake-up rouses only the threads waiting for that object.

#include <condition_variable>
#include <mutex>
#include <new>

#include "platform/os/os_local.h"

namespace {

// A thread blocked in a service wait; it lives on that thread's stack for the wait.
struct Waiter {
  const void* key = nullptr;
  std::condition_variable cv;
  Waiter* next = nullptr;
};

struct IrqCore {
  std::mutex lock;
  Waiter* waiters = nullptr;          // every thread blocked in WaitOn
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

void WaitOn(const void* key) {
  IrqCore& core = Core();
  MarkBlocked(true);
  core.watchWake.notify_all();
  Waiter self;
  self.key = key;
  self.next = core.waiters;
  core.waiters = &self;
  std::unique_lock<std::mutex> lk(core.lock, std::adopt_lock);
  self.cv.wait(lk);
  lk.release();
  for (Waiter** w = &core.waiters; *w != nullptr; w = &(*w)->next) {
    if (*w == &self) {
      *w = self.next;
      break;
    }
  }
  MarkBlocked(false);
  if (CurrentCancelled()) {
    EndCancelledThread();
  }
}

void Notify(const void* key) {
  for (Waiter* w = Core().waiters; w != nullptr; w = w->next) {
    if (w->key == key) {
      w->cv.notify_one();
    }
  }
}

void NotifyAll() {
  for (Waiter* w = Core().waiters; w != nullptr; w = w->next) {
    w->cv.notify_one();
  }
}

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
