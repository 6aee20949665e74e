/*
 * Counts time in fixed ticks. A periodic alarm handler only posts a message to a queue, and a
 * dedicated thread takes the messages and raises the tick counter and the sync tasks' clock
 * together. TIMER_init sets up the thread first and the alarm last; TIMER_restore stops the alarm
 * before it tells the thread to quit. The counters are atomic because the alarm handler, the timer
 * thread and callers share them.
 */
#include "corelib/timer.h"

#include <atomic>

#include "corelib/timer_local.h"
#include "corelib/vant_exit.h"
#include "platform/os/os.h"

namespace {

// Messages of the timer thread's queue.
constexpr intptr_t kMsgTick = 0;
constexpr intptr_t kMsgQuit = 2;

constexpr int kTimerThreadPriority = 4;  // a console priority, above every core priority but 3
constexpr uint32_t kTimerStackSize = 4096;
constexpr int kTimerQueueSize = 32;

std::atomic<uint32_t> s_tick{0};
std::atomic<uint32_t> s_ticksSent{0};
std::atomic<uint32_t> s_taskClock{0};
std::atomic<uint32_t> s_lastElapsed{0};
int s_rate = 0;
bool s_alarmInit = false;
bool s_timerInit = false;
bool s_running = false;
OSAlarm s_alarm;

OSThread TimerThread;
alignas(32) uint8_t s_timerStack[kTimerStackSize];
OSMessageQueue s_queue;
OSMessage s_messages[kTimerQueueSize];
int s_startCount = 0;

void* TimerThreadFunc(void*) {
  for (;;) {
    OSMessage msg = nullptr;
    OSReceiveMessage(&s_queue, &msg, OS_MESSAGE_BLOCK);
    const intptr_t code = reinterpret_cast<intptr_t>(msg);
    if (code == kMsgQuit) return nullptr;
    if (code == kMsgTick) {
      s_tick.fetch_add(1, std::memory_order_release);
      s_taskClock.fetch_add(1, std::memory_order_release);
    }
  }
}

// A full queue drops the message (ticks are lost rather than the alarm blocking).
bool ttMsg(intptr_t code) { return OSSendMessage(&s_queue, reinterpret_cast<OSMessage>(code), OS_MESSAGE_NOBLOCK); }

void ttInit() {
  if (s_startCount++ != 0) return;
  // The thread starts suspended and is resumed only once the queue is set up, since its first act
  // is to receive from it. It is given the high end of the array because the stack grows downward.
  OSCreateThread(&TimerThread, TimerThreadFunc, nullptr, s_timerStack + kTimerStackSize, kTimerStackSize,
                 kTimerThreadPriority, OS_THREAD_ATTR_DETACH);
  OSInitMessageQueue(&s_queue, s_messages, kTimerQueueSize);
  OSResumeThread(&TimerThread);
}

void ttKill() {
  if (--s_startCount == 0) ttMsg(kMsgQuit);
}

void TimerAlarm(OSAlarm*, OSContext*) {
  // A dropped tick is not counted as sent, otherwise TIMERI_ticksqueued could never return to 0
  // after it.
  if (ttMsg(kMsgTick)) s_ticksSent.fetch_add(1, std::memory_order_release);
}

}  // namespace

int TIMER_init(int hz) {
  // TIMER_restore leaves this flag set, so a later call returns the first rate and restarts
  // nothing.
  if (s_timerInit) return s_rate;
  s_timerInit = true;
  if (!s_alarmInit) {
    OSInit();
    s_alarmInit = true;
  }
  s_rate = hz == 0 ? 100 : hz;
  // Computed in single precision, as the period has always been: 405,000 time-base ticks at 100 Hz.
  const OSTime period = OSTime(float(OS_TIMER_CLOCK) * (1.0f / float(s_rate)));
  ttInit();
  OSCreateAlarm(&s_alarm);
  OSSetPeriodicAlarm(&s_alarm, OSGetTime(), period, TimerAlarm);
  s_running = true;
  VANT_addexit(TIMER_restore);
  return s_rate;
}

void TIMER_restore() {
  if (!s_running) return;
  s_running = false;
  // Cancelled before the quit message is posted, so that no new ticks are queued behind it.
  OSCancelAlarm(&s_alarm);
  ttKill();
}

uint32_t TIMER_gettick() { return s_tick.load(std::memory_order_acquire); }

uint32_t TIMER_elapsedticks() {
  const uint32_t now = TIMER_gettick();
  // Unsigned subtraction stays right across a wrap: from 0xFFFFFFFE to 3 gives 5.
  return now - s_lastElapsed.exchange(now);
}

int TIMER_getfrequency() { return s_rate; }

uint32_t TIMERI_taskclock() { return s_taskClock.load(std::memory_order_acquire); }

uint32_t TIMERI_ticksqueued() {
  return s_ticksSent.load(std::memory_order_acquire) - s_tick.load(std::memory_order_acquire);
}
