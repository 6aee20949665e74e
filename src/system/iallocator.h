#pragma once
// The allocator interface through which an in-house library takes its memory from its owner
// instead of allocating for itself (the card, music and video libraries each get one). Header
// only, so those libraries include it without linking the system services.

#include <cstdint>

namespace Qel {

// Kinds of allocation hint. Values from ATT_USER on are free for an owner's own hints.
enum AllocTvpTag : uint32_t {
  ATT_NULL = 0,
  ATT_NAME = 1,       // value: label text (pointer)
  ATT_ALIGNMENT = 2,  // value: alignment in bytes
  ATT_ALIGNMENT_OFFSET = 3,
  ATT_ALLOC_HIGH = 4,
  ATT_FILE = 5,
  ATT_LINE = 6,
  ATT_USER = 65536,
};

// One allocation hint; hints form a chain through mNext (null at the end).
struct TagValuePair {
  uint32_t mTag = ATT_NULL;
  union {
    int32_t mInt;
    uint32_t mSize;
    float mFloat;
    const void* mPointer;
  } mValue{};
  const TagValuePair* mNext = nullptr;
};

namespace Allocator {

class IAllocator {
 public:
  // Null when no memory is left. Implementations may ignore every hint.
  virtual void* Alloc(uint32_t size, const TagValuePair& tags) = 0;
  // The size may be 0 when the caller does not know it.
  virtual void Free(void* block, uint32_t size) = 0;
  // Both answer the new reference count; an implementation that counts deletes itself at 0.
  virtual int AddRef() = 0;
  virtual int Release() = 0;
  virtual ~IAllocator() = default;
};

}  // namespace Allocator
}  // namespace Qel
