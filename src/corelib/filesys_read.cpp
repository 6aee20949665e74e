// The disc read thread: carries out reads in transfers the disc interface accepts (32-byte
// aligned destinations, offsets and lengths), waits out drive problems, and completes the
// read operations (so their callbacks run here).
#include <cstring>

#include "corelib/filesys_local.h"
#include "corelib/sysprint.h"
#include "corelib/thread.h"
#include "platform/hostlink/hostlink.h"

using namespace filesys_detail;

namespace {

constexpr uint32_t kAlign = 32;
constexpr uint32_t kBounceSize = 32768;
constexpr uint32_t kBouncePiece = 16384;
constexpr s32 kDiscPriority = DVD_PRIO_MEDIUM;
constexpr OSPriority kThreadPriority = 2;
constexpr int kQueueSlots = 32;
constexpr int kDriveWaitMs = 100;

// The request being carried out.
struct CurrentRead {
  HANDLE_def* file = nullptr;  // the device file (an entry's archive file)
  uint8_t* dest = nullptr;
  uint32_t offset = 0;
  uint32_t length = 0;
  alignas(32) uint8_t bounce[kBounceSize];
};

CurrentRead gCurRead;
OSThread ReadFileThread;
alignas(32) uint8_t s_stack[8192];
OSMessage s_requestSlots[kQueueSlots];
OSMessageQueue ReadFileThreadMsgQ;
OSMessage s_stepSlots[4];
OSMessageQueue s_stepQ;  // completions of the thread's own disc commands

uint32_t RoundDown(uint32_t v) { return v & ~(kAlign - 1); }
uint32_t RoundUp(uint32_t v) { return (v + kAlign - 1) & ~(kAlign - 1); }
uintptr_t RoundDownPtr(uintptr_t v) { return v & ~uintptr_t(kAlign - 1); }
uintptr_t RoundUpPtr(uintptr_t v) { return (v + kAlign - 1) & ~uintptr_t(kAlign - 1); }

bool DriveUsable() {
  const s32 status = DVDGetDriveStatus();
  return status == DVD_STATE_END || status == DVD_STATE_BUSY || status == DVD_STATE_PAUSING;
}

// Cover open, no disc, wrong disc, retry ... are waited out while the disc supervision shows
// its messages.
void WaitForDrive() {
  while (!DriveUsable()) THREAD_yield(kDriveWaitMs);
}

void StepDone(s32 result, DVDFileInfo* /*file*/) {
  OSSendMessage(&s_stepQ, reinterpret_cast<OSMessage>(intptr_t(result)), OS_MESSAGE_NOBLOCK);
}

// One disc command; a command the drive ended with an error is issued again once the drive
// is usable. False only when the command cannot be issued or was cancelled (file closed).
bool DiscStep(DVDFileInfo* file, void* addr, uint32_t length, uint32_t offset) {
  for (;;) {
    if (!DVDReadAsyncPrio(file, addr, s32(length), s32(offset), StepDone, kDiscPriority)) {
      SysPrintMsg("FILESYS: disc read of %u bytes at %u refused\n", length, offset);
      return false;
    }
    OSMessage msg = nullptr;
    OSReceiveMessage(&s_stepQ, &msg, OS_MESSAGE_BLOCK);
    const intptr_t result = reinterpret_cast<intptr_t>(msg);
    if (result >= 0) return true;
    if (result == DVD_RESULT_CANCELED) return false;
    WaitForDrive();
  }
}

// Through the bounce buffer: the window [offset rounded down, offset + length rounded up).
bool BounceRead(DVDFileInfo* file, uint8_t* dest, uint32_t offset, uint32_t length) {
  const uint32_t start = RoundDown(offset);
  const uint32_t window = RoundUp(offset + length) - start;
  if (!DiscStep(file, gCurRead.bounce, window, start)) return false;
  std::memcpy(dest, gCurRead.bounce + (offset - start), length);
  return true;
}

bool DiscTransfer(DVDFileInfo* file, uint8_t* d, uint32_t o, uint32_t n) {
  if (n == 0) return true;
  if (n < kAlign) return BounceRead(file, d, o, n);
  uint8_t* dest = d;
  uint32_t offset = o;
  uint8_t* const end = d + n;
  if (offset % kAlign) {
    const uint32_t head = kAlign - offset % kAlign;
    if (!BounceRead(file, dest, offset, head)) return false;
    dest += head;
    offset += head;
  }
  const uintptr_t alignedStart = RoundUpPtr(reinterpret_cast<uintptr_t>(d));
  const uintptr_t alignedEnd = RoundDownPtr(reinterpret_cast<uintptr_t>(end));
  while (dest < end) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(dest);
    if (at >= alignedStart && at % kAlign == 0 && at < alignedEnd && offset % kAlign == 0) {
      const uint32_t middle = uint32_t(alignedEnd - at);
      if (!DiscStep(file, dest, middle, offset)) return false;
      DCInvalidateRange(dest, middle);
      dest += middle;
      offset += middle;
      continue;
    }
    const uint32_t rest = uint32_t(end - dest) < kBouncePiece ? uint32_t(end - dest) : kBouncePiece;
    if (!BounceRead(file, dest, offset, rest)) return false;
    dest += rest;
    offset += rest;
  }
  return true;
}

