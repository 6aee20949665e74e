#pragma once
// The music library takes its memory from the allocator it is given: the fuzz targets give it
// the standard heap.

#include <new>

#include "system/iallocator.h"

class HeapAllocator : public Qel::Allocator::IAllocator {
 public:
  void* Alloc(uint32_t size, const Qel::TagValuePair&) override { return ::operator new(size, std::nothrow); }
  void Free(void* block, uint32_t) override { ::operator delete(block); }
  int AddRef() override { return 1; }
  int Release() override { return 1; }
};
