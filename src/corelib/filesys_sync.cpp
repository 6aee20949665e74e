/*
 * Blocking forms of the queued file operations: each queues its request, waits for it and
 * completes it, which also frees the operation record. Long reads are split into pieces that chain
 * themselves from their completion callback, while the caller waits on a block shared through its
 * stack. The whole-file helpers run their open, size, read and close steps inside FILESYS_atomic,
 * so queued operations of a larger priority value cannot start in between. Buffers they return
 * come from FILESYS_alloc and belong to the caller.
 */
#include "corelib/filesys_sync.h"

#include <atomic>
#include <cstring>

#include "corelib/big.h"
#include "corelib/sysprint.h"
#include "platform/os/os.h"

int g_FILESYS_syncpriority = 100;

namespace {

// The queue runs one operation at a time, so splitting a long read lets more urgent requests in
// between pieces.
constexpr int kSyncPiece = 32768;
constexpr uint32_t kRoundFlag = 0x40;
constexpr uint32_t kRoundTo = 2048;
constexpr int kBigHeaderProbe = 2704;

// Waits for the operation and completes it; 0 for an operation that could not be queued.
intptr_t WaitAndComplete(uint32_t op) {
  if (!op) return 0;
  FILESYS_waitop(op);
  return FILESYS_completeop(op);
}

// A chunked read in progress: each completed piece queues the next from its callback.
struct SyncBlock {
  FILEHANDLE file;
  int offset;
  uint8_t* buffer;
  int remaining;
  int total;
  int priority;
  std::atomic<uint32_t> op;  // the piece pending, 0 when none
};

void synccallback(uint32_t op, int status, void* context);

// The handle is stored before the callback is set, because the callback may run at once and
// replace b->op with the next piece or 0. If no record is free, b->op becomes 0 and the read ends
// with what it has.
void QueuePiece(SyncBlock* b) {
  const int piece = b->remaining < kSyncPiece ? b->remaining : kSyncPiece;
  const uint32_t op = FILESYS_read(b->file, b->offset, b->buffer, piece, b->priority, b);
  b->op = op;
  if (op) FILESYS_callbackop(op, synccallback);
}

// A read of 70000 bytes runs as pieces of 32768, 32768 and 4464. If the file holds only 40000, the
// second piece returns 7232, less than asked, and the chain stops with a total of 40000.
void synccallback(uint32_t op, int status, void* context) {
  auto* b = static_cast<SyncBlock*>(context);
  const int asked = b->remaining < kSyncPiece ? b->remaining : kSyncPiece;
  const int got = int(FILESYS_completeop(op));
  b->offset += got;
  b->buffer += got;
  b->total += got;
  b->remaining -= got;
  if (status != FILESYS_DONE || got < asked || b->remaining <= 0) {
    b->remaining = 0;
    // Must be the last access to the block: once op is 0, FILESYS_readsync may return and its
    // stack frame is gone.
    b->op = 0;
    return;
  }
  QueuePiece(b);
}

intptr_t SizeSteps(int priority, void* context) {
  const char* name = static_cast<const char*>(context);
  FILEHANDLE file = nullptr;
  if (!FILESYS_opensync(name, FILESYS_MODE_READ, priority, &file)) return 0;
  // One less than the open's priority, so these steps go ahead of requests already waiting at the
  // same priority.
  const int size = FILESYS_sizesync(file, priority - 1);
  FILESYS_closesync(file, priority - 1);
  return size;
}

struct LoadRequest {
  const char* name;
  uint32_t memFlags;
  int size;
};

intptr_t LoadSteps(int priority, void* context) {
  auto* req = static_cast<LoadRequest*>(context);
  req->size = 0;
  FILEHANDLE file = nullptr;
  const int mode = (req->memFlags & kRoundFlag) ? 0x41 : FILESYS_MODE_READ;
  if (!FILESYS_opensync(req->name, mode, priority, &file)) return 0;
  const int size = FILESYS_sizesync(file, priority - 1);
  // With the flag set, a file of 5000 bytes gets a buffer of 6144, while the size reported stays
  // 5000.
  const size_t bytes =
      (req->memFlags & kRoundFlag) ? (size_t(size) + kRoundTo - 1) / kRoundTo * kRoundTo : size_t(size);
  // An empty file gets no buffer, so the caller sees null just as for a missing one.
  void* buffer = size > 0 ? FILESYS_alloc(req->name, bytes, req->memFlags) : nullptr;
  if (buffer) {
    FILESYS_readsync(file, 0, buffer, size, priority - 1);
    req->size = size;
  }
  FILESYS_closesync(file, priority - 1);
  return reinterpret_cast<intptr_t>(buffer);
}

intptr_t BigHeaderSteps(int priority, void* context) {
  auto* req = static_cast<LoadRequest*>(context);
  FILEHANDLE file = nullptr;
  if (!FILESYS_opensync(req->name, FILESYS_MODE_READ, priority, &file)) return 0;
  auto* buffer = static_cast<uint8_t*>(FILESYS_alloc(req->name, kBigHeaderProbe, req->memFlags));
  int got = buffer ? FILESYS_readsync(file, 0, buffer, kBigHeaderProbe, priority - 1) : 0;
  const uint32_t size = buffer ? BIG_sizeofheader(buffer, size_t(got)) : 0;
  if (buffer && size > uint32_t(kBigHeaderProbe)) {
    // For a directory of 10000 bytes, the 2704 already read are copied and the other 7296 are read
    // behind them. If this allocation fails, buffer becomes null and the file is still closed
    // below.
    auto* whole = static_cast<uint8_t*>(FILESYS_alloc(req->name, size, req->memFlags));
    if (whole) {
      std::memcpy(whole, buffer, size_t(got));
      got += FILESYS_readsync(file, got, whole + got, int(size) - got, priority - 1);
    }
    FILESYS_free(buffer);
    buffer = whole;
  }
  // Not an archive, or a directory longer than the file: nothing to hand back.
  if (buffer && (BIG_typeofheader(buffer, size_t(got)) == 0 || size == 0 || uint32_t(got) < size)) {
    FILESYS_free(buffer);
    buffer = nullptr;
  }
  FILESYS_closesync(file, priority - 1);
  return reinterpret_cast<intptr_t>(buffer);
}

}  // namespace

