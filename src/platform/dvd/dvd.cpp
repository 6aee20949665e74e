// The disc drive: its directory, its command queue and the worker that plays the drive.
// Everything below is guarded by the interrupt lock, as the drive's interrupt handler would
// be on the console; the worker gives the lock up between pieces of a transfer.

#include "platform/dvd/dvd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/dvd/dvd_host.h"
#include "platform/dvd/dvd_index_local.h"
#include "platform/os/os.h"

namespace {

// WorkerMain tests for kCommandRead alone and runs anything else as a disc change, so a new
// command needs its own branch there.
enum : u32 {
  kCommandRead = 1,
  kCommandChangeDisk = 2,
};

// A transfer is carried out in pieces of this size; the lock is let go between pieces.
constexpr u32 kPieceSize = 32 * 1024;
// A read may end at the file's length rounded up to this unit; DVDReadAsyncPrio checks against it
// and ReadPiece fills the excess with zeros.
constexpr u32 kDiscUnit = 32;

// A doubly linked list threaded through the blocks' own next and prev; head and tail are both null
// when it is empty.
struct Queue {
  DVDCommandBlock* head;
  DVDCommandBlock* tail;
};

// Guarded by the interrupt lock.
std::unique_ptr<DVDIndex> s_index;
DVDDiskID s_diskID = {{'J', 'Q', 'X', 'E'}, {'K', '4'}, 0, 0, 0, 0, {}};
// DVD_STATE_END here means no problem is injected, not that the drive is idle.
s32 s_driveState = DVD_STATE_END;  // injected by the host
bool s_paused = false;
bool s_autoFatal = false;
bool s_fatalAnnounced = false;
// One list per priority, indexed by the block's prio.
Queue s_queue[DVD_PRIO_COUNT];
// The block the worker has taken off its queue. Clearing this pointer is what cancels a running
// command.
DVDCommandBlock* s_executing = nullptr;
bool s_recording = false;
std::vector<DVDHostRead> s_recorded;
OSThreadQueue s_driveQueue;  // the worker sleeps here
bool s_started = false;
OSThread s_worker;

// Scoped interrupt lock.
class InterruptLock {
 public:
  // Scopes may nest, as when DVDClose calls DVDCancelAsync: each one restores the level it found,
  // so the inner one does not let go of the outer one's lock.
  InterruptLock() : m_level(OSDisableInterrupts()) {}
  ~InterruptLock() { OSRestoreInterrupts(m_level); }
  InterruptLock(const InterruptLock&) = delete;
  InterruptLock& operator=(const InterruptLock&) = delete;

