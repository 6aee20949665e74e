// Threads: each started thread record runs on a detached host thread. The host record is
// taken from the C heap (not operator new, which the game program routes to its own heap).
// Priorities are kept and returned; the host scheduler is not asked to honour them.

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/os_host.h"
#include "platform/os/os_local.h"

struct OSThreadHost {
  OSThread* record = nullptr;
  OSThreadFunc func = nullptr;
  void* param = nullptr;
  bool owned = true;     // from the C heap (false: the record of a thread not made here)
  bool started = false;  // its host thread exists
  std::atomic<bool> cancelled{false};
  bool woken = false;    // set by OSWakeupThread
  bool blocked = false;  // waiting in a service (a sleep queue, a mutex, a message queue)
  OSThreadHost* nextLive = nullptr;
};

namespace {

constexpr OSPriority kForeignPriority = 16;

// A record for a thread that these services did not start (the main thread, test threads).
struct ForeignThread {
  OSThread record{};
  OSThreadHost host{};
};

thread_local OSThread* t_current = nullptr;
thread_local OSThreadHost* t_host = nullptr;
thread_local ForeignThread t_foreign;

// The threads this thread has woken since OSHostBeginWakeWatch.
struct WakeWatch {
  static constexpr int kMax = 16;
  bool on = false;
  int count = 0;
  OSThreadHost* hosts[kMax] = {};
};
thread_local WakeWatch t_watch;

// Host records made here and not yet freed. A thread record's host pointer is only followed
// when it is on this list: records are caller-owned and may hold anything before creation.
OSThreadHost* s_liveHosts = nullptr;

// The host record of a thread made here, or null. Interrupt lock held.
OSThreadHost* HostOf(const OSThread* t) {
  for (OSThreadHost* h = s_liveHosts; h != nullptr; h = h->nextLive) {
    if (h == t->host && h->record == t) {
      return h;
    }
  }
  return nullptr;
}

// Interrupt lock held.
bool IsLive(const OSThreadHost* host) {
  for (OSThreadHost* h = s_liveHosts; h != nullptr; h = h->nextLive) {
    if (h == host) {
      return true;
    }
  }
  return false;
}

// Notes a thread woken while the watch is on. Interrupt lock held.
void NoteWoken(OSThreadHost* h) {
  if (!t_watch.on || h == nullptr || !IsLive(h)) {
    return;
  }
  for (int i = 0; i < t_watch.count; ++i) {
    if (t_watch.hosts[i] == h) {
      return;
    }
  }
  if (t_watch.count == WakeWatch::kMax) {
    OSReport("OSHostBeginWakeWatch: more than %d threads woken; the rest are not waited for\n", WakeWatch::kMax);
    return;
  }
  t_watch.hosts[t_watch.count++] = h;
}

// A watched thread counts as asleep once it waits in a service again, is cancelled or has
// ended. Interrupt lock held.
bool WatchedAsleep() {
  for (int i = 0; i < t_watch.count; ++i) {
    OSThreadHost* h = t_watch.hosts[i];
    if (IsLive(h) && !h->cancelled && !h->blocked) {
      return false;
    }
  }
  return true;
}

// Interrupt lock held.
OSThreadHost* NewHost(OSThread* record, OSThreadFunc func, void* param) {
  void* mem = std::malloc(sizeof(OSThreadHost));
  if (mem == nullptr) {
    return nullptr;
  }
  auto* h = new (mem) OSThreadHost;
  h->record = record;
  h->func = func;
  h->param = param;
  h->nextLive = s_liveHosts;
  s_liveHosts = h;
  return h;
}

// Takes a host record off the live list. Interrupt lock held.
void Retire(OSThreadHost* h) {
  for (OSThreadHost** p = &s_liveHosts; *p != nullptr; p = &(*p)->nextLive) {
    if (*p == h) {
      *p = h->nextLive;
      return;
    }
  }
}

void FreeHost(OSThreadHost* h) {
  if (h != nullptr && h->owned) {
    h->~OSThreadHost();
    std::free(h);
  }
}

void Unlink(OSThreadQueue* q, OSThread* t) {
  (t->link.prev ? t->link.prev->link.next : q->head) = t->link.next;
  (t->link.next ? t->link.next->link.prev : q->tail) = t->link.prev;
  t->link.next = t->link.prev = nullptr;
}

void Enqueue(OSThreadQueue* q, OSThread* t) {
  t->link.next = nullptr;
  t->link.prev = q->tail;
  (q->tail ? q->tail->link.next : q->head) = t;
  q->tail = t;
}

// The record's thread has ended: it lets go of its mutexes and of any queue it slept on.
// Interrupt lock held.
void Finalize(OSThread* t, void* val) {
  while (OSMutex* m = t->queueMutex.head) {
    t->queueMutex.head = m->link.next;
    m->thread = nullptr;
    m->count = 0;
    m->link.next = m->link.prev = nullptr;
  }
  t->queueMutex.tail = nullptr;
  if (t->queue != nullptr) {
    Unlink(t->queue, t);
    t->queue = nullptr;
  }
  t->val = val;
  t->state = (t->attr & OS_THREAD_ATTR_DETACH) ? osi::kThreadNone : osi::kThreadMoribund;
  t->host = nullptr;
  osi::NotifyAll();
  osi::WatchNotify();
}

// Interrupt lock held; given up here.
[[noreturn]] void EndHostThread() {
  OSThreadHost* h = t_host;
  t_current = nullptr;
  t_host = nullptr;
  Retire(h);
  osi::WatchNotify();
  osi::IrqDrop();
  FreeHost(h);
  pthread_exit(nullptr);
}

void* ThreadEntry(void* arg) {
  auto* h = static_cast<OSThreadHost*>(arg);
  t_host = h;
  OSThread* t = nullptr;
  {
    osi::IrqGuard irq;
    if (h->cancelled) {
      osi::EndCancelledThread();
    }
    t = h->record;
    t_current = t;
    t->state = osi::kThreadRunning;
  }
  OSExitThread(h->func(h->param));
}

bool ValidPriority(OSPriority p) { return p >= OS_PRIORITY_MIN && p <= osi::kPriorityLowest; }

}  // namespace

