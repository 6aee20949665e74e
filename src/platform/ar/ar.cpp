// Auxiliary RAM: the host buffer and its allocation stack.

#include "platform/ar/ar.h"

#include <sys/mman.h>

#include <mutex>

#include "platform/ar/ar_host.h"
#include "platform/ar/ar_local.h"
#include "platform/os/os.h"

namespace {

std::mutex s_lock;
u8* s_aram = nullptr;
u32* s_stack = nullptr;
u32 s_stackEntries = 0;
u32 s_stackDepth = 0;
u32 s_top = AR_SYSTEM_RESERVED;

}  // namespace

namespace ari {

u8* Memory() {
  std::lock_guard<std::mutex> g(s_lock);
  // ARAM as the hardware has it: present from power-on, contents undefined (zero here). Not
  // from operator new: the game program routes that to its heaps, which are set up after this.
  if (!s_aram) {
    void* p = mmap(nullptr, AR_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) OSPanic(__FILE__, __LINE__, "no host memory for auxiliary RAM");
    s_aram = static_cast<u8*>(p);
  }
  return s_aram;
}

}  // namespace ari

u32 ARInit(u32* stackIndexAddr, u32 numEntries) {
  ari::Memory();
  std::lock_guard<std::mutex> g(s_lock);
  if (!s_stack && stackIndexAddr) {
    s_stack = stackIndexAddr;
    s_stackEntries = numEntries;
  }
  return AR_SYSTEM_RESERVED;
}

BOOL ARCheckInit() {
  std::lock_guard<std::mutex> g(s_lock);
  return s_aram ? TRUE : FALSE;
}

u32 ARAlloc(u32 length) {
  std::lock_guard<std::mutex> g(s_lock);
  u32 rounded = (length + 31u) & ~31u;
  if (rounded < length || rounded > AR_SIZE - s_top || s_stackDepth >= s_stackEntries) {
    OSReport("ARAlloc: no room for %u bytes\n", length);
    return 0;
  }
  u32 addr = s_top;
  s_stack[s_stackDepth++] = rounded;
  s_top += rounded;
  return addr;
}

u32 ARFree(u32* length) {
  std::lock_guard<std::mutex> g(s_lock);
  u32 popped = 0;
  if (s_stackDepth > 0) {
    popped = s_stack[--s_stackDepth];
    s_top -= popped;
  }
  if (length) *length = popped;
  return s_top;
}

u32 ARGetBaseAddress() { return AR_SYSTEM_RESERVED; }

u32 ARGetSize() { return AR_SIZE; }

const u8* ARHostGetMemory() { return ari::Memory(); }
