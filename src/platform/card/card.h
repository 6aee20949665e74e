#pragma once
// The memory-card slots, hosted: two slots (0 = A, 1 = B), each holding a card whose bytes are a
// host card-image file (format in card_format.h; slots and injected faults in card_host.h).
//
// Every call is synchronous and answers one of the CARD_RESULT_* values. A card is used
// between CARDMount and CARDUnmount. Files are runs of whole 8,192-byte sectors; a card holds
// at most 127 files. A file carries the game and maker codes of the disc that created it: the
// calls that take a file name find only files with the running disc's codes, the calls that
// take an entry number (0-126) see every file.
//
// Transfer rules: buffers are 32-byte aligned; reads move whole 512-byte units at 512-byte
// offsets; writes move whole sectors at sector offsets; a transfer stays inside its file. A
// misaligned buffer answers CARD_RESULT_FATAL_ERROR; a length or offset that breaks the other
// rules answers CARD_RESULT_LIMIT and moves nothing.
//
// Every call that changes a card has stored the change in the host file before it answers
// success; a change the host file did not take answers CARD_RESULT_IOERROR and the card is
// left as it was.

#include "platform/os/types.h"

enum : s32 {
  CARD_RESULT_READY = 0,
  CARD_RESULT_BUSY = -1,  // nothing was done; repeat the call
  CARD_RESULT_WRONGDEVICE = -2,
  CARD_RESULT_NOCARD = -3,  // empty slot, card pulled, or not mounted
  CARD_RESULT_NOFILE = -4,
  CARD_RESULT_IOERROR = -5,
  CARD_RESULT_BROKEN = -6,  // the card's system blocks make no sense, or it is unformatted
  CARD_RESULT_EXIST = -7,
  CARD_RESULT_NOENT = -8,  // no free directory entry
  CARD_RESULT_INSSPACE = -9,
  CARD_RESULT_NOPERM = -10,  // the file belongs to another game
  CARD_RESULT_LIMIT = -11,   // a size, length or offset outside the transfer rules or the file
  CARD_RESULT_NAMETOOLONG = -12,
  CARD_RESULT_ENCODING = -13,  // the card uses another character encoding than this console
  CARD_RESULT_CANCELED = -14,
  CARD_RESULT_FATAL_ERROR = -128,  // a bad argument: slot, entry number, null or misaligned pointer
};

enum : u32 {
  CARD_SLOT_A = 0,
  CARD_SLOT_B = 1,
  CARD_NUM_SLOTS = 2,
  CARD_WORKAREA_SIZE = 40960,
  CARD_SECTOR_SIZE = 8192,
  CARD_READ_UNIT = 512,
  CARD_MAX_FILE = 127,
  CARD_FILENAME_MAX = 32,
  CARD_ICON_MAX = 8,
  CARD_COMMENT_SIZE = 64,  // two 32-byte texts at the comment address
};

// Status record fields.
enum : u32 {
  CARD_STAT_BANNER_NONE = 0,
  CARD_STAT_BANNER_C8 = 1,
  CARD_STAT_BANNER_RGB5A3 = 2,
  CARD_STAT_BANNER_MASK = 3,
  CARD_STAT_ANIM_BOUNCE = 4,  // icon animation runs back and forth
  CARD_STAT_ICON_NONE = 0,
  CARD_STAT_ICON_C8 = 1,
  CARD_STAT_ICON_RGB5A3 = 2,
  CARD_STAT_SPEED_END = 0,  // no frame here: the animation ends before it
  CARD_STAT_SPEED_FAST = 1,
  CARD_STAT_SPEED_MIDDLE = 2,
  CARD_STAT_SPEED_SLOW = 3,
  CARD_ADDR_NONE = 0xFFFFFFFFu,  // no icon or comment
};

// File attributes (CARDSetAttributes).
enum : u8 {
  CARD_ATTR_PUBLIC = 0x04,  // other games may open the file by entry number and read it
  CARD_ATTR_NO_COPY = 0x08,
  CARD_ATTR_NO_MOVE = 0x10,
};

// An open file. Filled by CARDOpen, CARDFastOpen and CARDCreate; CARDClose sets chan to -1.
struct CARDFileInfo {
  s32 chan;
  s32 fileNo;  // directory entry
  s32 offset;
  s32 length;  // bytes
  u16 iBlock;  // first block of the file
  u16 padding;
};
static_assert(sizeof(CARDFileInfo) == 20);