namespace osi {

bool CurrentCancelled() { return t_host != nullptr && t_host->cancelled; }

void EndCancelledThread() { EndHostThread(); }

void MarkBlocked(bool blocked) {
  if (t_host != nullptr) {
    t_host->blocked = blocked;
  }
}

}  // namespace osi

OSThread* OSGetCurrentThread() {
  if (t_host != nullptr && t_host->cancelled) {
    // A cancelled thread stops at its first service call, before it touches a record
    // that its owner may already have reused.
    OSDisableInterrupts();
    EndHostThread();
  }
  if (t_current == nullptr) {
    OSThread& r = t_foreign.record;
    r.state = osi::kThreadRunning;
    r.priority = r.base = kForeignPriority;
    r.host = &t_foreign.host;
    t_foreign.host.record = &r;
    t_foreign.host.owned = false;
    t_foreign.host.started = true;
    t_current = &r;
    t_host = &t_foreign.host;
  }
  return t_current;
}

BOOL OSCreateThread(OSThread* thread, OSThreadFunc func, void* param, void* stackTop, u32 stackSize,
                    OSPriority priority, u16 attr) {
  if (thread == nullptr || func == nullptr || !ValidPriority(priority)) {
    OSReport("OSCreateThread: bad record, function or priority %d\n", static_cast<int>(priority));
    return FALSE;
  }
  osi::IrqGuard irq;
  if (OSThreadHost* old = HostOf(thread)) {
    if (old->started) {
      OSReport("OSCreateThread: the record belongs to a running thread\n");
      return FALSE;
    }
    Retire(old);
    FreeHost(old);
  }
  std::memset(static_cast<void*>(thread), 0, sizeof(OSThread));
  thread->host = NewHost(thread, func, param);
  if (thread->host == nullptr) {
    return FALSE;
  }
  thread->state = osi::kThreadReady;
  thread->attr = attr;
  thread->suspend = 1;
  thread->priority = thread->base = priority;
  thread->stackSize = stackSize;
  thread->stackBase = static_cast<u8*>(stackTop) - (stackTop ? stackSize : 0);
  return TRUE;
}

