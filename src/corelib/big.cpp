/*
 * Finds files in a BIG directory held in memory, whichever of its three layouts it has. ReadLayout
 * turns the first bytes into field widths, a header size and the place of the first entry;
 * FindEntry uses these to walk the entries one by one, since names of varying length rule out
 * jumping to an index. The lookups by name or index all go through that walk. Nothing is kept
 * between calls, so each lookup starts again from the first bytes.
 */
#include "corelib/big.h"

#include <cstring>

#include "corelib/bytereader.h"

namespace {

constexpr size_t kTrailerBytes = 8;

// What the kind decides about the directory walk.
struct BigLayout {
  int kind = 0;
  uint32_t headerSize = 0;
  uint32_t count = 0;
  size_t first = 0;
  int offsetWidth = 0;
  int sizeWidth = 0;
};

bool Starts(const uint8_t* p, size_t bytes, const char* magic, size_t n) {
  return bytes >= n && std::memcmp(p, magic, n) == 0;
}

BigLayout ReadLayout(const void* header, size_t bytes) {
  BigLayout l;
  if (!header) return l;
  const auto* p = static_cast<const uint8_t*>(header);
  corelib::ByteReader r(header, bytes);
  if (bytes >= 2 && p[0] == 0xC0 && p[1] == 0xFB) {
    r.Seek(2);
    const uint16_t size = r.U16BE();
    const uint16_t count = r.U16BE();
    if (!r.Ok()) return l;
    // The stored size leaves out four bytes: 0x0100 means a header of 260. Entries start at 6,
    // after the mark, the size and the count.
    l = {1, uint32_t(size) + 4, count, 6, 3, 3};
    return l;
  }
  int kind = 0;
  int width = 4;
  // Tested first, since "BIG" matches the start of these bytes too and the 'F' would then be
  // refused as a width digit.
  if (Starts(p, bytes, "BIGF", 4)) {
    kind = 2;
  } else if (Starts(p, bytes, "BIG", 3)) {
    // A width that is not a digit gives no sensible entry layout: not an archive.
    if (bytes < 4 || p[3] < '1' || p[3] > '9') return l;
    kind = 3;
    width = p[3] - '0';
  } else {
    return l;
  }
  r.Seek(8);
  const uint32_t count = r.U32BE();
  const uint32_t size = r.U32BE();
  if (!r.Ok()) return l;
  // "BIG3" gives 3-byte offsets and sizes, "BIG8" gives 8-byte offsets and 4-byte sizes.
  l = {kind, size, count, 16, width, width < 4 ? width : 4};
  return l;
}

// Big-endian number of `width` bytes; of a wider field only the last four bytes count.
bool ReadWide(corelib::ByteReader& r, int width, uint32_t& out) {
  // With width 5 one byte is skipped and four are read. At width 3 the bytes 01 02 03 give
  // 0x010203.
  if (width > 4 && !r.Skip(size_t(width - 4))) return false;
  const int n = width > 4 ? 4 : width;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | r.U8();
  out = v;
  return r.Ok();
}

bool IsLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// The trailer's place when the header (as held) ends in one.
bool FindTrailer(const void* header, size_t bytes, const BigLayout& l, size_t& at) {
  if (l.kind == 0 || l.headerSize < kTrailerBytes || l.headerSize > bytes) return false;
  at = l.headerSize - kTrailerBytes;
  // The trailer may not reach back into the fixed fields: a kind 2 header of 20 bytes would place
  // it at 12, before the first entry at 16.
  if (at < l.first) return false;
  const auto* t = static_cast<const uint8_t*>(header) + at;
  return IsLetter(t[0]) && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3]);
}

