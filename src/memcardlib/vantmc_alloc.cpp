/*
 * Sends the library's allocations to one allocator held in a file-level pointer, which must be set
 * before the first AllocateMemSize; without it, allocations return null and FreeMemSize does
 * nothing.
 */
#include "memcardlib/vantmc_alloc_local.h"

#include "corelib/sysprint.h"

namespace Vantmc {

namespace {
Qel::Allocator::IAllocator* gAllocator = nullptr;
}  // namespace

void SetMemAllocator(Qel::Allocator::IAllocator* allocator) { gAllocator = allocator; }

Qel::Allocator::IAllocator* GetMemAllocator() { return gAllocator; }

void* AllocateMemSize(const char* name, int size, int alignment, int, int) {
  if (!gAllocator || size < 0) {
    SysPrintMsg("Vantmc: no allocator for %d bytes\n", size);
    return nullptr;
  }
  Qel::TagValuePair nameTag;
  nameTag.mTag = Qel::ATT_NAME;
  nameTag.mValue.mPointer = name;
  Qel::TagValuePair alignTag;
  alignTag.mTag = Qel::ATT_ALIGNMENT;
  alignTag.mValue.mInt = alignment;
  // Chains the name tag behind the alignment tag, so passing alignTag alone hands over both.
  alignTag.mNext = &nameTag;
  void* block = gAllocator->Alloc(uint32_t(size), alignTag);
  if (!block) SysPrintMsg("Vantmc: out of memory for %d bytes\n", size);
  return block;
}

void FreeMemSize(void* block, int size) {
  if (gAllocator && block) gAllocator->Free(block, uint32_t(size));
}

}  // namespace Vantmc