int FILESYS_opensync(const char* name, int mode, int priority, FILEHANDLE* file) {
  auto* opened = reinterpret_cast<FILEHANDLE>(WaitAndComplete(FILESYS_open(name, mode, priority, nullptr)));
  if (file) *file = opened;
  return opened ? 1 : 0;
}

// Must not be called from a callback on the disc read thread, which would then wait for pieces
// that only it can carry out.
int FILESYS_readsync(FILEHANDLE file, int offset, void* buffer, int length, int priority) {
  if (length <= 0) return 0;
  SyncBlock b{file, offset, static_cast<uint8_t*>(buffer), length, 0, priority, {0}};
  QueuePiece(&b);
  for (;;) {
    // A local copy, since the callback changes b.op. If the callback has already completed this
    // operation, FILESYS_waitop returns at once for the stale handle.
    const uint32_t op = b.op;
    if (!op) break;
    FILESYS_waitop(op);
    // The status is set before the callback runs: wait until it has moved on.
    while (b.op == op) OSYieldThread();
  }
  return b.total;
}

int FILESYS_closesync(FILEHANDLE file, int priority) {
  return int(WaitAndComplete(FILESYS_close(file, priority, nullptr)));
}

int FILESYS_sizesync(FILEHANDLE file, int priority) {
  return int(WaitAndComplete(FILESYS_size(file, priority, nullptr)));
}

int FILESYS_addbigsync(const char* name, uint32_t memFlags, int priority, FILEHANDLE* archive) {
  auto* handle = reinterpret_cast<FILEHANDLE>(WaitAndComplete(FILESYS_addbig(name, memFlags, priority, nullptr)));
  if (archive) *archive = handle;
  return handle ? 1 : 0;
}

int FILESYS_delbigsync(FILEHANDLE archive, int priority) {
  return int(WaitAndComplete(FILESYS_delbig(archive, priority, nullptr)));
}

int FILESYS_existssync(const char* name, int priority) {
  return int(WaitAndComplete(FILESYS_exists(name, priority, nullptr)));
}

int FILE_exists(const char* name) { return FILESYS_existssync(name, g_FILESYS_syncpriority); }

int FILE_size(const char* name) {
  return int(FILESYS_atomic(SizeSteps, nullptr, g_FILESYS_syncpriority, const_cast<char*>(name)));
}

void* FILE_loadsizez(const char* name, uint32_t memFlags, int* size) {
  LoadRequest req{name, memFlags, 0};
  void* buffer = reinterpret_cast<void*>(FILESYS_atomic(LoadSteps, nullptr, g_FILESYS_syncpriority, &req));
  if (size) *size = buffer ? req.size : 0;
  return buffer;
}

void* FILE_loadbigheader(const char* name, uint32_t memFlags) {
  LoadRequest req{name, memFlags, 0};
  return reinterpret_cast<void*>(FILESYS_atomic(BigHeaderSteps, nullptr, g_FILESYS_syncpriority, &req));
}
