/*
 * Implements a counted, copy-on-write byte string whose value is one pointer to a character block.
 * Construction and assignment share or build blocks, and Drop gives each reference back. The
 * editing methods go through ChangeBuffer, which reuses a private block or copies to a new one,
 * and also clears the cached hash. Format and the constructors build a fresh block and swap it in.
 * The UTF8_ methods step with UTF8_ReadCharacter to turn character positions into byte positions,
 * then use the byte-level operations. The allocation callbacks must be set before the first block
 * is made.
 */
#include "uimovie/qelstring.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "uimovie/vyx.h"

VyxUserFunctions* QelStringC::sVyxCallbacks = nullptr;

// Counted by every empty string; the start count keeps it from ever reaching 0.
constinit QelStringC::Block QelStringC::s_EmptyInternalData = {257, 0, 0, 0, {0}};

namespace {

// Characters are reached through a plain pointer: the block's array is declared with one
// element and holds capacity + 1.
char* Chars(QelStringC::Block* block) { return block->chars; }

// Takes its arguments by value and as uint32_t, so lengths compare without sign conversion.
uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// A block made for n characters without growth room: n + 12 bytes cut down to a multiple of 4,
// less the 9 bytes of fields and zero that the original block layout counts.
uint32_t QelStringC::ExactCapacity(uint32_t n) { return uint32_t(((uint64_t(n) + 12) & ~uint64_t(3)) - 9); }

// A block made by a change: about 12.5% room to grow.
uint32_t QelStringC::GrowthCapacity(uint32_t n) { return uint32_t(((uint64_t(n) + n / 8 + 12) & ~uint64_t(3)) - 9); }

// The caller owns the single reference the block starts with. Capacity leaves out the terminator,
// hence the extra byte: with 16 bytes of fields, capacity 7 asks for 24 bytes.
QelStringC::Block* QelStringC::NewBlock(uint32_t capacity) {
  const unsigned bytes = unsigned(offsetof(Block, chars) + capacity + 1);
  Block* block = static_cast<Block*>(sVyxCallbacks->memAlloc(bytes));
  block->refCount = 1;
  block->length = 0;
  block->capacity = capacity;
  block->hash = 0;
  Chars(block)[0] = '\0';
  return block;
}

// The empty block is static storage, so it must not reach memFree even if its count came to 0. The
// count is a plain integer, so strings sharing a block must not be used from several threads
// without outside locking.
void QelStringC::Drop(Block* block) {
  --block->refCount;
  if (block->refCount == 0 && block != &s_EmptyInternalData) sVyxCallbacks->memFree(block);
}

QelStringC::QelStringC() : m_data(&s_EmptyInternalData) { ++s_EmptyInternalData.refCount; }

// Delegating first gives m_data a valid block, which the assignment inside InitFromBuffer needs in
// order to drop it.
QelStringC::QelStringC(const char* text) : QelStringC() { InitFromBuffer(text); }

QelStringC::QelStringC(const char* bytes, uint32_t n) : QelStringC() {
  if (n == 0) return;
  Block* block = NewBlock(ExactCapacity(n));
  std::memcpy(Chars(block), bytes, n);
  block->length = n;
  Chars(block)[n] = '\0';
  // Gives back the reference on the empty block that the delegated constructor took.
  Drop(m_data);
  m_data = block;
}

QelStringC::QelStringC(const QelStringC& other) : m_data(other.m_data) { ++m_data->refCount; }

// Adds a reference of its own, so the caller's reference on the block stays the caller's to
// release.
QelStringC QelStringC::SharingBlock(Block* block) {
  QelStringC shared;
  RetainBlock(block);
  Drop(shared.m_data);
  shared.m_data = block;
  return shared;
}

// For n above 0 the string gets its own block of length 0, so IsEmpty is false while GetLength is
// 0.
QelStringC::QelStringC(unsigned int n) : QelStringC() {
  if (n == 0) return;
  Drop(m_data);
  m_data = NewBlock(ExactCapacity(n));
}

QelStringC::QelStringC(unsigned int ch, unsigned int n) : QelStringC() {
  if (n == 0) return;
  Block* block = NewBlock(ExactCapacity(n));
  std::memset(Chars(block), int(ch & 0xFF), n);
  block->length = n;
  Chars(block)[n] = '\0';
  Drop(m_data);
  m_data = block;
}

QelStringC::~QelStringC() { Drop(m_data); }

QelStringC& QelStringC::operator=(const QelStringC& other) {
  // Counting up before the drop keeps self-assignment of an unshared string from freeing the block
  // it is about to keep.
  ++other.m_data->refCount;
  Drop(m_data);
  m_data = other.m_data;
  return *this;
}

void QelStringC::Clear() {
  Drop(m_data);
  m_data = &s_EmptyInternalData;
  ++s_EmptyInternalData.refCount;
}

void QelStringC::InitFromBuffer(const char* text) {
  // Built before the old block is dropped: the text may lie inside it.
  QelStringC made(text, text ? uint32_t(std::strlen(text)) : 0u);
  *this = made;
}

// Unlike assignment, this gives the string its own block. If both strings share one, the extra
// reference held here makes ReserveSize copy it rather than reuse it.
void QelStringC::Duplicate(const QelStringC& src) {
  const QelStringC source(src);  // keeps the source's block alive while this one changes
  const uint32_t n = source.GetLength();
  ReserveSize(n);
  // Reserving 0 can leave the shared empty block in place, and that block must not be written to.
  if (IsEmpty()) return;
  std::memmove(Chars(m_data), source.c_str(), n);
  m_data->length = n;
  Chars(m_data)[n] = '\0';
  // The bytes are the same, so the source's cached hash holds here too; ReserveSize had cleared
  // it.
  m_data->hash = source.m_data->hash;
}

bool QelStringC::operator==(const QelStringC& other) const {
  if (m_data->length != other.m_data->length) return false;
  return m_data == other.m_data || std::memcmp(c_str(), other.c_str(), m_data->length) == 0;
}

bool QelStringC::Equal(const char* text) const { return std::strcmp(c_str(), text ? text : "") == 0; }

int QelStringC::Find(const char* text, int start) const {
  if (start < 0) start = 0;
  // A start at or past the end finds nothing, not even an empty text.
  if (uint32_t(start) >= m_data->length || !text) return -1;
  const char* hit = std::strstr(c_str() + start, text);
  return hit ? int(hit - c_str()) : -1;
}

int QelStringC::Find(char ch, int start) const {
  if (start < 0) start = 0;
  if (uint32_t(start) >= m_data->length) return -1;
  // The search is bounded by the length, so looking for a zero byte does not hit the terminator.
  const void* hit = std::memchr(c_str() + start, ch, m_data->length - uint32_t(start));
  return hit ? int(static_cast<const char*>(hit) - c_str()) : -1;
}

QelStringC QelStringC::Left(int n) const {
  if (n < 1) return QelStringC();
  // Asking for the whole text shares the block instead of copying it.
  if (uint32_t(n) >= m_data->length) return *this;
  return QelStringC(c_str(), uint32_t(n));
}

QelStringC QelStringC::Mid(int start) const {
  if (start < 1) return *this;
  if (uint32_t(start) >= m_data->length) return QelStringC();
  return QelStringC(c_str() + start, m_data->length - uint32_t(start));
}

QelStringC QelStringC::Mid(int start, int count) const {
  int64_t first = start, n = count;
  // A negative start uses up part of the count: Mid(-2, 5) gives the first 3 bytes. The 64-bit
  // values keep these sums from overflowing.
  if (first < 0) {
    n += first;
    first = 0;
  }
  if (n < 1 || first >= int64_t(m_data->length)) return QelStringC();
  n = std::min<int64_t>(n, int64_t(m_data->length) - first);
  return QelStringC(c_str() + first, uint32_t(n));
}

void QelStringC::ChangeBuffer(uint32_t capacity, uint32_t offset, uint32_t count, bool writeZero, uint32_t newLength) {
  // IsPrivate is false for the empty block, so the in-place path can never write to it. A private
  // block is reused even when far larger than asked, so it does not shrink.
  if (IsPrivate() && capacity <= m_data->capacity) {
    if (offset != 0) std::memmove(Chars(m_data), Chars(m_data) + offset, count);
    m_data->length = newLength;
    m_data->hash = 0;
    if (writeZero) Chars(m_data)[newLength] = '\0';
    return;
  }
  Block* old = m_data;
  // Reached only by a string without a private block; a private one cut to nothing keeps its block
  // with length 0.
  if (capacity == 0) {
    m_data = &s_EmptyInternalData;
    ++s_EmptyInternalData.refCount;
  } else {
    Block* block = NewBlock(GrowthCapacity(capacity));
    std::memcpy(Chars(block), Chars(old) + offset, count);
    block->length = newLength;
    if (writeZero) Chars(block)[newLength] = '\0';
    m_data = block;
  }
  // Dropped last because the copy above reads from it, and this may be the final reference.
  Drop(old);
}

void QelStringC::ReserveSize(uint32_t n) {
  const uint32_t keep = Min(m_data->length, n);
  ChangeBuffer(n, 0, keep, true, keep);
}

void QelStringC::AppendBytes(const char* bytes, uint32_t n) {
  if (n == 0) return;
  // Bytes taken from this string's own block must outlive the change; holding the block makes
  // it shared, so the change copies instead of writing over them.
  Block* held = nullptr;
  // The upper bound is inclusive so that a pointer to the terminator of a full block also counts
  // as own text.
  if (bytes >= Chars(m_data) && bytes <= Chars(m_data) + m_data->capacity) {
    held = m_data;
    ++held->refCount;
  }
  const uint32_t oldLength = m_data->length;
  const uint32_t newLength = oldLength + n;
  // No terminator is written here, since the new bytes and the zero after them follow directly.
  ChangeBuffer(newLength, 0, oldLength, false, newLength);
  std::memcpy(Chars(m_data) + oldLength, bytes, n);
  Chars(m_data)[newLength] = '\0';
  if (held) Drop(held);
}

void QelStringC::Append(const char* text, uint32_t max) {
  if (!text) return;
  AppendBytes(text, uint32_t(strnlen(text, max)));
}

QelStringC& QelStringC::operator+=(const QelStringC& other) {
  // Shares the other block instead of copying. Room reserved earlier in a string of length 0 is
  // given up by this.
  if (m_data->length == 0) return *this = other;
  AppendBytes(other.c_str(), other.m_data->length);
  return *this;
}

QelStringC& QelStringC::operator+=(const char* text) {
  if (m_data->length == 0) {
    InitFromBuffer(text);
  } else {
    Append(text, UINT32_MAX);
  }
  return *this;
}

QelStringC operator+(const char* text, const QelStringC& s) {
  QelStringC result(text);
  result += s;
  return result;
}

void QelStringC::Format(const char* format, ...) {
  // Formatted into a fresh block each attempt, so arguments that point into this string's own
  // text stay valid until the result is in place.
  uint32_t reserve = std::max<uint32_t>(1, uint32_t(4 * std::strlen(format)));
  // vsnprintf reports the full length needed, so a second attempt normally fits. With format "%s"
  // the first capacity is 11; a 40-byte result does not fit, reserve becomes 40 and the next
  // capacity is 47.
  for (;;) {
    Block* block = NewBlock(GrowthCapacity(reserve));
    va_list args;
    // Restarted on each attempt, because vsnprintf leaves the argument list used up.
    va_start(args, format);
    const int written = std::vsnprintf(Chars(block), size_t(block->capacity) + 1, format, args);
    va_end(args);
    if (written >= 0 && uint32_t(written) <= block->capacity) {
      block->length = uint32_t(written);
      Drop(m_data);
      m_data = block;
      return;
    }
    sVyxCallbacks->memFree(block);
    if (written < 0) {
      // An output error: a larger buffer would not help.
      Clear();
      return;
    }
    reserve = std::max(reserve * 2, uint32_t(written));
  }
}

int QelStringC::Delete(int start, int count) {
  const uint32_t length = m_data->length;
  if (count < 1) return int(length);
  const uint32_t first = start < 0 ? 0 : uint32_t(start);
  if (first >= length) return int(length);
  const uint32_t end = uint32_t(std::min<uint64_t>(uint64_t(first) + uint32_t(count), length));
  // Makes the block private at full length and clears the hash before the bytes move.
  ChangeBuffer(length, 0, length, true, length);
  // The extra byte carries the terminator along. Deleting 2 from position 1 of "abcdef" moves the
  // 4 bytes of "def" and its zero, leaving "adef".
  std::memmove(Chars(m_data) + first, Chars(m_data) + end, length - end + 1);
  m_data->length = length - (end - first);
  return int(m_data->length);
}

void QelStringC::ChangeCase(bool lower) {
  const uint32_t length = m_data->length;
  if (length == 0) return;
  ChangeBuffer(length, 0, length, true, length);
  char* p = Chars(m_data);
  for (uint32_t i = 0; i < length; ++i) {
    if (lower && p[i] >= 'A' && p[i] <= 'Z') p[i] = char(p[i] + 0x20);
    if (!lower && p[i] >= 'a' && p[i] <= 'z') p[i] = char(p[i] - 0x20);
  }
}

void QelStringC::MakeLower() { ChangeCase(true); }

void QelStringC::TrimRight(const char* set) {
  uint32_t n = m_data->length;
  while (n > 0 && c_str()[n - 1] != '\0' && std::strchr(set, c_str()[n - 1])) --n;
  // Leaving early when nothing was trimmed keeps a shared block shared and its hash cached.
  if (n == m_data->length) return;
  ChangeBuffer(n, 0, n, true, n);
}

bool QelStringC::EndWithRemove(const char* suffix) {
  const size_t k = std::strlen(suffix);
  if (k == 0) return true;
  if (k > m_data->length) return false;
  const uint32_t n = m_data->length - uint32_t(k);
  if (std::memcmp(c_str() + n, suffix, k) != 0) return false;
  ChangeBuffer(n, 0, n, true, n);
  return true;
}

const char* QelStringC::UTF8_ReadCharacter(const char* p, int* codepoint) {
  const unsigned char lead = static_cast<unsigned char>(p[0]);
  // The terminating zero also takes this branch, and the returned position then lies one past it.
  // Callers must test the code point before using the position.
  if (lead < 0x80) {
    *codepoint = lead;
    return p + 1;
  }
  // Four bytes is the default for a lead that matches neither test below.
  int bytes = 4;
  unsigned value = lead & 0x07;
  if ((lead & 0xE0) == 0xC0) {
    bytes = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    bytes = 3;
    value = lead & 0x0F;
  }
  for (int i = 1; i < bytes; ++i) {
    const unsigned char next = static_cast<unsigned char>(p[i]);
    if (next == 0) {
      *codepoint = 0;
      return p + i;
    }
    // Each following byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (next & 0x3F);
  }
  *codepoint = int(value);
  return p + bytes;
}

int QelStringC::UTF8_Size() const {
  int n = 0;
  int cp = 0;
  for (const char* p = UTF8_ReadCharacter(c_str(), &cp); cp != 0; p = UTF8_ReadCharacter(p, &cp)) ++n;
  return n;
}

const char* QelStringC::UTF8_GetBuffer(int n) const {
  const char* p = c_str();
  int cp = 0;
  for (int i = 0; i < n; ++i) {
    p = UTF8_ReadCharacter(p, &cp);
    if (cp == 0) return nullptr;
  }
  // A look ahead only: p stays at character n, and a position right at the end of the text gives
  // null.
  UTF8_ReadCharacter(p, &cp);
  return cp == 0 ? nullptr : p;
}

QelStringC QelStringC::UTF8_Mid(int start) const {
  const char* p = UTF8_GetBuffer(start < 0 ? 0 : start);
  if (!p) return QelStringC();
  return QelStringC(p, m_data->length - uint32_t(p - c_str()));
}

QelStringC QelStringC::UTF8_Mid(int start, int count) const {
  int64_t first = start, n = count;
  if (first < 0) {
    n += first;
    first = 0;
  }
  if (n <= 0) return QelStringC();
  const char* p = UTF8_GetBuffer(int(std::min<int64_t>(first, INT32_MAX)));
  if (!p) return QelStringC();
  const char* end = p;
  int cp = 0;
  for (int64_t i = 0; i < n; ++i) {
    const char* next = UTF8_ReadCharacter(end, &cp);
    // Stopping before end moves keeps the terminator, or a sequence cut short, out of the result.
    if (cp == 0) break;
    end = next;
  }
  return QelStringC(p, uint32_t(end - p));
}

int QelStringC::UTF8_Find(const char* text, int start) const {
  const char* from = UTF8_GetBuffer(start < 0 ? 0 : start);
  if (!from) return -1;
  // The search runs on bytes from the converted start; the loop below turns the hit back into a
  // character index. With one two-byte character before the match, byte 2 becomes index 1.
  const int byte = Find(text, int(from - c_str()));
  if (byte < 0) return -1;
  int index = 0;
  int cp = 0;
  for (const char* p = c_str(); p < c_str() + byte; ++index) p = UTF8_ReadCharacter(p, &cp);
  return index;
}

void QelStringC::UTF8_Append(const char* text, int n) {
  if (!text) return;
  const char* end = text;
  int cp = 0;
  for (int i = 0; i < n; ++i) {
    const char* next = UTF8_ReadCharacter(end, &cp);
    if (cp == 0) break;
    end = next;
  }
  // The bytes may lie in this string's own block, which AppendBytes allows for.
  AppendBytes(text, uint32_t(end - text));
}

void QelStringC::UTF8_Initialize(int codepoint) {
  const uint32_t c = uint32_t(codepoint);
  char bytes[4];
  uint32_t n;
  // Code point 0 gives a string of length 1 holding a zero byte, not the empty string.
  if (c < 0x80) {
    bytes[0] = char(c);
    n = 1;
  } else if (c < 0x800) {
    bytes[0] = char(0xC0 | (c >> 6));
    bytes[1] = char(0x80 | (c & 0x3F));
    n = 2;
  } else if (c < 0x10000) {
    bytes[0] = char(0xE0 | (c >> 12));
    bytes[1] = char(0x80 | ((c >> 6) & 0x3F));
    bytes[2] = char(0x80 | (c & 0x3F));
    n = 3;
  } else {
    bytes[0] = char((0xF0 | (c >> 18)) & 0xFF);
    bytes[1] = char(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = char(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = char(0x80 | (c & 0x3F));
    n = 4;
  }
  *this = QelStringC(bytes, n);
}

namespace {

// Changes the case of single-byte characters only; multi-byte characters stay as they are.
void ChangeAsciiCharacters(char* text, bool lower) {
  int cp = 0;
  for (char* p = text;;) {
    char* next = const_cast<char*>(QelStringC::UTF8_ReadCharacter(p, &cp));
    if (cp == 0) return;
    // Only a lead below 0x80 advances by one byte here, so bytes inside longer characters are left
    // alone. The length does not change, which allows editing in place; the caller must have made
    // the block private.
    if (next == p + 1) {
      if (lower && *p >= 'A' && *p <= 'Z') *p = char(*p + 0x20);
      if (!lower && *p >= 'a' && *p <= 'z') *p = char(*p - 0x20);
    }
    p = next;
  }
}

}  // namespace

void QelStringC::UTF8_MakeLower() {
  const uint32_t length = m_data->length;
  if (length == 0) return;
  ChangeBuffer(length, 0, length, true, length);
  ChangeAsciiCharacters(Chars(m_data), true);
}

void QelStringC::UTF8_MakeUpper() {
  const uint32_t length = m_data->length;
  if (length == 0) return;
  ChangeBuffer(length, 0, length, true, length);
  ChangeAsciiCharacters(Chars(m_data), false);
}

uint32_t QelStringC::HashOf(const char* text) {
  uint32_t h = 2166136261u;
  for (const char* p = text; *p; ++p) {
    // Sign extension matters to the result: byte 0xE9 becomes 0xFFFFFFE9, and its bits 8 to 15
    // reach the low 16 bits that are kept. Such values lie outside the A-Z test.
    uint32_t byte = uint32_t(int32_t(static_cast<signed char>(*p)));
    if (byte >= 0x41 && byte <= 0x5A) byte += 0x20;
    h = (h ^ byte) * 16777619u;
  }
  h &= 0xFFFF;
  // 0 marks a hash not yet computed, so a text that really hashed to 0 would be computed again at
  // each lookup.
  return h == 0 ? 17767u : h;
}

// Const for the text, yet it writes to the block, so every string sharing the block gets the
// cached value.
uint32_t QelStringC::CalculateHashValue() const {
  m_data->hash = HashOf(c_str());
  return m_data->hash;
}