// A directory entry as CARDGetStatus reports it. CARDSetStatus takes bannerFormat, iconAddr,
// iconFormat, iconSpeed and commentAddr from it; the offset fields are worked out from those.
struct CARDStat {
  char fileName[CARD_FILENAME_MAX];  // not terminated when 32 bytes long
  u32 length;                        // bytes
  u32 time;                          // seconds since 2000-01-01 00:00 UTC of the last change
  u8 gameName[4];
  u8 company[2];
  u8 bannerFormat;  // CARD_STAT_BANNER_* and CARD_STAT_ANIM_BOUNCE
  u8 padding;
  u32 iconAddr;     // file offset of the banner then the icon images, or CARD_ADDR_NONE
  u16 iconFormat;   // 2 bits per frame i at bit 2i: CARD_STAT_ICON_*
  u16 iconSpeed;    // 2 bits per frame i at bit 2i: CARD_STAT_SPEED_*
  u32 commentAddr;  // file offset of the 64 comment bytes, or CARD_ADDR_NONE
  // Worked out: file offsets of the pictures (CARD_ADDR_NONE when absent) and of the data that
  // follows the pictures and the comment.
  u32 offsetBanner;
  u32 offsetBannerTlut;
  u32 offsetIcon[CARD_ICON_MAX];
  u32 offsetIconTlut;
  u32 offsetData;
};
static_assert(sizeof(CARDStat) == 108);

// Runs on a host thread holding the interrupt lock when a mounted card is pulled; result is
// CARD_RESULT_NOCARD.
using CARDCallback = void (*)(s32 chan, s32 result);

void CARDInit();
// Whether a card is in the slot, with its size in bytes and its sector size (either pointer
// may be null). A device that is not a memory card answers READY with another sector size.
s32 CARDProbeEx(s32 chan, s32* memSize, s32* sectorSize);
// Mounts the card: workArea (CARD_WORKAREA_SIZE bytes, 32-byte aligned) is lent to the slot
// until CARDUnmount. BROKEN and ENCODING leave the card mounted, so that it can be formatted;
// every other call on it then answers the same result.
s32 CARDMount(s32 chan, void* workArea, CARDCallback detachCallback);
// Checks the mounted card's system blocks: READY, BROKEN or ENCODING.
s32 CARDCheck(s32 chan);
s32 CARDUnmount(s32 chan);
s32 CARDGetSectorSize(s32 chan, u32* size);
// Free bytes (whole sectors) and free directory entries; either pointer may be null.
s32 CARDFreeBlocks(s32 chan, s32* bytesNotUsed, s32* filesNotUsed);

// Creates and opens a file of `size` bytes, a whole number of sectors (else LIMIT).
s32 CARDCreate(s32 chan, const char* fileName, u32 size, CARDFileInfo* fileInfo);
s32 CARDOpen(s32 chan, const char* fileName, CARDFileInfo* fileInfo);
// Opens by entry number; another game's file only when it is public (read only then).
s32 CARDFastOpen(s32 chan, s32 fileNo, CARDFileInfo* fileInfo);
s32 CARDClose(CARDFileInfo* fileInfo);
s32 CARDRead(CARDFileInfo* fileInfo, void* buf, s32 length, s32 offset);
s32 CARDWrite(CARDFileInfo* fileInfo, const void* buf, s32 length, s32 offset);

s32 CARDGetStatus(s32 chan, s32 fileNo, CARDStat* stat);
// Another game's file answers NOPERM; an icon or comment address outside the file answers
// FATAL_ERROR.
s32 CARDSetStatus(s32 chan, s32 fileNo, CARDStat* stat);
s32 CARDDelete(s32 chan, const char* fileName);
s32 CARDFastDelete(s32 chan, s32 fileNo);
s32 CARDRename(s32 chan, const char* oldName, const char* newName);
// Erases the mounted card (broken, foreign-encoded or unformatted ones too): no files, this
// console's encoding, a new serial number.
s32 CARDFormat(s32 chan);
s32 CARDSetAttributes(s32 chan, s32 fileNo, u8 attr);
// Host cards have one speed; answers the previous setting.
BOOL CARDSetFastMode(BOOL enable);
