/*
 * Keeps one cursor for writing and one for reading, each a byte index and the number of bits left
 * in that byte, 8 down to 1. SaveBegin and LoadBegin reset their cursor. Save and Load check the
 * room before they start, so a refused call moves nothing.
 */
#include "game_logic/bitbuffer.h"

#include <cstring>

uint8_t* BitBuffer::s_writer = nullptr;
uint32_t BitBuffer::s_writeByte = 0;
uint8_t BitBuffer::s_writeBitsLeft = 8;
const uint8_t* BitBuffer::s_reader = nullptr;
uint32_t BitBuffer::s_readByte = 0;
uint8_t BitBuffer::s_readBitsLeft = 8;

namespace {
uint32_t BitsLeft(uint32_t byte, uint8_t bitsLeft) {
  // A full block leaves byte at 2,048, where the subtraction would wrap, hence the test. At byte
  // 2,047 with 3 bits left the result is 3.
  return byte >= BitBuffer::kSize ? 0 : (BitBuffer::kSize - byte - 1) * 8 + bitsLeft;
}
}  // namespace

void BitBuffer::SaveBegin(void* block) {
  s_writer = static_cast<uint8_t*>(block);
  std::memset(s_writer, 0, kSize);
  s_writeByte = 0;
  s_writeBitsLeft = 8;
}

bool BitBuffer::Save(uint32_t value, uint32_t count) {
  if (!s_writer || count > 32 || BitsLeft(s_writeByte, s_writeBitsLeft) < count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t bit = uint8_t(value >> i & 1);
    s_writer[s_writeByte] = uint8_t(s_writer[s_writeByte] | bit << (8 - s_writeBitsLeft));
    if (--s_writeBitsLeft == 0) {
      ++s_writeByte;
      s_writeBitsLeft = 8;
      if (s_writeByte < kSize) s_writer[s_writeByte] = 0;
    }
  }
  return true;
}

void BitBuffer::SaveEnd() { s_writer = nullptr; }

uint32_t BitBuffer::Used() { return s_writeByte + (s_writeBitsLeft < 8 ? 1 : 0); }

void BitBuffer::LoadBegin(const void* block) {
  s_reader = static_cast<const uint8_t*>(block);
  s_readByte = 0;
  s_readBitsLeft = 8;
}

uint32_t BitBuffer::Load(uint32_t count) {
  if (!s_reader || count > 32 || BitsLeft(s_readByte, s_readBitsLeft) < count) return 0;
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) {
    value |= uint32_t(s_reader[s_readByte] >> (8 - s_readBitsLeft) & 1) << i;
    if (--s_readBitsLeft == 0) {
      ++s_readByte;
      s_readBitsLeft = 8;
    }
  }
  // A 5-bit 16 becomes 0xFFFFFFF0. Width 32 is left out because a shift by 32 is undefined.
  if (count >= 2 && count <= 31 && (value >> (count - 1) & 1)) value |= ~0u << count;
  return value;
}
