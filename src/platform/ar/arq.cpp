// The ARAM DMA queue, served by one host thread.

#include "platform/ar/arq.h"

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/ar/ar_host.h"
#include "platform/ar/ar_local.h"
#include "platform/os/os.h"

namespace {

// The links run through the requests themselves, so a request can be in one list at a time and
// must stay in memory while queued. Head and tail are null together.
struct RequestList {
  ARQRequest* head = nullptr;
  ARQRequest* tail = nullptr;

  void Append(ARQRequest* r) {
    r->next = nullptr;
    (tail ? tail->next : head) = r;
    tail = r;
  }
  ARQRequest* PopFront() {
    ARQRequest* r = head;
    if (r) {
      head = r->next;
      // A stale tail would make the next Append link behind a request that has already been handed
      // out.
      if (!head) tail = nullptr;
      r->next = nullptr;
    }
    return r;
  }
  bool Remove(ARQRequest* r) {
    ARQRequest* prev = nullptr;
    for (ARQRequest* p = head; p; prev = p, p = p->next) {
      if (p != r) continue;
      (prev ? prev->next : head) = p->next;
      // Removing the last entry moves the tail back one, or to null if it was the only one.
      if (tail == p) tail = prev;
      p->next = nullptr;
      return true;
    }
    return false;
  }
};

// Guards the lists and the flags. Never held while a callback runs: callbacks may post.
struct Queue {
  std::mutex lock;
  std::condition_variable work;  // a request was posted or the hold lifted
  std::condition_variable idle;  // a copy finished
  RequestList high;
  RequestList low;
  bool started = false;
  bool held = false;
  bool busy = false;  // a request is being copied or its callback runs
};

// Built once and never destroyed: the thread outlives static destruction.
Queue& Q() {
  alignas(Queue) static unsigned char storage[sizeof(Queue)];
  static Queue* q = new (storage) Queue;
  return *q;
}

// Only the ARAM side is an offset into the buffer; the other side is a host address. Refused has
// checked the range before the request was queued.
void Copy(const ARQRequest& r) {
  if (r.length == 0) return;
  u8* aram = ari::Memory();
  if (r.type == ARQ_TYPE_MRAM_TO_ARAM)
    std::memcpy(aram + r.dest, reinterpret_cast<const void*>(r.source), r.length);
  else
    std::memcpy(reinterpret_cast<void*>(r.dest), aram + r.source, r.length);
}

void* Serve(void*) {
  Queue& q = Q();
  for (;;) {
    ARQRequest* r = nullptr;
    ARQRequest copy;
    {
      std::unique_lock<std::mutex> g(q.lock);
      // The condition is tested under the lock before sleeping, so a request posted earlier is not
      // missed.
      q.work.wait(g, [&] { return !q.held && (q.high.head || q.low.head); });
      r = q.high.head ? q.high.PopFront() : q.low.PopFront();
      // Set under the same lock as the removal, so a waiter cannot see empty lists while the copy
      // is still to come.
      q.busy = true;
      // Read where it was posted and before the callback: the owner may reuse it from the callback on.
      copy = *r;
    }
    Copy(copy);
    if (copy.callback) {
      BOOL level = OSDisableInterrupts();
      // The callback gets the address of the posted request, not of the local copy. It must not
      // call ARQHostWaitIdle: busy is cleared only after it returns, so that wait would never end.
      copy.callback(reinterpret_cast<uintptr_t>(r));
      OSRestoreInterrupts(level);
    }
    std::lock_guard<std::mutex> g(q.lock);
    q.busy = false;
    q.idle.notify_all();
  }
  return nullptr;
}

// Queue lock held.
void StartLocked(Queue& q) {
  if (q.started) return;
  ari::Memory();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t tid;
  if (pthread_create(&tid, &attr, Serve, nullptr) != 0)
    OSPanic(__FILE__, __LINE__, "no host thread for the ARAM queue");
  pthread_attr_destroy(&attr);
  q.started = true;
}

// The direction decides which end is in ARAM. The 32-bit test comes before the narrowing cast,
// which would turn 0x100000010 into a valid 0x10. A range from 0xFFFFF0 with length 0x20 is
// refused, as only 0x10 bytes remain.
bool Refused(const ARQRequest* request, u32 type, uintptr_t source, uintptr_t dest, u32 length) {
  if (!request || (type != ARQ_TYPE_MRAM_TO_ARAM && type != ARQ_TYPE_ARAM_TO_MRAM)) {
    OSReport("ARQPostRequest: bad request\n");
    return true;
  }
  const uintptr_t aram = type == ARQ_TYPE_MRAM_TO_ARAM ? dest : source;
  const uintptr_t mainAddr = type == ARQ_TYPE_MRAM_TO_ARAM ? source : dest;
  if (aram > 0xFFFFFFFFu || !ari::InAram(u32(aram), length)) {
    OSReport("ARQPostRequest: ARAM range 0x%lx+%u leaves ARAM\n", (unsigned long)aram, length);
    return true;
  }
  if (mainAddr == 0) {
    OSReport("ARQPostRequest: null main-memory address\n");
    return true;
  }
  return false;
}

}  // namespace

void ARQInit() {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  StartLocked(q);
}

// TRUE means queued, not copied. The request must not be queued already, since refilling it would
// overwrite its link and cut the list.
BOOL ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, uintptr_t source, uintptr_t dest,
                    u32 length, ARQCallback callback) {
  if (Refused(request, type, source, dest, length)) return FALSE;
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  StartLocked(q);
  *request = {nullptr, owner, type, priority, source, dest, length, callback};
  (priority == ARQ_PRIORITY_HIGH ? q.high : q.low).Append(request);
  q.work.notify_one();
  return TRUE;
}

BOOL ARQRemoveRequest(ARQRequest* request) {
  if (!request) return FALSE;
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  // FALSE also covers a request the thread has already taken, whose copy and callback still go
  // ahead.
  return q.high.Remove(request) || q.low.Remove(request) ? TRUE : FALSE;
}

void ARQHostSetHold(bool hold) {
  Queue& q = Q();
  std::lock_guard<std::mutex> g(q.lock);
  // A copy already under way is not stopped.
  q.held = hold;
  q.work.notify_one();
}

void ARQHostWaitIdle() {
  Queue& q = Q();
  std::unique_lock<std::mutex> g(q.lock);
  q.idle.wait(g, [&] { return !q.busy && (q.held || (!q.high.head && !q.low.head)); });
}
