#include "loading/rezdevice_filesys.h"

#include <climits>

#include "corelib/sysprint.h"

namespace {
constexpr int kPriority = 100;
constexpr int kOpenMode = 0x21;
}  // namespace

bool FileSysRezDevice::Open(const char* path) {
  Close();
  if (!path) return false;
  const uint32_t op = FILESYS_open(path, kOpenMode, kPriority, this);
  if (!op) return false;
  FILESYS_waitop(op);
  m_file = reinterpret_cast<FILEHANDLE>(FILESYS_completeop(op));
  return m_file != nullptr;
}

void FileSysRezDevice::Close() {
  Cancel();
  if (!m_file) return;
  const uint32_t op = FILESYS_close(m_file, kPriority, this);
  if (op) {
    FILESYS_waitop(op);
    FILESYS_completeop(op);
  }
  m_file = nullptr;
}

bool FileSysRezDevice::StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) {
  if (!m_file || !done || m_op.load() != 0 || offset > uint64_t(INT_MAX) || length > uint32_t(INT_MAX)) return false;
  m_length = length;
  m_done = done;
  m_user = user;
  const uint32_t op = FILESYS_read(m_file, int(offset), dest, int(length), kPriority, this);
  if (!op) return false;
  m_op = op;
  FILESYS_callbackop(op, &FileSysRezDevice::OnRead);  // may run at once
  return true;
}

void FileSysRezDevice::OnRead(uint32_t op, int status, void* context) {
  FileSysRezDevice& d = *static_cast<FileSysRezDevice*>(context);
  d.m_completing.fetch_add(1);
  uint32_t expected = op;
  if (!d.m_op.compare_exchange_strong(expected, 0)) {  // cancelled: Cancel completes it
    d.m_completing.fetch_sub(1);
    return;
  }
  const intptr_t count = FILESYS_completeop(op);
  // A read cut short by the end of the file fails: every read asks for bytes that must exist.
  const bool whole = status == FILESYS_DONE && count == intptr_t(d.m_length);
  d.m_done(d.m_user, whole ? 1 : (status == FILESYS_CANCELLED ? -1 : -2), whole ? d.m_length : 0);
  d.m_completing.fetch_sub(1);
}

void FileSysRezDevice::Cancel() {
  const uint32_t op = m_op.exchange(0);
  if (!op) return;
  FILESYS_cancelop(op);
  FILESYS_waitop(op);
  FILESYS_completeop(op);
}

bool FileSysRezDevice::Service() {
  if (const uint32_t op = m_op.load()) FILESYS_waitop(op);
  return false;
}
