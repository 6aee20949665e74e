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
