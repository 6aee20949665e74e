#pragma once
// QelStringC: the runtime's text. One pointer to a shared, counted character block; copies
// share the block and every change first makes the block private (copy-on-write). Texts are
// bytes, read as UTF-8 by the UTF8_ operations. The block caches a case-insensitive 16-bit hash
// for member lookups and the string pool.
//
// Blocks come from the callback table that sVyxCallbacks points to (slot 0 allocates, slot 1
// frees); every string that is not empty needs it set. The shared empty block is static.

#include <cstdint>

struct VyxUserFunctions;

class QelStringC {
 public:
  // The character block. Its fields are 32 bits wide: replies and concatenations pass 64 KB, and
  // the empty block is counted by every empty string.
  struct Block {
    uint32_t refCount;
    uint32_t length;    // bytes in use, without the terminating zero
    uint32_t capacity;  // bytes available, without the terminating zero
    uint32_t hash;      // 16-bit hash, 0 until computed
    char chars[1];      // capacity + 1 bytes
  };

  static VyxUserFunctions* sVyxCallbacks;
  static Block s_EmptyInternalData;

  QelStringC();
  QelStringC(const char* text);  // a null text is the empty string
  QelStringC(const QelStringC& other);
  explicit QelStringC(unsigned int n);          // room for n, length 0
  QelStringC(unsigned int ch, unsigned int n);  // n copies of the byte ch
  ~QelStringC();
  QelStringC& operator=(const QelStringC& other);

  void Clear();
  void Duplicate(const QelStringC& src);
  void InitFromBuffer(const char* text);

  bool IsEmpty() const { return m_data == &s_EmptyInternalData; }
  const char* c_str() const { return m_data->chars; }
  operator const char*() const { return m_data->chars; }
  uint32_t GetLength() const { return m_data->length; }
  uint32_t GetCapacity() const { return m_data->capacity; }
  // The cached hash; 0 when not computed yet.
  uint32_t GetHashValue() const { return m_data->hash; }
  // Whether the capacity is greater than n.
  bool IsEnoughSize(uint32_t n) const { return m_data->capacity > n; }
  // Whether both share one block (tests and copy-on-write checks).
  bool SharesBlockWith(const QelStringC& other) const { return m_data == other.m_data; }

  // Block-level sharing for tables that keep bare block pointers (the member hash): a kept
  // block holds one reference taken with RetainBlock and dropped with ReleaseBlock.
  Block* GetBlock() const { return m_data; }
  static void RetainBlock(Block* block) { ++block->refCount; }
  static void ReleaseBlock(Block* block) { Drop(block); }
  // A string sharing a kept block.
  static QelStringC SharingBlock(Block* block);

  bool operator==(const QelStringC& other) const;  // case-sensitive
  bool operator==(const char* text) const { return Equal(text); }
  bool Equal(const char* text) const;

  // Byte offset of the first occurrence at or after start (a negative start counts as 0), or -1.
  int Find(const char* text, int start) const;
  int Find(char ch, int start) const;

  QelStringC Left(int n) const;
  QelStringC Mid(int start) const;
  QelStringC Mid(int start, int count) const;

  // Private block of capacity at least n, keeping the first min(length, n) characters.
  void ReserveSize(uint32_t n);
  void Append(const char* text, uint32_t max);
  QelStringC& operator+=(const QelStringC& other);
  QelStringC& operator+=(const char* text);
  // printf-style; a format the C library cannot render leaves the empty string.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Removes count (at least 1) characters from start; returns the new length.
  int Delete(int start, int count);
  void MakeLower();
  void TrimRight(const char* set);
  bool EndWithRemove(const char* suffix);

  // Decodes one UTF-8 character and returns the position after it. A sequence cut short by the
  // terminating zero reads as code point 0 at that zero, so no read passes the end.
  static const char* UTF8_ReadCharacter(const char* p, int* codepoint);
  int UTF8_Size() const;
  // Position of character n (from 0), or null when the text ends before it.
  const char* UTF8_GetBuffer(int n) const;
  QelStringC UTF8_Mid(int start) const;
  QelStringC UTF8_Mid(int start, int count) const;
  // Character index of the first match at or after character start, or -1.
  int UTF8_Find(const char* text, int start) const;
  void UTF8_Append(const char* text, int n);
  void UTF8_Initialize(int codepoint);
  void UTF8_MakeLower();
  void UTF8_MakeUpper();

  // Computes, stores and returns the block's hash.
  uint32_t CalculateHashValue() const;
  // The hash of a zero-terminated text: FNV-1a over the text with A-Z folded to lower case, bytes
  // widened as signed, low 16 bits, 0 given as 17767.
  static uint32_t HashOf(const char* text);

 private:
  QelStringC(const char* bytes, uint32_t n);  // a copy of n bytes

  static Block* NewBlock(uint32_t capacity);
  static void Drop(Block* block);
  static uint32_t ExactCapacity(uint32_t n);
  static uint32_t GrowthCapacity(uint32_t n);
  bool IsPrivate() const { return !IsEmpty() && m_data->refCount == 1; }
  // The copy-on-write primitive: a private block of at least `capacity`, holding `count` bytes
  // taken from `offset` of the old characters, with `newLength` as its length.
  void ChangeBuffer(uint32_t capacity, uint32_t offset, uint32_t count, bool writeZero, uint32_t newLength);
  void AppendBytes(const char* bytes, uint32_t n);
  void ChangeCase(bool lower);

  Block* m_data;
};

QelStringC operator+(const char* text, const QelStringC& s);
