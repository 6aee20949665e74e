#pragma once
// Host memory below 4 GiB, for memory that 32-bit pointer slots may point into.

#include <cstddef>

namespace corelib {

// Maps `size` bytes of zeroed, read-write memory below 4 GiB. Null when none is free.
void* LOWMEM_map(size_t size);
// Unmaps a region returned by LOWMEM_map.
void LOWMEM_unmap(void* base, size_t size);

}  // namespace corelib
