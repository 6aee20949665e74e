#pragma once
// The console's disc drive, hosted: a host folder is the disc (see dvd_host.h). Files are found
// through the disc directory (entry numbers), opened, and read asynchronously; one drive
// worker carries out the queued commands in priority order (0 first, first come first served
// within a priority). Completion callbacks run on the worker while it holds the interrupt
// lock (OSDisableInterrupts). Command blocks and file records belong to the caller and must
// stay put while a command on them is queued or running.

#include "platform/os/types.h"

// Drive and command-block states.
enum : s32 {
  DVD_STATE_FATAL_ERROR = -1,
  DVD_STATE_END = 0,  // idle, or the command has finished
  DVD_STATE_BUSY = 1,
  DVD_STATE_WAITING = 2,  // queued
  DVD_STATE_COVER_CLOSED = 3,
  DVD_STATE_NO_DISK = 4,
  DVD_STATE_COVER_OPEN = 5,
  DVD_STATE_WRONG_DISK = 6,
  DVD_STATE_MOTOR_STOPPED = 7,
  DVD_STATE_PAUSING = 8,
  DVD_STATE_IGNORED = 9,
  DVD_STATE_CANCELED = 10,
  DVD_STATE_RETRY = 11,
};

// Results handed to completion callbacks besides a byte count.
enum : s32 {
  DVD_RESULT_GOOD = 0,
  DVD_RESULT_FATAL_ERROR = -1,
  DVD_RESULT_IGNORED = -2,
  DVD_RESULT_CANCELED = -3,
};

// Read priorities: 0 first.
enum : s32 {
  DVD_PRIO_HIGHEST = 0,
  DVD_PRIO_HIGH = 1,
  DVD_PRIO_MEDIUM = 2,
  DVD_PRIO_LOW = 3,
  DVD_PRIO_COUNT = 4,
};

// The id of a disc: game code (3 letters and the region letter), maker code, disc number of
// a set, version.
struct DVDDiskID {
  char gameName[4];
  char company[2];
  u8 diskNumber;
  u8 gameVersion;
  u8 streaming;
  u8 streamingBufSize;
  u8 padding[22];
};

struct DVDCommandBlock;
using DVDCBCallback = void (*)(s32 result, DVDCommandBlock* block);

// One drive command. Zero-filled reads as idle (DVD_STATE_END).
struct DVDCommandBlock {
  DVDCommandBlock* next;  // the drive's queue
  DVDCommandBlock* prev;
  u32 command;
  s32 state;
  u32 offset;
  u32 length;
  void* addr;
  u32 transferredSize;
  DVDDiskID* id;
  DVDCBCallback callback;
  void* userData;
  s32 prio;
  u32 serial;  // bumped each time the block is queued
};

struct DVDFileInfo;
using DVDCallback = void (*)(s32 result, DVDFileInfo* fileInfo);

// An open disc file. The command block comes first so a block can be taken back to its file.
struct DVDFileInfo {
  DVDCommandBlock cb;
  s32 entrynum;  // -1 when closed
  u32 length;    // file length in bytes
  DVDCallback callback;
  int hostFd;  // host file, -1 when closed
};

// Starts the drive worker; the disc root must have been set (dvd_host.h). Later calls do nothing.
void DVDInit();

// Entry number of a disc path (case ignored; "." and doubled slashes allowed), or -1 when not
// found, or when the path is absolute or holds "..".
s32 DVDConvertPathToEntrynum(const char* path);
// Opens a file by entry number. FALSE for a folder, a number not on the disc, or a file the
// host cannot open.
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo);
// DVDConvertPathToEntrynum then DVDFastOpen.
BOOL DVDOpen(const char* fileName, DVDFileInfo* fileInfo);
// Cancels a command still queued or running on the file, then closes it. TRUE.
BOOL DVDClose(DVDFileInfo* fileInfo);
inline u32 DVDGetLength(const DVDFileInfo* fileInfo) { return fileInfo->length; }

// Queues a read of `length` bytes at file `offset` into `addr`. The range may run up to 31
// bytes past the end of the file (reads come in 32-byte units); those bytes read as zero.
// The callback gets the byte count, DVD_RESULT_CANCELED or DVD_RESULT_FATAL_ERROR.
// FALSE (nothing queued) for a closed file, a block still busy, a range outside the file or a
// priority outside 0-3.
BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio);

// The block's state (DVD_STATE_*); a block still waiting for a closed cover reads as busy.
s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block);
// The drive's state: FATAL_ERROR, a problem (cover open, no disc, wrong disc, retry ...), BUSY
// while a command is queued or running, or END when idle.
s32 DVDGetDriveStatus();

// Cancels a queued or running command at once: its callback gets DVD_RESULT_CANCELED, then
// `callback` (if any) gets 0. A finished block only gets `callback`. FALSE after a fatal
// error.
BOOL DVDCancelAsync(DVDCommandBlock* block, DVDCBCallback callback);
// As DVDCancelAsync; 0 when done, -1 when the drive had a fatal error.
s32 DVDCancel(DVDCommandBlock* block);

// The id of the disc in the drive.
DVDDiskID* DVDGetCurrentDiskID();
// Fills an id (codes are cut to 4 and 2 characters). Returns id.
DVDDiskID* DVDGenerateDiskID(DVDDiskID* id, const char* game, const char* company, u8 diskNumber, u8 version);
// Queues a wait for the disc with the given id (game code, maker code, disc number,
// version): the command finishes (result 0) once that disc is in the drive; until then the
// drive reports WRONG_DISK. FALSE when the block is busy.
BOOL DVDChangeDiskAsync(DVDCommandBlock* block, DVDDiskID* id, DVDCBCallback callback);

// With this on, a fatal drive error is announced on the host's error output.
void DVDSetAutoFatalMessaging(BOOL enable);