s32 OSResumeThread(OSThread* thread) {
  if (thread == nullptr) {
    return 0;
  }
  osi::IrqGuard irq;
  s32 prev = thread->suspend;
  if (prev <= 0 || --thread->suspend > 0) {
    return prev;
  }
  OSThreadHost* h = HostOf(thread);
  if (h == nullptr || h->started) {
    return prev;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  h->started = true;
  if (pthread_create(&tid, &attr, ThreadEntry, h) != 0) {
    OSReport("OSResumeThread: the host refused a thread\n");
    Finalize(thread, nullptr);
    Retire(h);
    FreeHost(h);
  }
  pthread_attr_destroy(&attr);
  return prev;
}

void OSCancelThread(OSThread* thread) {
  if (thread == nullptr) {
    return;
  }
  if (thread == t_current) {
    OSExitThread(nullptr);
  }
  osi::IrqGuard irq;
  OSThreadHost* h = HostOf(thread);
  if (h == nullptr) {
    return;  // ended already, never made, or not made here
  }
  Finalize(thread, nullptr);
  if (h->started) {
    h->cancelled = true;  // its host thread ends at its next service call
  } else {
    Retire(h);
    FreeHost(h);
  }
}

void OSExitThread(void* val) {
  OSThread* t = OSGetCurrentThread();
  OSDisableInterrupts();
  if (!t_host->cancelled) {
    Finalize(t, val);
  }
  EndHostThread();
}

BOOL OSIsThreadTerminated(OSThread* thread) {
  if (thread == nullptr) {
    return TRUE;
  }
  osi::IrqGuard irq;
  return thread->state == osi::kThreadMoribund || thread->state == osi::kThreadNone;
}

OSPriority OSGetThreadPriority(OSThread* thread) {
  osi::IrqGuard irq;
  return thread ? thread->priority : osi::kPriorityLowest;
}

BOOL OSSetThreadPriority(OSThread* thread, OSPriority priority) {
  if (thread == nullptr || !ValidPriority(priority)) {
    return FALSE;
  }
  osi::IrqGuard irq;
  thread->priority = thread->base = priority;
  return TRUE;
}

void OSYieldThread() {
  sched_yield();
  osi::IrqGuard irq;
  if (osi::CurrentCancelled()) {
    osi::EndCancelledThread();
  }
}

void OSInitThreadQueue(OSThreadQueue* queue) {
  if (queue != nullptr) {
    queue->head = queue->tail = nullptr;
  }
}

void OSSleepThread(OSThreadQueue* queue) {
  if (queue == nullptr) {
    return;
  }
  OSThread* t = OSGetCurrentThread();
  osi::IrqGuard irq;
  if (t->queue != nullptr) {
    Unlink(t->queue, t);
  }
  Enqueue(queue, t);
  t->queue = queue;
  t->state = OS_THREAD_STATE_WAITING;
  t_host->woken = false;
  while (!t_host->woken) {
    osi::WaitOn(t_host);
  }
  t->state = osi::kThreadRunning;
}

void OSWakeupThread(OSThreadQueue* queue) {
  if (queue == nullptr) {
    return;
  }
  osi::IrqGuard irq;
  while (OSThread* t = queue->head) {
    Unlink(queue, t);
    t->queue = nullptr;
    t->state = osi::kThreadReady;
    if (t->host != nullptr) {
      t->host->woken = true;
      t->host->blocked = false;  // runnable from here on, even before its host thread runs
      NoteWoken(t->host);
      osi::Notify(t->host);
    }
  }
}

void OSHostBeginWakeWatch() {
  osi::IrqGuard irq;
  t_watch.on = true;
  t_watch.count = 0;
}

bool OSHostEndWakeWatch(u32 timeoutMs) {
  osi::IrqGuard irq;
  t_watch.on = false;
  const osi::SteadyTime deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!WatchedAsleep()) {
    if (!osi::WatchWaitUntil(deadline) && !WatchedAsleep()) {
      OSReport("OSHostEndWakeWatch: a woken thread still runs after %u ms\n", timeoutMs);
      t_watch.count = 0;
      return false;
    }
  }
  t_watch.count = 0;
  return true;
}
