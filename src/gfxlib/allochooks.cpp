#include "gfxlib/allochooks.h"

#include <cstring>

#include "corelib/mem.h"

namespace QelGLInternal {

AllocateFunction QelGLMalloc = DefaultMalloc;
FreeFunction QelGLFree = DefaultFree;

void* DefaultMalloc(uint32_t size, const char* tag) {
  void* memory = MEM_allocz(tag, static_cast<int32_t>(size), 0);
  // MEM_allocz leaves the block as it was; the library's objects expect zeroed memory.
  if (memory) std::memset(memory, 0, size);
  return memory;
}

void DefaultFree(void* memory, uint32_t /*size*/) { MEM_free(memory); }

}  // namespace QelGLInternal
