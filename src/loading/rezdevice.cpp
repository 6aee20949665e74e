/*
 * Holds one request at a time and carries it out later, inside Service. The Start functions only
 * record parameters; Service then calls the device's OpenNow, CloseNow or ReadNow and passes the
 * outcome to the completion. One device serves reads from an image in memory, the other from a
 * host file through stdio.
 */
#include "loading/rezdevice.h"

#include <cstring>

#include "corelib/bytereader.h"

bool DeferredRezDevice::Queue(int kind, Completion done, void* user) {
  if (m_pending != kNone || !done) return false;
  m_pending = kind;
  m_done = done;
  m_user = user;
  return true;
}

bool DeferredRezDevice::StartOpen(const char* path, Completion done, void* user) {
  // Queue is tested last, and m_path set after it, so a refused call leaves the waiting request's
  // path alone.
  if (!path || !Queue(kOpen, done, user)) return false;
  m_path = path;
  return true;
}

bool DeferredRezDevice::StartClose(Completion done, void* user) { return IsOpen() && Queue(kClose, done, user); }

bool DeferredRezDevice::StartRead(void* dest, uint32_t length, uint64_t offset, Completion done, void* user) {
  if (!IsOpen() || !Queue(kRead, done, user)) return false;
  m_dest = dest;
  m_length = length;
  m_offset = offset;
  return true;
}

bool DeferredRezDevice::Service() {
  const int kind = m_pending;
  if (kind == kNone) return false;
  // Cleared before the completion runs, or Queue would refuse a request started from there.
  m_pending = kNone;
  bool ok = true;
  uint32_t count = 0;
  switch (kind) {
    case kOpen:
      ok = OpenNow(m_path.c_str());
      break;
    case kClose:
      CloseNow();
      break;
    default:
      ok = ReadNow(m_dest, m_length, m_offset);
      count = ok ? m_length : 0;
      break;
  }
  // The completion may start the next request at once.
  m_done(m_user, ok ? 1 : -2, count);
  return true;
}

bool MemoryRezDevice::OpenNow(const char*) {
  m_open = true;
  return true;
}

bool MemoryRezDevice::ReadNow(void* dest, uint32_t length, uint64_t offset) {
  ++m_reads;
  // Set to 2, the first read lowers it to 1 and goes on; the second reaches 0 and fails, which
  // also turns it off.
  if (m_failIn && --m_failIn == 0) return false;
  // The offset is compared in 64 bits first, so the cast to size_t can't cut it short.
  if (offset > m_image.size() || !corelib::RangeInside(m_image.size(), size_t(offset), length)) return false;
  if (length) std::memcpy(dest, m_image.data() + offset, length);
  return true;
}

bool HostFileRezDevice::OpenNow(const char* path) {
  CloseNow();
  m_file = std::fopen(path, "rb");
  return m_file != nullptr;
}

void HostFileRezDevice::CloseNow() {
  if (m_file) std::fclose(m_file);
  m_file = nullptr;
}

bool HostFileRezDevice::ReadNow(void* dest, uint32_t length, uint64_t offset) {
  if (!m_file || offset > uint64_t(INT64_MAX)) return false;
  if (fseeko(m_file, off_t(offset), SEEK_SET) != 0) return false;
  return length == 0 || std::fread(dest, 1, length, m_file) == length;
}
