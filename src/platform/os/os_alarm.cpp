// Alarms: one list ordered by fire time (ties by setting order), served by one host thread
// that runs each handler while holding the interrupt lock. With the manual clock the thread
// only serves alarms already due; OSHostAdvanceTime fires the rest on its caller.

#include <pthread.h>

#include <cstdint>

#include "platform/os/os_host.h"
#include "platform/os/os_local.h"

namespace {

OSAlarm* s_head = nullptr;
u64 s_order = 0;
bool s_threadStarted = false;

bool Before(const OSAlarm* a, const OSAlarm* b) {
  return a->fire < b->fire || (a->fire == b->fire && a->order < b->order);
}

// The list is walked rather than trusting the record's links: records are caller-owned and
// may have been zeroed or re-created while still on the list.
bool IsLinked(const OSAlarm* alarm) {
  for (const OSAlarm* a = s_head; a != nullptr; a = a->next) {
    if (a == alarm) {
      return true;
    }
  }
  return false;
}

void Unlink(OSAlarm* alarm) {
  if (!IsLinked(alarm)) {
    return;
  }
  (alarm->prev ? alarm->prev->next : s_head) = alarm->next;
  if (alarm->next != nullptr) {
    alarm->next->prev = alarm->prev;
  }
  alarm->next = alarm->prev = nullptr;
}

void Insert(OSAlarm* alarm) {
  alarm->order = s_order++;
  OSAlarm* prev = nullptr;
  OSAlarm* cur = s_head;
  while (cur != nullptr && !Before(alarm, cur)) {
    prev = cur;
    cur = cur->next;
  }
  alarm->prev = prev;
  alarm->next = cur;
  (prev ? prev->next : s_head) = alarm;
  if (cur != nullptr) {
    cur->prev = alarm;
  }
  osi::AlarmNotify();
}

// The first of start, start + period, ... after `now` (start itself when it is later).
OSTime NextPeriodic(OSTime start, OSTime period, OSTime now) {
  if (start > now) {
    return start;
  }
  OSTime periods = (now - start) / period + 1;
  OSTime offset;
  if (__builtin_mul_overflow(periods, period, &offset)) {
    return INT64_MAX;
  }
  return osi::AddTicks(start, offset);
}

// Takes the due head alarm off (re-inserting a periodic one) and runs its handler.
void FireHead(OSTime now) {
  OSAlarm* a = s_head;
  Unlink(a);
  OSAlarmHandler handler = a->handler;
  OSTime next = a->period > 0 ? NextPeriodic(a->start, a->period, now) : now;
  if (next > now) {
    a->fire = next;
    Insert(a);
  } else {  // one-shot, or a periodic alarm whose next time is past the end of the time base
    a->handler = nullptr;
  }
  if (handler != nullptr) {
    handler(a, nullptr);
  }
}

void* AlarmThread(void*) {
  OSDisableInterrupts();
  for (;;) {
    if (s_head == nullptr) {
      osi::AlarmWait();
      continue;
    }
    OSTime now = OSGetTime();
    if (s_head->fire <= now) {
      FireHead(now);
    } else if (osi::ManualTime()) {
      osi::AlarmWait();
    } else {
      osi::AlarmWaitUntil(osi::SteadyAt(s_head->fire));
    }
  }
  return nullptr;
}

// Interrupt lock held.
void StartAlarmThread() {
  if (s_threadStarted) {
    return;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  s_threadStarted = pthread_create(&tid, &attr, AlarmThread, nullptr) == 0;
  pthread_attr_destroy(&attr);
  if (!s_threadStarted) {
    OSReport("alarms: the host refused the alarm thread\n");
  }
}

void Set(OSAlarm* alarm, OSTime fire, OSTime start, OSTime period, OSAlarmHandler handler) {
  osi::IrqGuard irq;
  StartAlarmThread();
  Unlink(alarm);
  alarm->handler = handler;
  alarm->fire = fire;
  alarm->start = start;
  alarm->period = period;
  Insert(alarm);
}

}  // namespace

void OSCreateAlarm(OSAlarm* alarm) {
  if (alarm == nullptr) {
    return;
  }
  osi::IrqGuard irq;
  Unlink(alarm);
  *alarm = OSAlarm{};
}

void OSSetAlarm(OSAlarm* alarm, OSTime tick, OSAlarmHandler handler) {
  if (alarm == nullptr || handler == nullptr) {
    return;
  }
  OSTime now = OSGetTime();
  Set(alarm, osi::AddTicks(now, tick > 0 ? tick : 0), 0, 0, handler);
}

void OSSetPeriodicAlarm(OSAlarm* alarm, OSTime start, OSTime period, OSAlarmHandler handler) {
  if (alarm == nullptr || handler == nullptr || period <= 0) {
    return;
  }
  Set(alarm, NextPeriodic(start, period, OSGetTime()), start, period, handler);
}

void OSCancelAlarm(OSAlarm* alarm) {
  if (alarm == nullptr) {
    return;
  }
  osi::IrqGuard irq;
  Unlink(alarm);
  alarm->handler = nullptr;
}

void OSSetAlarmUserData(OSAlarm* alarm, void* data) {
  if (alarm != nullptr) {
    alarm->userData = data;
  }
}

void* OSGetAlarmUserData(const OSAlarm* alarm) { return alarm ? alarm->userData : nullptr; }

namespace osi {

void RunManualAlarms(OSTime target) {
  while (s_head != nullptr && s_head->fire <= target) {
    SetManualNow(s_head->fire);
    FireHead(OSGetTime());
  }
}

void ClearAlarms() {
  while (s_head != nullptr) {
    OSAlarm* a = s_head;
    Unlink(a);
    a->handler = nullptr;
  }
}

}  // namespace osi
