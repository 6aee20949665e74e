#pragma once
// The library's allocation hooks: every block the library takes comes from the allocator of
// its configuration.

#include <cstdint>

#include "system/iallocator.h"

namespace Vantmc {

void SetMemAllocator(Qel::Allocator::IAllocator* allocator);
Qel::Allocator::IAllocator* GetMemAllocator();
// A block from the library allocator, passing alignment and name as hints; null without an
// allocator or when it has no memory. The last two arguments are not used.
void* AllocateMemSize(const char* name, int size, int alignment, int, int);
void FreeMemSize(void* block, int size);

}  // namespace Vantmc
