/*
 * Routes the kit's allocations and frees to the allocator its owner has set, or to the C heap when
 * there is none, ignoring null blocks on free.
 */
#include <cstdlib>

#include "platform/vp6/vp6.h"

namespace Vp6 {

KitAllocator* gAllocator = nullptr;

void SetAllocator(KitAllocator* allocator) { gAllocator = allocator; }

void* Alloc(uint32_t size) { return gAllocator ? gAllocator->Alloc(size) : std::malloc(size); }

void Free(void* block) {
  if (!block) return;
  if (gAllocator) {
    gAllocator->Free(block);
  } else {
    std::free(block);
  }
}

}  // namespace Vp6

void* vp6kit_malloc(uint32_t size) { return Vp6::Alloc(size); }

void vp6kit_free(void* block) { Vp6::Free(block); }
