// Mutexes with the console's rules: the owner may lock again and must unlock as often; a
// thread that ends lets go of every mutex it holds.

#include "platform/os/os_local.h"

namespace {

void PushHeld(OSThread* t, OSMutex* m) {
  m->link.next = nullptr;
  m->link.prev = t->queueMutex.tail;
  (t->queueMutex.tail ? t->queueMutex.tail->link.next : t->queueMutex.head) = m;
  t->queueMutex.tail = m;
}

void PopHeld(OSThread* t, OSMutex* m) {
  (m->link.prev ? m->link.prev->link.next : t->queueMutex.head) = m->link.next;
  (m->link.next ? m->link.next->link.prev : t->queueMutex.tail) = m->link.prev;
  m->link.next = m->link.prev = nullptr;
}

// Takes the mutex when free or owned by `t`. Interrupt lock held.
bool Take(OSMutex* m, OSThread* t) {
  if (m->thread == t) {
    ++m->count;
    return true;
  }
  if (m->thread != nullptr) {
    return false;
  }
  m->thread = t;
  m->count = 1;
  PushHeld(t, m);
  return true;
}

}  // namespace

void OSInitMutex(OSMutex* mutex) {
  if (mutex != nullptr) {
    *mutex = OSMutex{};
  }
}

void OSLockMutex(OSMutex* mutex) {
  if (mutex == nullptr) {
    return;
  }
  OSThread* t = OSGetCurrentThread();
  osi::IrqGuard irq;
  while (!Take(mutex, t)) {
    t->state = OS_THREAD_STATE_WAITING;
    osi::WaitOn(mutex);
    t->state = osi::kThreadRunning;
  }
}

void OSUnlockMutex(OSMutex* mutex) {
  if (mutex == nullptr) {
    return;
  }
  OSThread* t = OSGetCurrentThread();
  osi::IrqGuard irq;
  if (mutex->thread != t || --mutex->count > 0) {
    return;
  }
  PopHeld(t, mutex);
  mutex->thread = nullptr;
  mutex->count = 0;
  osi::Notify(mutex);
}

BOOL OSTryLockMutex(OSMutex* mutex) {
  if (mutex == nullptr) {
    return FALSE;
  }
  OSThread* t = OSGetCurrentThread();
  osi::IrqGuard irq;
  return Take(mutex, t) ? TRUE : FALSE;
}
