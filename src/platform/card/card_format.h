#pragma once
// The card-image format: the bytes of one memory card, block by block, as a host file. The
// card layer reads and writes it; tools/writers/cardimage builds and inspects it.
//
// A card is `blocks` blocks of 8,192 bytes (CARD_IMAGE_MIN_BLOCKS to CARD_IMAGE_MAX_BLOCKS);
// the file is exactly blocks x 8,192 bytes. Numbers are big-endian. A file made for a missing
// path has CARD_HOST_DEFAULT_BLOCKS (64) blocks.
//
//   block 0      header
//   blocks 1, 2  directory, two copies
//   blocks 3, 4  block map, two copies
//   blocks 5..   data: the sectors of the files
//
// Every system block ends with a checksum: at 8,184 the 32-bit sum of the block's first 8,184
// bytes taken as big-endian 16-bit words, at 8,188 its complement (so a block of zeros or of
// erased 0xFF bytes never passes).
//
// Header: 0 magic "QRVC"; 4 u16 version (1); 6 u16 character encoding (0: 8-bit, 1: 16-bit);
// 8 u32 size in blocks; 12 u32 sector size (8,192); 16 u32 formatted (1) or not (0);
// 20 u8[8] serial number; 28 u32 time of the format; the rest 0xFF up to the checksum.
//
// Directory: 127 entries of 64 bytes from offset 0, then 0xFF up to 8,180, u32 update counter
// at 8,180, checksum. An entry whose game code is FF FF FF FF is free. Entry fields:
//   0 u8[4] game code, 4 u8[2] maker code, 6 u8 banner format, 7 u8 attributes,
//   8 char[32] name (zero-padded, no terminator at 32 bytes), 40 u32 time (seconds since
//   2000-01-01 UTC), 44 u32 icon address, 48 u16 icon formats, 50 u16 icon speeds,
//   52 u32 comment address, 56 u32 length in bytes (block count x 8,192),
//   60 u16 first block, 62 u16 block count.
//
// Block map: 0 u32 update counter, 4 u16 free data blocks, 6 u16 last block allocated,
// 8 u16[blocks] next block of each block: 0 free, 0xFFFF last block of its file, else the next
// block of the same file (entries of the system blocks are 0); then zeros up to the checksum.
//
// Keeping the card whole when it is pulled mid-change: a change writes the directory and the
// map into the older copy of each with an update counter one above the newer one, so the copy
// in use is never written. A reader takes the newest directory and map that both pass their
// checksums and agree (every file's chain runs its block count through data blocks no other
// file uses, ends in 0xFFFF, and the map's used and free blocks match the directory).

#include <cstddef>
#include <cstdint>

#include "platform/os/byteorder.h"

namespace card_format {

constexpr uint32_t kBlockSize = 8192;
constexpr uint32_t kHeaderBlock = 0;
constexpr uint32_t kDirectoryBlock[2] = {1, 2};
constexpr uint32_t kMapBlock[2] = {3, 4};
constexpr uint32_t kFirstDataBlock = 5;
constexpr uint32_t kChecksumOffset = 8184;

constexpr uint8_t kMagic[4] = {'Q', 'R', 'V', 'C'};
constexpr uint16_t kVersion = 1;
constexpr uint16_t kEncodingNarrow = 0;  // this console's encoding
constexpr uint16_t kEncodingWide = 1;

namespace header {
constexpr size_t kMagic = 0, kVersion = 4, kEncoding = 6, kBlocks = 8, kSectorSize = 12, kFormatted = 16, kSerial = 20,
                 kFormatTime = 28;
}

constexpr uint32_t kEntries = 127;
constexpr uint32_t kEntrySize = 64;
constexpr size_t kDirectoryCounter = 8180;

namespace entry {
constexpr size_t kGameName = 0, kCompany = 4, kBannerFormat = 6, kAttributes = 7, kFileName = 8, kTime = 40,
                 kIconAddr = 44, kIconFormat = 48, kIconSpeed = 50, kCommentAddr = 52, kLength = 56, kFirstBlock = 60,
                 kBlockCount = 62;
constexpr size_t kNameSize = 32;
}  // namespace entry

namespace map {
constexpr size_t kCounter = 0, kFreeBlocks = 4, kLastAllocated = 6, kNext = 8;
}
constexpr uint16_t kMapFree = 0x0000;
constexpr uint16_t kMapLast = 0xFFFF;

// The map's next-block table must fit before the checksum.
constexpr uint32_t kMinBlocks = kFirstDataBlock + 1;
constexpr uint32_t kMaxBlocks = (kChecksumOffset - map::kNext) / 2;

// Seconds from 1970-01-01 to 2000-01-01, the card's time origin.
constexpr int64_t kUnixTimeOf2000 = 946684800;

inline uint16_t Get16(const uint8_t* p) { return byteorder::LoadBE<uint16_t>(p); }
inline uint32_t Get32(const uint8_t* p) { return byteorder::LoadBE<uint32_t>(p); }
inline void Put16(uint8_t* p, uint16_t v) { byteorder::StoreBE(p, v); }
inline void Put32(uint8_t* p, uint32_t v) { byteorder::StoreBE(p, v); }

inline uint32_t BlockSum(const uint8_t* block) {
  uint32_t sum = 0;
  for (size_t i = 0; i < kChecksumOffset; i += 2) sum += Get16(block + i);
  return sum;
}
// Writes the checksum of one system block (kBlockSize bytes).
inline void SealBlock(uint8_t* block) {
  const uint32_t sum = BlockSum(block);
  Put32(block + kChecksumOffset, sum);
  Put32(block + kChecksumOffset + 4, ~sum);
}
inline bool BlockSealed(const uint8_t* block) {
  const uint32_t sum = BlockSum(block);
  return Get32(block + kChecksumOffset) == sum && Get32(block + kChecksumOffset + 4) == ~sum;
}

// Whether update counter a is newer than b (counters wrap).
inline bool CounterNewer(uint32_t a, uint32_t b) { return int32_t(a - b) > 0; }

}  // namespace card_format
