/*
 * Appends to one growing byte vector; each call returns the writer so that calls can be chained.
 */
#include "writers/bytewriter.h"

namespace tools {

ByteWriter& ByteWriter::Bytes(std::span<const uint8_t> bytes) {
  m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  return *this;
}

ByteWriter& ByteWriter::Text(std::string_view text, bool terminate) {
  m_bytes.insert(m_bytes.end(), text.begin(), text.end());
  if (terminate) m_bytes.push_back(0);
  return *this;
}

ByteWriter& ByteWriter::Fill(size_t count, uint8_t value) {
  m_bytes.insert(m_bytes.end(), count, value);
  return *this;
}

// Pads until the whole size is a multiple: 5 bytes at alignment 4 become 8. Alignments of 0 and 1
// add nothing.
ByteWriter& ByteWriter::Align(size_t alignment, uint8_t value) {
  if (alignment > 1) {
    while (m_bytes.size() % alignment) m_bytes.push_back(value);
  }
  return *this;
}

}  // namespace tools
