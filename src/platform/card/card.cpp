// The card calls over the slots of card_host.cpp and the file system of card_fs.cpp.

#include "platform/card/card.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/card/card_format.h"
#include "platform/card/card_local.h"
#include "platform/dvd/dvd.h"

namespace cf = card_format;
using cardi::Entry;
using cardi::Slot;

namespace {

// Answers the memory card calls from an image held in memory, with a host file behind it when the
// slot has a path. A call takes the slots' lock through Call, passes the injected faults and the
// mount state, then finds a directory entry by name, number or open file. Changes go to the
// directory and map in slot.fs, or straight to the image, and Commit writes the host file last,
// going back to an Undo if that file kept its old bytes. Files can be reached once CARDMount has
// given a READY verdict.
constexpr u32 kForeignSectorSize = 16384;  // what a device that is not a memory card reports

// Atomic because CARDSetFastMode swaps it without taking the slots' lock.
std::atomic<BOOL> s_fastMode{FALSE};

// One card call: holds the slots' lock, applies the injected busy answers and pull-outs, and
// runs a detach callback once the lock is let go.
class Call {
 public:
  // The lock is held from here, so a Call has to exist before a slot is looked at. Argument checks
  // made ahead of it answer without waiting and without using up an injected fault.
  Call() : m_lock(cardi::SlotLock()) {}
  ~Call() {
    // The lock goes first: a detach callback that makes a card call of its own would otherwise
    // wait on a lock its own thread holds.
    m_lock.unlock();
    if (m_detach) cardi::RunDetachCallback(m_detach, m_chan);
  }
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // READY, or what the call answers without doing anything.
  s32 Enter(s32 chan) {
    // A bad channel is refused before the faults are counted, and leaves m_slot null.
    if (chan < 0 || chan >= s32(CARD_NUM_SLOTS)) return CARD_RESULT_FATAL_ERROR;
    m_chan = chan;
    m_slot = &cardi::SlotAt(chan);
    cardi::Faults& faults = m_slot->faults;
    // With busyCalls at 2, the next two calls answer BUSY and the third goes on. Busy calls return
    // before the pull-out count below, so they do not use it up.
    if (faults.busyCalls > 0) {
      --faults.busyCalls;
      return CARD_RESULT_BUSY;
    }
    // With pullAtCall at 3, two calls get through and the third finds the card gone. At 0 the
    // count is off.
    if (faults.pullAtCall > 0 && --faults.pullAtCall == 0) return Pull();
    return CARD_RESULT_READY;
  }
  // Valid once Enter has accepted the channel; before that there is no slot to refer to.
  Slot& slot() { return *m_slot; }
  // The callback is kept for the destructor, as the lock is still held here. The slot is empty
  // afterwards, so entries found earlier must not be used.
  s32 Pull() {
    m_detach = cardi::EmptySlot(*m_slot);
    return CARD_RESULT_NOCARD;
  }

