/*
 * Writes a patch as a run of tags: an opening mark, then tag, length and big-endian value, or
 * single bytes without a length. Everything is appended to the output as it is called, so call
 * order is stream order.
 */
#include "writers/sndpatch.h"

namespace tools {

PatchWriter& PatchWriter::BeginTagged(uint8_t platform, uint8_t flags) {
  m_out.Text("PT").U8(platform).U8(flags);
  return *this;
}

PatchWriter& PatchWriter::BeginGeneric(uint8_t major, uint8_t minor, uint8_t patch) {
  m_out.Text("GSTR").U8(major).U8(minor).U8(patch).U8(0);
  return *this;
}

PatchWriter& PatchWriter::Int(int tag, int64_t value, int bytes) {
  m_out.U8(uint8_t(tag)).U8(uint8_t(bytes));
  // Only the low `bytes` bytes are kept, highest first: -1 in 3 bytes is FF FF FF.
  for (int i = bytes - 1; i >= 0; --i) m_out.U8(uint8_t(uint64_t(value) >> (8 * i)));
  return *this;
}

PatchWriter& PatchWriter::Data(int tag, std::span<const uint8_t> bytes, bool longLength) {
  m_out.U8(uint8_t(tag));
  // A length byte of 0xFF announces a 32-bit length, so 254 bytes is the longest short form.
  if (longLength || bytes.size() >= 0xFF) {
    m_out.U8(0xFF).BE(uint32_t(bytes.size()));
  } else {
    m_out.U8(uint8_t(bytes.size()));
  }
  m_out.Bytes(bytes);
  return *this;
}

size_t PatchWriter::Offset(int tag, size_t target) {
  m_out.U8(uint8_t(tag)).U8(4);
  const size_t at = m_out.Size();
  m_out.BE(uint32_t(0));
  SetOffset(at, target);
  return at;
}

void PatchWriter::SetOffset(size_t valueAt, size_t target) {
  // Counts from the value's own place: a value at 300 aimed at 200 stores -100, or FF FF FF 9C.
  m_out.PatchBE(valueAt, uint32_t(int32_t(int64_t(target) - int64_t(valueAt))));
}

PatchWriter& PatchWriter::Pad(size_t count) {
  m_out.Fill(count, 0xFC);
  return *this;
}
PatchWriter& PatchWriter::Marker() {
  m_out.U8(0xFD);
  return *this;
}
PatchWriter& PatchWriter::EndTimbre() {
  m_out.U8(0xFE);
  return *this;
}
PatchWriter& PatchWriter::End() {
  m_out.U8(0xFF);
  return *this;
}

}  // namespace tools
