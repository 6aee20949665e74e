/*
 * Validates a locale file once, then answers queries straight from its bytes. LOCALE_create proves
 * that the offsets stay in range and the other calls rely on that without repeating it, so it has
 * to run first. The selected language is itself a header field, written by LOCALE_setstate and
 * resolved again on each lookup. A lookup maps the id through the remap table when there is one,
 * finds the language's block and adds the string's offset.
 */
#include "corelib/locale.h"

#include <cstddef>
#include <cstring>

#include "corelib/byteorder.h"
#include "corelib/bytereader.h"
#include "corelib/sysprint.h"

namespace {

using corelib::LoadLE;
using corelib::RangeInside;

// Header fields.
constexpr size_t kRemapOffset = 4;
constexpr size_t kFlags = 8;
constexpr size_t kLanguageCount = 12;
constexpr size_t kCurrentLanguage = 14;
constexpr size_t kLanguageTable = 16;
// Language block and remap table fields.
constexpr size_t kCount = 12;
constexpr size_t kStringTable = 16;
constexpr size_t kRemapCount = 8;
constexpr size_t kRemapEntries = 16;

const uint8_t* Bytes(const void* file) { return static_cast<const uint8_t*>(file); }

bool HasRemap(const void* file) { return (Bytes(file)[kFlags] & 1) != 0; }

// Block offsets count from the start of the file, while string offsets count from their block.
uint32_t LanguageBlock(const void* file, int language) {
  return LoadLE<uint32_t>(Bytes(file) + kLanguageTable + 4 * size_t(language));
}

// The current language's block offset, or -1 when the current language does not exist.
int64_t CurrentBlock(const void* file) {
  // LOCALE_setstate stores an index without comparing it with the language count, so the test
  // belongs here, at each use.
  const int language = LoadLE<uint16_t>(Bytes(file) + kCurrentLanguage);
  if (language >= LoadLE<uint16_t>(Bytes(file) + kLanguageCount)) return -1;
  return LanguageBlock(file, language);
}

// Offset of the string's terminator, or -1 when it is not terminated inside the file.
int64_t StringEnd(const uint8_t* bytes, uint32_t size, size_t at) {
  // An odd last byte is never read: with size 11 and at 8, bytes 8 and 9 are tested, then 10 + 2
  // exceeds 11 and the search fails.
  for (; at + 2 <= size; at += 2)
    if (LoadLE<uint16_t>(bytes + at) == 0) return int64_t(at);
  return -1;
}

// Everything the header points at must lie past the header: LOCALE_setstate writes the current
// language into it, and a block, table or string overlapping that field would change after it
// was checked.
bool ValidLanguage(const uint8_t* bytes, uint32_t size, size_t headerEnd, uint32_t block) {
  if (block < headerEnd || !RangeInside(size, block, kStringTable)) return false;
  const uint32_t count = LoadLE<uint32_t>(bytes + block + kCount);
  // With block 100 and count 3 the table takes bytes 116 to 127; it must lie inside the file
  // before the loop reads it.
  if (!RangeInside(size, size_t(block) + kStringTable, size_t(count) * 4)) return false;
  for (uint32_t j = 0; j < count; ++j) {
    const size_t at = size_t(block) + LoadLE<uint32_t>(bytes + block + kStringTable + 4 * size_t(j));
    // Callers read the characters through 16-bit pointers, so they must be aligned.
    if (at < headerEnd || at >= size || (reinterpret_cast<uintptr_t>(bytes) + at) % 2 != 0) return false;
    if (StringEnd(bytes, size, at) < 0) return false;
  }
  return true;
}

// Checks bounds alone; ascending keys are a precondition of the search in StringIdByIndex.
bool ValidRemap(const uint8_t* bytes, uint32_t size, size_t headerEnd) {
  const uint32_t table = LoadLE<uint32_t>(bytes + kRemapOffset);
  if (table < headerEnd || !RangeInside(size, table, kRemapEntries)) return false;
  const uint32_t count = LoadLE<uint32_t>(bytes + table + kRemapCount);
  return RangeInside(size, size_t(table) + kRemapEntries, size_t(count) * 4);
}

void SwapStrings(uint8_t* bytes, uint32_t size, uint32_t block) {
  const uint32_t count = LoadLE<uint32_t>(bytes + block + kCount);
  for (uint32_t j = 0; j < count; ++j) {
    const size_t at = size_t(block) + LoadLE<uint32_t>(bytes + block + kStringTable + 4 * size_t(j));
    // ValidLanguage has already found this terminator. It is left as it is, because 0 reads the
    // same in either byte order.
    const size_t end = size_t(StringEnd(bytes, size, at));
    for (size_t c = at; c < end; c += 2) {
      const uint16_t ch = LoadLE<uint16_t>(bytes + c);
      std::memcpy(bytes + c, &ch, 2);
    }
  }
}

// The remap table's string number for `key` (binary search on the sorted keys), or -1.
int StringIdByIndex(const void* file, int key) {
  const uint8_t* table = Bytes(file) + LoadLE<uint32_t>(Bytes(file) + kRemapOffset);
  // The count fits an int because ValidRemap bounds count * 4 by the 32-bit size. An empty table
  // gives hi = -1 and skips the loop. With keys 10, 20, 30 and key 30, mid is 1, then lo becomes 2
  // and the second probe hits.
  int lo = 0, hi = int(LoadLE<uint32_t>(table + kRemapCount)) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const uint8_t* entry = table + kRemapEntries + 4 * size_t(mid);
    const int k = LoadLE<uint16_t>(entry);
    if (k == key) return LoadLE<uint16_t>(entry + 2);
    if (k < key) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return -1;
}

}  // namespace

