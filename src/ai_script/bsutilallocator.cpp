/*
 * Hands out equal-sized elements from the caller's memory in constant time. Init lays the elements
 * out and has Clear chain them through the word behind each one; Alloc takes the head of that
 * chain and marks its word as in use, and Free checks the mark and puts the element back at the
 * head. Links are element numbers plus one, which leaves 0 as the end.
 */
#include "ai_script/bsutilallocator_local.h"

#include "corelib/sysprint.h"

namespace {
// The link word of an element in use: refuses a second Free.
constexpr uint32_t kInUse = 0xffffffffu;

// The bytes to skip so that `base` meets the alignment.
uint32_t AlignmentSkip(const uint8_t* base, uint32_t alignment) {
  if (alignment <= 1) return 0;
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(base) % alignment;
  // A base 4 bytes past a multiple of 16 needs 12 more.
  return misalign ? alignment - uint32_t(misalign) : 0;
}

}  // namespace

uint32_t BSUtilObjectInstanceMemoryAllocator::Stride(uint32_t elementSize, uint32_t alignment) {
  // A 13-byte element takes 16 + 4 = 20 bytes, and with alignment 16 the stride becomes 32.
  uint32_t stride = ((elementSize + 3) & ~3u) + 4;
  if (alignment > 1) stride = (stride + alignment - 1) / alignment * alignment;
  return stride;
}

uint32_t BSUtilObjectInstanceMemoryAllocator::GetMemoryRequirements(uint32_t elementSize, uint32_t count,
                                                                    uint32_t alignment) {
  const uint32_t bytes = count * Stride(elementSize, alignment);
  return bytes - bytes % 16 + 16;
}

uint32_t* BSUtilObjectInstanceMemoryAllocator::LinkOf(uint32_t index) const {
  return reinterpret_cast<uint32_t*>(m_base + size_t(index) * m_stride + m_elementSize);
}

bool BSUtilObjectInstanceMemoryAllocator::Init(void* memory, uint32_t bytes, uint32_t elementSize, uint32_t count,
                                               uint32_t alignment) {
  *this = BSUtilObjectInstanceMemoryAllocator();
  auto* base = static_cast<uint8_t*>(memory);
  const uint32_t stride = Stride(elementSize, alignment);
  const uint32_t skip = base ? AlignmentSkip(base, alignment) : 0;
  // The skip is compared first because bytes - skip is unsigned and would wrap. On refusal the
  // allocator stays empty and Alloc returns null.
  if (!base || skip > bytes || uint64_t(stride) * count > bytes - skip) {
    SysPrintMsg("BSUtilObjectInstanceMemoryAllocator: %u bytes cannot hold %u elements of %u\n", bytes, count,
                elementSize);
    return false;
  }
  base += skip;
  m_base = base;
  // The link word follows the element, rounded to 4 bytes so it stays aligned.
  m_elementSize = (elementSize + 3) & ~3u;
  m_stride = stride;
  m_count = count;
  Clear();
  return true;
}

void BSUtilObjectInstanceMemoryAllocator::Clear() {
  // Three elements get the links 2, 3 and 0. Elements still in use are put back as well, so
  // pointers to them must no longer be used.
  for (uint32_t i = 0; i < m_count; ++i) *LinkOf(i) = i + 2 <= m_count ? i + 2 : 0;
  m_freeHead = m_count ? 1 : 0;
  m_used = 0;
}

void* BSUtilObjectInstanceMemoryAllocator::Alloc() {
  if (!m_freeHead) return nullptr;
  const uint32_t index = m_freeHead - 1;
  m_freeHead = *LinkOf(index);
  *LinkOf(index) = kInUse;
  ++m_used;
  return m_base + size_t(index) * m_stride;
}

bool BSUtilObjectInstanceMemoryAllocator::Owns(const void* p) const {
  const auto* at = static_cast<const uint8_t*>(p);
  // A range test only: a pointer into the middle of an element passes, and Free checks the element
  // start separately.
  return m_base && at >= m_base && at < m_base + size_t(m_count) * m_stride;
}

void BSUtilObjectInstanceMemoryAllocator::Free(void* element) {
  if (!element) return;
  // Measured from the base only once the pointer is known to lie in the pool.
  const bool owned = Owns(element);
  const size_t offset = owned ? size_t(static_cast<uint8_t*>(element) - m_base) : 0;
  // The tests run in this order so that a link word is read only at a true element start. An
  // element already freed holds a list link instead of the mark and is refused.
  if (!owned || offset % m_stride != 0 || *LinkOf(uint32_t(offset / m_stride)) != kInUse) {
    SysPrintMsg("BSUtilObjectInstanceMemoryAllocator: %p is not an element in use\n", element);
    return;
  }
  const uint32_t index = uint32_t(offset / m_stride);
  *LinkOf(index) = m_freeHead;
  m_freeHead = index + 1;
  --m_used;
}
