/*
 * Decodes UTF-8 by lead byte alone: both functions step through the text with SequenceLength, and
 * the bytes after a lead are masked, not checked.
 */
#include "system/utf8.h"

#include <cstring>

namespace {
// Bytes of the sequence a lead byte starts.
int SequenceLength(unsigned char lead) {
  if (lead >= 0xE0) return 3;
  if (lead >= 0x80) return 2;
  return 1;
}
}  // namespace

int GetUnicodeStrLen(const char* text) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  int characters = 0;
  for (size_t i = 0; i < length; ++characters) {
    i += size_t(SequenceLength(static_cast<unsigned char>(text[i])));
    // The last sequence claimed more bytes than the text has, so the whole count is dropped.
    if (i > length) return 0;
  }
  return characters;
}

int Utf8_To_Unicode(const char* text, uint16_t* destination, int capacity) {
  if (!text) return 0;
  const size_t length = std::strlen(text);
  if (!destination || capacity <= 0) return int(length);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  int written = 0;
  for (size_t i = 0; i < length && written < capacity - 1; ++written) {
    const int sequence = SequenceLength(bytes[i]);
    uint16_t c = bytes[i];
    if (i + size_t(sequence) > length) {
      i += 1;  // cut short: one plain byte
    } else if (sequence == 3) {
      // Example: E2 82 AC gives 0x2000 | 0x80 | 0x2C = 0x20AC.
      c = uint16_t(((bytes[i] & 0x1F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F));
      i += 3;
    } else if (sequence == 2) {
      c = uint16_t(((bytes[i] & 0x3F) << 6) | (bytes[i + 1] & 0x3F));
      i += 2;
    } else {
      i += 1;
    }
    destination[written] = c;
  }
  // The loop stops at capacity - 1, so this index is in range even for capacity 1.
  destination[written] = 0;
  return int(length);
}
