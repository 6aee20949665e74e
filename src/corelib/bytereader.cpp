/*
 * Moves a cursor through a borrowed byte buffer. Consuming reads go through Take, which advances
 * the offset first, so they find their bytes just behind it; SubSpan and Sub leave the cursor
 * alone.
 */
#include "corelib/bytereader.h"

#include <cstring>

namespace corelib {

bool ByteReader::Take(size_t length) {
  // With 10 bytes and offset 8, taking 4 fails and the offset stays 8; later takes then fail at
  // any length.
  if (m_failed || !RangeInside(m_size, m_offset, length)) {
    m_failed = true;
    return false;
  }
  m_offset += length;
  return true;
}

bool ByteReader::Seek(size_t offset) {
  // The end itself is allowed. Success does not clear an earlier failure.
  if (offset > m_size) {
    m_failed = true;
    return false;
  }
  m_offset = offset;
  return true;
}

bool ByteReader::Skip(size_t length) { return Take(length); }

bool ByteReader::ReadBytes(void* out, size_t length) {
  if (!Take(length)) return false;
  // m_data may be null here, which memcpy must not get even for zero bytes.
  if (length) std::memcpy(out, m_data + m_offset - length, length);
  return true;
}

uint8_t ByteReader::U8() {
  uint8_t v = 0;
  ReadBE(v);
  return v;
}
uint16_t ByteReader::U16BE() {
  uint16_t v = 0;
  ReadBE(v);
  return v;
}
uint32_t ByteReader::U32BE() {
  uint32_t v = 0;
  ReadBE(v);
  return v;
}
uint16_t ByteReader::U16LE() {
  uint16_t v = 0;
  ReadLE(v);
  return v;
}
uint32_t ByteReader::U32LE() {
  uint32_t v = 0;
  ReadLE(v);
  return v;
}
float ByteReader::F32BE() {
  float v = 0;
  ReadBE(v);
  return v;
}
float ByteReader::F32LE() {
  float v = 0;
  ReadLE(v);
  return v;
}

std::span<const uint8_t> ByteReader::Bytes(size_t length) {
  if (!Take(length)) return {};
  return {m_data + m_offset - length, length};
}

bool ByteReader::SubSpan(size_t offset, size_t length, std::span<const uint8_t>& out) const {
  if (!RangeInside(m_size, offset, length)) return false;
  out = {m_data + offset, length};
  return true;
}

ByteReader ByteReader::Sub(size_t offset, size_t length) const {
  std::span<const uint8_t> s;
  // Only the returned reader is marked failed, not this one.
  if (!SubSpan(offset, length, s)) {
    ByteReader failed;
    failed.m_failed = true;
    return failed;
  }
  return ByteReader(s);
}

}  // namespace corelib
