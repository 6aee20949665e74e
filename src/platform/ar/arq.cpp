// The ARAM DMA queue, carried out at once.

#include "platform/ar/arq.h"

#include <cstring>

#include "platform/ar/ar_local.h"
#include "platform/os/os.h"

void ARQInit() { ari::Memory(); }

BOOL ARQPostRequest(ARQRequest* request, u32 owner, u32 type, u32 priority, uintptr_t source, uintptr_t dest,
                    u32 length, ARQCallback callback) {
  if (!request || (type != ARQ_TYPE_MRAM_TO_ARAM && type != ARQ_TYPE_ARAM_TO_MRAM)) {
    OSReport("ARQPostRequest: bad request\n");
    return FALSE;
  }
  uintptr_t aram = type == ARQ_TYPE_MRAM_TO_ARAM ? dest : source;
  if (aram > 0xFFFFFFFFu || !ari::InAram(u32(aram), length)) {
    OSReport("ARQPostRequest: ARAM range 0x%lx+%u leaves ARAM\n", (unsigned long)aram, length);
    return FALSE;
  }
  *request = {nullptr, owner, type, priority, source, dest, length, callback};
  u8* mem = ari::Memory();
  if (length) {
    if (type == ARQ_TYPE_MRAM_TO_ARAM)
      std::memcpy(mem + dest, reinterpret_cast<const void*>(source), length);
    else
      std::memcpy(reinterpret_cast<void*>(dest), mem + source, length);
  }
  if (callback) {
    BOOL level = OSDisableInterrupts();
    callback(reinterpret_cast<uintptr_t>(request));
    OSRestoreInterrupts(level);
  }
  return TRUE;
}
