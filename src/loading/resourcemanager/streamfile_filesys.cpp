/*
 * Bridges the stream reader's file calls to the queued file system: Read refuses offsets and
 * lengths beyond its int arguments, and Complete cancels and waits out a pending operation before
 * collecting its byte count.
 */
#include "loading/resourcemanager/streamfile_filesys_local.h"

#include <climits>

uint32_t FileSysStreamFile::Read(void* dest, uint32_t length, uint64_t offset, int priority) {
  if (!m_file || offset > uint64_t(INT_MAX) || length > uint32_t(INT_MAX)) return 0;
  return FILESYS_read(m_file, int(offset), dest, int(length), priority, this);
}

uint32_t FileSysStreamFile::Complete(uint32_t op) {
  if (FILESYS_opstatus(op) == FILESYS_PENDING) {
    FILESYS_cancelop(op);
    FILESYS_waitop(op);
  }
  const intptr_t n = FILESYS_completeop(op);
  return n > 0 ? uint32_t(n) : 0;
}