 private:
  std::unique_lock<std::mutex> m_lock;
  Slot* m_slot = nullptr;
  s32 m_chan = -1;
  CARDCallback m_detach = nullptr;
};

bool Condition(const Slot& slot, CARDHostCondition condition) { return slot.faults.conditions[condition]; }

// A mounted card that mounted well.
s32 NeedUsableCard(const Slot& slot) {
  // The verdict is the one stored by the last mount or format, so a badly mounted card gives the
  // same answer to each call that needs a usable one.
  if (!slot.present || !slot.mounted) return CARD_RESULT_NOCARD;
  return slot.verdict;
}

// A negative ioErrorBlock means no bad block. One in the data area does not count here; it shows
// up when CARDRead or CARDWrite reaches it.
bool SystemBlockFails(const Slot& slot) {
  return slot.faults.ioErrorBlock >= 0 && u32(slot.faults.ioErrorBlock) < cf::kFirstDataBlock;
}

// What was there before a change, to put back when the host file does not take it (a card
// held only in memory always takes it).
struct Undo {
  // Has to be built before the first change. It copies the whole image, which is skipped without a
  // host file because Commit then returns before it could need the copy.
  explicit Undo(const Slot& slot) : kept(!slot.path.empty()) {
    if (kept) {
      image = slot.image;
      fs = slot.fs;
    }
  }
  bool kept;
  cardi::Image image;
  cardi::FileSystem fs;
};

// Makes a change to the slot's image last: READY once the host file holds it; IOERROR with
// the card put back as it was when the host file kept its old bytes.
s32 Commit(Slot& slot, Undo& undo) {
  if (slot.path.empty()) return CARD_RESULT_READY;
  const int failAt = slot.faults.hostWriteFault;
  // The injected fault works once: it is cleared before the write, so the next commit runs without
  // it.
  slot.faults.hostWriteFault = -1;
  bool inPlace = false;
  if (cardi::WriteHostFile(slot.path, slot.image, failAt, &inPlace)) return CARD_RESULT_READY;
  // When the host file was changed in place its old bytes are gone, so memory keeps the new state
  // even though the answer is IOERROR. Putting the card back moves the copies out, so an Undo
  // serves one failed commit.
  if (!inPlace && undo.kept) {
    slot.image = std::move(undo.image);
    slot.fs = std::move(undo.fs);
  }
  return CARD_RESULT_IOERROR;
}

// Stores the directory and map after a change to them and makes it last.
s32 CommitFileSystem(Slot& slot, Undo& undo) {
  // The image must take the directory and map first, since the image is what Commit writes out.
  cardi::StoreFileSystem(slot.fs, slot.image);
  return Commit(slot, undo);
}

const DVDDiskID& Disc() { return *DVDGetCurrentDiskID(); }

// Compares fixed 4 and 2 byte codes, which need no terminator.
bool OwnFile(const Entry& e) {
  return std::memcmp(e.gameName, Disc().gameName, 4) == 0 && std::memcmp(e.company, Disc().company, 2) == 0;
}

// FATAL_ERROR for no name or an empty one, NAMETOOLONG past 32 bytes, else READY.
s32 CheckName(const char* name) {
  if (!name || !name[0]) return CARD_RESULT_FATAL_ERROR;
  // Looks at 33 bytes at most. A name of exactly 32 characters is accepted and fills the field
  // with no terminator.
  return strnlen(name, CARD_FILENAME_MAX + 1) > CARD_FILENAME_MAX ? CARD_RESULT_NAMETOOLONG : CARD_RESULT_READY;
}

// The bound matters because a name of full length has no terminator in the entry.
bool NameIs(const Entry& e, const char* name) { return std::strncmp(e.fileName, name, CARD_FILENAME_MAX) == 0; }

// The entry of this game's file of that name, or -1.
s32 FindOwn(const cardi::FileSystem& fs, const char* name) {
  // Ownership is part of the match, so another game's file of the same name is not found and does
  // not stop a create or rename.
  for (u32 i = 0; i < CARD_MAX_FILE; ++i) {
    if (!fs.entries[i].IsFree() && OwnFile(fs.entries[i]) && NameIs(fs.entries[i], name)) return s32(i);
  }
  return -1;
}

// The entry behind an entry number: FATAL_ERROR out of range, NOFILE when free.
s32 EntryAt(Slot& slot, s32 fileNo, Entry** e) {
  // Out of range leaves *e untouched; for a free entry it is set although the answer is NOFILE.
  if (fileNo < 0 || fileNo >= s32(CARD_MAX_FILE)) return CARD_RESULT_FATAL_ERROR;
  *e = &slot.fs.entries[fileNo];
  return (*e)->IsFree() ? CARD_RESULT_NOFILE : CARD_RESULT_READY;
}

// The entry of an open file: NOFILE once the file was deleted (its first block tells a new
// file in the same entry apart).
s32 OpenEntry(Slot& slot, const CARDFileInfo& fileInfo, Entry** e) {
  const s32 result = EntryAt(slot, fileInfo.fileNo, e);
  if (result != CARD_RESULT_READY) return result;
  return (*e)->firstBlock == fileInfo.iBlock ? CARD_RESULT_READY : CARD_RESULT_NOFILE;
}

// Enters the call on a card that is mounted, well or not.
s32 EnterMounted(Call& call, s32 chan) {
  // For calls that must also work on a card with a bad verdict, such as CARDFormat and
  // CARDUnmount.
  const s32 result = call.Enter(chan);
  if (result != CARD_RESULT_READY) return result;
  const Slot& slot = call.slot();
  return slot.present && slot.mounted ? CARD_RESULT_READY : CARD_RESULT_NOCARD;
}

// Enters the call on a card that is mounted and mounted well.
s32 EnterUsable(Call& call, s32 chan) {
  const s32 result = call.Enter(chan);
  return result == CARD_RESULT_READY ? NeedUsableCard(call.slot()) : result;
}

// As EnterUsable, then the entry behind an entry number.
s32 EnterEntry(Call& call, s32 chan, s32 fileNo, Entry** e) {
  const s32 result = EnterUsable(call, chan);
  return result == CARD_RESULT_READY ? EntryAt(call.slot(), fileNo, e) : result;
}

// As EnterUsable, then the entry of an open file.
s32 EnterOpenFile(Call& call, const CARDFileInfo& fileInfo, Entry** e) {
  const s32 result = EnterUsable(call, fileInfo.chan);
  return result == CARD_RESULT_READY ? OpenEntry(call.slot(), fileInfo, e) : result;
}

// The public attribute opens another game's file for reading; calls that change a file ask for
// OwnFile instead.
bool Readable(const Entry& e) { return OwnFile(e) || (e.attributes & CARD_ATTR_PUBLIC); }

void FillFileInfo(s32 chan, s32 fileNo, const Entry& e, CARDFileInfo* fileInfo) {
  fileInfo->chan = chan;
  fileInfo->fileNo = fileNo;
  fileInfo->offset = 0;
  fileInfo->length = s32(e.length);
  // The first block is what OpenEntry later compares to notice that the file has gone.
  fileInfo->iBlock = e.firstBlock;
  fileInfo->padding = 0;
}

// File offsets of the pictures and of the data after them: a banner (C8 with its palette
// after it), then the icon frames up to the first without a speed, then one palette shared by
// the C8 frames; the data follows the pictures and the comment.
void WorkOutOffsets(CARDStat& s) {
  s.offsetBanner = s.offsetBannerTlut = s.offsetIconTlut = CARD_ADDR_NONE;
  for (u32& offset : s.offsetIcon) offset = CARD_ADDR_NONE;
  u32 at = 0;
  if (s.iconAddr != CARD_ADDR_NONE) {
    at = s.iconAddr;
    // A format that is neither of these leaves the banner offsets at CARD_ADDR_NONE and takes no
    // room, so the icons start at iconAddr.
    switch (s.bannerFormat & CARD_STAT_BANNER_MASK) {
      case CARD_STAT_BANNER_RGB5A3:
        s.offsetBanner = at;
        at += 96 * 32 * 2;
        break;
      case CARD_STAT_BANNER_C8:
        s.offsetBanner = at;
        // One byte a pixel gives 3,072 bytes of picture, then 512 of palette. With iconAddr 0 and
        // two C8 icons, the banner is at 0, its palette at 3,072, the icons at 3,584 and 4,608,
        // their palette at 5,632, and the pictures end at 6,144.
        s.offsetBannerTlut = at + 96 * 32;
        at += 96 * 32 + 512;
        break;
    }
    bool palette = false;
    for (u32 i = 0; i < CARD_ICON_MAX; ++i) {
      // Speed and format hold two bits per icon, the lowest bits first: icon 3 sits in bits 6 and
      // 7. An icon with a speed but neither format below keeps CARD_ADDR_NONE and takes no room.
      if (((s.iconSpeed >> (2 * i)) & 3) == CARD_STAT_SPEED_END) break;
      switch ((s.iconFormat >> (2 * i)) & 3) {
        case CARD_STAT_ICON_RGB5A3:
          s.offsetIcon[i] = at;
          at += 32 * 32 * 2;
          break;
        case CARD_STAT_ICON_C8:
          s.offsetIcon[i] = at;
          at += 32 * 32;
          palette = true;
          break;
      }
    }
    // The shared palette can be placed only after the loop, when the end of the last frame is
    // known.
    if (palette) {
      s.offsetIconTlut = at;
      at += 512;
    }
  }
  // Data starts after whichever ends later. A comment that ends before the pictures do does not
  // pull the offset back.
  if (s.commentAddr != CARD_ADDR_NONE && s.commentAddr + CARD_COMMENT_SIZE > at) at = s.commentAddr + CARD_COMMENT_SIZE;
  s.offsetData = at;
}

void FillStat(const Entry& e, CARDStat* stat) {
  std::memcpy(stat->fileName, e.fileName, CARD_FILENAME_MAX);
  stat->length = e.length;
  stat->time = e.time;
  std::memcpy(stat->gameName, e.gameName, 4);
  std::memcpy(stat->company, e.company, 2);
  stat->bannerFormat = e.bannerFormat;
  stat->padding = 0;
  stat->iconAddr = e.iconAddr;
  stat->iconFormat = e.iconFormat;
  stat->iconSpeed = e.iconSpeed;
  stat->commentAddr = e.commentAddr;
  WorkOutOffsets(*stat);
}

s32 DeleteEntry(Slot& slot, Entry& e) {
  Undo undo(slot);
  // The chain is freed first because the fill below wipes the entry's first block, and with it the
  // way to the chain. An entry filled with 0xFF counts as free.
  cardi::FreeChain(slot.fs, e);
  std::memset(&e, 0xFF, sizeof e);
  return CommitFileSystem(slot, undo);
}

s32 CountFreeEntries(const cardi::FileSystem& fs) {
  s32 count = 0;
  for (const Entry& e : fs.entries) count += e.IsFree();
  return count;
}

// Checks a transfer against the rules: READY or the answer.
s32 CheckTransfer(const Entry& e, const void* buf, s32 length, s32 offset, u32 unit) {
  // A null buffer, or one not on a 32-byte boundary, is refused before the range is looked at.
  if (!buf || reinterpret_cast<uintptr_t>(buf) % 32 != 0) return CARD_RESULT_FATAL_ERROR;
  // The end is summed in 64 bits so it cannot wrap. For a 16,384-byte file and a unit of 8,192,
  // offset 8,192 with length 8,192 just fits; offset 16,384 would end at 24,576 and answers LIMIT.
  if (length <= 0 || offset < 0 || u32(length) % unit != 0 || u32(offset) % unit != 0 ||
      u64(offset) + u64(length) > e.length) {
    return CARD_RESULT_LIMIT;
  }
  return CARD_RESULT_READY;
}

}  // namespace

