#pragma once
// A resource stream's file over the queued file system: an open file handle, read at the
// stream's priority (the handle stays the caller's to close).

#include <cstdint>

#include "corelib/filesys.h"
#include "loading/resourcemanager/streamfile.h"

class FileSysStreamFile : public StreamFile {
 public:
  explicit FileSysStreamFile(FILEHANDLE file) : m_file(file) {}
  uint32_t Read(void* dest, uint32_t length, uint64_t offset, int priority) override;
  int Status(uint32_t op) override { return FILESYS_opstatus(op); }
  // Ends the operation (waiting for it when it is still pending).
  uint32_t Complete(uint32_t op) override;

 private:
  FILEHANDLE m_file;
};