struct BigEntry {
  const char* name = nullptr;
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Walks the entries up to the header's end (trailer excluded, never past the held bytes).
bool FindEntry(const void* header, size_t bytes, const char* name, int index, BigEntry& found) {
  const BigLayout l = ReadLayout(header, bytes);
  if (l.kind == 0) return false;
  size_t end = l.headerSize < bytes ? l.headerSize : bytes;
  size_t trailer = 0;
  // Stopping at the trailer keeps its bytes from being read as one more entry.
  if (FindTrailer(header, bytes, l, trailer)) end = trailer;
  if (!name && index < 0) return false;
  const auto* base = static_cast<const uint8_t*>(header);
  corelib::ByteReader r(header, end);
  if (!r.Seek(l.first)) return false;
  for (int i = 0; r.Offset() < end; ++i) {
    BigEntry e;
    if (!ReadWide(r, l.offsetWidth, e.offset) || !ReadWide(r, l.sizeWidth, e.size)) return false;
    const size_t nameAt = r.Offset();
    // The search stops at end, so a name is handed out only when its closing zero lies in the
    // directory and callers can use it as a C string.
    const void* zero = std::memchr(base + nameAt, 0, end - nameAt);
    if (!zero) return false;  // a name that runs off the directory ends the walk
    e.name = reinterpret_cast<const char*>(base + nameAt);
    const bool hit = name ? BIG_stricmp(e.name, name) == 0 : i == index;
    if (hit) {
      found = e;
      return true;
    }
    // The next entry follows the zero directly, without padding.
    r.Seek(size_t(static_cast<const uint8_t*>(zero) - base) + 1);
  }
  return false;
}

}  // namespace

int BIG_typeofheader(const void* header, size_t bytes) { return ReadLayout(header, bytes).kind; }

uint32_t BIG_sizeofheader(const void* header, size_t bytes) { return ReadLayout(header, bytes).headerSize; }

uint32_t BIG_count(const void* header, size_t bytes) { return ReadLayout(header, bytes).count; }

int BIG_debuginfo(const void* header, size_t bytes, int* version, uint32_t* value) {
  const BigLayout l = ReadLayout(header, bytes);
  size_t at = 0;
  if (!FindTrailer(header, bytes, l, at)) return 0;
  const auto* t = static_cast<const uint8_t*>(header) + at;
  // The digits 1, 0 and 5 make version 105.
  if (version) *version = (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
  if (value) *value = corelib::LoadBE<uint32_t>(t + 4);
  return int(kTrailerBytes);
}

const char* BIG_locateentryz(const void* header, size_t bytes, const char* name, int index, uint32_t* offset,
                             uint32_t* size) {
  BigEntry e;
  // The result can be ignored: the entry is written only on a hit, so a miss leaves the null name
  // and the zeros.
  FindEntry(header, bytes, name, index, e);
  if (offset) *offset = e.offset;
  if (size) *size = e.size;
  return e.name;
}

const char* BIG_locateentry(const void* header, size_t bytes, const char* name, int index, uint32_t* offset,
                            uint32_t* size) {
  return BIG_locateentryz(header, bytes, name, index, offset, size);
}

uint32_t BIG_locateoffsetz(const void* header, size_t bytes, const char* name) {
  // Passed on, a null name would select by index and answer for entry 0.
  if (!name) return 0;
  uint32_t offset = 0;
  BIG_locateentryz(header, bytes, name, 0, &offset, nullptr);
  return offset;
}

uint32_t BIG_locateoffset(const void* header, size_t bytes, const char* name) {
  return BIG_locateoffsetz(header, bytes, name);
}

const void* BIG_locatez(const void* archive, size_t bytes, const char* name) {
  if (!name) return nullptr;
  uint32_t offset = 0;
  uint32_t size = 0;
  if (!BIG_locateentryz(archive, bytes, name, 0, &offset, &size)) return nullptr;
  // The walk checks only the directory, so the range the entry points to is tested here against
  // the bytes held.
  if (!corelib::RangeInside(bytes, offset, size)) return nullptr;
  return static_cast<const uint8_t*>(archive) + offset;
}

const void* BIG_locate(const void* archive, size_t bytes, const char* name) {
  return BIG_locatez(archive, bytes, name);
}

char* BIG_name(const void* header, size_t bytes, int index, char* buffer, size_t bufferSize) {
  if (!buffer || bufferSize == 0) return nullptr;
  buffer[0] = 0;
  const char* name = BIG_locateentryz(header, bytes, nullptr, index, nullptr, nullptr);
  if (!name) return nullptr;
  const size_t n = std::strlen(name);
  // Keeps a place for the closing zero: a name of 10 characters in a buffer of 8 is cut to 7.
  const size_t keep = n < bufferSize ? n : bufferSize - 1;
  std::memcpy(buffer, name, keep);
  buffer[keep] = 0;
  return buffer;
}

int BIG_stricmp(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = static_cast<unsigned char>(*a);
    int cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
    if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
    // Two zeros together end the loop with 0. A string that is the start of the other differs at
    // its zero: "abc" against "abcd" gives 0 - 100 = -100.
    if (ca != cb || ca == 0) return ca - cb;
  }
}
