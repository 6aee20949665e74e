#pragma once
// Memory-card images (the format of platform/card/card_format.h): blank, unformatted and
// formatted cards of a given size, their directory listed, and files written and read back
// with their directory entries. Reading takes the copies of the directory and block map that
// the card layer takes, so a test sees the card as a later mount would.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tools {

// A file's directory entry.
struct CardFileStatus {
  std::string name;               // up to 32 bytes
  std::string gameCode = "JQXE";  // 4 characters
  std::string makerCode = "K4";   // 2 characters
  uint8_t bannerFormat = 0;
  uint8_t attributes = 0;
  uint32_t time = 0;
  uint32_t iconAddr = 0xFFFFFFFFu;
  uint16_t iconFormat = 0;
  uint16_t iconSpeed = 0;
  uint32_t commentAddr = 0xFFFFFFFFu;
  // Set by the image.
  uint32_t length = 0;
  uint16_t firstBlock = 0;
  uint16_t blockCount = 0;
  int entry = -1;  // directory entry (0-126)
};

// A file of the card library as it lies on the card (numbers big-endian): u32 data size, two
// 32-byte comments (zero-padded, no terminator when full), the banner (when there is one),
// the icon frames, an i32 checksum (the sum of every byte before it taken as a signed 8-bit
// value), then the data.
struct CardLibraryFile {
  std::string comment1;  // only the first 32 bytes are stored
  std::string comment2;
  std::vector<uint8_t> banner;  // 6,144 bytes RGB5A3 or 3,584 bytes CI8, or none
  std::vector<uint8_t> icons;   // every frame: 2,048 bytes RGB5A3 or 1,536 bytes CI8 each
  std::vector<uint8_t> data;
  // Read back: the data size and checksum the file states, and whether the checksum holds.
  uint32_t dataSize = 0;
  int32_t checksum = 0;
  bool checksumOk = false;

  // The header and the data, without the padding up to the block end.
  std::vector<uint8_t> Bytes() const;
  // Reads a file whose banner and icons take the given sizes (the header does not say them).
  // False when the bytes are shorter than the header or than the data size it states.
  bool Read(std::span<const uint8_t> bytes, uint32_t bannerBytes, uint32_t iconBytes);
};

class CardImage {
 public:
  // A card of `blocks` blocks with every byte erased (0xFF): no header at all.
  static std::vector<uint8_t> Blank(uint32_t blocks);
  // A card whose header says it was never formatted.
  static std::vector<uint8_t> Unformatted(uint32_t blocks);
  // An empty formatted card; encoding 0 is this console's, 1 a foreign one.
  static CardImage Formatted(uint32_t blocks, uint16_t encoding = 0);

  // Reads an image; false when its header, or every agreeing pair of directory and map
  // copies, fails its checks.
  bool Load(std::span<const uint8_t> bytes);

  // The files, in entry order.
  std::vector<CardFileStatus> Entries() const;
  // Adds a file of enough whole blocks for `data` (the rest of the last block zero, at least
  // one block). False (image unchanged) when the name is empty, too long or taken by a file of
  // the same codes, or no entry or blocks are free.
  bool AddFile(const CardFileStatus& status, std::span<const uint8_t> data);
  // Adds a card library file with the directory's comment and picture addresses of such files
  // (comments at 4, pictures at 68); the banner and icon fields of `status` are the caller's.
  bool AddLibraryFile(CardFileStatus status, const CardLibraryFile& file);
  // Finds a file by name (any codes): its entry and all its blocks' bytes. False when absent.
  bool ReadFile(const std::string& name, CardFileStatus* status, std::vector<uint8_t>* data) const;

  uint32_t FreeBlocks() const { return m_freeBlocks; }
  uint32_t UpdateCounter() const { return m_counter; }
  const std::vector<uint8_t>& Bytes() const { return m_bytes; }

 private:
  // Writes the directory and map into the older copies with the next counter.
  void Store();

  std::vector<uint8_t> m_bytes;
  uint32_t m_blocks = 0;
  std::vector<CardFileStatus> m_entries;  // 127; entry -1 when free
  std::vector<uint16_t> m_next;
  uint16_t m_freeBlocks = 0;
  uint16_t m_lastAllocated = 0;
  uint32_t m_counter = 0;
  int m_directoryCopy = 0;
  int m_mapCopy = 0;
};

}  // namespace tools
