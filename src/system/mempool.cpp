// MemPool: fixed-size blocks from one allocation.

#include "system/mempool_local.h"

#include <cstring>

#include "corelib/asanpoison.h"
#include "platform/os/os.h"
#include "system/alloc.h"

// Carves one allocation into equal blocks followed by a bitmap with one bit per block. Create
// rounds the sizes, stores the layout and ends in Reset, which empties the free list and the
// bitmap. Alloc takes the most recently freed block first, then the next one from m_fresh, while
// Free checks the bitmap before it links a block back.
bool MemPool::Create(uint32_t blockSize, uint32_t blockCount) {
  if (blockSize > 15)
    blockSize = (blockSize + 15) & ~15u;
  else if (blockSize >= 8)
    blockSize = (blockSize + 7) & ~7u;
  else
    blockSize = (blockSize + 3) & ~3u;
  if (blockSize == 0) blockSize = 4;
  // A multiple of 32 fills whole bitmap bytes: 40 blocks of 20 bytes become 64 of 32, so 2048
  // bytes plus 8 bitmap bytes.
  blockCount = (blockCount + 31) & ~31u;
  size_t bytes = size_t(blockSize) * blockCount;
  size_t bitBytes = blockCount / 8;
  auto* mem = static_cast<unsigned char*>(ZNK_alloc(ZNK_LABEL, bytes + bitBytes, ZNK_ALLOC_STD));
  if (!mem) {
    OSReport("MemPool: no memory for %u blocks of %u bytes\n", blockCount, blockSize);
    return false;
  }
  m_start = mem;
  m_end = mem + bytes;
  m_blockSize = blockSize;
  m_blockCount = blockCount;
  m_usedBits = m_end;
  Reset();
  m_check = reinterpret_cast<uintptr_t>(m_start) + reinterpret_cast<uintptr_t>(m_end) + m_blockSize + m_blockCount;
  return true;
}

void MemPool::Reset() {
  // Under AddressSanitizer a free block is out of bounds; the pool opens it to read its link.
  corelib::PoisonRange(m_start, m_end);
  m_freeHead = 0;
  m_fresh = 0;
  m_inUse = 0;
  if (m_usedBits) std::memset(m_usedBits, 0, m_blockCount / 8);
}

bool MemPool::IsUsed(uint32_t index) const { return (m_usedBits[index / 8] >> (index % 8)) & 1; }

void MemPool::SetUsed(uint32_t index, bool used) {
  uint8_t bit = uint8_t(1u << (index % 8));
  m_usedBits[index / 8] = used ? uint8_t(m_usedBits[index / 8] | bit) : uint8_t(m_usedBits[index / 8] & ~bit);
}

void* MemPool::Alloc() {
  uint32_t index;
  unsigned char* block;
  if (m_freeHead != 0) {
    index = m_freeHead - 1;
    block = m_start + size_t(index) * m_blockSize;
    // The link lies inside the freed block, so the block must be opened before the list head is
    // read from it.
    corelib::UnpoisonBytes(block, m_blockSize);
    std::memcpy(&m_freeHead, block, sizeof m_freeHead);
  } else if (m_fresh < m_blockCount) {
    index = m_fresh++;
    block = m_start + size_t(index) * m_blockSize;
    corelib::UnpoisonBytes(block, m_blockSize);
  } else {
    return nullptr;
  }
  SetUsed(index, true);
  ++m_inUse;
  return block;
}

void MemPool::Free(void* block) {
  if (!block) return;
  auto* p = static_cast<unsigned char*>(block);
  size_t offset = size_t(p - m_start);
  // Owns is tested first, so an empty pool's zero block size never reaches the modulo.
  if (!Owns(block) || offset % m_blockSize != 0 || !IsUsed(uint32_t(offset / m_blockSize))) {
    OSReport("MemPool: %p is not an allocated block of the %u-byte pool\n", block, m_blockSize);
    return;
  }
  uint32_t index = uint32_t(offset / m_blockSize);
  SetUsed(index, false);
  // The link is written before the block is poisoned again.
  std::memcpy(p, &m_freeHead, sizeof m_freeHead);
  corelib::PoisonBytes(p, m_blockSize);
  m_freeHead = index + 1;
  --m_inUse;
}
