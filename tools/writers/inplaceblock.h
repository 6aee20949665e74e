#pragma once
// Writes in-place data blocks as the data tools lay them out: big-endian words, objects one after
// the other at 4-byte aligned positions in the order a reader reaches them (depth first), every
// pointer a byte offset from the block start (0 = null), a polymorphic object's first word its
// class id.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "writers/bytewriter.h"

namespace tools {

class InPlaceBlockWriter {
 public:
  // Starts an object at the next 4-byte position with its class id; returns its offset.
  size_t Object(int32_t classId);
  // A 32-bit word; returns its offset.
  size_t Word(uint32_t value);
  // A 16-bit field; returns its offset.
  size_t Half(uint16_t value);
  size_t Float(float value);
  // A pointer slot holding the target's offset (often patched later); returns the slot's offset.
  size_t Offset(uint32_t target = 0) { return Word(target); }
  void PatchOffset(size_t slot, size_t target) { m_out.PatchBE<uint32_t>(slot, uint32_t(target)); }
  void PatchWord(size_t slot, uint32_t value) { m_out.PatchBE<uint32_t>(slot, value); }
  // A string's characters with their NUL, padded to 4; returns their offset.
  size_t Characters(std::string_view text);
  // Raw bytes at the next multiple of the alignment, padded to it; returns their offset.
  size_t Blob(std::span<const uint8_t> bytes, size_t alignment);

  size_t Size() const { return m_out.Size(); }
  // The block, padded to a multiple of 4 as the loader rounds every object's size up to it.
  std::vector<uint8_t> Take() {
    m_out.Align(4);
    return m_out.Take();
  }

 private:
  ByteWriter m_out;
};

}  // namespace tools