void CARDInit() {}

// Needs a card in the slot but no mount. Either output may be null, and neither is written when
// the call fails.
s32 CARDProbeEx(s32 chan, s32* memSize, s32* sectorSize) {
  Call call;
  s32 result = call.Enter(chan);
  if (result != CARD_RESULT_READY) return result;
  const Slot& slot = call.slot();
  if (!slot.present) return CARD_RESULT_NOCARD;
  if (memSize) *memSize = s32(cardi::FormatBlocks(slot.image) * cf::kBlockSize);
  if (sectorSize) *sectorSize = s32(Condition(slot, CARD_HOST_WRONG_DEVICE) ? kForeignSectorSize : CARD_SECTOR_SIZE);
  return CARD_RESULT_READY;
}

s32 CARDMount(s32 chan, void* workArea, CARDCallback detachCallback) {
  // The work area is checked for alignment but not kept; the mounted state lives in the slot.
  if (!workArea || reinterpret_cast<uintptr_t>(workArea) % 32 != 0) return CARD_RESULT_FATAL_ERROR;
  Call call;
  s32 result = call.Enter(chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (!slot.present) return CARD_RESULT_NOCARD;
  if (Condition(slot, CARD_HOST_WRONG_DEVICE)) return CARD_RESULT_WRONGDEVICE;
  if (SystemBlockFails(slot)) return CARD_RESULT_IOERROR;
  // Starts from an empty file system, so nothing of an earlier mount shows through when the card
  // is not read.
  slot.fs = cardi::FileSystem();
  if (Condition(slot, CARD_HOST_BROKEN) || Condition(slot, CARD_HOST_UNFORMATTED)) {
    slot.verdict = CARD_RESULT_BROKEN;
  } else {
    slot.verdict = cardi::ReadCard(slot.image, slot.fs);
    // Applied only to a card that reads well, so a broken one keeps its own verdict.
    if (slot.verdict == CARD_RESULT_READY && Condition(slot, CARD_HOST_FOREIGN_ENCODING)) {
      slot.verdict = CARD_RESULT_ENCODING;
    }
  }
  // A card with a bad verdict is mounted all the same, which is what lets CARDFormat repair it.
  // The early returns above leave the mount state as it was.
  slot.mounted = true;
  slot.detach = detachCallback;
  return slot.verdict;
}

// Gives back the stored verdict without reading the image again.
s32 CARDCheck(s32 chan) {
  Call call;
  return EnterUsable(call, chan);
}

s32 CARDUnmount(s32 chan) {
  Call call;
  const s32 result = EnterMounted(call, chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  // The file system and verdict stay in the slot, but with mounted false the calls that need them
  // answer NOCARD.
  slot.mounted = false;
  slot.detach = nullptr;
  return CARD_RESULT_READY;
}

s32 CARDGetSectorSize(s32 chan, u32* size) {
  if (!size) return CARD_RESULT_FATAL_ERROR;
  Call call;
  const s32 result = EnterMounted(call, chan);
  if (result != CARD_RESULT_READY) return result;
  *size = CARD_SECTOR_SIZE;
  return CARD_RESULT_READY;
}

s32 CARDFreeBlocks(s32 chan, s32* bytesNotUsed, s32* filesNotUsed) {
  Call call;
  const s32 result = EnterUsable(call, chan);
  if (result != CARD_RESULT_READY) return result;
  const Slot& slot = call.slot();
  // The injected conditions change the figures reported, not the map or the directory.
  if (bytesNotUsed) {
    *bytesNotUsed = Condition(slot, CARD_HOST_NO_FREE_BLOCKS) ? 0 : s32(slot.fs.freeBlocks * CARD_SECTOR_SIZE);
  }
  if (filesNotUsed) *filesNotUsed = Condition(slot, CARD_HOST_NO_FREE_ENTRIES) ? 0 : CountFreeEntries(slot.fs);
  return CARD_RESULT_READY;
}

s32 CARDCreate(s32 chan, const char* fileName, u32 size, CARDFileInfo* fileInfo) {
  if (!fileInfo) return CARD_RESULT_FATAL_ERROR;
  s32 result = CheckName(fileName);
  if (result != CARD_RESULT_READY) return result;
  Call call;
  result = EnterUsable(call, chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (size == 0 || size % CARD_SECTOR_SIZE != 0) return CARD_RESULT_LIMIT;
  if (FindOwn(slot.fs, fileName) >= 0) return CARD_RESULT_EXIST;
  s32 fileNo = -1;
  // With no free entries injected the search does not start, and fileNo stays -1 as on a full
  // directory.
  for (u32 i = 0; i < CARD_MAX_FILE && fileNo < 0 && !Condition(slot, CARD_HOST_NO_FREE_ENTRIES); ++i) {
    if (slot.fs.entries[i].IsFree()) fileNo = s32(i);
  }
  if (fileNo < 0) return CARD_RESULT_NOENT;
  const u32 blocks = size / CARD_SECTOR_SIZE;
  // Taken before AllocateChain, which already changes the map.
  Undo undo(slot);
  u16 first = 0;
  // The count is compared with the free blocks before it is narrowed to 16 bits for the
  // allocation.
  if (Condition(slot, CARD_HOST_NO_FREE_BLOCKS) || blocks > slot.fs.freeBlocks ||
      !cardi::AllocateChain(slot.fs, u16(blocks), &first)) {
    return CARD_RESULT_INSSPACE;
  }
  Entry& e = slot.fs.entries[fileNo];
  // Clearing the entry also leaves its attributes at 0, so a new file is not public.
  std::memset(&e, 0, sizeof e);
  std::memcpy(e.gameName, Disc().gameName, 4);
  std::memcpy(e.company, Disc().company, 2);
  std::strncpy(e.fileName, fileName, CARD_FILENAME_MAX);
  e.time = cardi::CardTimeNow();
  e.iconAddr = CARD_ADDR_NONE;
  e.commentAddr = CARD_ADDR_NONE;
  e.length = size;
  e.firstBlock = first;
  e.blockCount = u16(blocks);
  result = CommitFileSystem(slot, undo);
  // After a failed commit fileInfo is left as the caller had it.
  if (result == CARD_RESULT_READY) FillFileInfo(chan, fileNo, slot.fs.entries[fileNo], fileInfo);
  return result;
}

s32 CARDOpen(s32 chan, const char* fileName, CARDFileInfo* fileInfo) {
  if (!fileInfo) return CARD_RESULT_FATAL_ERROR;
  s32 result = CheckName(fileName);
  if (result != CARD_RESULT_READY) return result;
  Call call;
  result = EnterUsable(call, chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  // Finds this game's files alone; another game's public file is opened by number through
  // CARDFastOpen.
  const s32 fileNo = FindOwn(slot.fs, fileName);
  if (fileNo < 0) return CARD_RESULT_NOFILE;
  FillFileInfo(chan, fileNo, slot.fs.entries[fileNo], fileInfo);
  return CARD_RESULT_READY;
}

s32 CARDFastOpen(s32 chan, s32 fileNo, CARDFileInfo* fileInfo) {
  if (!fileInfo) return CARD_RESULT_FATAL_ERROR;
  Call call;
  Entry* e = nullptr;
  s32 result = EnterEntry(call, chan, fileNo, &e);
  if (result != CARD_RESULT_READY) return result;
  if (!Readable(*e)) return CARD_RESULT_NOPERM;
  FillFileInfo(chan, fileNo, *e, fileInfo);
  return CARD_RESULT_READY;
}

s32 CARDClose(CARDFileInfo* fileInfo) {
  if (!fileInfo || fileInfo->chan < 0 || fileInfo->chan >= s32(CARD_NUM_SLOTS)) return CARD_RESULT_FATAL_ERROR;
  // Enter refuses channel -1, so reads and writes through a closed file, or a second close, answer
  // FATAL_ERROR.
  fileInfo->chan = -1;
  return CARD_RESULT_READY;
}

s32 CARDRead(CARDFileInfo* fileInfo, void* buf, s32 length, s32 offset) {
  if (!fileInfo) return CARD_RESULT_FATAL_ERROR;
  Call call;
  Entry* e = nullptr;
  s32 result = EnterOpenFile(call, *fileInfo, &e);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (!Readable(*e)) return CARD_RESULT_NOPERM;
  result = CheckTransfer(*e, buf, length, offset, CARD_READ_UNIT);
  if (result != CARD_RESULT_READY) return result;
  u8* to = static_cast<u8*>(buf);
  // Goes sector by sector because neighbouring sectors of a file need not be neighbours on the
  // card. With 8,192-byte sectors, 1,024 bytes from offset 7,680 come as 512 from one block and
  // 512 from the next.
  for (u32 at = u32(offset), end = u32(offset) + u32(length); at < end;) {
    const u32 within = at % CARD_SECTOR_SIZE;
    const u32 n = std::min(end - at, CARD_SECTOR_SIZE - within);
    const u16 block = cardi::BlockOfSector(slot.fs, *e, at / CARD_SECTOR_SIZE);
    // Bytes copied from earlier sectors stay in the buffer, but the file's offset does not move.
    if (s32(block) == slot.faults.ioErrorBlock) return CARD_RESULT_IOERROR;
    std::memcpy(to, slot.image.data() + size_t(block) * CARD_SECTOR_SIZE + within, n);
    to += n;
    at += n;
  }
  fileInfo->offset = offset + length;
  return CARD_RESULT_READY;
}

s32 CARDWrite(CARDFileInfo* fileInfo, const void* buf, s32 length, s32 offset) {
  if (!fileInfo) return CARD_RESULT_FATAL_ERROR;
  Call call;
  Entry* e = nullptr;
  s32 result = EnterOpenFile(call, *fileInfo, &e);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (!OwnFile(*e)) return CARD_RESULT_NOPERM;
  // Writes go in whole sectors, while reads may use the smaller CARD_READ_UNIT.
  result = CheckTransfer(*e, buf, length, offset, CARD_SECTOR_SIZE);
  if (result != CARD_RESULT_READY) return result;
  Undo undo(slot);
  const u8* from = static_cast<const u8*>(buf);
  bool wrote = false;
  // Sectors written before a pull-out or a bad block are on the card: they are kept.
  auto keepWritten = [&] {
    if (wrote) Commit(slot, undo);
  };
  for (s32 done = 0; done < length; done += s32(CARD_SECTOR_SIZE)) {
    const u16 block = cardi::BlockOfSector(slot.fs, *e, u32(offset + done) / CARD_SECTOR_SIZE);
    // Counts sectors, not calls: at 3, two sectors are written and the pull-out comes at the
    // third.
    if (slot.faults.pullAtSector > 0 && --slot.faults.pullAtSector == 0) {
      // Has to come before Pull, which empties the slot along with the image to be saved.
      keepWritten();
      return call.Pull();
    }
    if (s32(block) == slot.faults.ioErrorBlock) {
      keepWritten();
      return CARD_RESULT_IOERROR;
    }
    std::memcpy(slot.image.data() + size_t(block) * CARD_SECTOR_SIZE, from + done, CARD_SECTOR_SIZE);
    wrote = true;
  }
  // Only file data changed, so the directory and map need no storing and the entry keeps its time.
  result = Commit(slot, undo);
  if (result == CARD_RESULT_READY) fileInfo->offset = offset + length;
  return result;
}

s32 CARDGetStatus(s32 chan, s32 fileNo, CARDStat* stat) {
  if (!stat) return CARD_RESULT_FATAL_ERROR;
  Call call;
  Entry* e = nullptr;
  s32 result = EnterEntry(call, chan, fileNo, &e);
  if (result != CARD_RESULT_READY) return result;
  // Ownership is not asked for, so a caller can list the files of other games too.
  FillStat(*e, stat);
  return CARD_RESULT_READY;
}

s32 CARDSetStatus(s32 chan, s32 fileNo, CARDStat* stat) {
  if (!stat) return CARD_RESULT_FATAL_ERROR;
  Call call;
  Entry* e = nullptr;
  s32 result = EnterEntry(call, chan, fileNo, &e);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (!OwnFile(*e)) return CARD_RESULT_NOPERM;
  // The pictures must start inside the file, and the comment must fit whole; the 64-bit sum keeps
  // a large address from wrapping. CARD_ADDR_NONE passes for either.
  if ((stat->iconAddr != CARD_ADDR_NONE && stat->iconAddr >= e->length) ||
      (stat->commentAddr != CARD_ADDR_NONE && u64(stat->commentAddr) + CARD_COMMENT_SIZE > e->length)) {
    return CARD_RESULT_FATAL_ERROR;
  }
  Undo undo(slot);
  // Just the display fields are taken from the caller. Changes to the name, length or game codes
  // in stat are ignored, and overwritten by the refill on success.
  e->bannerFormat = stat->bannerFormat;
  e->iconAddr = stat->iconAddr;
  e->iconFormat = stat->iconFormat;
  e->iconSpeed = stat->iconSpeed;
  e->commentAddr = stat->commentAddr;
  e->time = cardi::CardTimeNow();
  result = CommitFileSystem(slot, undo);
  if (result == CARD_RESULT_READY) FillStat(slot.fs.entries[fileNo], stat);
  return result;
}

s32 CARDDelete(s32 chan, const char* fileName) {
  s32 result = CheckName(fileName);
  if (result != CARD_RESULT_READY) return result;
  Call call;
  result = EnterUsable(call, chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  const s32 fileNo = FindOwn(slot.fs, fileName);
  if (fileNo < 0) return CARD_RESULT_NOFILE;
  return DeleteEntry(slot, slot.fs.entries[fileNo]);
}

s32 CARDFastDelete(s32 chan, s32 fileNo) {
  Call call;
  Entry* e = nullptr;
  s32 result = EnterEntry(call, chan, fileNo, &e);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  // An entry number can lead to another game's file, so ownership is checked here; CARDDelete gets
  // it from FindOwn.
  if (!OwnFile(*e)) return CARD_RESULT_NOPERM;
  return DeleteEntry(slot, *e);
}

s32 CARDRename(s32 chan, const char* oldName, const char* newName) {
  s32 result = CheckName(oldName);
  if (result == CARD_RESULT_READY) result = CheckName(newName);
  if (result != CARD_RESULT_READY) return result;
  Call call;
  result = EnterUsable(call, chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  const s32 fileNo = FindOwn(slot.fs, oldName);
  if (fileNo < 0) return CARD_RESULT_NOFILE;
  // Renaming a file to its present name finds the file itself and answers EXIST.
  if (FindOwn(slot.fs, newName) >= 0) return CARD_RESULT_EXIST;
  Undo undo(slot);
  Entry& e = slot.fs.entries[fileNo];
  std::memset(e.fileName, 0, CARD_FILENAME_MAX);
  std::strncpy(e.fileName, newName, CARD_FILENAME_MAX);
  e.time = cardi::CardTimeNow();
  return CommitFileSystem(slot, undo);
}

s32 CARDFormat(s32 chan) {
  Call call;
  s32 result = EnterMounted(call, chan);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (SystemBlockFails(slot)) return CARD_RESULT_IOERROR;
  Undo undo(slot);
  // The new image has as many blocks as the old one.
  slot.image = cardi::FormattedImage(cardi::FormatBlocks(slot.image));
  // Commit is called directly because slot.fs still holds the old directory, which
  // CommitFileSystem would store over the fresh image.
  result = Commit(slot, undo);
  if (result != CARD_RESULT_READY) return result;
  slot.fs = cardi::FileSystem();
  slot.verdict = cardi::ReadCard(slot.image, slot.fs);
  // Left set, these would make the next mount report a bad card again. The wrong-device condition
  // is not cleared.
  for (CARDHostCondition cleared : {CARD_HOST_BROKEN, CARD_HOST_FOREIGN_ENCODING, CARD_HOST_UNFORMATTED}) {
    slot.faults.conditions[cleared] = false;
  }
  return slot.verdict;
}

s32 CARDSetAttributes(s32 chan, s32 fileNo, u8 attr) {
  Call call;
  Entry* e = nullptr;
  s32 result = EnterEntry(call, chan, fileNo, &e);
  if (result != CARD_RESULT_READY) return result;
  Slot& slot = call.slot();
  if (!OwnFile(*e)) return CARD_RESULT_NOPERM;
  Undo undo(slot);
  // The byte replaces the old attributes as a whole, so flags meant to stay must be passed again.
  e->attributes = attr;
  return CommitFileSystem(slot, undo);
}

// Returns the setting before the call; a nonzero argument is stored as TRUE.
BOOL CARDSetFastMode(BOOL enable) { return s_fastMode.exchange(enable ? TRUE : FALSE); }
