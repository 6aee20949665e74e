#pragma once
// Stored blocks for the tests, copied into memory from the allocation API (converted pointer
// slots are 32-bit, so blocks must lie where the game's own data lies).

#include <cstdint>
#include <cstring>
#include <vector>

#include "system/alloc.h"

class ArenaBlock {
 public:
  explicit ArenaBlock(const std::vector<uint8_t>& bytes) : m_size(bytes.size()) {
    m_data = static_cast<uint8_t*>(ZNK_alloc(ZNK_LABEL, bytes.size(), ZNK_ALLOC_STD));
    if (m_data) std::memcpy(m_data, bytes.data(), bytes.size());
  }
  ~ArenaBlock() { ZNK_free(m_data); }
  ArenaBlock(const ArenaBlock&) = delete;
  ArenaBlock& operator=(const ArenaBlock&) = delete;

  uint8_t* data() const { return m_data; }
  int size() const { return int(m_size); }

 private:
  uint8_t* m_data;
  size_t m_size;
};
