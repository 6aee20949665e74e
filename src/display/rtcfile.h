#pragma once
// An archive of precomputed relocation tables for graphics models: a sorted table mapping a
// 32-bit key (the model's blob index) to a block of bytes that is handed to the model loader
// with the model's data. The archive never parses the blocks.
//
// Stored layout (big-endian): a 24-byte header whose word at byte 16 is the entry count, then
// the entries of 12 bytes {key (signed), offset of the block from the buffer's start, size},
// sorted by key as signed values. Dearchive turns the offsets into addresses in place, after
// checking the count and every block against the buffer.

#include <cstdint>

class CRtcFile {
 public:
  using ReleaseFunction = void (*)(void* buffer);

  // The lookup record: the key is set by the caller, the block and its size are filled.
  struct RelocationTable {
    int32_t key = 0;
    void* data = nullptr;
    uint32_t size = 0;
  };

  static constexpr uint32_t kHeaderSize = 24;
  static constexpr uint32_t kCountOffset = 16;
  static constexpr uint32_t kEntrySize = 12;

  CRtcFile() = default;
  ~CRtcFile() { DeallocateArchiveBuffer(); }
  CRtcFile(const CRtcFile&) = delete;
  CRtcFile& operator=(const CRtcFile&) = delete;
  // The buffer moves with the archive (requests that hold one are reordered in their queue).
  CRtcFile(CRtcFile&& other) noexcept { *this = static_cast<CRtcFile&&>(other); }
  CRtcFile& operator=(CRtcFile&& other) noexcept;

  // Adopts a buffer of `size` bytes holding an archive; ignored when a buffer is already set.
  // The release function gets the buffer back at DeallocateArchiveBuffer; with none the buffer
  // stays the caller's: every owner passes a function, and buffers come from the arena, which
  // an array delete must never be given.
  void SetArchiveBuffer(char* buffer, uint32_t size, ReleaseFunction release);
  // Turns the entries' offsets into addresses, once. False (debug print) when the count or a
  // block does not lie inside the buffer, or the buffer lies above 4 GiB: the archive then
  // finds nothing.
  bool Dearchive();
  // The block of the key already set in the table. False, with no block and size 0, when the
  // key is absent or the archive has not been dearchived.
  bool GetRelocationTable(RelocationTable& table) const;
  // Hands the buffer to the release function and forgets it.
  void DeallocateArchiveBuffer();

  bool HasBuffer() const { return m_pBuffer != nullptr; }

 private:
  char* m_pBuffer = nullptr;
  uint32_t m_uSize = 0;
  bool m_bNeedsRelocation = false;
  bool m_bValid = false;  // dearchived and checked
  ReleaseFunction m_pfnRelease = nullptr;
};
