/*
 * Appends big-endian fields to one growing buffer and hands back the offset where each was placed.
 * Callers keep those offsets to patch pointer slots once the target's position is known. Object,
 * Characters and Blob align first; Word, Half and Float write at the current position.
 */
#include "writers/inplaceblock.h"

#include <bit>

namespace tools {

size_t InPlaceBlockWriter::Object(int32_t classId) {
  m_out.Align(4);
  return Word(uint32_t(classId));
}

size_t InPlaceBlockWriter::Word(uint32_t value) {
  const size_t at = m_out.Size();
  m_out.BE<uint32_t>(value);
  return at;
}

size_t InPlaceBlockWriter::Half(uint16_t value) {
  const size_t at = m_out.Size();
  m_out.BE<uint16_t>(value);
  return at;
}

size_t InPlaceBlockWriter::Float(float value) { return Word(std::bit_cast<uint32_t>(value)); }

size_t InPlaceBlockWriter::Characters(std::string_view text) {
  m_out.Align(4);
  // Taken after aligning, so the offset names the first character and not the padding.
  const size_t at = m_out.Size();
  m_out.Text(text, true);
  m_out.Align(4);
  return at;
}

size_t InPlaceBlockWriter::Blob(std::span<const uint8_t> bytes, size_t alignment) {
  m_out.Align(alignment);
  const size_t at = m_out.Size();
  m_out.Bytes(bytes);
  m_out.Align(alignment);
  return at;
}

}  // namespace tools
