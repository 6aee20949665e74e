#pragma once
// The ARAM DMA queue: copies between main memory and ARAM in request order, high-priority
// requests first. Hosted, a request is carried out as soon as it is posted and its callback
// runs at once on the posting thread while the interrupt lock is held, as a completion
// interrupt would.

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

// A request record. The caller owns it until the callback has run. Main-memory addresses
// are host pointers; ARAM addresses are offsets into ARAM.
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

void ARQInit();
// Copies `length` bytes. A request whose ARAM range leaves ARAM, or whose type is unknown,
// is refused with a debug print (nothing copied, the callback is not called); FALSE then.
BOOL ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, uintptr_t source, uintptr_t dest,
                    u32 length, ARQCallback callback);
