// The file system of a card image: reading and checking its header, directory and block map,
// choosing the copies in use, storing changes into the other copies, and block chains.

#include <cstring>
#include <ctime>
#include <random>

#include "platform/card/card_format.h"
#include "platform/card/card_local.h"

namespace cf = card_format;

namespace cardi {

namespace {

// Turns the bytes of a card image into a FileSystem and back. ReadCard parses both copies of the
// directory and the map, picks the pair to use and records in the FileSystem which copies those
// were. The chain functions edit that FileSystem in memory and do not touch the image, so their
// changes reach it only through a later StoreFileSystem, which writes the copies not in use.
// FormattedImage builds an empty card through the same store step. The code takes no lock and
// writes no host file.
const u8* BlockAt(const Image& image, u32 block) { return image.data() + size_t(block) * cf::kBlockSize; }
u8* BlockAt(Image& image, u32 block) { return image.data() + size_t(block) * cf::kBlockSize; }

Entry ParseEntry(const u8* p) {
  Entry e;
  std::memcpy(e.gameName, p + cf::entry::kGameName, 4);
  std::memcpy(e.company, p + cf::entry::kCompany, 2);
  e.bannerFormat = p[cf::entry::kBannerFormat];
  e.attributes = p[cf::entry::kAttributes];
  std::memcpy(e.fileName, p + cf::entry::kFileName, cf::entry::kNameSize);
  e.time = cf::Get32(p + cf::entry::kTime);
  e.iconAddr = cf::Get32(p + cf::entry::kIconAddr);
  e.iconFormat = cf::Get16(p + cf::entry::kIconFormat);
  e.iconSpeed = cf::Get16(p + cf::entry::kIconSpeed);
  e.commentAddr = cf::Get32(p + cf::entry::kCommentAddr);
  e.length = cf::Get32(p + cf::entry::kLength);
  e.firstBlock = cf::Get16(p + cf::entry::kFirstBlock);
  e.blockCount = cf::Get16(p + cf::entry::kBlockCount);
  return e;
}

void StoreEntry(const Entry& e, u8* p) {
  // A free entry is stored as plain 0xFF, so old names and lengths left in the Entry do not reach
  // the card.
  if (e.IsFree()) {
    std::memset(p, 0xFF, cf::kEntrySize);
    return;
  }
  std::memcpy(p + cf::entry::kGameName, e.gameName, 4);
  std::memcpy(p + cf::entry::kCompany, e.company, 2);
  p[cf::entry::kBannerFormat] = e.bannerFormat;
  p[cf::entry::kAttributes] = e.attributes;
  std::memcpy(p + cf::entry::kFileName, e.fileName, cf::entry::kNameSize);
  cf::Put32(p + cf::entry::kTime, e.time);
  cf::Put32(p + cf::entry::kIconAddr, e.iconAddr);
  cf::Put16(p + cf::entry::kIconFormat, e.iconFormat);
  cf::Put16(p + cf::entry::kIconSpeed, e.iconSpeed);
  cf::Put32(p + cf::entry::kCommentAddr, e.commentAddr);
  cf::Put32(p + cf::entry::kLength, e.length);
  cf::Put16(p + cf::entry::kFirstBlock, e.firstBlock);
  cf::Put16(p + cf::entry::kBlockCount, e.blockCount);
}

struct DirectoryCopy {
  bool sealed = false;
  u32 counter = 0;
  Entry entries[CARD_MAX_FILE];
};

struct MapCopy {
  bool sealed = false;
  u32 counter = 0;
  u16 freeBlocks = 0;
  u16 lastAllocated = 0;
  std::vector<u16> next;
};

void ReadDirectoryCopy(const u8* block, DirectoryCopy& copy) {
  copy.sealed = cf::BlockSealed(block);
  // The rest of an unsealed copy is not filled in from the block, which is why ReadCard tests
  // sealed before it passes a copy to Agree.
  if (!copy.sealed) return;
  copy.counter = cf::Get32(block + cf::kDirectoryCounter);
  for (u32 i = 0; i < CARD_MAX_FILE; ++i) copy.entries[i] = ParseEntry(block + i * cf::kEntrySize);
}

void ReadMapCopy(const u8* block, u32 blocks, MapCopy& copy) {
  copy.sealed = cf::BlockSealed(block);
  if (!copy.sealed) return;
  copy.counter = cf::Get32(block + cf::map::kCounter);
  copy.freeBlocks = cf::Get16(block + cf::map::kFreeBlocks);
  copy.lastAllocated = cf::Get16(block + cf::map::kLastAllocated);
  copy.next.resize(blocks);
  // With blocks at its limit of (8184 - 8) / 2 = 4088, the last number read ends at 8 + 2 * 4088 =
  // 8184, just before the checksum.
  for (u32 b = 0; b < blocks; ++b) copy.next[b] = cf::Get16(block + cf::map::kNext + 2 * b);
}

// Whether the directory and the map describe the same files: each chain runs its block count
// through data blocks no other file uses and ends in the last-block mark, and the map has no
// used block outside those chains and as many free blocks as it says.
bool Agree(const DirectoryCopy& dir, const MapCopy& map, u32 blocks) {
  u32 free = 0;
  u32 used = 0;
  for (u32 b = cf::kFirstDataBlock; b < blocks; ++b) {
    if (map.next[b] == cf::kMapFree) {
      ++free;
    } else {
      ++used;
    }
  }
  if (free != map.freeBlocks) return false;
  std::vector<bool> taken(blocks, false);
  u32 chained = 0;
  for (const Entry& e : dir.entries) {
    if (e.IsFree()) continue;
    // The length must match the block count: a file of 2 blocks has to say 16,384 bytes.
    if (e.blockCount == 0 || e.length != u32(e.blockCount) * cf::kBlockSize) return false;
    u32 b = e.firstBlock;
    for (u32 i = 0; i < e.blockCount; ++i) {
      // The range test comes first because b comes from the card and indexes both tables. The
      // taken test also stops cycles: a chain 5, 6, 5 fails at its third step.
      if (b < cf::kFirstDataBlock || b >= blocks || taken[b]) return false;
      taken[b] = true;
      const u16 next = map.next[b];
      const bool last = i + 1 == e.blockCount;
      // The last-block mark must come exactly at the block count. Three blocks from 5 pass with
      // next[5] = 6, next[6] = 9 and next[9] = 0xFFFF; a mark or a free block earlier, or a link
      // after the third, fails.
      if (last ? next != cf::kMapLast : (next == cf::kMapFree || next == cf::kMapLast)) return false;
      b = next;
    }
    chained += e.blockCount;
  }
  // The chains share no block by now, so equal totals prove that each used block belongs to a
  // file. With 7 used and 5 chained, two blocks would have no owner.
  return chained == used;
}

void PutSerial(u8* p) {
  std::random_device random;
  for (int i = 0; i < 8; i += 4) cf::Put32(p + i, random());
}

}  // namespace

bool Entry::IsFree() const {
  return gameName[0] == 0xFF && gameName[1] == 0xFF && gameName[2] == 0xFF && gameName[3] == 0xFF;
}

// A host clock of 946,684,860 gives 60.
u32 CardTimeNow() { return u32(s64(std::time(nullptr)) - cf::kUnixTimeOf2000); }

// On BROKEN, fs is left untouched and why, if not null, points to a string literal. On READY and
// ENCODING, fs is filled and why is not set.
s32 ReadCard(const Image& image, FileSystem& fs, const char** why) {
  auto broken = [why](const char* check) {
    if (why) *why = check;
    return CARD_RESULT_BROKEN;
  };
  // The size checks must come before the first BlockAt, which does no bounds check. An empty image
  // passes this one with 0 blocks and fails the next.
  if (image.size() % cf::kBlockSize != 0) return broken("its size is not a whole number of 8,192-byte blocks");
  const size_t blocks = image.size() / cf::kBlockSize;
  if (blocks < cf::kMinBlocks || blocks > cf::kMaxBlocks) return broken("it has too few or too many blocks");
  // The header's checks, in the order they are made.
  const u8* header = BlockAt(image, cf::kHeaderBlock);
  const struct {
    bool holds;
    const char* check;
  } headerChecks[] = {
      {cf::BlockSealed(header), "its header fails its checksum"},
      {std::memcmp(header + cf::header::kMagic, cf::kMagic, 4) == 0, "its header has no card mark"},
      {cf::Get16(header + cf::header::kVersion) == cf::kVersion, "its header has another format version"},
      {cf::Get32(header + cf::header::kSectorSize) == cf::kBlockSize, "its header names another sector size"},
      {cf::Get32(header + cf::header::kBlocks) == blocks, "its header's block count is not the file's"},
      {cf::Get32(header + cf::header::kFormatted) == 1, "it was never formatted"},
  };
  // The table has already evaluated all the conditions; this reports only the first that failed,
  // so a bad checksum hides any later reason.
  for (const auto& c : headerChecks) {
    if (!c.holds) return broken(c.check);
  }

  DirectoryCopy dirs[2];
  MapCopy maps[2];
  for (int c = 0; c < 2; ++c) {
    ReadDirectoryCopy(BlockAt(image, cf::kDirectoryBlock[c]), dirs[c]);
    ReadMapCopy(BlockAt(image, cf::kMapBlock[c]), u32(blocks), maps[c]);
  }
  // The newest pair that agrees, a directory and a map written by the same change (equal
  // counters) before mixed pairs.
  int best[2] = {-1, -1};
  bool bestMatched = false;
  u32 bestCounter = 0;
  for (int d = 0; d < 2; ++d) {
    for (int m = 0; m < 2; ++m) {
      if (!dirs[d].sealed || !maps[m].sealed || !Agree(dirs[d], maps[m], u32(blocks))) continue;
      // With directories at 7 and 8 and maps at 7 and 6, the pair 7/7 wins if it agrees, even over
      // an agreeing 8/7, because a matched pair beats a mixed one whatever the counters.
      const bool matched = dirs[d].counter == maps[m].counter;
      const u32 counter = cf::CounterNewer(dirs[d].counter, maps[m].counter) ? dirs[d].counter : maps[m].counter;
      if (best[0] < 0 || (matched && !bestMatched) ||
          (matched == bestMatched && cf::CounterNewer(counter, bestCounter))) {
        best[0] = d;
        best[1] = m;
        bestMatched = matched;
        bestCounter = counter;
      }
    }
  }
  if (best[0] < 0) {
    if (!dirs[0].sealed && !dirs[1].sealed) return broken("both copies of its directory fail their checksums");
    if (!maps[0].sealed && !maps[1].sealed) return broken("both copies of its block map fail their checksums");
    return broken("no directory agrees with a block map (a file's chain is cut, shared or cyclic)");
  }

  fs.blocks = u32(blocks);
  std::memcpy(fs.entries, dirs[best[0]].entries, sizeof fs.entries);
  fs.next = std::move(maps[best[1]].next);
  fs.freeBlocks = maps[best[1]].freeBlocks;
  fs.lastAllocated = maps[best[1]].lastAllocated;
  // This is the newer counter of the pair, so the next store's counter is above both copies in
  // use.
  fs.counter = bestCounter;
  fs.directoryCopy = best[0];
  fs.mapCopy = best[1];
  return cf::Get16(header + cf::header::kEncoding) == cf::kEncodingNarrow ? CARD_RESULT_READY : CARD_RESULT_ENCODING;
}

// Changes fs as well as the image: the counter and the copy numbers move on, so undoing a store
// takes the old values of both.
void StoreFileSystem(FileSystem& fs, Image& image) {
  ++fs.counter;
  // The two copy numbers flip separately because they may differ: a pair of directory 0 and map 1
  // is followed by directory 1 and map 0.
  fs.directoryCopy ^= 1;
  fs.mapCopy ^= 1;

  u8* dir = BlockAt(image, cf::kDirectoryBlock[fs.directoryCopy]);
  std::memset(dir, 0xFF, cf::kBlockSize);
  for (u32 i = 0; i < CARD_MAX_FILE; ++i) StoreEntry(fs.entries[i], dir + i * cf::kEntrySize);
  cf::Put32(dir + cf::kDirectoryCounter, fs.counter);
  // Sealing comes last, since the sum covers the entries, the filler and the counter.
  cf::SealBlock(dir);

  u8* map = BlockAt(image, cf::kMapBlock[fs.mapCopy]);
  std::memset(map, 0, cf::kBlockSize);
  cf::Put32(map + cf::map::kCounter, fs.counter);
  cf::Put16(map + cf::map::kFreeBlocks, fs.freeBlocks);
  cf::Put16(map + cf::map::kLastAllocated, fs.lastAllocated);
  for (u32 b = 0; b < fs.blocks; ++b) cf::Put16(map + cf::map::kNext + 2 * b, fs.next[b]);
  cf::SealBlock(map);
}

// The caller must pass a count from kMinBlocks to kMaxBlocks, as FormatBlocks returns; it is not
// checked here.
Image FormattedImage(u32 blocks) {
  Image image(size_t(blocks) * cf::kBlockSize, 0);
  u8* header = BlockAt(image, cf::kHeaderBlock);
  std::memset(header, 0xFF, cf::kBlockSize);
  std::memcpy(header + cf::header::kMagic, cf::kMagic, 4);
  cf::Put16(header + cf::header::kVersion, cf::kVersion);
  cf::Put16(header + cf::header::kEncoding, cf::kEncodingNarrow);
  cf::Put32(header + cf::header::kBlocks, blocks);
  cf::Put32(header + cf::header::kSectorSize, cf::kBlockSize);
  cf::Put32(header + cf::header::kFormatted, 1);
  PutSerial(header + cf::header::kSerial);
  cf::Put32(header + cf::header::kFormatTime, CardTimeNow());
  cf::SealBlock(header);

  // Both copies hold the empty card, so either can stand in for the other from the start.
  FileSystem fs;
  fs.blocks = blocks;
  // All bytes 0xFF give every entry the game code that IsFree looks for.
  std::memset(fs.entries, 0xFF, sizeof fs.entries);
  fs.next.assign(blocks, cf::kMapFree);
  fs.freeBlocks = u16(blocks - cf::kFirstDataBlock);
  // Block 4 as the last allocated makes the first AllocateChain start its search at block 5.
  fs.lastAllocated = u16(cf::kFirstDataBlock - 1);
  fs.counter = ~0u;  // the two stores below leave both copies at counter 0 and 1
  StoreFileSystem(fs, image);
  StoreFileSystem(fs, image);
  return image;
}

// Only the size counts, so a card with a ruined header keeps its capacity: 524,288 bytes give 64
// blocks, while 100,000 bytes are no whole number of blocks and give the default.
u32 FormatBlocks(const Image& image) {
  const size_t blocks = image.size() / cf::kBlockSize;
  const bool wholeCard = image.size() % cf::kBlockSize == 0 && blocks >= cf::kMinBlocks && blocks <= cf::kMaxBlocks;
  return wholeCard ? u32(blocks) : CARD_HOST_DEFAULT_BLOCKS;
}

// Searches onward from the last allocated block and wraps to the first data block. On a 64-block
// card with 62 last allocated and only block 5 of the data blocks in use, 3 blocks become the
// chain 63, 6, 7. A false answer leaves fs and *first unchanged. The loop ends only because
// freeBlocks never exceeds the free entries in next, which Agree checks when a card is read.
bool AllocateChain(FileSystem& fs, u16 count, u16* first) {
  if (count == 0 || count > fs.freeBlocks) return false;
  u32 at = fs.lastAllocated;
  u16 previous = 0;
  for (u16 taken = 0; taken < count;) {
    // Agree does not check lastAllocated, so a card may hold any value there; 0 and 0xFFFF both
    // lead to block 5.
    at = at + 1 >= fs.blocks || at + 1 < cf::kFirstDataBlock ? cf::kFirstDataBlock : at + 1;
    if (fs.next[at] != cf::kMapFree) continue;
    // Each new block is marked as the last at once and relinked only if another follows, so the
    // chain always has its end.
    fs.next[at] = cf::kMapLast;
    if (taken == 0) {
      *first = u16(at);
    } else {
      fs.next[previous] = u16(at);
    }
    previous = u16(at);
    ++taken;
  }
  fs.lastAllocated = previous;
  fs.freeBlocks = u16(fs.freeBlocks - count);
  return true;
}

// Leaves the directory entry alone: the caller must free or replace it before storing, or Agree
// will reject the pair for a chain through free blocks.
void FreeChain(FileSystem& fs, const Entry& file) {
  u16 b = file.firstBlock;
  for (u32 i = 0; i < file.blockCount; ++i) {
    // The link has to be read before the entry is cleared, or the rest of the chain would be lost.
    const u16 next = fs.next[b];
    fs.next[b] = cf::kMapFree;
    ++fs.freeBlocks;
    b = next;
  }
}

// Walks the links from the first block, so the cost grows with index. In the chain 63, 6, 7, index
// 2 gives 7. The index must be below the block count; one step further gives the 0xFFFF mark, not
// a block.
u16 BlockOfSector(const FileSystem& fs, const Entry& file, u32 index) {
  u16 b = file.firstBlock;
  for (u32 i = 0; i < index; ++i) b = fs.next[b];
  return b;
}

}  // namespace cardi
