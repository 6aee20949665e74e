/*
 * Turns the file system's asynchronous operations into single requests with a completion. A Start
 * function issues an operation, Begin records it in m_op and registers OnDone, and OnDone collects
 * the result, updates the open file and calls the completion. OnDone and Cancel both take the
 * operation out of m_op under one lock, so just one of them completes it.
 */
#include "loading/rezdevice_filesys_local.h"

#include <climits>

#include "system/dornalfilesystem.h"

namespace {
constexpr int kPriority = 100;
constexpr int kOpenMode = 0x21;

// Waits for an operation that is no longer wanted and frees it.
void Discard(uint32_t op) {
  FILESYS_waitop(op);
  FILESYS_completeop(op);
}
}  // namespace

FileSysRezDevice::~FileSysRezDevice() {
  Cancel();
  if (FILEHANDLE file = m_file.exchange(nullptr)) Discard(DornalFileSystem::FileAsync_Close(file, kPriority, this));
}

bool FileSysRezDevice::Begin(int kind, uint32_t op, Completion done, void* user) {
  if (!op) return false;
  // Everything OnDone reads must be set before the callback is registered, m_op included, or the
  // exchange there fails and the completion is lost.
  m_kind = kind;
  m_done = done;
  m_user = user;
  m_op = op;
  FILESYS_callbackop(op, &FileSysRezDevice::OnDone);  // may run at once
  return true;
}

bool FileSysRezDevice::StartOpen(const char* path, Completion done, void* user) {
  if (!path || !done || m_op.load() != 0) return false;
  // The old file is closed and waited for here, so no file is open if the new open fails.
  if (FILEHANDLE old = m_file.exchange(nullptr)) Discard(DornalFileSystem::FileAsync_Close(old, kPriority, this));
  return Begin(kOpen, DornalFileSystem::FileAsync_Open(path, kOpenMode, kPriority, this), done, user);
}

bool FileSysRezDevice::StartClose(Completion done, void* user) {
  FILEHANDLE file = m_file.load();
  if (!file || !done || m_op.load() != 0) return false;
  return Begin(kClose, DornalFileSystem::FileAsync_Close(file, kPriority, this), done, user);
}

bool FileSysRezDevice::StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) {
  FILEHANDLE file = m_file.load();
  // The file system call takes int, so offsets and lengths above 2147483647 are refused before the
  // casts.
  if (!file || !done || m_op.load() != 0 || offset > uint64_t(INT_MAX) || length > uint32_t(INT_MAX)) return false;
  m_length = length;
  return Begin(kRead, FILESYS_read(file, int(offset), dest, int(length), kPriority, this), done, user);
}

void FileSysRezDevice::OnDone(uint32_t op, int status, void* context) {
  FileSysRezDevice& d = *static_cast<FileSysRezDevice*>(context);
  // Held through the completion, so a Cancel on another thread waits for it. Recursive because the
  // completion may start a request whose callback runs at once.
  std::lock_guard<std::recursive_mutex> lock(d.m_completionLock);
  uint32_t expected = op;
  if (!d.m_op.compare_exchange_strong(expected, 0)) return;  // cancelled: Cancel completes it
  const intptr_t result = DornalFileSystem::FileAsyncCompleteOperation(op);
  int reported = status;
  uint32_t count = 0;
  switch (d.m_kind) {
    case kOpen:
      if (status == FILESYS_DONE) d.m_file = reinterpret_cast<FILEHANDLE>(result);
      break;
    case kClose:
      if (status == FILESYS_DONE) d.m_file = nullptr;
      break;
    default:
      // A read cut short by the end of the file fails: every read asks for bytes that must exist.
      if (status == FILESYS_DONE && result != intptr_t(d.m_length)) reported = FILESYS_FAILED;
      // A read of 65536 bytes that yields 40000 is reported as failed, with count 0.
      count = reported == FILESYS_DONE ? d.m_length : 0;
      break;
  }
  d.m_done(d.m_user, reported, count);
}

void FileSysRezDevice::Cancel() {
  std::lock_guard<std::recursive_mutex> lock(m_completionLock);
  const uint32_t op = m_op.exchange(0);
  if (!op) return;
  FILESYS_cancelop(op);
  Discard(op);
}

void FileSysRezDevice::Atomic(void (*fn)(void*), void* arg) {
  struct Call {
    void (*fn)(void*);
    void* arg;
  } call{fn, arg};
  FILESYS_atomic(
      [](int, void* context) -> intptr_t {
        const Call& c = *static_cast<Call*>(context);
        c.fn(c.arg);
        return 0;
      },
      nullptr, kPriority, &call);
}
