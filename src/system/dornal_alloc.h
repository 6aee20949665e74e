#pragma once
// The container library's node allocators: a fixed-capacity one over one block and a growing
// one that adds blocks as needed. Elements are handed out uncleared from a free list threaded
// through their first bytes.

#include <cstdint>

namespace dornal_std {
namespace internal {

class allocator_base {
 public:
  virtual ~allocator_base() = default;
  // One element, or null when none can be had.
  virtual void* allocate() = 0;
  virtual void deallocate(void* element) = 0;
};

// At most the capacity set with set_size; the caller keeps within it.
class static_allocator_base : public allocator_base {
 public:
  explicit static_allocator_base(uint32_t elementSize);
  ~static_allocator_base() override;

  // Frees an owned block; for a count above 0 takes count x element size bytes and chains
  // every element into the free list in address order. On failure the capacity is 0.
  void set_size(uint32_t count);
  // Null (debug print) when every element is in use.
  void* allocate() override;
  // Refuses (debug print) an element that is not one of this allocator's.
  void deallocate(void* element) override;

  uint32_t in_use() const { return m_inUse; }
  uint32_t capacity() const { return m_capacity; }

 private:
  uint32_t m_inUse = 0;
  uint32_t m_capacity = 0;
  uint32_t m_elementSize;
  unsigned char* m_block = nullptr;
  void* m_freeHead = nullptr;
  bool m_ownsBlock = true;
};

class growing_allocator_base : public allocator_base {
 public:
  enum FreeMemoryOption { kFreeAll = 0, kKeepOneBlock = 1 };

  growing_allocator_base(uint32_t elementsPerBlock, uint32_t elementSize);
  ~growing_allocator_base() override;

  // Adds a block first when every element is in use; null (debug print) when it cannot.
  void* allocate() override;
  // When the last element in use comes back, every block is freed.
  void deallocate(void* element) override;
  // kFreeAll: frees every block. kKeepOneBlock: keeps the first block allocated, with all its
  // elements free, and frees the others.
  void free_memory(int option);

  uint32_t in_use() const { return m_inUse; }
  uint32_t capacity() const { return m_capacity; }

 private:
  bool allocate_block();
  void chain_block(unsigned char* block);
  bool owns(const void* element) const;

  uint32_t m_inUse = 0;
  uint32_t m_capacity = 0;
  uint32_t m_perBlock;
  uint32_t m_elementSize;
  unsigned char* m_blocks = nullptr;  // the newest block; each links to the one before
  void* m_freeHead = nullptr;
};

}  // namespace internal

template <class T>
class static_allocator : public internal::static_allocator_base {
 public:
  static_allocator() : static_allocator_base(sizeof(T)) {}
};

template <class T>
class growing_allocator : public internal::growing_allocator_base {
 public:
  explicit growing_allocator(uint32_t elementsPerBlock) : growing_allocator_base(elementsPerBlock, sizeof(T)) {}
};

}  // namespace dornal_std