void* LOCALE_create(void* file, uint32_t size, int swap) {
  auto* bytes = static_cast<uint8_t*>(file);
  if (!bytes || size < kLanguageTable) {
    SysPrintMsg("LOCALE_create: file too short\n");
    return nullptr;
  }
  const int languages = LoadLE<uint16_t>(bytes + kLanguageCount);
  // Three languages give 16 + 12 = 28. This must fit in the file before LanguageBlock may read the
  // table, so ok also guards the loop.
  const size_t headerEnd = kLanguageTable + size_t(languages) * 4;
  bool ok = headerEnd <= size;
  for (int i = 0; ok && i < languages; ++i) ok = ValidLanguage(bytes, size, headerEnd, LanguageBlock(file, i));
  if (ok && HasRemap(file)) ok = ValidRemap(bytes, size, headerEnd);
  if (!ok) {
    SysPrintMsg("LOCALE_create: malformed locale file\n");
    return nullptr;
  }
  // Swapping waits until every check has passed, so a rejected file is left unmodified.
  if (swap)
    for (int i = 0; i < languages; ++i) SwapStrings(bytes, size, LanguageBlock(file, i));
  return file;
}

int LOCALE_getstate(const void* file, int property) {
  switch (property) {
    case LOCALE_STATE_LANGUAGE:
      return LoadLE<uint16_t>(Bytes(file) + kCurrentLanguage);
    case LOCALE_STATE_LANGUAGES:
      return LoadLE<uint16_t>(Bytes(file) + kLanguageCount);
    case LOCALE_STATE_STRINGS: {
      const int64_t block = CurrentBlock(file);
      return block < 0 ? 0 : int(LoadLE<uint32_t>(Bytes(file) + block + kCount));
    }
    case LOCALE_STATE_REMAP:
      return HasRemap(file) ? 1 : 0;
    default:
      return 0;
  }
}

void* LOCALE_setstate(void* file, int property, int value) {
  if (property == LOCALE_STATE_LANGUAGE)
    corelib::StoreLE<uint16_t>(static_cast<uint8_t*>(file) + kCurrentLanguage, uint16_t(value));
  return file;
}

const uint16_t* LOCALE_getstr(const void* file, int id) {
  // Remapping comes first because the range check below applies to the string number, not to the
  // caller's id; a missing key becomes -1 and is caught there.
  if (HasRemap(file)) id = StringIdByIndex(file, id);
  const int64_t block = CurrentBlock(file);
  if (id < 0 || block < 0) return nullptr;
  const uint8_t* b = Bytes(file) + block;
  if (uint32_t(id) >= LoadLE<uint32_t>(b + kCount)) return nullptr;
  const uint32_t offset = LoadLE<uint32_t>(b + kStringTable + 4 * size_t(id));
  return reinterpret_cast<const uint16_t*>(b + offset);
}