// Host files: seek and read; the length becomes the bytes actually read.
bool HostTransfer(HANDLE_def* file, uint8_t* d, uint32_t o, uint32_t& n) {
  if (PClseek(file->hostFd, s32(o), PC_SEEK_SET) != s32(o)) return false;
  uint32_t done = 0;
  while (done < n) {
    const s32 got = PCread(file->hostFd, d + done, s32(n - done));
    if (got < 0) return false;
    if (got == 0) break;
    done += uint32_t(got);
  }
  n = done;
  return true;
}

bool Transfer(FILEOPERATION_def* op) {
  HANDLE_def* file = op->file;
  uint32_t offset = uint32_t(op->value);
  if (file->source == FILESYS_SOURCE_ENTRY) {
    offset += file->entryOffset;
    file = file->archive->file;
  }
  gCurRead.file = file;
  gCurRead.dest = static_cast<uint8_t*>(op->buffer);
  gCurRead.offset = offset;
  gCurRead.length = uint32_t(op->length);
  if (file->source == FILESYS_SOURCE_HOST) {
    const bool ok = HostTransfer(file, gCurRead.dest, offset, gCurRead.length);
    op->length = int32_t(gCurRead.length);
    return ok;
  }
  const bool ok = DiscTransfer(&file->disc, gCurRead.dest, offset, gCurRead.length);
  WaitForDrive();
  return ok;
}

void* ReadFileThreadFunc(void* /*param*/) {
  for (;;) {
    OSMessage msg = nullptr;
    OSReceiveMessage(&ReadFileThreadMsgQ, &msg, OS_MESSAGE_BLOCK);
    auto* op = static_cast<FILEOPERATION_def*>(msg);
    Complete(op, Transfer(op));
  }
  return nullptr;
}

}  // namespace

namespace filesys_detail {

void StartReadThread() {
  OSInitMessageQueue(&ReadFileThreadMsgQ, s_requestSlots, kQueueSlots);
  OSInitMessageQueue(&s_stepQ, s_stepSlots, 4);
  OSCreateThread(&ReadFileThread, ReadFileThreadFunc, nullptr, s_stack + sizeof(s_stack), sizeof(s_stack),
                 kThreadPriority, OS_THREAD_ATTR_DETACH);
  OSResumeThread(&ReadFileThread);
}

void* ReadThreadStack() { return s_stack; }
int ReadThreadStackSize() { return int(sizeof(s_stack)); }

void QueueRead(FILEOPERATION_def* op) { OSSendMessage(&ReadFileThreadMsgQ, op, OS_MESSAGE_BLOCK); }

}  // namespace filesys_detail
