#include "corelib/thread.h"

#include <atomic>

namespace {

std::atomic<OSThread*> s_mainThread{nullptr};

// Core priorities 3 .. -3 in that order.
constexpr int kConsolePriority[7] = {0, 5, 10, 16, 20, 25, 31};

OSThread* Resolve(THREAD* thread) {
  if (thread == nullptr) return s_mainThread.load();
  if (thread == THREAD_SELF) return OSGetCurrentThread();
  return &thread->os;
}

void* Trampoline(void* param) {
  auto* t = static_cast<THREAD*>(param);
  return reinterpret_cast<void*>(intptr_t(t->entry(t->arg)));
}

void WakeSleeper(OSAlarm* alarm, OSContext*) { SIGNAL_set(static_cast<SIGNAL*>(OSGetAlarmUserData(alarm))); }

// The alarm and signal of a sleep. They live in the thread's own storage rather than on its
// stack: a thread cancelled while it sleeps is ended inside its wait, its stack is released
// without unwinding, and an alarm left there would stay on the alarm list. The storage's
// destructor runs at every thread end, cancelled or not, and takes the alarm off.
struct SleepRecord {
  SIGNAL woken;
  OSAlarm alarm;
  SleepRecord() {
    SIGNAL_create(&woken);
    OSCreateAlarm(&alarm);
    OSSetAlarmUserData(&alarm, &woken);
  }
  ~SleepRecord() { OSCancelAlarm(&alarm); }
  SleepRecord(const SleepRecord&) = delete;
  SleepRecord& operator=(const SleepRecord&) = delete;
};

}  // namespace

int THREAD_maptoconsole(int corePriority) {
  if (corePriority < -3 || corePriority > 3) return 16;
  return kConsolePriority[3 - corePriority];
}

int THREAD_mapfromconsole(int consolePriority) {
  if (consolePriority <= 0) return 3;
  if (consolePriority <= 5) return 2;
  if (consolePriority <= 10) return 1;
  if (consolePriority <= 16) return 0;
  if (consolePriority <= 20) return -1;
  if (consolePriority <= 25) return -2;
  return -3;
}

void THREAD_init() {
  OSInit();
  s_mainThread.store(OSGetCurrentThread());
}

int THREAD_createparam(THREAD* thread, THREAD_ENTRY entry, void* arg, void* stackBase, uint32_t stackSize,
                       int priority) {
  if (!thread || !entry) return 0;
  thread->entry = entry;
  thread->arg = arg;
  void* stackTop = stackBase ? static_cast<uint8_t*>(stackBase) + stackSize : nullptr;
  if (!OSCreateThread(&thread->os, Trampoline, thread, stackTop, stackSize, THREAD_maptoconsole(priority),
                      OS_THREAD_ATTR_DETACH))
    return 0;
  OSResumeThread(&thread->os);
  return 1;
}

void THREAD_destroy(THREAD* thread) {
  if (thread == nullptr) return;  // 0 is not the main thread here
  OSThread* t = Resolve(thread);
  if (OSIsThreadTerminated(t)) return;
  OSCancelThread(t);
}

void THREAD_yield64(int64_t ticks) {
  if (ticks == 0) {
    OSYieldThread();
    return;
  }
  thread_local SleepRecord sleep;
  OSSetAlarm(&sleep.alarm, ticks, WakeSleeper);
  SIGNAL_wait(&sleep.woken);
  OSCancelAlarm(&sleep.alarm);
}

void THREAD_yield(int milliseconds) { THREAD_yield64(int64_t(milliseconds) * (OS_TIMER_CLOCK / 1000)); }

void THREAD_yieldticks(int32_t ticks) { THREAD_yield64(ticks); }

int THREAD_iscurrent(THREAD* thread) { return OSGetCurrentThread() == Resolve(thread) ? 1 : 0; }

int THREAD_getpriority(THREAD* thread) { return THREAD_mapfromconsole(OSGetThreadPriority(Resolve(thread))); }

int THREAD_setpriority(THREAD* thread, int priority) {
  OSSetThreadPriority(Resolve(thread), THREAD_maptoconsole(priority));
  return 1;
}

int THREAD_testexit(THREAD* thread) { return OSIsThreadTerminated(Resolve(thread)) ? 1 : 0; }

int THREAD_waitexit(THREAD* thread) {
  while (!THREAD_testexit(thread)) THREAD_yield(10);
  return 1;
}

void THREAD_exit() { OSExitThread(nullptr); }

int MUTEX_create(MUTEX* mutex) {
  OSInitMutex(&mutex->mutex);
  return 1;
}

void MUTEX_destroy(MUTEX* mutex) { mutex->word = 0xDEADBEEFu; }

void MUTEX_lock(MUTEX* mutex) { OSLockMutex(&mutex->mutex); }

void MUTEX_unlock(MUTEX* mutex) { OSUnlockMutex(&mutex->mutex); }

int SIGNAL_create(SIGNAL* signal) {
  OSInitMessageQueue(&signal->queue, &signal->slot, 1);
  return 1;
}

void SIGNAL_set(SIGNAL* signal) { OSSendMessage(&signal->queue, nullptr, OS_MESSAGE_NOBLOCK); }

void SIGNAL_wait(SIGNAL* signal) { OSReceiveMessage(&signal->queue, nullptr, OS_MESSAGE_BLOCK); }