 private:
  BOOL m_level;
};

void Enqueue(DVDCommandBlock* block) {
  Queue& q = s_queue[block->prio];
  block->next = nullptr;
  block->prev = q.tail;
  if (q.tail) {
    q.tail->next = block;
  } else {
    q.head = block;
  }
  q.tail = block;
}

// The list is chosen by block->prio, so prio must not change between Enqueue and Unlink; otherwise
// the head or tail of the wrong list would be rewritten.
void Unlink(DVDCommandBlock* block) {
  Queue& q = s_queue[block->prio];
  if (block->prev) {
    block->prev->next = block->next;
  } else {
    q.head = block->next;
  }
  if (block->next) {
    block->next->prev = block->prev;
  } else {
    q.tail = block->prev;
  }
  block->next = block->prev = nullptr;
}

// The queue is walked rather than the block's state trusted: a caller's block that was never
// queued may hold anything.
bool IsQueued(const DVDCommandBlock* block) {
  for (const Queue& q : s_queue) {
    for (const DVDCommandBlock* b = q.head; b; b = b->next) {
      if (b == block) return true;
    }
  }
  return false;
}

bool AnyQueued() {
  for (const Queue& q : s_queue) {
    if (q.head) return true;
  }
  return false;
}

// Scans from priority 0 up and takes the head of the first list that is not empty. With A (prio
// 2), B (prio 0) and C (prio 2) queued in that order, the worker gets B, A, C.
DVDCommandBlock* PopHighest() {
  for (Queue& q : s_queue) {
    if (DVDCommandBlock* block = q.head) {
      Unlink(block);
      return block;
    }
  }
  return nullptr;
}

bool IsBusy(const DVDCommandBlock* block) { return block == s_executing || IsQueued(block); }

void WakeWorker() { OSWakeupThread(&s_driveQueue); }

// Prints once per fatal error; DVDHostSetDriveState arms it again when the drive leaves that
// state.
void AnnounceFatal() {
  if (s_autoFatal && !s_fatalAnnounced) {
    std::fprintf(stderr, "dvd: fatal drive error: the disc cannot be read. Turn the power off.\n");
    s_fatalAnnounced = true;
  }
}

// Ends the running command; the callback may queue the block again.
void Finish(DVDCommandBlock* block, s32 state, s32 result) {
  // The block is released and its final state stored before the callback runs. A callback that
  // queues the block again would otherwise be refused as busy, or have its new WAITING state
  // overwritten. Nothing touches the block after the callback.
  s_executing = nullptr;
  block->state = state;
  if (block->callback) block->callback(result, block);
}

// The serial is the one the command started with; Submit raises it, so a block queued again does
// not pass for the earlier run. s_executing is compared first so that a cancelled block, whose
// memory may already be back in its owner's use, is not read.
bool StillRunning(const DVDCommandBlock* block, u32 serial) { return s_executing == block && block->serial == serial; }

// Waits out an injected drive problem. False when the command was cancelled meanwhile.
bool WaitForDrive(DVDCommandBlock* block, u32 serial) {
  // The sleep queue is shared by new commands, cancels and host changes, so a wake-up proves
  // nothing and both conditions are tested again. A fatal error ends the wait with true; the
  // callers check for it themselves.
  while (StillRunning(block, serial) && s_driveState != DVD_STATE_END && s_driveState != DVD_STATE_FATAL_ERROR) {
    block->state = s_driveState;
    OSSleepThread(&s_driveQueue);
  }
  if (!StillRunning(block, serial)) return false;
  block->state = DVD_STATE_BUSY;
  return true;
}

// Reads [offset, offset + n) of the file; bytes past its end read as zero.
bool ReadPiece(int fd, u8* dst, u32 n, u32 offset) {
  u32 done = 0;
  while (done < n) {
    // The offset is widened before the addition so that it cannot wrap at 32 bits. pread keeps no
    // file position, so a short or interrupted read simply carries on from `done`.
    ssize_t got = pread(fd, dst + done, n - done, static_cast<off_t>(offset) + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<u32>(got);
  }
  // For a 100-byte file read as 128 bytes from offset 0, `done` stops at 100 and the last 28 bytes
  // are cleared.
  std::memset(dst + done, 0, n - done);
  return true;
}

// Progress lives in transferredSize, so a drive problem between pieces parks the read and it later
// resumes where it stopped. 80,000 bytes go as 32,768, 32,768 and 14,464. Each pass starts with
// WaitForDrive because the command may have been cancelled while the lock was let go.
void RunRead(DVDCommandBlock* block, u32 serial) {
  auto* file = reinterpret_cast<DVDFileInfo*>(block);
  for (;;) {
    if (!WaitForDrive(block, serial)) return;
    if (s_driveState == DVD_STATE_FATAL_ERROR) {
      AnnounceFatal();
      Finish(block, DVD_STATE_FATAL_ERROR, DVD_RESULT_FATAL_ERROR);
      return;
    }
    u32 done = block->transferredSize;
    // A read of zero bytes ends here on the first pass and still reports 0 to its callback.
    if (done >= block->length) break;
    u32 n = block->length - done < kPieceSize ? block->length - done : kPieceSize;
    if (!ReadPiece(file->hostFd, static_cast<u8*>(block->addr) + done, n, block->offset + done)) {
      OSReport("dvd: host read of entry %d failed: %s\n", static_cast<int>(file->entrynum), std::strerror(errno));
      Finish(block, DVD_STATE_FATAL_ERROR, DVD_RESULT_FATAL_ERROR);
      return;
    }
    block->transferredSize = done + n;
    // Let the rest of the program in between pieces, as the drive's DMA would.
    OSEnableInterrupts();
    OSYieldThread();
    OSDisableInterrupts();
  }
  // The cast cannot overflow: DVDReadAsyncPrio takes the length as a non-negative s32.
  Finish(block, DVD_STATE_END, static_cast<s32>(block->transferredSize));
}

// The codes are compared as raw bytes since they carry no terminator; the streaming fields and
// padding do not count.
bool SameDisc(const DVDDiskID& a, const DVDDiskID& b) {
  return std::memcmp(a.gameName, b.gameName, sizeof a.gameName) == 0 &&
         std::memcmp(a.company, b.company, sizeof a.company) == 0 && a.diskNumber == b.diskNumber &&
         a.gameVersion == b.gameVersion;
}

// Stays the running command until the disc matches, a fatal error comes or it is cancelled, so
// everything queued behind it waits too. DVDHostSetDiskID wakes it to compare again.
void RunChangeDisk(DVDCommandBlock* block, u32 serial) {
  for (;;) {
    if (!WaitForDrive(block, serial)) return;
    if (s_driveState == DVD_STATE_FATAL_ERROR) {
      AnnounceFatal();
      Finish(block, DVD_STATE_FATAL_ERROR, DVD_RESULT_FATAL_ERROR);
      return;
    }
    if (SameDisc(s_diskID, *block->id)) {
      Finish(block, DVD_STATE_END, DVD_RESULT_GOOD);
      return;
    }
    block->state = DVD_STATE_WRONG_DISK;
    OSSleepThread(&s_driveQueue);
  }
}

DVDCommandBlock* TakeNext() {
  for (;;) {
    // The pause is looked at between commands, so a command already running carries on to its end.
    if (!s_paused) {
      if (DVDCommandBlock* block = PopHighest()) {
        // Set under the same hold of the lock as the pop, so IsBusy sees no gap in which the block
        // is neither queued nor running.
        s_executing = block;
        block->state = DVD_STATE_BUSY;
        return block;
      }
    }
    OSSleepThread(&s_driveQueue);
  }
}

void* WorkerMain(void*) {
  // The worker takes the lock once and holds it from then on except where it sleeps or yields,
  // which is why completion callbacks run under it.
  OSDisableInterrupts();
  for (;;) {
    DVDCommandBlock* block = TakeNext();
    if (block->command == kCommandRead) {
      RunRead(block, block->serial);
    } else {
      RunChangeDisk(block, block->serial);
    }
  }
  return nullptr;
}

// Stands between the block's callback and the file's. The cast relies on cb being the first member
// of DVDFileInfo.
void ReadDone(s32 result, DVDCommandBlock* block) {
  auto* file = reinterpret_cast<DVDFileInfo*>(block);
  if (file->callback) file->callback(result, file);
}

// Expects the lock held, the block not busy and its command fields filled in: the worker may take
// it as soon as the lock is let go.
BOOL Submit(DVDCommandBlock* block, s32 prio) {
  block->prio = prio;
  block->serial++;
  block->state = DVD_STATE_WAITING;
  Enqueue(block);
  WakeWorker();
  return TRUE;
}

// RoundUp(100, 32) is 131 / 32 * 32 = 128; an exact multiple stays as it is.
u32 RoundUp(u32 n, u32 unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

void DVDInit() {
  OSInit();
  InterruptLock lock;
  if (s_started) return;
  s_started = true;
  OSInitThreadQueue(&s_driveQueue);
  // The drive is hardware on the console; its stand-in gets the highest priority.
  OSCreateThread(&s_worker, WorkerMain, nullptr, nullptr, 0, OS_PRIORITY_MIN, OS_THREAD_ATTR_DETACH);
  OSResumeThread(&s_worker);
}

s32 DVDConvertPathToEntrynum(const char* path) {
  if (!path) return -1;
  InterruptLock lock;
  return s_index ? s_index->Lookup(path) : -1;
}

// The lock is held throughout because `entry` points into s_index, which DVDHostSetDiscRoot can
// replace. On FALSE the record is left untouched.
BOOL DVDFastOpen(s32 entrynum, DVDFileInfo* fileInfo) {
  if (!fileInfo) return FALSE;
  InterruptLock lock;
  const DVDIndexEntry* entry = s_index ? s_index->Entry(entrynum) : nullptr;
  if (!entry || entry->isDir) return FALSE;
  // The indexed path is canonical, so refusing a link here keeps a file that was swapped for a
  // link after indexing from leading off the disc.
  int fd = open(entry->hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    OSReport("dvd: cannot open \"%s\": %s\n", entry->hostPath.c_str(), std::strerror(errno));
    return FALSE;
  }
  struct stat st;
  // Checks the file actually opened rather than its path; the size must fit the 32-bit length
  // field.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<unsigned long long>(st.st_size) > 0xFFFFFFFFull) {
    close(fd);
    return FALSE;
  }
  // Wipes the command block as well, links included, so the record must not have a command queued
  // or running.
  std::memset(fileInfo, 0, sizeof *fileInfo);
  fileInfo->entrynum = entrynum;
  fileInfo->length = static_cast<u32>(st.st_size);
  fileInfo->hostFd = fd;
  return TRUE;
}

BOOL DVDOpen(const char* fileName, DVDFileInfo* fileInfo) {
  s32 entrynum = DVDConvertPathToEntrynum(fileName);
  return entrynum < 0 ? FALSE : DVDFastOpen(entrynum, fileInfo);
}

BOOL DVDClose(DVDFileInfo* fileInfo) {
  if (!fileInfo) return FALSE;
  InterruptLock lock;
  if (IsBusy(&fileInfo->cb)) DVDCancelAsync(&fileInfo->cb, nullptr);
  if (fileInfo->hostFd >= 0) close(fileInfo->hostFd);
  // Marks the record closed: later reads are refused and a second DVDClose does not close the
  // descriptor again.
  fileInfo->hostFd = -1;
  fileInfo->entrynum = -1;
  return TRUE;
}

BOOL DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, s32 length, s32 offset, DVDCallback callback, s32 prio) {
  if (!fileInfo || (!addr && length > 0)) return FALSE;
  InterruptLock lock;
  if (fileInfo->hostFd < 0 || fileInfo->entrynum < 0) {
    OSReport("dvd: read on a closed file\n");
    return FALSE;
  }
  if (prio < 0 || prio >= DVD_PRIO_COUNT) {
    OSReport("dvd: read priority %d outside 0-3\n", static_cast<int>(prio));
    return FALSE;
  }
  // Summed in 64 bits so two large values cannot wrap; negative ones are refused by the test
  // below. For a 100-byte file the limit is 128: 32 bytes at 96 pass, 64 bytes at 96 do not.
  u64 end = static_cast<u64>(offset) + static_cast<u64>(length);
  if (length < 0 || offset < 0 || end > RoundUp(fileInfo->length, kDiscUnit)) {
    OSReport("dvd: read of %d bytes at %d is outside entry %d (%u bytes)\n", static_cast<int>(length),
             static_cast<int>(offset), static_cast<int>(fileInfo->entrynum), fileInfo->length);
    return FALSE;
  }
  DVDCommandBlock* block = &fileInfo->cb;
  // Must come before the fields are filled in, since the worker works from those same fields while
  // a command runs.
  if (IsBusy(block)) {
    OSReport("dvd: read on a command block that is still busy\n");
    return FALSE;
  }
  fileInfo->callback = callback;
  block->command = kCommandRead;
  block->addr = addr;
  block->length = static_cast<u32>(length);
  block->offset = static_cast<u32>(offset);
  block->transferredSize = 0;
  block->callback = ReadDone;
  // Logged on acceptance, so a read that is later cancelled or fails is in the list too.
  if (s_recording) s_recorded.push_back({fileInfo->entrynum, block->offset, block->length, addr});
  return Submit(block, prio);
}

s32 DVDGetCommandBlockStatus(const DVDCommandBlock* block) {
  if (!block) return DVD_STATE_END;
  InterruptLock lock;
  return block->state == DVD_STATE_COVER_CLOSED ? DVD_STATE_BUSY : block->state;
}

s32 DVDGetDriveStatus() {
  InterruptLock lock;
  // An injected problem hides everything else. Next comes the running command's own state, which
  // is how WRONG_DISK gets reported; a command still waiting, for instance behind a paused worker,
  // counts as busy.
  if (s_driveState != DVD_STATE_END) return s_driveState;
  if (s_executing) return s_executing->state;
  return AnyQueued() ? DVD_STATE_BUSY : DVD_STATE_END;
}

// Both callbacks run on the calling thread under the lock, not on the worker. The state is set
// before the first of them so that a callback queueing the block again keeps its new state.
BOOL DVDCancelAsync(DVDCommandBlock* block, DVDCBCallback callback) {
  if (!block) return FALSE;
  InterruptLock lock;
  if (s_driveState == DVD_STATE_FATAL_ERROR) return FALSE;
  bool cancel = false;
  if (block == s_executing) {
    s_executing = nullptr;  // the worker sees this and drops the command
    WakeWorker();
    cancel = true;
  } else if (IsQueued(block)) {
    Unlink(block);
    cancel = true;
  }
  if (cancel) {
    block->state = DVD_STATE_CANCELED;
    if (block->callback) block->callback(DVD_RESULT_CANCELED, block);
  }
  if (callback) callback(DVD_RESULT_GOOD, block);
  return TRUE;
}

s32 DVDCancel(DVDCommandBlock* block) { return DVDCancelAsync(block, nullptr) ? 0 : -1; }

// Points at the live id, so a later DVDHostSetDiskID shows through it.
DVDDiskID* DVDGetCurrentDiskID() { return &s_diskID; }

// A null code leaves its field zero; a full-length code has no terminator.
DVDDiskID* DVDGenerateDiskID(DVDDiskID* id, const char* game, const char* company, u8 diskNumber, u8 version) {
  if (!id) return nullptr;
  std::memset(id, 0, sizeof *id);
  for (size_t i = 0; game && i < sizeof id->gameName && game[i]; ++i) id->gameName[i] = game[i];
  for (size_t i = 0; company && i < sizeof id->company && company[i]; ++i) id->company[i] = company[i];
  id->diskNumber = diskNumber;
  id->gameVersion = version;
  return id;
}

BOOL DVDChangeDiskAsync(DVDCommandBlock* block, DVDDiskID* id, DVDCBCallback callback) {
  if (!block || !id) return FALSE;
  InterruptLock lock;
  if (IsBusy(block)) return FALSE;
  block->command = kCommandChangeDisk;
  // The pointer is kept and read at each comparison, so the id must outlive the command.
  block->id = id;
  block->addr = nullptr;
  block->length = block->offset = block->transferredSize = 0;
  block->callback = callback;
  return Submit(block, DVD_PRIO_MEDIUM);
}

void DVDSetAutoFatalMessaging(BOOL enable) {
  InterruptLock lock;
  s_autoFatal = enable != FALSE;
}

bool DVDHostSetDiscRoot(const char* dir) {
  auto index = std::make_unique<DVDIndex>();
  // The folder is indexed before the lock is taken, so the drive is not held up meanwhile. The new
  // index replaces the old one even when this fails; files already open keep their own
  // descriptors.
  bool ok = dir && index->Build(dir);
  InterruptLock lock;
  s_index = std::move(index);
  WakeWorker();
  return ok;
}

void DVDHostSetDiskID(const DVDDiskID* id) {
  if (!id) return;
  InterruptLock lock;
  s_diskID = *id;
  WakeWorker();
}

void DVDHostSetDriveState(s32 state) {
  InterruptLock lock;
  s_driveState = state;
  if (state != DVD_STATE_FATAL_ERROR) s_fatalAnnounced = false;
  WakeWorker();
}

void DVDHostPauseWorker(bool paused) {
  InterruptLock lock;
  s_paused = paused;
  WakeWorker();
}

void DVDHostRecordReads(bool on) {
  InterruptLock lock;
  // Starting clears the earlier list; stopping keeps it for DVDHostRecordedReads.
  if (on) s_recorded.clear();
  s_recording = on;
}

std::vector<DVDHostRead> DVDHostRecordedReads() {
  InterruptLock lock;
  return s_recorded;
}
