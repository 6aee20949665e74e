#pragma once
// Packs values of any width into one fixed 2,048-byte block, least significant bit first (a
// value's lowest bit is written first; inside a byte the first bit goes to bit 0). One writer and
// one reader at a time, both static: the save-point stream is the only user.

#include <cstdint>

class BitBuffer {
 public:
  static constexpr uint32_t kSize = 2048;

  // Makes the block the current writer and fills it with 0.
  static void SaveBegin(void* block);
  // Writes the count (at most 32) lowest bits of value; false, writing nothing, when fewer bits
  // remain in the block or there is no writer.
  static bool Save(uint32_t value, uint32_t count);
  static void SaveEnd();
  // Bytes in use: the write byte index, plus 1 when the current byte holds bits.
  static uint32_t Used();
  // Reads count bits in the same order from the current block; 0 when fewer remain. Results of 2
  // to 31 bits whose highest bit is set are sign-extended; 1- and 32-bit results are not.
  static uint32_t Load(uint32_t count);
  // Sets the block read by Load, from its first byte.
  static void LoadBegin(const void* block);

 private:
  static uint8_t* s_writer;
  static uint32_t s_writeByte;
  static uint8_t s_writeBitsLeft;
  static const uint8_t* s_reader;
  static uint32_t s_readByte;
  static uint8_t s_readBitsLeft;
};
