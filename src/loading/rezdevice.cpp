#include "loading/rezdevice.h"

#include <cstring>

#include "corelib/bytereader.h"

bool DeferredRezDevice::StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) {
  if (m_pending || !IsOpen() || !done) return false;
  m_pending = true;
  m_dest = dest;
  m_length = length;
  m_offset = offset;
  m_done = done;
  m_user = user;
  return true;
}

bool DeferredRezDevice::Service() {
  if (!m_pending) return false;
  const bool ok = ReadNow(m_dest, m_length, m_offset);
  m_pending = false;
  // The completion may start the next read at once.
  m_done(m_user, ok ? 1 : -2, ok ? m_length : 0);
  return true;
}

bool MemoryRezDevice::Open(const char*) {
  m_open = true;
  return true;
}

bool MemoryRezDevice::ReadNow(void* dest, uint32_t length, uint64_t offset) {
  ++m_reads;
  if (m_failIn && --m_failIn == 0) return false;
  if (offset > m_image.size() || !corelib::RangeInside(m_image.size(), size_t(offset), length)) return false;
  if (length) std::memcpy(dest, m_image.data() + offset, length);
  return true;
}

bool HostFileRezDevice::Open(const char* path) {
  Close();
  if (!path) return false;
  m_file = std::fopen(path, "rb");
  return m_file != nullptr;
}

void HostFileRezDevice::Close() {
  Cancel();
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

bool HostFileRezDevice::ReadNow(void* dest, uint32_t length, uint64_t offset) {
  if (!m_file || offset > uint64_t(INT64_MAX)) return false;
  if (fseeko(m_file, off_t(offset), SEEK_SET) != 0) return false;
  return length == 0 || std::fread(dest, 1, length, m_file) == length;
}
