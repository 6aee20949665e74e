// The container library's node allocators.

#include "system/dornal_alloc.h"

#include <cstring>

#include "platform/os/os.h"
#include "system/alloc.h"

namespace dornal_std {
namespace internal {

namespace {

// A free element's first bytes hold the next free element, so an element holds a pointer.
constexpr uint32_t kMinElementSize = sizeof(void*);
// A growing allocator's block starts with a 16-byte header whose first word links the block
// allocated before it.
constexpr uint32_t kBlockHeader = 16;

// Copying the bytes reads the link without treating the element's raw memory as a pointer object.
void* NextFree(void* element) {
  void* next;
  std::memcpy(&next, element, sizeof next);
  return next;
}

void SetNextFree(void* element, void* next) { std::memcpy(element, &next, sizeof next); }

// Chains `count` elements into a list in address order ending in `tail`; returns its head.
void* ChainElements(unsigned char* first, uint32_t count, uint32_t size, void* tail) {
  // Works from the last element down so that the first becomes the head: three 8-byte elements
  // link offset 0 to 8, 8 to 16, and 16 to the tail. With count 0 the tail comes back unchanged.
  for (uint32_t i = count; i-- > 0;) {
    SetNextFree(first + size_t(i) * size, tail);
    tail = first + size_t(i) * size;
  }
  return tail;
}

}  // namespace

static_allocator_base::static_allocator_base(uint32_t elementSize)
    : m_elementSize(elementSize < kMinElementSize ? kMinElementSize : elementSize) {}

static_allocator_base::~static_allocator_base() {
  if (m_ownsBlock) ZNK_free(m_block);
}

void static_allocator_base::set_size(uint32_t count) {
  // Elements handed out earlier are invalid from here on, as their block is freed whatever m_inUse
  // says.
  if (m_ownsBlock) ZNK_free(m_block);
  m_block = nullptr;
  m_freeHead = nullptr;
  m_capacity = 0;
  m_inUse = 0;
  m_ownsBlock = true;
  if (count == 0) return;
  m_block = static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, size_t(count) * m_elementSize, ZNK_ALLOC_STD));
  if (!m_block) return;
  // Set only once the block exists, so after a failed allocation the free list is empty and
  // allocate returns null.
  m_capacity = count;
  m_freeHead = ChainElements(m_block, count, m_elementSize, nullptr);
}

void* static_allocator_base::allocate() {
  // The capacity is the caller's limit, but an exhausted list must not be read through.
  if (!m_freeHead) {
    OSReport("static_allocator: all %u elements are in use\n", m_capacity);
    return nullptr;
  }
  void* element = m_freeHead;
  // The link must be read before the element is handed out, because the caller's data will
  // overwrite it.
  m_freeHead = NextFree(element);
  ++m_inUse;
  return element;
}

void static_allocator_base::deallocate(void* element) {
  auto* p = static_cast<unsigned char*>(element);
  size_t bytes = size_t(m_capacity) * m_elementSize;
  // Takes an address only inside the block and on an element boundary: with 12-byte elements,
  // offset 24 passes and 30 doesn't. The caller must return each element just once, since these
  // tests don't tell a free element from one in use.
  if (!p || !m_block || p < m_block || p >= m_block + bytes || size_t(p - m_block) % m_elementSize != 0 ||
      m_inUse == 0) {
    OSReport("static_allocator: %p is not one of its elements\n", element);
    return;
  }
  SetNextFree(element, m_freeHead);
  m_freeHead = element;
  --m_inUse;
}

// A count of 0 becomes 1, so a new block has at least one element for allocate to take.
growing_allocator_base::growing_allocator_base(uint32_t elementsPerBlock, uint32_t elementSize)
    : m_perBlock(elementsPerBlock ? elementsPerBlock : 1),
      m_elementSize(elementSize < kMinElementSize ? kMinElementSize : elementSize) {}

growing_allocator_base::~growing_allocator_base() { free_memory(kFreeAll); }

void growing_allocator_base::chain_block(unsigned char* block) {
  m_freeHead = ChainElements(block + kBlockHeader, m_perBlock, m_elementSize, m_freeHead);
}

bool growing_allocator_base::allocate_block() {
  auto* block = static_cast<unsigned char*>(
      ZNK_alloc(ZNK_LABEL, kBlockHeader + size_t(m_perBlock) * m_elementSize, ZNK_ALLOC_STD));
  if (!block) return false;
  // The block header is linked the same way as a free element, so SetNextFree and NextFree serve
  // the chain of blocks too.
  SetNextFree(block, m_blocks);
  m_blocks = block;
  m_capacity += m_perBlock;
  chain_block(block);
  return true;
}

void* growing_allocator_base::allocate() {
  // Elements not in use are on the free list, so equal counts mean that it is empty. With 32 per
  // block, the 33rd element in use adds a second block and raises the capacity to 64.
  if (m_inUse == m_capacity && !allocate_block()) {
    OSReport("growing_allocator: no memory for another block\n");
    return nullptr;
  }
  void* element = m_freeHead;
  m_freeHead = NextFree(element);
  ++m_inUse;
  return element;
}

bool growing_allocator_base::owns(const void* element) const {
  auto* p = static_cast<const unsigned char*>(element);
  for (unsigned char* b = m_blocks; b; b = static_cast<unsigned char*>(NextFree(b))) {
    const unsigned char* first = b + kBlockHeader;
    // Once the address falls inside a block, the boundary test alone decides; no other block could
    // hold it.
    if (p >= first && p < first + size_t(m_perBlock) * m_elementSize) return size_t(p - first) % m_elementSize == 0;
  }
  return false;
}

void growing_allocator_base::deallocate(void* element) {
  if (!element || m_inUse == 0 || !owns(element)) {
    OSReport("growing_allocator: %p is not one of its elements\n", element);
    return;
  }
  SetNextFree(element, m_freeHead);
  m_freeHead = element;
  if (--m_inUse == 0) free_memory(kFreeAll);
}

void growing_allocator_base::free_memory(int option) {
  unsigned char* keep = nullptr;
  for (unsigned char* b = m_blocks; b;) {
    // Read before the block is freed, since the link lies inside it.
    auto* before = static_cast<unsigned char*>(NextFree(b));
    if (option == kKeepOneBlock && !before)
      keep = b;  // the first block allocated is the last in the chain
    else
      ZNK_free(b);
    b = before;
  }
  m_blocks = keep;
  // The old links may lead into freed blocks, so the list is dropped and a kept block is chained
  // afresh.
  m_freeHead = nullptr;
  m_inUse = 0;
  m_capacity = 0;
  if (keep) {
    m_capacity = m_perBlock;
    chain_block(keep);
  }
}

}  // namespace internal
}  // namespace dornal_std
