/*
 * Builds, mounts and edits memory-card images held in memory. A formatted or loaded image keeps
 * its decoded directory and block map beside the raw bytes; AddFile changes the tables and the
 * data blocks together, then Store writes the tables into the other copy of each pair. Load goes
 * the opposite way: it decodes both copies of both tables, cross-checks every pairing and adopts
 * the best one. System blocks are sealed with checksums on writing and checked on reading.
 * Formatted or a successful Load has to come before AddFile, because a default-constructed image
 * has no entries to fill.
 */
#include "writers/cardimage.h"

#include <algorithm>
#include <cstring>

#include "corelib/bytereader.h"
#include "platform/card/card_format.h"
#include "writers/bytewriter.h"

namespace tools {

namespace cf = card_format;

namespace {

constexpr uint32_t kBlock = cf::kBlockSize;

// Appends the checksum pair to a system block of kChecksumOffset bytes.
std::vector<uint8_t> Sealed(ByteWriter& w) {
  std::vector<uint8_t> block = w.Take();
  // SealBlock gets only a pointer, so the vector must already span a whole block. Callers must not
  // have written more than a block, since the resize would cut it.
  block.resize(kBlock, 0);
  cf::SealBlock(block.data());
  return block;
}

std::vector<uint8_t> HeaderBlock(uint32_t blocks, uint16_t encoding, bool formatted) {
  ByteWriter w;
  // BE takes its width from the argument's type, so changing the type of a constant would shift
  // every later field. Load reads the same order: 4 magic bytes, u16 version, u16 encoding, then
  // u32 block count, block size and formatted flag.
  w.Bytes(cf::kMagic).BE(cf::kVersion).BE(encoding).BE(blocks).BE(kBlock).BE(uint32_t(formatted ? 1 : 0));
  w.Bytes(std::vector<uint8_t>{0x51, 0x52, 0x56, 0x00, 0x00, 0x00, 0x00, 0x01}).BE(uint32_t(0));
  // The count is unsigned, so the fields above must never outgrow kChecksumOffset or the
  // subtraction would wrap.
  w.Fill(cf::kChecksumOffset - w.Size(), 0xFF);
  return Sealed(w);
}

// Copies the whole of `bytes` over one block; it must hold exactly one block, or the copy would
// run into the next.
void PutBlock(std::vector<uint8_t>& image, uint32_t block, const std::vector<uint8_t>& bytes) {
  std::copy(bytes.begin(), bytes.end(), image.begin() + ptrdiff_t(block) * kBlock);
}

// A view into the image, valid only while the image's storage lives. subspan checks no bounds, so
// `block` must lie inside the image.
std::span<const uint8_t> BlockOf(std::span<const uint8_t> image, uint32_t block) {
  return image.subspan(size_t(block) * kBlock, kBlock);
}

// Only entry -1 marks a free entry. The other fields keep their defaults, and the codes are not
// empty there, so tests for a free entry must look at `entry`.
CardFileStatus FreeEntry() {
  CardFileStatus e;
  e.entry = -1;
  return e;
}

void WriteEntry(ByteWriter& w, const CardFileStatus& e) {
  if (e.entry < 0) {
    // ReadDirectory recognises this fill by the first four bytes alone, so a used entry must not
    // have a game code of four 0xFF bytes.
    w.Fill(cf::kEntrySize, 0xFF);
    return;
  }
  // Resizing pads short strings with zeros and cuts long ones, so each entry has the same length:
  // with a 32-byte name, 4+2+1+1+32 for the first fields and 24 for the numbers make 64 bytes.
  // That sum has to equal kEntrySize.
  std::string game = e.gameCode, maker = e.makerCode;
  game.resize(4, '\0');
  maker.resize(2, '\0');
  std::string name = e.name;
  name.resize(cf::entry::kNameSize, '\0');
  w.Text(game).Text(maker).U8(e.bannerFormat).U8(e.attributes).Text(name);
  w.BE(e.time).BE(e.iconAddr).BE(e.iconFormat).BE(e.iconSpeed).BE(e.commentAddr).BE(e.length);
  w.BE(e.firstBlock).BE(e.blockCount);
}

std::string Chars(std::span<const uint8_t> bytes) {
  std::string s(bytes.begin(), bytes.end());
  // A field with no zero byte is taken whole: find then returns npos, which substr accepts as a
  // length.
  return s.substr(0, s.find('\0'));
}

struct DirectoryCopy {
  bool ok = false;
  uint32_t counter = 0;
  std::vector<CardFileStatus> entries;
};

struct MapCopy {
  bool ok = false;
  uint32_t counter = 0;
  uint16_t freeBlocks = 0;
  uint16_t lastAllocated = 0;
  std::vector<uint16_t> next;
};

DirectoryCopy ReadDirectory(std::span<const uint8_t> block) {
  DirectoryCopy copy;
  if (!cf::BlockSealed(block.data())) return copy;
  corelib::ByteReader r(block);
  for (uint32_t i = 0; i < cf::kEntries; ++i) {
    std::span<const uint8_t> raw = r.Bytes(cf::kEntrySize);
    // Each entry gets its own reader, so leaving a free entry after four bytes does not disturb
    // where the next one starts.
    corelib::ByteReader e(raw);
    CardFileStatus s;
    const std::span<const uint8_t> game = e.Bytes(4);
    if (std::all_of(game.begin(), game.end(), [](uint8_t b) { return b == 0xFF; })) {
      copy.entries.push_back(FreeEntry());
      continue;
    }
    // The codes keep their full width, zero bytes included, while the name is cut at its first
    // zero.
    s.gameCode = std::string(game.begin(), game.end());
    const std::span<const uint8_t> maker = e.Bytes(2);
    s.makerCode = std::string(maker.begin(), maker.end());
    s.bannerFormat = e.U8();
    s.attributes = e.U8();
    s.name = Chars(e.Bytes(cf::entry::kNameSize));
    s.time = e.U32BE();
    s.iconAddr = e.U32BE();
    s.iconFormat = e.U16BE();
    s.iconSpeed = e.U16BE();
    s.commentAddr = e.U32BE();
    s.length = e.U32BE();
    s.firstBlock = e.U16BE();
    s.blockCount = e.U16BE();
    s.entry = int(i);
    copy.entries.push_back(s);
  }
  // The counter sits at a fixed place, so the filler between the last entry and it is skipped.
  r.Seek(cf::kDirectoryCounter);
  copy.counter = r.U32BE();
  copy.ok = r.Ok();
  return copy;
}

MapCopy ReadMap(std::span<const uint8_t> block, uint32_t blocks) {
  MapCopy copy;
  if (!cf::BlockSealed(block.data())) return copy;
  corelib::ByteReader r(block);
  copy.counter = r.U32BE();
  copy.freeBlocks = r.U16BE();
  copy.lastAllocated = r.U16BE();
  // One link per block starting from block 0, system blocks included, so `next` is indexed
  // directly by block number.
  for (uint32_t b = 0; b < blocks; ++b) copy.next.push_back(r.U16BE());
  copy.ok = r.Ok();
  return copy;
}

// Tells whether a directory and a map describe the same card: the free count must be right, every
// file's chain must be whole, and no used block may be left over. Both copies must have been read
// with ok set, since map.next is indexed up to `blocks`.
bool Agree(const DirectoryCopy& dir, const MapCopy& map, uint32_t blocks) {
  std::vector<bool> taken(blocks, false);
  uint32_t free = 0, used = 0, chained = 0;
  for (uint32_t b = cf::kFirstDataBlock; b < blocks; ++b) (map.next[b] == cf::kMapFree ? free : used) += 1;
  if (free != map.freeBlocks) return false;
  for (const CardFileStatus& e : dir.entries) {
    if (e.entry < 0) continue;
    if (e.blockCount == 0 || e.length != uint32_t(e.blockCount) * kBlock) return false;
    uint32_t b = e.firstBlock;
    for (uint32_t i = 0; i < e.blockCount; ++i) {
      // `taken` catches two files sharing a block as well as a chain that loops back on itself.
      if (b < cf::kFirstDataBlock || b >= blocks || taken[b]) return false;
      taken[b] = true;
      const uint16_t next = map.next[b];
      // The chain must end exactly at blockCount. For a two-block file starting at block 9,
      // next[9] has to be another block, say 10, and next[10] has to be kMapLast.
      if (i + 1 == e.blockCount ? next != cf::kMapLast : (next == cf::kMapFree || next == cf::kMapLast)) return false;
      b = next;
    }
    chained += e.blockCount;
  }
  // The chained blocks are distinct and none is free, so equal counts mean that every used block
  // belongs to some file.
  return chained == used;
}

}  // namespace

std::vector<uint8_t> CardLibraryFile::Bytes() const {
  constexpr size_t kComment = 32;
  ByteWriter w;
  w.BE(uint32_t(data.size()));
  for (const std::string* comment : {&comment1, &comment2}) {
    std::string area = comment->substr(0, kComment);
    area.resize(kComment, '\0');
    w.Text(area);
  }
  w.Bytes(banner).Bytes(icons);
  // Summed before the checksum is appended, so it covers the size word, comments, banner and icons
  // but not the data. Bytes from 0x80 up count as negative: 0x01 and 0xFF add up to 0.
  int32_t sum = 0;
  for (uint8_t b : w.Data()) sum += static_cast<int8_t>(b);
  w.BE(sum).Bytes(data);
  return w.Take();
}

// A wrong checksum does not make this fail; it only clears checksumOk. On false, dataSize and
// checksum have already been overwritten while the other fields keep their old values.
bool CardLibraryFile::Read(std::span<const uint8_t> bytes, uint32_t bannerBytes, uint32_t iconBytes) {
  corelib::ByteReader r(bytes);
  dataSize = r.U32BE();
  const std::span<const uint8_t> c1 = r.Bytes(32);
  const std::span<const uint8_t> c2 = r.Bytes(32);
  const std::span<const uint8_t> b = r.Bytes(bannerBytes);
  const std::span<const uint8_t> i = r.Bytes(iconBytes);
  const size_t summed = r.Offset();
  checksum = int32_t(r.U32BE());
  const std::span<const uint8_t> d = r.Bytes(dataSize);
  // Tested before the sum, because first(summed) needs `summed` to lie within the bytes.
  if (!r.Ok()) return false;
  int32_t sum = 0;
  for (uint8_t byte : bytes.first(summed)) sum += static_cast<int8_t>(byte);
  checksumOk = sum == checksum;
  comment1 = Chars(c1);
  comment2 = Chars(c2);
  banner.assign(b.begin(), b.end());
  icons.assign(i.begin(), i.end());
  data.assign(d.begin(), d.end());
  return true;
}

std::vector<uint8_t> CardImage::Blank(uint32_t blocks) { return std::vector<uint8_t>(size_t(blocks) * kBlock, 0xFF); }

std::vector<uint8_t> CardImage::Unformatted(uint32_t blocks) {
  std::vector<uint8_t> image(size_t(blocks) * kBlock, 0xFF);
  // Only the header is written, with its formatted flag 0, so Load refuses this image.
  PutBlock(image, cf::kHeaderBlock, HeaderBlock(blocks, cf::kEncodingNarrow, false));
  return image;
}

// The block count is not checked here; it should lie in the range Load accepts, and it must be
// above kFirstDataBlock for the free count to hold.
CardImage CardImage::Formatted(uint32_t blocks, uint16_t encoding) {
  CardImage card;
  card.m_blocks = blocks;
  card.m_bytes.assign(size_t(blocks) * kBlock, 0);
  PutBlock(card.m_bytes, cf::kHeaderBlock, HeaderBlock(blocks, encoding, true));
  card.m_entries.assign(cf::kEntries, FreeEntry());
  card.m_next.assign(blocks, cf::kMapFree);
  card.m_freeBlocks = uint16_t(blocks - cf::kFirstDataBlock);
  // One below the first data block, so that the first AddFile starts its search at
  // kFirstDataBlock.
  card.m_lastAllocated = uint16_t(cf::kFirstDataBlock - 1);
  // Store increments first, so the counter wraps to 0. The two calls fill both copies: copy 1 gets
  // counter 0, then copy 0 gets counter 1 and is the current one.
  card.m_counter = ~0u;
  card.Store();
  card.Store();
  return card;
}

// Everything is decoded into locals and the members are assigned only after the last check, so a
// failed Load leaves the object as it was.
bool CardImage::Load(std::span<const uint8_t> bytes) {
  if (bytes.size() % kBlock != 0) return false;
  const size_t blocks = bytes.size() / kBlock;
  if (blocks < cf::kMinBlocks || blocks > cf::kMaxBlocks) return false;
  const std::span<const uint8_t> header = BlockOf(bytes, cf::kHeaderBlock);
  corelib::ByteReader h(header);
  const std::span<const uint8_t> magic = h.Bytes(4);
  const uint16_t version = h.U16BE();
  h.U16BE();  // the encoding does not matter to the file system
  const uint32_t headerBlocks = h.U32BE();
  const uint32_t sectorSize = h.U32BE();
  const uint32_t formatted = h.U32BE();
  if (!cf::BlockSealed(header.data()) || !std::equal(magic.begin(), magic.end(), cf::kMagic) ||
      version != cf::kVersion || headerBlocks != blocks || sectorSize != kBlock || formatted != 1) {
    return false;
  }
  DirectoryCopy dirs[2];
  MapCopy maps[2];
  for (int c = 0; c < 2; ++c) {
    dirs[c] = ReadDirectory(BlockOf(bytes, cf::kDirectoryBlock[c]));
    maps[c] = ReadMap(BlockOf(bytes, cf::kMapBlock[c]), uint32_t(blocks));
  }
  // All four pairings are tried, since an update may have replaced one table but not the other,
  // and the valid pair may then mix copies.
  int bestDir = -1, bestMap = -1;
  bool bestMatched = false;
  uint32_t bestCounter = 0;
  for (int d = 0; d < 2; ++d) {
    for (int m = 0; m < 2; ++m) {
      if (!dirs[d].ok || !maps[m].ok || !Agree(dirs[d], maps[m], uint32_t(blocks))) continue;
      const bool matched = dirs[d].counter == maps[m].counter;
      // A pair counts as being as new as the newer of its two tables.
      const uint32_t counter = cf::CounterNewer(dirs[d].counter, maps[m].counter) ? dirs[d].counter : maps[m].counter;
      // Equal counters outrank age: with directory 6 agreeing with map 5, and directory 5 with map
      // 5, the pair 5/5 wins. Age decides only between two matched or two unmatched pairs.
      if (bestDir < 0 || (matched && !bestMatched) ||
          (matched == bestMatched && cf::CounterNewer(counter, bestCounter))) {
        bestDir = d;
        bestMap = m;
        bestMatched = matched;
        bestCounter = counter;
      }
    }
  }
  if (bestDir < 0) return false;
  m_bytes.assign(bytes.begin(), bytes.end());
  m_blocks = uint32_t(blocks);
  m_entries = dirs[bestDir].entries;
  m_next = maps[bestMap].next;
  m_freeBlocks = maps[bestMap].freeBlocks;
  m_lastAllocated = maps[bestMap].lastAllocated;
  m_counter = bestCounter;
  // Store flips these before writing, so the copies chosen here survive the next update.
  m_directoryCopy = bestDir;
  m_mapCopy = bestMap;
  return true;
}

std::vector<CardFileStatus> CardImage::Entries() const {
  std::vector<CardFileStatus> files;
  for (const CardFileStatus& e : m_entries) {
    if (e.entry >= 0) files.push_back(e);
  }
  return files;
}

// Takes the lowest free entry and a chain of free blocks, fills them, then records the entry and
// stores the tables. Every refusal comes before the first change.
bool CardImage::AddFile(const CardFileStatus& status, std::span<const uint8_t> data) {
  if (status.name.empty() || status.name.size() > cf::entry::kNameSize) return false;
  int free = -1;
  for (const CardFileStatus& e : m_entries) {
    if (e.entry >= 0 && e.name == status.name && e.gameCode == status.gameCode && e.makerCode == status.makerCode) {
      return false;
    }
  }
  for (size_t i = 0; i < m_entries.size() && free < 0; ++i) {
    if (m_entries[i].entry < 0) free = int(i);
  }
  // Rounds up to whole blocks: kBlock bytes take 1 block, kBlock + 1 take 2, and empty data still
  // takes 1.
  const uint32_t count = std::max<uint32_t>(1, uint32_t((data.size() + kBlock - 1) / kBlock));
  if (free < 0 || count > m_freeBlocks) return false;

  std::vector<uint16_t> chain;
  // Searches circularly from the block after the last allocated one, wrapping from the card's end
  // to kFirstDataBlock. It ends only because the check above found enough free blocks, so
  // m_freeBlocks must stay in step with m_next.
  for (uint32_t b = m_lastAllocated; chain.size() < count;) {
    b = (b + 1 >= m_blocks || b + 1 < cf::kFirstDataBlock) ? cf::kFirstDataBlock : b + 1;
    if (m_next[b] == cf::kMapFree) chain.push_back(uint16_t(b));
  }
  for (size_t i = 0; i < chain.size(); ++i) {
    m_next[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : cf::kMapLast;
    uint8_t* block = m_bytes.data() + size_t(chain[i]) * kBlock;
    std::fill(block, block + kBlock, 0);
    const size_t from = i * kBlock;
    if (from < data.size())
      std::copy_n(data.begin() + ptrdiff_t(from), std::min<size_t>(kBlock, data.size() - from), block);
  }
  m_lastAllocated = chain.back();
  m_freeBlocks = uint16_t(m_freeBlocks - count);

  CardFileStatus& e = m_entries[size_t(free)];
  // Copying the status also brings in the caller's length, blocks and entry number, so the image's
  // own values must be set after it.
  e = status;
  e.length = count * kBlock;
  e.firstBlock = chain.front();
  e.blockCount = uint16_t(count);
  e.entry = free;
  Store();
  return true;
}

bool CardImage::AddLibraryFile(CardFileStatus status, const CardLibraryFile& file) {
  // Follows the layout of CardLibraryFile::Bytes: the comments start after the 4-byte size, and
  // the pictures after two 32-byte comments, 4 + 64 = 68.
  status.commentAddr = 4;
  status.iconAddr = 68;
  return AddFile(status, file.Bytes());
}

// The first match in entry order wins when files of different codes share the name. Either pointer
// may be null. The data includes the zero padding of the last block.
bool CardImage::ReadFile(const std::string& name, CardFileStatus* status, std::vector<uint8_t>* data) const {
  for (const CardFileStatus& e : m_entries) {
    if (e.entry < 0 || e.name != name) continue;
    if (status) *status = e;
    if (data) {
      data->clear();
      uint32_t b = e.firstBlock;
      // Follows the links for blockCount steps without looking for kMapLast; Agree and AddFile
      // keep the chain at that length.
      for (uint32_t i = 0; i < e.blockCount; ++i) {
        const uint8_t* block = m_bytes.data() + size_t(b) * kBlock;
        data->insert(data->end(), block, block + kBlock);
        b = m_next[b];
      }
    }
    return true;
  }
  return false;
}

void CardImage::Store() {
  ++m_counter;
  // Flipped before the writes, so the copies stored last time stay whole while the others are
  // replaced.
  m_directoryCopy ^= 1;
  m_mapCopy ^= 1;
  ByteWriter dir;
  for (const CardFileStatus& e : m_entries) WriteEntry(dir, e);
  dir.Fill(cf::kDirectoryCounter - dir.Size(), 0xFF).BE(m_counter);
  PutBlock(m_bytes, cf::kDirectoryBlock[m_directoryCopy], Sealed(dir));

  ByteWriter map;
  map.BE(m_counter).BE(m_freeBlocks).BE(m_lastAllocated);
  for (uint16_t next : m_next) map.BE(next);
  PutBlock(m_bytes, cf::kMapBlock[m_mapCopy], Sealed(map));
}

}  // namespace tools
