#pragma once
// Names as blocks key them, and the big-endian words of a written block read and patched in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corelib/byteorder.h"
#include "corelib/crc32.h"

inline uint32_t Crc(const char* name) { return Qel::CRC32::CalcString(name); }

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at) {
  return corelib::LoadBE<uint32_t>(bytes.data() + at);
}

inline void Patch(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  corelib::StoreBE<uint32_t>(bytes.data() + at, value);
}
