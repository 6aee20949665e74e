#pragma once
// The ARAM DMA queue: copies between main memory and ARAM, served by a host thread of its
// own. High-priority requests go before low-priority ones, and requests of one priority go in
// the order they were posted. Each completion callback runs on the queue's thread while it
// holds the interrupt lock, as a completion interrupt would.

#include <cstdint>

#include "platform/os/types.h"

enum : u32 {
  ARQ_TYPE_MRAM_TO_ARAM = 0,
  ARQ_TYPE_ARAM_TO_MRAM = 1,
};
enum : u32 {
  ARQ_PRIORITY_LOW = 0,
  ARQ_PRIORITY_HIGH = 1,
};

struct ARQRequest;
using ARQCallback = void (*)(uintptr_t request);

// A request record. The caller owns it and keeps it alive until its callback has run (or
// until ARQRemoveRequest took it back). Main-memory addresses are host pointers; ARAM
// addresses are offsets into ARAM.
struct ARQRequest {
  ARQRequest* next;
  u32 owner;
  u32 type;
  u32 priority;
  uintptr_t source;
  uintptr_t dest;
  u32 length;
  ARQCallback callback;
};

// Starts the queue's thread (once; later calls do nothing). Posting also starts it.
void ARQInit();
// Queues a copy of `length` bytes and returns TRUE; the callback (may be null) runs after the
// copy. Refused with a debug print, FALSE, nothing copied and no callback: a null request, an
// unknown type, an ARAM range that leaves ARAM, a null main-memory address.
BOOL ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, uintptr_t source, uintptr_t dest,
                    u32 length, ARQCallback callback);
// Takes back a request that has not started: it is never copied and its callback never runs;
// TRUE then. FALSE when it has started, finished or was never posted.
BOOL ARQRemoveRequest(ARQRequest* request);
